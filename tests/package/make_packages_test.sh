#!/usr/bin/env bash
# Which Debian packages each make target would install: plain make only what make run
# needs, make windows the cross compiler beside it, make package the Debian tools, and
# only make test the whole test set. Read from make -n, so that nothing is installed.
set -uo pipefail
src=${1:?source folder}
scratch=$(mktemp -d /tmp/vrn-make-packages-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
fail=0

packages_of() {  # target: the packages its recipes would check, one a line, sorted
  make -n -C "$src" "$1" BUILD="$scratch/build" 2>/dev/null | grep -o 'for p in [^;]*;' |
    sed 's/^for p in //; s/;$//' | tr ' ' '\n' | sed '/^$/d' | sort -u
}

# target | packages it must install | packages it must leave alone
while IFS='|' read -r target wanted unwanted; do
  got=$(packages_of "$target")
  for p in $wanted; do
    grep -qx -- "$p" <<<"$got" || { echo "FAIL: make $target does not install $p"; fail=1; }
  done
  for p in $unwanted; do
    grep -qx -- "$p" <<<"$got" && { echo "FAIL: make $target installs $p, which it does not need"; fail=1; }
  done
done <<'TABLE'
all|cmake g++ libcmark-gfm-dev libicu-dev libgumbo-dev|libgtest-dev tmux cups clang lintian dpkg-dev fusefat wine g++-mingw-w64-x86-64-posix zip mandoc
run|cmake g++ libcmark-gfm-dev|libgtest-dev tmux cups clang lintian fusefat wine g++-mingw-w64-x86-64-posix
install|cmake g++|libgtest-dev tmux cups clang lintian fusefat wine g++-mingw-w64-x86-64-posix
windows|cmake g++ g++-mingw-w64-x86-64-posix|libgtest-dev tmux cups clang lintian dpkg-dev fusefat wine
linux-arm|cmake g++-aarch64-linux-gnu g++-arm-linux-gnueabihf|libgtest-dev tmux cups clang lintian fusefat wine qemu-user-static
package|cmake dpkg-dev lintian g++-mingw-w64-x86-64-posix g++-aarch64-linux-gnu zip|libgtest-dev tmux cups clang fusefat wine
release|cmake g++-mingw-w64-x86-64-posix g++-aarch64-linux-gnu zip|libgtest-dev tmux cups clang lintian fusefat wine
format-check|clang-format|cmake libgtest-dev wine cups
test|libgtest-dev tmux cups-client clang mandoc lintian fusefat wine g++-mingw-w64-x86-64-posix bash-completion|
TABLE
[ $fail = 0 ] && echo "ok: each make target installs only what it needs"
exit $fail
