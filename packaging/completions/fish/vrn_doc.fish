# fish completion for vrn_doc (VRN_DOC.EXE), of the Varkelon package
complete -c vrn_doc -c VRN_DOC.EXE -f -n "__fish_is_nth_token 1" -l version -d "version and release date"
complete -c vrn_doc -c VRN_DOC.EXE -f -n "__fish_is_nth_token 1" -l help -d usage
