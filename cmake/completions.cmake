# Shell completions for the four commands: bash's where bash-completion loads them by the
# command's name, fish's and zsh's in their vendor folders.
set(VRN_COMPLETIONS ${CMAKE_SOURCE_DIR}/packaging/completions)
install(FILES ${VRN_COMPLETIONS}/bash/vrn ${VRN_COMPLETIONS}/bash/vrn_doc ${VRN_COMPLETIONS}/bash/vrn_auth
              ${VRN_COMPLETIONS}/bash/vrn-pkg
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)
install(FILES ${VRN_COMPLETIONS}/fish/vrn.fish ${VRN_COMPLETIONS}/fish/vrn_doc.fish ${VRN_COMPLETIONS}/fish/vrn_auth.fish
              ${VRN_COMPLETIONS}/fish/vrn-pkg.fish
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/fish/vendor_completions.d)
install(FILES ${VRN_COMPLETIONS}/zsh/_vrn ${VRN_COMPLETIONS}/zsh/_vrn-pkg
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/zsh/vendor-completions)
