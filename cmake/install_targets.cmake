# The bare viewers and checkers of the other targets, as make linux-arm and make windows
# built them, in PREFIX/lib/varkelon/NAME/ where vrn-pkg doc --target finds them: a
# publisher on this machine builds for those too. Not run here (vrn-pkg reads them), so
# not executable. A target not built is left out, its folder not made.
foreach(target linux-aarch64 linux-armhf windows-x86_64)
  set(folder lib/varkelon/${target})
  set(built ${CMAKE_BINARY_DIR}/dist-${target})
  install(CODE "
    if(EXISTS \"${built}/vrn_doc.bare\" AND EXISTS \"${built}/vrn_auth.bare\")
      file(INSTALL \"${built}/vrn_doc.bare\" \"${built}/vrn_auth.bare\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${folder}\"
           FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
  ")
endforeach()
