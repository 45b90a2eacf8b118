# fish completion for vrn (VRN.EXE), the Varkelon archive tool
complete -c vrn -c VRN.EXE -n "__fish_is_nth_token 1" -f -a e -d 'encrypt a file into an archive'
complete -c vrn -c VRN.EXE -n "__fish_is_nth_token 1" -f -a d -d 'restore the file an archive holds'
complete -c vrn -c VRN.EXE -n "__fish_is_nth_token 1" -f -a i -d "show an archive's header"
complete -c vrn -c VRN.EXE -n "__fish_is_nth_token 1" -f -l version -d 'version and release date'
complete -c vrn -c VRN.EXE -n "__fish_is_nth_token 1" -f -l help -d usage
