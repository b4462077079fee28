# 32-bit Windows on x86 with Debian's mingw-w64: the product, xox.exe.
# It starts its one thread through the runtime library, not through C++, so
# the win32-thread compilers do, and no thread library is linked in.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(toolchain_prefix i686-w64-mingw32)
set(thread_model win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

# The 32-bit Wine that ci/wine32.sh sets up under XOX_WINE32_ROOT (named by the
# preset) runs the program end to end, when it is there. It runs the program
# alone, not as CMake's emulator for every target: GoogleTest does not build
# with the win32-thread compilers, so the unit tests run in the x86-64 build.
if(XOX_WINE32_ROOT AND EXISTS ${XOX_WINE32_ROOT}/usr/lib/wine/wine)
  set(XOX_PROGRAM_RUNNER ${XOX_WINE32_ROOT}/usr/lib/wine/wine)
endif()
