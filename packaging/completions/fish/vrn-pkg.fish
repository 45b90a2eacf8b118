# fish completion for vrn-pkg, the Varkelon publisher's tool
set -l commands doc dump auth seal
complete -c vrn-pkg -f
complete -c vrn-pkg -n "not __fish_seen_subcommand_from $commands" -a doc -d 'build a sealed VRN_DOC.EXE'
complete -c vrn-pkg -n "not __fish_seen_subcommand_from $commands" -a dump -d 'show what a VRN_DOC.EXE holds'
complete -c vrn-pkg -n "not __fish_seen_subcommand_from $commands" -a auth -d 'write DIR/VRN_AUTH.EXE'
complete -c vrn-pkg -n "not __fish_seen_subcommand_from $commands" -a seal -d 'seal a program'
complete -c vrn-pkg -n "not __fish_seen_subcommand_from $commands" -l version -d 'version and release date'
complete -c vrn-pkg -n "not __fish_seen_subcommand_from $commands" -l help -d usage

set -l doc "__fish_seen_subcommand_from doc"
complete -c vrn-pkg -n $doc -F
complete -c vrn-pkg -n $doc -l out -r -F -d 'the viewer to write'
complete -c vrn-pkg -n $doc -l viewer -r -F -d 'bare viewer to start from'
set -l targets linux-x86_64 linux-aarch64 linux-armhf windows-x86_64
complete -c vrn-pkg -n $doc -l target -x -a "$targets" -d 'the bare viewer built for a platform'
complete -c vrn-pkg -n $doc -l title -x -d 'title bar text'
complete -c vrn-pkg -n $doc -l exit-note -x -d 'note after the exit banner'
complete -c vrn-pkg -n $doc -l text-colors -x -d 'FG,BG text colours'
complete -c vrn-pkg -n $doc -l bar-colors -x -d 'FG,BG bar colours'
complete -c vrn-pkg -n $doc -l print -d 'mark the document printable'
complete -c vrn-pkg -n $doc -l notice -d 'show startNotice first'
complete -c vrn-pkg -n $doc -l password-file -r -F -d 'demand the password on its first line'
complete -c vrn-pkg -n $doc -l password -d 'demand a password, asked here'
complete -c vrn-pkg -n $doc -l font -r -F -d 'a 256-glyph 8x16 font'
complete -c vrn-pkg -n $doc -l language -r -F -a 'de es fr ja ru zh' -d 'interface texts: a NAME=TEXT file or a shipped language'
complete -c vrn-pkg -n $doc -l encoding -x -a 'auto cp437 utf-8' -d 'how the text is stored'
complete -c vrn-pkg -n $doc -l raw -d 'SOURCE is code page 437, stored byte for byte'
complete -c vrn-pkg -n $doc -l index -r -F -d 'with --raw: OFFSET<TAB>TITLE lines'
complete -c vrn-pkg -n $doc -l markdown -d 'SOURCE is Markdown'
complete -c vrn-pkg -n $doc -l plain -d 'SOURCE is plain UTF-8 text, braces and all'
complete -c vrn-pkg -n $doc -l wrap -x -d 'with --markdown or --plain: width 20-137'
complete -c vrn-pkg -n $doc -l strict -d 'refuse what would have to change'
complete -c vrn-pkg -n $doc -l replace -d 'with --markdown: accepted'
for c in heading emphasis strong code dim
    complete -c vrn-pkg -n $doc -l $c-color -x -a '(seq 0 15)' -d "with --markdown: colour of $c"
end
complete -c vrn-pkg -n $doc -l help -d 'the options of doc'

complete -c vrn-pkg -n "__fish_seen_subcommand_from dump" -F
complete -c vrn-pkg -n "__fish_seen_subcommand_from dump" -l text -d 'the decoded text'
complete -c vrn-pkg -n "__fish_seen_subcommand_from dump" -l utf8 -d 'with --text: UTF-8, no codes'
complete -c vrn-pkg -n "__fish_seen_subcommand_from dump" -l font -d 'the decoded font'
complete -c vrn-pkg -n "__fish_seen_subcommand_from dump" -l language -d 'the texts as a --language file'
complete -c vrn-pkg -n "__fish_seen_subcommand_from auth" -a '(__fish_complete_directories)'
complete -c vrn-pkg -n "__fish_seen_subcommand_from auth" -l checker -r -F -d 'the bare checker'
complete -c vrn-pkg -n "__fish_seen_subcommand_from auth" -l target -x -a "$targets" -d 'the bare checker built for a platform'
complete -c vrn-pkg -n "__fish_seen_subcommand_from seal" -F
complete -c vrn-pkg -n "__fish_seen_subcommand_from seal" -l out -r -F -d 'the sealed program'
