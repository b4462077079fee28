# Run by CPack on the files it has staged for the Debian package, before it
# packs them (CPACK_PRE_BUILD_SCRIPTS in packaging.cmake): what Debian's own
# tools would add or take away.

set(staged "${CPACK_TEMPORARY_DIRECTORY}")

# The compiler's version string, which strip leaves and lintian asks to drop.
execute_process(
  COMMAND "${CPACK_XOX_OBJCOPY}" --remove-section=.comment "${staged}/usr/bin/xox"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objcopy failed on the staged program: ${status}")
endif()

# The lintian overrides belong to the package, not to every install. (Not
# file(INSTALL), which would put them under DESTDIR, still set by CPack.)
file(MAKE_DIRECTORY "${staged}/usr/share/lintian/overrides")
file(COPY_FILE "${CPACK_XOX_LINTIAN_OVERRIDES}" "${staged}/usr/share/lintian/overrides/xox")
