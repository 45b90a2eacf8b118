# The sealed package in build/dist/: each program sealed by vrn-pkg after linking, the
# viewer with the manual, and last the checker that matches the two.
# A cross build (Windows) seals with the tool of a native build, named by VRN_HOST_PKG.
if(VRN_HOST_PKG)
  set(VRN_PKG ${VRN_HOST_PKG})
  set(VRN_PKG_TARGET)
else()
  set(VRN_PKG $<TARGET_FILE:vrn-pkg>)
  set(VRN_PKG_TARGET vrn-pkg)
endif()
# The manual, its cover naming the platform this package is for.
set(VRN_MANUAL_SOURCE ${CMAKE_SOURCE_DIR}/docs/manual.txt)
set(VRN_MANUAL ${CMAKE_BINARY_DIR}/manual-${VRN_TARGET}.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VRN_MANUAL_SOURCE})
file(READ ${VRN_MANUAL_SOURCE} manual)
set(cover "Varkelon ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR} for Linux - the package's own guide")
string(FIND "${manual}" "${cover}{#}" at)
if(at LESS 0)
  message(FATAL_ERROR "docs/manual.txt: no cover line \"${cover}\"")
endif()
# Centred as the cover line is now.
string(REPLACE "for Linux" "for ${VRN_PLATFORM_TEXT}" platform_cover "${cover}")
string(LENGTH "${cover}" old_length)
string(LENGTH "${platform_cover}" new_length)
string(REGEX MATCH "\n[{]#7@[}]( *)Varkelon" line "${manual}")
string(LENGTH "${CMAKE_MATCH_1}" indent)
math(EXPR indent "${indent} + (${old_length} - ${new_length}) / 2")
string(REPEAT " " ${indent} spaces)
string(REPLACE "{#7@}${CMAKE_MATCH_1}${cover}" "{#7@}${spaces}${platform_cover}" manual "${manual}")
file(WRITE ${VRN_MANUAL}.new "${manual}")
configure_file(${VRN_MANUAL}.new ${VRN_MANUAL} COPYONLY)
set(VRN_MANUAL_OPTIONS --title "Varkelon ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR} - the manual" --text-colors 7,1 --bar-colors 0,3 --print
                       --exit-note "Check the package with VRN_AUTH.EXE.")

add_custom_command(
  OUTPUT ${VRN_DIST_DIR}/VRN.EXE
  COMMAND ${VRN_PKG} seal --out ${VRN_DIST_DIR}/VRN.EXE $<TARGET_FILE:vrn>
  DEPENDS vrn ${VRN_PKG_TARGET} ${VRN_HOST_PKG}
  COMMENT "Sealing VRN.EXE")

add_custom_command(
  OUTPUT ${VRN_DIST_DIR}/vrn_doc.bare
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:vrn_doc> ${VRN_DIST_DIR}/vrn_doc.bare
  DEPENDS vrn_doc
  COMMENT "Copying the bare viewer")

add_custom_command(
  OUTPUT ${VRN_DIST_DIR}/vrn_auth.bare
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:vrn_auth> ${VRN_DIST_DIR}/vrn_auth.bare
  DEPENDS vrn_auth
  COMMENT "Copying the bare checker")

add_custom_command(
  OUTPUT ${VRN_DIST_DIR}/VRN_DOC.EXE
  COMMAND ${VRN_PKG} doc --out ${VRN_DIST_DIR}/VRN_DOC.EXE --viewer ${VRN_DIST_DIR}/vrn_doc.bare
          ${VRN_MANUAL_OPTIONS} ${VRN_MANUAL}
  DEPENDS ${VRN_PKG_TARGET} ${VRN_HOST_PKG} ${VRN_DIST_DIR}/vrn_doc.bare ${VRN_MANUAL}
  COMMENT "Building VRN_DOC.EXE with the manual"
  VERBATIM)

# The checker's built-in sums are those of the two files above as they now stand.
add_custom_command(
  OUTPUT ${VRN_DIST_DIR}/VRN_AUTH.EXE
  COMMAND ${VRN_PKG} auth --checker ${VRN_DIST_DIR}/vrn_auth.bare ${VRN_DIST_DIR}
  DEPENDS ${VRN_PKG_TARGET} ${VRN_HOST_PKG} ${VRN_DIST_DIR}/vrn_auth.bare ${VRN_DIST_DIR}/VRN.EXE ${VRN_DIST_DIR}/VRN_DOC.EXE
  COMMENT "Building VRN_AUTH.EXE for the package"
  VERBATIM)

add_custom_target(dist ALL DEPENDS ${VRN_DIST_DIR}/VRN.EXE ${VRN_DIST_DIR}/VRN_DOC.EXE
                                   ${VRN_DIST_DIR}/VRN_AUTH.EXE ${VRN_DIST_DIR}/vrn_doc.bare
                                   ${VRN_DIST_DIR}/vrn_auth.bare)
