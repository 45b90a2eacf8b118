#!/usr/bin/env bash
# packaging/release.sh TARGET DIST VERSION OUT: the release archive of one target's sealed
# package folder DIST in OUT: varkelon-VERSION-TARGET.tar.gz, or .zip for Windows, one
# top folder varkelon-VERSION/. The same inputs give the same bytes: every member dated
# SOURCE_DATE_EPOCH, in sorted order, with fixed owners and modes, and compressed
# without a name or a time.
set -euo pipefail
target=${1:?target} dist=${2:?package folder} version=${3:?version} out=${4:?output folder}
src=$(cd "$(dirname "$0")/.." && pwd)
epoch=${SOURCE_DATE_EPOCH:-0}
case $target in
  linux-x86_64) platform="Linux x86-64" ;;
  linux-aarch64) platform="Linux on 64-bit ARM" ;;
  linux-armhf) platform="Linux on 32-bit ARM" ;;
  windows-x86_64) platform="Windows x64" ;;
  *) echo "release.sh: unknown target $target" >&2; exit 2 ;;
esac
staging=$(mktemp -d "${TMPDIR:-/tmp}/vrn-release-XXXXXX")
trap 'rm -rf "$staging"' EXIT
umask 022
top=varkelon-$version
mkdir "$staging/$top"
for f in VRN.EXE VRN_DOC.EXE VRN_AUTH.EXE vrn_doc.bare vrn_auth.bare; do
  [ -f "$dist/$f" ] || { echo "release.sh: $dist/$f is missing" >&2; exit 1; }
  install -m 0755 "$dist/$f" "$staging/$top/$f"
done

readme() {
  local pages=$1
  sed -e "s/@VERSION@/$version/; s/@PLATFORM@/$platform/" -e "/@MANUAL_PAGES@/{
r /dev/stdin
d
}" "$src/packaging/release-readme.txt" <<<"$pages"
}
# Text for Windows with CR LF line ends and a name its Explorer opens.
crlf() { sed 's/$/\r/'; }

if [ "$target" = windows-x86_64 ]; then
  readme "" | crlf >"$staging/$top/README.txt"
  crlf <"$src/LICENSE" >"$staging/$top/LICENSE.txt"
else
  readme "  man/           the manual pages: man -M man vrn (vrn, vrn_doc, vrn_auth,
                 vrn-pkg, vrn-markup)." >"$staging/$top/README"
  cp "$src/LICENSE" "$staging/$top/LICENSE"
  for page in "$src"/docs/man/*.[1-9]; do
    section=${page##*.}
    mkdir -p "$staging/$top/man/man$section"
    cp "$page" "$staging/$top/man/man$section/"
  done
fi
find "$staging/$top" -type f ! -perm -u+x -exec chmod 0644 {} +
find "$staging/$top" -type d -exec chmod 0755 {} +
find "$staging/$top" -exec touch -h -d "@$epoch" {} +

mkdir -p "$out"
if [ "$target" = windows-x86_64 ]; then
  archive=$out/varkelon-$version-$target.zip
  rm -f "$archive"
  (cd "$staging" && find "$top" | LC_ALL=C sort | TZ=UTC zip -X -q "$staging/out.zip" -@)
  mv "$staging/out.zip" "$archive"
else
  archive=$out/varkelon-$version-$target.tar.gz
  (cd "$staging" && LC_ALL=C tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner \
    --mtime="@$epoch" -cf - "$top") | gzip -9n >"$archive.new"
  mv "$archive.new" "$archive"
fi
echo "release: $archive"
