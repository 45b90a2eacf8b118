#!/usr/bin/env bash
# The shell completions: bash's completion functions run on partial command lines in a
# folder of files of each kind, every option of vrn-pkg doc --help offered after --;
# then TAB in a real bash in tmux, the completions found where make install put them;
# fish's offer the same, zsh's parse.
set -uo pipefail
. "$(dirname "$0")/need.sh"
need tmux fish
src=${1:?source folder}
build=${2:?build folder}
completions=$src/packaging/completions
bash_completion=/usr/share/bash-completion/bash_completion
[ -f "$bash_completion" ] || need bash-completion-is-installed
scratch=$(mktemp -d /tmp/vrn-completion-XXXXXX)
socket=vrn-completion-$$
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$scratch"' EXIT
fail=0

work=$scratch/work
mkdir -p "$work/sub"
touch "$work/"{guide.md,notes.txt,vrn_doc.bare,VRN_DOC.EXE,font.psf,data.dat,NOTES.VRN}

# complete LINE: the words bash's function for LINE's command offers for its last word,
# sorted, on one line.
cat >"$scratch/complete.sh" <<EOF
. "$bash_completion"
for f in "$completions"/bash/*; do . "\$f"; done
cd "$work"
line=\$1
read -ra COMP_WORDS <<<"\$line"
[[ \$line == *' ' ]] && COMP_WORDS+=("")
COMP_CWORD=\$((\${#COMP_WORDS[@]} - 1))
COMP_LINE=\$line
COMP_POINT=\${#line}
COMPREPLY=()
\$(complete -p "\${COMP_WORDS[0]}" | sed 's/.*-F \([^ ]*\) .*/\1/') "\${COMP_WORDS[0]}" "\${COMP_WORDS[COMP_CWORD]}" "\${COMP_WORDS[COMP_CWORD-1]:-}"
printf '%s\n' "\${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ \$//'
EOF
complete_line() { bash --norc "$scratch/complete.sh" "$1" 2>&1; }

# line | the words offered
while IFS='|' read -r line want; do
  got=$(complete_line "$line")
  [ "$got" = "$want" ] || { echo "FAIL: '$line': got '$got', want '$want'"; fail=1; }
done <<'TABLE'
vrn-pkg |--help --version auth doc dump seal
vrn-pkg d|doc dump
vrn-pkg doc |guide.md notes.txt sub
vrn-pkg doc --markdown |guide.md sub
vrn-pkg doc --plain |NOTES.VRN VRN_DOC.EXE data.dat font.psf guide.md notes.txt sub vrn_doc.bare
vrn-pkg doc --raw |NOTES.VRN VRN_DOC.EXE data.dat font.psf guide.md notes.txt sub vrn_doc.bare
vrn-pkg doc --viewer |VRN_DOC.EXE sub vrn_doc.bare
vrn-pkg doc --font |font.psf sub
vrn-pkg doc --code-color 1|1 10 11 12 13 14 15
vrn-pkg doc --title |
vrn-pkg doc --target linux-a|linux-aarch64 linux-armhf
vrn-pkg dump --|--font --language --text --utf8
vrn-pkg dump |VRN_DOC.EXE sub
vrn-pkg auth |sub
vrn-pkg auth --|--checker --target
vrn-pkg auth --target |linux-aarch64 linux-armhf linux-x86_64 windows-x86_64
vrn-pkg auth --checker |sub vrn_doc.bare
vrn |--help --version d e i
vrn d |NOTES.VRN sub
vrn e notes.txt |NOTES.VRN VRN_DOC.EXE data.dat font.psf guide.md notes.txt sub vrn_doc.bare
VRN.EXE i |NOTES.VRN sub
vrn_doc --|--help --version
vrn_auth |--help --version
vrn_auth --help |
TABLE

# Every option that vrn-pkg doc --help lists, and --out, after "vrn-pkg doc --".
got=" $(complete_line 'vrn-pkg doc --') "
for option in --out $("$build/dist/vrn-pkg" doc --help | grep -o '^  --[a-z0-9-]*'); do
  [[ $got == *" $option "* ]] || { echo "FAIL: 'vrn-pkg doc --' does not offer $option"; fail=1; }
done

# A real bash at a terminal: the completions loaded from where make install puts them
# (PREFIX/share, as for /usr/local/share), TAB twice listing the options.
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 || { cat "$scratch/install.log"; exit 1; }
for c in vrn vrn_doc vrn_auth vrn-pkg; do
  [ -f "$prefix/share/bash-completion/completions/$c" ] || { echo "FAIL: make install wrote no bash completion for $c"; fail=1; }
done
cat >"$scratch/rc" <<EOF
PS1='$ '
export XDG_DATA_DIRS="$prefix/share" PATH="$prefix/bin:\$PATH"
. "$bash_completion"
bind 'set bell-style none'
bind 'set completion-query-items 0'
cd "$work"
EOF
tmux -L "$socket" -f /dev/null new-session -d -x 150 -y 40 "bash --rcfile '$scratch/rc' -i" || exit 1
screen() { tmux -L "$socket" capture-pane -p; }
wait_for() {  # text, what is being waited for
  for _ in $(seq 100); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  echo "FAIL: $2; the screen:"
  screen
  fail=1
  return 1
}
wait_for '$' 'no prompt'
tmux -L "$socket" send-keys 'vrn-pkg doc --' Tab Tab
wait_for '--heading-color' 'TAB TAB after "vrn-pkg doc --" lists no options' &&
  for option in --out --viewer --markdown --password-file --dim-color --strict; do
    screen | grep -qF -- "$option" || { echo "FAIL: TAB TAB after 'vrn-pkg doc --' lists no $option"; fail=1; }
  done
tmux -L "$socket" send-keys C-u 'vrn-pkg doc --mark' Tab 'gu' Tab
wait_for 'vrn-pkg doc --markdown guide.md' 'TAB does not complete "--mark" and the Markdown source'
tmux -L "$socket" send-keys C-u 'vrn d N' Tab
wait_for 'vrn d NOTES.VRN' 'TAB does not complete the archive after "vrn d"'

# fish offers the same options and commands; zsh's files parse, where zsh is there.
fish_complete() {  # line: the words fish offers, one a line
  fish --no-config -c "for f in '$completions'/fish/*.fish; source \$f; end; complete -C '$1'" | cut -f1
}
got=" $(fish_complete 'vrn-pkg doc --' | tr '\n' ' ') "
for option in --out $("$build/dist/vrn-pkg" doc --help | grep -o '^  --[a-z0-9-]*'); do
  [[ $got == *" $option "* ]] || { echo "FAIL: fish: 'vrn-pkg doc --' does not offer $option"; fail=1; }
done
while IFS='|' read -r line want; do
  got=$(fish_complete "$line" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')
  [ "$got" = "$want" ] || { echo "FAIL: fish: '$line': got '$got', want '$want'"; fail=1; }
done <<'TABLE'
vrn-pkg |auth doc dump seal
vrn-pkg --|--help --version
vrn-pkg dump --|--font --language --text --utf8
vrn-pkg doc --target w|windows-x86_64
vrn |d e i
vrn_auth --|--help --version
TABLE
if command -v zsh >/dev/null; then
  for f in "$completions"/zsh/_*; do zsh -n "$f" || { echo "FAIL: zsh cannot read $f"; fail=1; }; done
fi
[ $fail = 0 ] && echo "ok: the shell completions offer what each word takes"
exit $fail
