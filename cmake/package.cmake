# The manual pages, the Debian documentation files and `make package` (CPack, .deb).
# Everything compressed here uses gzip -n, so that no name or time enters the file.
# NAME.SECTION of every page in docs/man/.
set(VRN_PAGES vrn.1 vrn_doc.1 vrn_auth.1 vrn-pkg.1 vrn-markup.5)
set(VRN_MAN_DIR ${CMAKE_BINARY_DIR}/man)
set(VRN_DOC_DIR ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${VRN_MAN_DIR} ${VRN_DOC_DIR})
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${VRN_DOC_DIR}/changelog @ONLY)

include(GNUInstallDirs)
set(VRN_PAGES_GZ)
foreach(page ${VRN_PAGES})
  set(src ${CMAKE_SOURCE_DIR}/docs/man/${page})
  add_custom_command(
    OUTPUT ${VRN_MAN_DIR}/${page}.gz
    COMMAND gzip -9n -c ${src} > ${VRN_MAN_DIR}/${page}.gz
    DEPENDS ${src}
    VERBATIM)
  list(APPEND VRN_PAGES_GZ ${VRN_MAN_DIR}/${page}.gz)
  string(REGEX REPLACE "^.*\\." "" section ${page})
  install(FILES ${VRN_MAN_DIR}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_command(
  OUTPUT ${VRN_DOC_DIR}/changelog.gz
  COMMAND gzip -9n -c ${VRN_DOC_DIR}/changelog > ${VRN_DOC_DIR}/changelog.gz
  DEPENDS ${VRN_DOC_DIR}/changelog
  VERBATIM)
add_custom_target(manpages ALL DEPENDS ${VRN_PAGES_GZ} ${VRN_DOC_DIR}/changelog.gz)

install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${VRN_DOC_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/varkelon)
# Only the .deb carries lintian's override: make install leaves the component out, CPack
# adds it to the package.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME varkelon COMPONENT debian EXCLUDE_FROM_ALL)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/" "${CMAKE_BINARY_DIR};${PROJECT_NAME};debian;/")

execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE VRN_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE
                ERROR_QUIET)
if(NOT VRN_DEB_ARCH)
  set(VRN_DEB_ARCH amd64)
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varkelon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Varkelon Project <maintainers@varkelon.invalid>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Varkelon Project <maintainers@varkelon.invalid>")
set(CPACK_DEBIAN_FILE_NAME varkelon_${PROJECT_VERSION}_${VRN_DEB_ARCH}.deb)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${VRN_DEB_ARCH})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The viewer prints to |lp by default.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS cups-client)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "casual file scrambler, self-contained document viewer")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Varkelon is a small package of three console programs: vrn encrypts one file
under a password into an archive and restores it; vrn_doc is a full-screen
reader that carries its document scrambled inside its own executable (the
package ships its manual this way); vrn_auth tells whether each of the three
programs is present and unmodified. vrn-pkg, the publisher's tool, builds
viewers for other documents.
.
VRN's cipher is a 1990s additive cipher without authentication: it keeps out
a casual reader, not an attacker; for secrets use age or gpg.")
set(CPACK_STRIP_FILES OFF)
include(CPack)
