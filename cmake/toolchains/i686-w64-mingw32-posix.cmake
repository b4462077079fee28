# 32-bit Windows on x86 with the posix-thread compilers: the unit tests of the
# 32-bit build, which GoogleTest's threads keep from the win32-thread compilers
# that build xox.exe. The windows-i686 build makes this build inside its own
# and runs the test program under its 32-bit Wine.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(toolchain_prefix i686-w64-mingw32)
set(thread_model posix)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
