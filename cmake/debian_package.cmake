# A Debian package of kweld for the target being built: `cpack -G DEB` in
# the build folder, or `make package` from the top, which builds with the
# distribution's flags first (debian_build_flags.cmake). The binary is
# stripped; the manual page comes gzipped; share/doc/kweld holds the
# machine-readable copyright, CHANGELOG.md as changelog.gz, the Debian
# changelog made from it and the sample list. The version is the project's,
# with Debian revision 1; the dependencies are dpkg-shlibdeps' answer for the
# built binary, read at packaging time (debian_package_config.cmake.in).
include(${CMAKE_CURRENT_LIST_DIR}/debian_architecture.cmake)

kweld_debian_architecture(KWELD_DEB_ARCH)
set(KWELD_PACKAGE_MAINTAINER "The KWELD Project <kweld@example.org>"
    CACHE STRING "Maintainer of the Debian package, as \"Name <address>\"")

# A cross build's libraries lie in its own folder, which dpkg-shlibdeps is
# told of.
set(KWELD_SHLIBDEPS_OPTIONS "")
if(CMAKE_CROSSCOMPILING)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libc.so.6
                  OUTPUT_VARIABLE libc OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET)
  if(IS_ABSOLUTE "${libc}" AND EXISTS "${libc}")
    get_filename_component(libraries "${libc}" DIRECTORY)
    get_filename_component(libraries "${libraries}" REALPATH)
    set(KWELD_SHLIBDEPS_OPTIONS "-l${libraries}")
  endif()
endif()

set(KWELD_DEB_FOLDER ${CMAKE_CURRENT_BINARY_DIR}/debian)
install(FILES ${KWELD_DEB_FOLDER}/doc/copyright
              ${KWELD_DEB_FOLDER}/doc/changelog.gz
              ${KWELD_DEB_FOLDER}/doc/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES examples/files.bbs DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        COMPONENT debian EXCLUDE_FROM_ALL)
# The package is not uploaded to Debian: its first entry closes no bug.
install(FILES cmake/debian_lintian_overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME kweld COMPONENT debian EXCLUDE_FROM_ALL)

configure_file(${CMAKE_CURRENT_LIST_DIR}/debian_package_config.cmake.in
               ${KWELD_DEB_FOLDER}/package_config.cmake.in @ONLY)
file(GENERATE OUTPUT ${KWELD_DEB_FOLDER}/package_config.cmake
     INPUT ${KWELD_DEB_FOLDER}/package_config.cmake.in)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kweld)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${KWELD_DEB_ARCH})
set(CPACK_PACKAGE_CONTACT ${KWELD_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "rewrite the size column of a BBS file list in place")
# The summary above is the first line, this the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "kweld rewrites a bulletin board file list in place: each entry line's size
is written again as #,###,### right-aligned to column 21, a long description
gets a break mark, and every other line is kept byte for byte. The list as
it was is kept as KWFILES.OLD beside it, and the list's name holds either
its former bytes or the whole rewritten list at every instant.
.
kweld --check and kweld --diff show what a run would change first.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
# The whole installation and the Debian documents.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_CURRENT_BINARY_DIR};kweld;ALL;/"
    "${CMAKE_CURRENT_BINARY_DIR};kweld;debian;/")
set(CPACK_PROJECT_CONFIG_FILE ${KWELD_DEB_FOLDER}/package_config.cmake)
include(CPack)
