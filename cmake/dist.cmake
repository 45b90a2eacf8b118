# The sealed package in build/dist/: each program sealed by vrn-pkg after linking.
set(VRN_PKG $<TARGET_FILE:vrn-pkg>)

add_custom_command(
  OUTPUT ${VRN_DIST_DIR}/VRN.EXE
  COMMAND ${VRN_PKG} seal --out ${VRN_DIST_DIR}/VRN.EXE $<TARGET_FILE:vrn>
  DEPENDS vrn vrn-pkg
  COMMENT "Sealing VRN.EXE")

add_custom_command(
  OUTPUT ${VRN_DIST_DIR}/vrn_doc.bare ${VRN_DIST_DIR}/vrn_auth.bare
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:vrn_doc> ${VRN_DIST_DIR}/vrn_doc.bare
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:vrn_auth> ${VRN_DIST_DIR}/vrn_auth.bare
  DEPENDS vrn_doc vrn_auth
  COMMENT "Copying the bare viewer and checker")

add_custom_target(dist ALL DEPENDS ${VRN_DIST_DIR}/VRN.EXE ${VRN_DIST_DIR}/vrn_doc.bare
                                   ${VRN_DIST_DIR}/vrn_auth.bare)
