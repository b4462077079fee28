# 32-bit Windows on x86 with Debian's mingw-w64: the product, xox.exe.
# It starts its one thread through the runtime library, not through C++, so
# the win32-thread compilers do, and no thread library is linked in.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(toolchain_prefix i686-w64-mingw32)
set(thread_model win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

# GoogleTest does not build with the win32-thread compilers: the unit tests are
# built by a build of their own inside this one, with the posix-thread
# compilers of the same target.
set(XOX_UNIT_TEST_TOOLCHAIN ${CMAKE_CURRENT_LIST_DIR}/i686-w64-mingw32-posix.cmake)

# The 32-bit Wine that ci/wine32.sh sets up under XOX_WINE32_ROOT (named by the
# preset) runs xox.exe end to end and the unit test program, when it is there.
if(XOX_WINE32_ROOT AND EXISTS ${XOX_WINE32_ROOT}/usr/lib/wine/wine)
  set(XOX_PROGRAM_RUNNER ${XOX_WINE32_ROOT}/usr/lib/wine/wine)
endif()
