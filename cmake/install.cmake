# make install PREFIX=...: the package folder as built in dist/, copied byte for byte
# (install(PROGRAMS) never strips or relinks), and links for the commands in bin/.
set(VRN_INSTALL_DIR lib/varkelon)
install(PROGRAMS ${VRN_DIST_DIR}/VRN.EXE ${VRN_DIST_DIR}/VRN_DOC.EXE ${VRN_DIST_DIR}/VRN_AUTH.EXE
                 ${VRN_DIST_DIR}/vrn-pkg ${VRN_DIST_DIR}/vrn_doc.bare ${VRN_DIST_DIR}/vrn_auth.bare
        DESTINATION ${VRN_INSTALL_DIR})

# Relative links, so that the tree can be moved and DESTDIR staging works. The
# programs find their real files through /proc/self/exe, not through the link.
foreach(pair "vrn:VRN.EXE" "vrn_doc:VRN_DOC.EXE" "vrn_auth:VRN_AUTH.EXE" "vrn-pkg:vrn-pkg")
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 link)
  list(GET pair 1 target)
  install(CODE "
    set(bindir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(MAKE_DIRECTORY \"\${bindir}\")
    message(STATUS \"Linking: \${bindir}/${link} -> ../${VRN_INSTALL_DIR}/${target}\")
    file(CREATE_LINK \"../${VRN_INSTALL_DIR}/${target}\" \"\${bindir}/${link}\" SYMBOLIC)
    # Listed as CMake lists what it installs: without DESTDIR.
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${CMAKE_INSTALL_PREFIX}/bin/${link}\")
  ")
endforeach()
