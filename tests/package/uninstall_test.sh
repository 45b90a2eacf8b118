#!/usr/bin/env bash
# make install into a scratch prefix that already holds a file and an empty folder of
# its own, then make uninstall: the prefix is as it was, byte for byte; the same after
# installing twice, and for a DESTDIR stage.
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

round() {  # name, prefix, installs, [DESTDIR]
  local name=$1 prefix=$2 installs=$3 destdir=${4:-}
  local root=$destdir$prefix
  mkdir -p "$root/bin" "$root/share/man/man1"
  echo mine >"$root/bin/other"
  snapshot "$root" >"$scratch/$name.before"
  for ((i = 0; i < installs; i++)); do
    DESTDIR=$destdir cmake --install "$build" --prefix "$prefix" >"$scratch/$name.install" 2>&1 ||
      { cat "$scratch/$name.install"; fail "$name: install"; }
  done
  [ -x "$root/lib/varkelon/VRN.EXE" ] && [ -L "$root/bin/vrn" ] || fail "$name: install wrote no package"
  DESTDIR=$destdir make -s -C "$src" uninstall BUILD="$build" PREFIX="$prefix" >"$scratch/$name.uninstall" 2>&1 ||
    { cat "$scratch/$name.uninstall"; fail "$name: uninstall"; }
  snapshot "$root" >"$scratch/$name.after"
  diff "$scratch/$name.before" "$scratch/$name.after" || fail "$name: the prefix is not as it was"
  # A second uninstall finds nothing recorded and says so.
  DESTDIR=$destdir make -s -C "$src" uninstall BUILD="$build" PREFIX="$prefix" >/dev/null 2>&1 &&
    fail "$name: a second uninstall succeeded"
  return 0
}

round once "$scratch/p1" 1
round twice "$scratch/p2" 2
round staged /opt/varkelon 1 "$scratch/stage"
echo "ok: make uninstall leaves the prefix as it was"
