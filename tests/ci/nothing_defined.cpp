// An object that defines nothing for the linker: what a kernel file's object
// without its Kernel would be.
