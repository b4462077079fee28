# What both Windows toolchains share: Debian's mingw-w64 compilers named by
# toolchain_prefix and thread_model (set by the file that includes this one).
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${toolchain_prefix}-gcc-${thread_model})
set(CMAKE_CXX_COMPILER ${toolchain_prefix}-g++-${thread_model})

# The C++ and GCC runtimes (and the thread library, if any) go into each
# executable, so that it needs no DLL beyond those every Windows has.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(CMAKE_FIND_ROOT_PATH /usr/${toolchain_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
