# 64-bit Windows with Debian's mingw-w64: the same program built so that it
# runs under Debian's wine64, where the tests run. GoogleTest needs the
# posix-thread compilers.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(toolchain_prefix x86_64-w64-mingw32)
set(thread_model posix)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

# The 64-bit loader itself: the plain wine command may pick the 32-bit one.
find_program(WINE64_LOADER NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine NO_DEFAULT_PATH)
find_program(WINE64_LOADER NAMES wine64)
if(WINE64_LOADER)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE64_LOADER})
endif()
