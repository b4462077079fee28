# Installation and packages. On Linux: the program in bin/ and its manual page,
# packed as a Debian package. For Windows: xox.exe beside a short README,
# packed as a ZIP archive to unpack anywhere.

if(WIN32)
  install(TARGETS xox RUNTIME DESTINATION .)
  # Written with CR LF line ends whatever the checkout has, so that Notepad
  # shows it as lines.
  configure_file(packaging/windows/README.txt README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt DESTINATION .)
else()
  include(GNUInstallDirs)
  install(TARGETS xox RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES man/xox.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  if(BUILD_TESTING)
    # The manual page must render without a single warning.
    add_test(NAME man.groff
      COMMAND groff -ww -z -man ${CMAKE_CURRENT_SOURCE_DIR}/man/xox.1)
    add_test(NAME man.mandoc
      COMMAND mandoc -Tlint ${CMAKE_CURRENT_SOURCE_DIR}/man/xox.1)
    set_tests_properties(man.groff man.mandoc PROPERTIES FAIL_REGULAR_EXPRESSION ".")
  endif()
endif()

set(CPACK_PACKAGE_NAME xox)
set(CPACK_PACKAGE_CONTACT "xox maintainers <maintainers@users.noreply.c-seed-7cec4cf7.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console translator that doubles consonants around an o")
set(CPACK_PACKAGE_DESCRIPTION "xox asks for a line, writes it back with every consonant written twice
around a lower-case o (Hello becomes HoHelollolo) and asks again, until
its input ends.")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The C and C++ runtime versions the program was linked against.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
