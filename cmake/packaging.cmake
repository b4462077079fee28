# Installation and packages. On Linux: the program in bin/, its manual page,
# and the licence and changelog in the form Debian asks for, packed as a Debian
# package. For Windows: xox.exe beside a short README and the licence, packed
# as a ZIP archive to unpack anywhere.

if(WIN32)
  install(TARGETS xox RUNTIME DESTINATION .)
  # Written with CR LF line ends whatever the checkout has, so that Notepad
  # shows them as lines.
  configure_file(packaging/windows/README.txt README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt
    DESTINATION .)
else()
  include(GNUInstallDirs)
  find_program(GZIP_PROGRAM gzip REQUIRED)
  # The manual page's footer names the version.
  configure_file(man/xox.1 xox.1 @ONLY)

  # Debian keeps manual pages and changelogs compressed.
  set(compressed)
  foreach(source IN ITEMS ${CMAKE_CURRENT_BINARY_DIR}/xox.1
                          ${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian/changelog)
    get_filename_component(name "${source}" NAME)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${source} -DOUTPUT=${output}
              -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/gzip_for_debian.cmake
      DEPENDS ${source} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/gzip_for_debian.cmake
      VERBATIM)
    list(APPEND compressed ${output})
  endforeach()
  add_custom_target(compressed_documents ALL DEPENDS ${compressed})

  install(TARGETS xox RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/xox.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES packaging/debian/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR})

  if(BUILD_TESTING)
    # The manual page, as installed, must render without a single warning.
    add_test(NAME man.groff COMMAND groff -ww -z -man ${CMAKE_CURRENT_BINARY_DIR}/xox.1)
    add_test(NAME man.mandoc COMMAND mandoc -Tlint ${CMAKE_CURRENT_BINARY_DIR}/xox.1)
    set_tests_properties(man.groff man.mandoc PROPERTIES FAIL_REGULAR_EXPRESSION ".")
  endif()
endif()

set(CPACK_PACKAGE_NAME xox)
set(CPACK_PACKAGE_CONTACT "the xox authors <authors@xox-translator.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console translator that doubles consonants around an o")
set(CPACK_PACKAGE_DESCRIPTION "xox asks for a line, writes it back with every consonant written twice
around a lower-case o (Hello becomes HoHelollolo) and asks again, until
its input ends.")
set(CPACK_STRIP_FILES ON)
# CPack gives every packed file, and the package itself, the time in
# SOURCE_DATE_EPOCH when it is set, so that two builds of one commit can give
# the same bytes.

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
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/finish_debian_package.cmake)
  set(CPACK_XOX_OBJCOPY ${CMAKE_OBJCOPY})
  set(CPACK_XOX_LINTIAN_OVERRIDES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian/lintian-overrides)
endif()

include(CPack)
