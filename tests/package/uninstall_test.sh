#!/usr/bin/env bash
# make install into scratch prefixes that already hold files and folders of their own,
# then make uninstall: the prefix is as it was, byte for byte. Prefixes with a blank, a
# relative one, a DESTDIR stage, two installs in a row; a file of the user's own where
# install would write stops it with nothing written (FORCE=1 replaces it); a file the
# user changed or added after the install stays.
set -uo pipefail
src=${1:?source folder}
build=${2:?build folder}
scratch=$(mktemp -d /tmp/vrn-uninstall-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
# Every path with its type and, for a file, its bytes' sum.
snapshot() {
  (cd "$1" && find . -printf '%y %p %l\n' | sort && find . -type f -exec sha256sum {} + | sort -k2)
}
make_install() {  # destdir prefix [make arguments...]
  local destdir=$1 prefix=$2
  shift 2
  DESTDIR=$destdir make -s -C "$src" install BUILD="$build" PREFIX="$prefix" "$@" >"$scratch/log" 2>&1
}
make_uninstall() {  # destdir prefix
  DESTDIR=$1 make -s -C "$src" uninstall BUILD="$build" PREFIX="$2" >"$scratch/log" 2>&1
}

round() {  # name, prefix as given, the folder it names, installs, [DESTDIR]
  local name=$1 prefix=$2 root=$3 installs=$4 destdir=${5:-}
  mkdir -p "$root/bin" "$root/share/man/man1"
  echo mine >"$root/bin/other"
  snapshot "$root" >"$scratch/$name.before"
  for ((i = 0; i < installs; i++)); do
    make_install "$destdir" "$prefix" || { cat "$scratch/log"; fail "$name: install"; }
  done
  [ -x "$root/lib/varkelon/VRN.EXE" ] && [ -L "$root/bin/vrn" ] || fail "$name: install wrote no package"
  [ -e "$root/share/lintian" ] && fail "$name: make install wrote share/lintian, which only the .deb carries"
  make_uninstall "$destdir" "$prefix" || { cat "$scratch/log"; fail "$name: uninstall"; }
  snapshot "$root" >"$scratch/$name.after"
  diff "$scratch/$name.before" "$scratch/$name.after" || fail "$name: the prefix is not as it was"
  # A second uninstall finds nothing recorded and says so.
  make_uninstall "$destdir" "$prefix" && fail "$name: a second uninstall succeeded"
  return 0
}

round once "$scratch/p1" "$scratch/p1" 1
round twice "$scratch/p2" "$scratch/p2" 2
round staged /opt/varkelon "$scratch/stage/opt/varkelon" 1 "$scratch/stage"
round blank "$scratch/with blank/pre fix" "$scratch/stage two$scratch/with blank/pre fix" 1 "$scratch/stage two"
# Relative to the folder make runs in (the source folder, with make -C).
rel=$(realpath --relative-to="$src" "$scratch/relative")
round relative "$rel/./x/../p" "$scratch/relative/p" 1

# The record names the prefix as an absolute path, and install made the prefix folder
# (and its parent) that uninstall then removed.
make_install "" "$rel/fresh/p" || { cat "$scratch/log"; fail "relative: install"; }
grep -qxF "prefix $scratch/relative/fresh/p" "$build"/install-records/*.txt || fail "the record names no absolute prefix"
make_uninstall "" "$rel/fresh/p" || { cat "$scratch/log"; fail "relative: uninstall"; }
[ -e "$scratch/relative/fresh" ] && fail "uninstall left the folders install made"

# A file of the user's own at a path of ours: refused, named, nothing written.
own="$scratch/own prefix"
mkdir -p "$own/bin"
echo '#!/bin/sh' >"$own/bin/vrn"
snapshot "$own" >"$scratch/own.before"
make_install "" "$own" && fail "install over the user's own bin/vrn succeeded"
grep -qF "$own/bin/vrn" "$scratch/log" || { cat "$scratch/log"; fail "the refusal does not name bin/vrn"; }
snapshot "$own" >"$scratch/own.after"
diff "$scratch/own.before" "$scratch/own.after" || fail "a refused install wrote into the prefix"
# FORCE=1 replaces it; then it is ours, and uninstall removes it.
make_install "" "$own" FORCE=1 || { cat "$scratch/log"; fail "install FORCE=1"; }
[ -L "$own/bin/vrn" ] || fail "FORCE=1 did not replace bin/vrn"
# After the install: a file the user changed and one they added stay, and are named.
echo "my notes" >"$own/lib/varkelon/notes.txt"
echo "edited" >"$own/share/doc/varkelon/copyright"
make_uninstall "" "$own" || { cat "$scratch/log"; fail "uninstall after FORCE=1"; }
grep -qF "kept $own/share/doc/varkelon/copyright" "$scratch/log" || { cat "$scratch/log"; fail "the changed file is not named"; }
[ "$(cat "$own/share/doc/varkelon/copyright")" = edited ] || fail "uninstall removed a file the user changed"
[ "$(cat "$own/lib/varkelon/notes.txt")" = "my notes" ] || fail "uninstall removed a file the user added"
[ -e "$own/lib/varkelon/VRN.EXE" ] || [ -e "$own/bin/vrn" ] && fail "uninstall left the package's own files"
echo "ok: make install refuses what is not ours, make uninstall leaves the prefix as it was"
