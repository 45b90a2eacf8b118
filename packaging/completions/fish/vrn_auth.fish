# fish completion for vrn_auth (VRN_AUTH.EXE), of the Varkelon package
complete -c vrn_auth -c VRN_AUTH.EXE -f -n "__fish_is_nth_token 1" -l version -d "version and release date"
complete -c vrn_auth -c VRN_AUTH.EXE -f -n "__fish_is_nth_token 1" -l help -d usage
