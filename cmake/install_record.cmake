# make install keeps a record of what it wrote into a prefix: every file and link, and
# each folder it had to make, so that make uninstall (cmake/uninstall.cmake) removes
# exactly those and nothing else. One record per DESTDIR and prefix, in
# build/install-records/. Included before every other install rule, so that the first
# rule sees the prefix as it was; vrn_finish_install_record() adds the last.
include(GNUInstallDirs)
set(VRN_RECORD_DIR ${CMAKE_BINARY_DIR}/install-records)
# Every folder an install rule writes into, with its parents up to the prefix.
set(VRN_INSTALL_FOLDERS bin lib lib/varkelon ${CMAKE_INSTALL_DATAROOTDIR} ${CMAKE_INSTALL_MANDIR}
                        ${CMAKE_INSTALL_MANDIR}/man1 ${CMAKE_INSTALL_MANDIR}/man5 ${CMAKE_INSTALL_DATAROOTDIR}/doc
                        ${CMAKE_INSTALL_DATAROOTDIR}/doc/varkelon ${CMAKE_INSTALL_DATAROOTDIR}/lintian
                        ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides)
list(REMOVE_DUPLICATES VRN_INSTALL_FOLDERS)

install(CODE "
  set(vrn_root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  cmake_path(NORMAL_PATH vrn_root)
  string(REGEX REPLACE \"(.)/$\" \"\\\\1\" vrn_root \"\${vrn_root}\")
  string(MD5 vrn_key \"\${vrn_root}\")
  set(vrn_record \"${VRN_RECORD_DIR}/\${vrn_key}.txt\")
  # Folders made by an earlier install into this prefix stay ours.
  set(vrn_made_folders)
  if(EXISTS \"\${vrn_record}\")
    file(STRINGS \"\${vrn_record}\" vrn_old REGEX \"^folder \")
    foreach(line IN LISTS vrn_old)
      string(SUBSTRING \"\${line}\" 7 -1 folder)
      list(APPEND vrn_made_folders \"\${folder}\")
    endforeach()
  endif()
  foreach(folder ${VRN_INSTALL_FOLDERS})
    if(NOT IS_DIRECTORY \"\${vrn_root}/\${folder}\")
      list(APPEND vrn_made_folders \"\${vrn_root}/\${folder}\")
    endif()
  endforeach()
")

function(vrn_finish_install_record)
  install(CODE "
    list(REMOVE_DUPLICATES vrn_made_folders)
    set(vrn_text \"prefix \${vrn_root}\\n\")
    foreach(folder IN LISTS vrn_made_folders)
      if(IS_DIRECTORY \"\${folder}\")
        string(APPEND vrn_text \"folder \${folder}\\n\")
      endif()
    endforeach()
    # The manifest lists the files without DESTDIR.
    foreach(f IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
      string(APPEND vrn_text \"file \$ENV{DESTDIR}\${f}\\n\")
    endforeach()
    file(WRITE \"\${vrn_record}\" \"\${vrn_text}\")
  ")
endfunction()
