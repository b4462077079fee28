# 32-bit Windows on x86 with Debian's mingw-w64: the product, xox.exe.
# It starts its one thread through the runtime library, not through C++, so
# the win32-thread compilers do, and no thread library is linked in.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(toolchain_prefix i686-w64-mingw32)
set(thread_model win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
