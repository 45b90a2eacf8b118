# The bare viewers and checkers of the other targets, as make linux-arm and make windows
# built them, in PREFIX/lib/varkelon/NAME/ where vrn-pkg doc --target finds them: a
# publisher on this machine builds for those too. A target not built is left out.
foreach(target linux-aarch64 linux-armhf windows-x86_64)
  set(folder lib/varkelon/${target})
  # A folder this install makes is the install record's, for make uninstall.
  install(CODE "
    if(NOT IS_DIRECTORY \"\${vrn_root}/${folder}\" AND EXISTS \"${CMAKE_BINARY_DIR}/dist-${target}/vrn_doc.bare\")
      list(APPEND vrn_made_folders \"\${vrn_root}/${folder}\")
    endif()
  ")
  # Not run here: vrn-pkg reads them.
  install(FILES ${CMAKE_BINARY_DIR}/dist-${target}/vrn_doc.bare ${CMAKE_BINARY_DIR}/dist-${target}/vrn_auth.bare
          DESTINATION ${folder} OPTIONAL)
endforeach()
