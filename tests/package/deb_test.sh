#!/usr/bin/env bash
# make package's .deb, built twice with one SOURCE_DATE_EPOCH: the same bytes; unpacked
# into a scratch root, the checker finds the package intact, an archive made and
# restored through the /usr/bin/vrn link comes back whole, and lintian finds no error.
# It carries the shell completions and lintian's override, and recommends cups-client.
set -uo pipefail
. "$(dirname "$0")/need.sh"
need cpack dpkg-deb lintian
build=${1:?build folder}
version=${2:?version}
arch=${3:?architecture}
deb=varkelon_${version}_${arch}.deb
scratch=$(mktemp -d /tmp/vrn-deb-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

for n in 1 2; do
  (cd "$build" && SOURCE_DATE_EPOCH=1700000000 cpack -G DEB -B "$scratch/out$n" >"$scratch/cpack$n.log" 2>&1) ||
    { cat "$scratch/cpack$n.log"; fail "cpack"; }
  [ -f "$scratch/out$n/$deb" ] || fail "cpack made no $deb: $(ls "$scratch/out$n")"
done
cmp "$scratch/out1/$deb" "$scratch/out2/$deb" || fail "two packs of one build differ"

root=$scratch/root
dpkg-deb -x "$scratch/out1/$deb" "$root" || fail "dpkg-deb -x"
for f in usr/lib/varkelon/VRN.EXE usr/lib/varkelon/VRN_DOC.EXE usr/lib/varkelon/VRN_AUTH.EXE usr/lib/varkelon/vrn-pkg \
         usr/lib/varkelon/vrn_doc.bare usr/lib/varkelon/vrn_auth.bare usr/share/doc/varkelon/copyright; do
  [ -f "$root/$f" ] || fail "the package lacks /$f"
done
for link in vrn vrn_doc vrn_auth vrn-pkg; do
  [ -L "$root/usr/bin/$link" ] || fail "/usr/bin/$link is not a link"
  [ -f "$root/usr/share/man/man1/$link.1.gz" ] || fail "no manual page for $link"
done
[ -f "$root/usr/share/man/man5/vrn-markup.5.gz" ] || fail "no manual page vrn-markup(5)"
for c in vrn vrn_doc vrn_auth vrn-pkg; do
  [ -f "$root/usr/share/bash-completion/completions/$c" ] || fail "no bash completion for $c"
done
[ -f "$root/usr/share/lintian/overrides/varkelon" ] || fail "the package lacks its lintian override"
# Printing goes to |lp by default.
dpkg-deb -f "$scratch/out1/$deb" Recommends | grep -qw cups-client || fail "the package does not recommend cups-client"
grep -q '^License: MIT$' "$root/usr/share/doc/varkelon/copyright" || fail "the copyright file names no MIT licence"
for f in VRN.EXE VRN_DOC.EXE VRN_AUTH.EXE; do
  cmp "$root/usr/lib/varkelon/$f" "$build/dist/$f" || fail "/usr/lib/varkelon/$f is not the sealed file as built"
done

# The other targets' bare programs, those this build has made (make linux-arm, make windows).
for t in linux-aarch64 linux-armhf windows-x86_64; do
  for f in vrn_doc.bare vrn_auth.bare; do
    [ -f "$build/dist-$t/$f" ] || continue
    cmp "$root/usr/lib/varkelon/$t/$f" "$build/dist-$t/$f" || fail "/usr/lib/varkelon/$t/$f is not $t's $f as built"
  done
done

out=$(cd "$root/usr/lib/varkelon" && ./VRN_AUTH.EXE </dev/null)
status=$?
[ $status = 0 ] || fail "VRN_AUTH.EXE exit status $status: $out"
[ "$(grep -c 'File unmodified\.' <<<"$out")" = 3 ] || fail "VRN_AUTH.EXE: $out"

work=$scratch/work
mkdir "$work"
head -c 100000 /dev/urandom >"$work/data.bin"
cp "$work/data.bin" "$scratch/original"
(cd "$work" && printf 'tiger\ntiger\n' | "$root/usr/bin/vrn" e data.bin >"$scratch/e.log" 2>&1) ||
  { cat "$scratch/e.log"; fail "vrn e through the link"; }
rm "$work/data.bin"
(cd "$work" && printf 'tiger\n' | "$root/usr/bin/vrn" d DATA.VRN >"$scratch/d.log" 2>&1) ||
  { cat "$scratch/d.log"; fail "vrn d through the link"; }
cmp "$work/DATA.BIN" "$scratch/original" || fail "the restored file differs"

lintian --fail-on error "$scratch/out1/$deb" >"$scratch/lintian.log" 2>&1
status=$?
grep -v 'running with root privileges' "$scratch/lintian.log"
[ $status = 0 ] || fail "lintian status $status"
! grep -q '^E: ' "$scratch/lintian.log" || fail "lintian reports errors"
echo "ok: $deb installs and runs from a scratch root, repeats byte for byte, lintian clean"
