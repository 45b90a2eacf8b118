#!/usr/bin/env bash
# packaging/release.sh on this build's package: the same bytes from two runs at
# different times and in different scratch folders (and under another umask); one top
# folder with the programs, the licence, the README and, on Linux, the manual pages,
# owned by root with fixed modes and dated SOURCE_DATE_EPOCH; the zip's texts with CR LF.
set -uo pipefail
. "$(dirname "$0")/need.sh"
need tar gzip zip unzip
src=${1:?source folder}
dist=${2:?package folder}
version=${3:?version}
scratch=$(mktemp -d /tmp/vrn-release-test-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
export SOURCE_DATE_EPOCH=1700000000
top=varkelon-$version

for n in 1 2; do
  mkdir "$scratch/tmp$n"
  (umask $([ $n = 1 ] && echo 022 || echo 077) && TMPDIR=$scratch/tmp$n \
    bash "$src/packaging/release.sh" linux-x86_64 "$dist" "$version" "$scratch/out$n" &&
    TMPDIR=$scratch/tmp$n bash "$src/packaging/release.sh" windows-x86_64 "$dist" "$version" "$scratch/out$n") \
    >"$scratch/log$n" 2>&1 || { cat "$scratch/log$n"; fail "release.sh"; }
  [ $n = 1 ] && sleep 1.1
done
tgz=$top-linux-x86_64.tar.gz zip=$top-windows-x86_64.zip
for a in "$tgz" "$zip"; do
  [ -f "$scratch/out1/$a" ] || fail "no $a: $(ls "$scratch/out1")"
  cmp "$scratch/out1/$a" "$scratch/out2/$a" || fail "two runs of $a differ"
done

names=$(tar tzf "$scratch/out1/$tgz")
expected="$top/
$top/LICENSE
$top/README
$top/VRN.EXE
$top/VRN_AUTH.EXE
$top/VRN_DOC.EXE
$top/man/
$top/man/man1/
$top/man/man1/vrn-pkg.1
$top/man/man1/vrn.1
$top/man/man1/vrn_auth.1
$top/man/man1/vrn_doc.1
$top/man/man5/
$top/man/man5/vrn-markup.5
$top/vrn_auth.bare
$top/vrn_doc.bare"
[ "$names" = "$expected" ] || fail "members: $names"
while read -r mode owner _ date time name; do
  [ "$owner" = 0/0 ] || fail "$name owned by $owner"
  [ "$date $time" = "2023-11-14 22:13:20" ] || fail "$name dated $date $time"
  case $name in
    */ | *.EXE | *.bare) want=-rwxr-xr-x ;;
    *) want=-rw-r--r-- ;;
  esac
  [ "${want#-}" = "${mode#[-d]}" ] || fail "$name mode $mode"
done < <(TZ=UTC tar tvzf "$scratch/out1/$tgz" --full-time --numeric-owner)
mkdir "$scratch/x" && tar xzf "$scratch/out1/$tgz" -C "$scratch/x" || fail "tar x"
cmp "$scratch/x/$top/VRN_DOC.EXE" "$dist/VRN_DOC.EXE" || fail "VRN_DOC.EXE is not the sealed file"
grep -q "for Linux x86-64" "$scratch/x/$top/README" || fail "the README names no platform"
! grep -q $'\r' "$scratch/x/$top/README" || fail "the Linux README has CR bytes"

mkdir "$scratch/z" && (cd "$scratch/z" && unzip -q "$scratch/out1/$zip") || fail "unzip"
for f in README.txt LICENSE.txt; do
  [ -f "$scratch/z/$top/$f" ] || fail "the zip lacks $f"
  lines=$(wc -l <"$scratch/z/$top/$f")
  crlf=$(grep -c $'\r$' "$scratch/z/$top/$f")
  [ "$lines" -gt 0 ] && [ "$lines" = "$crlf" ] || fail "$f: $crlf of $lines lines end in CR LF"
done
grep -q "for Windows x64" "$scratch/z/$top/README.txt" || fail "README.txt names no Windows"
! grep -qi "linux x86-64\|man -M" "$scratch/z/$top/README.txt" || fail "README.txt speaks of Linux"
[ ! -e "$scratch/z/$top/man" ] || fail "the zip holds manual pages"
echo "ok: $tgz and $zip repeat byte for byte, members, owners, modes, dates and line ends as shipped"
