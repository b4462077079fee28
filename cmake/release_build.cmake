# How the program is built for release, beyond the compiler's defaults: the
# hardening a Debian package is expected to have, and no trace of where it was
# built, so that two builds of one commit give the same bytes wherever they run.
# Included after the targets xoxcore and xox are defined.

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  # Checkout and build folder paths would otherwise reach the objects through
  # __FILE__ and debug information. Debug builds keep them, for the debugger.
  # The build folder comes last: it may lie inside the checkout, and the last
  # matching map wins.
  target_compile_options(xoxcore PUBLIC
    "$<$<NOT:$<CONFIG:Debug>>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=>"
    "$<$<NOT:$<CONFIG:Debug>>:-ffile-prefix-map=${CMAKE_BINARY_DIR}/=>")
endif()

if(WIN32)
  # The linker would write the time of the link into the PE header.
  target_link_options(xox PRIVATE -Wl,--no-insert-timestamp)
elseif(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  # Checked library calls wherever the compiler knows a buffer's size. It needs
  # the optimiser, and the sanitizers bring their own checks; mingw-w64 would
  # need a further runtime library, which xox.exe does without. Undefined first,
  # as some compilers define it already.
  target_compile_options(xoxcore PUBLIC
    "$<$<CONFIG:Release,MinSizeRel>:-U_FORTIFY_SOURCE>"
    "$<$<CONFIG:Release,MinSizeRel>:-D_FORTIFY_SOURCE=2>")
  # Full RELRO: every symbol bound at start, and the relocated data then made
  # read-only.
  target_link_options(xox PRIVATE -Wl,-z,relro,-z,now)
endif()
