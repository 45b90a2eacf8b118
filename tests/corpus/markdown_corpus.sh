#!/usr/bin/env bash
# Every Markdown file under a folder (default /usr/share/doc; *.md and *.md.gz) built with
# plain `vrn-pkg doc --markdown` (--encoding auto): each must build, and `vrn-pkg dump`
# must find every stored line within the viewer's limits (137 cells; 270 bytes with
# CR LF and colour codes, 1096 in UTF-8) and the line count right. A document stored in
# UTF-8 is also walked with WALKER (build/tests/corpus/doc_walk): Down over every line
# to the last page and Up back to the first screen. Fails on any error; prints the
# failing files.
# Usage: tests/corpus/markdown_corpus.sh DIST-DIR [FOLDER] [JOBS] [WALKER]
set -uo pipefail
dist=${1:?the folder of vrn-pkg and vrn_doc.bare}
folder=${2:-/usr/share/doc}
jobs=${3:-2}
walker=${4:-}
pkg="$dist/vrn-pkg"
[ -x "$pkg" ] || { echo "markdown-corpus: no $pkg" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
find "$folder" \( -name '*.md' -o -name '*.md.gz' \) -type f -print0 | sort -z >"$work/files"
count=$(tr -cd '\0' <"$work/files" | wc -c)
[ "$count" -gt 0 ] || { echo "markdown-corpus: no Markdown files under $folder" >&2; exit 1; }

check_one() {
  local src=$1 pkg=$2 work=$3 walker=$4
  local tmp
  tmp=$(mktemp -d "$work/one.XXXXXX")
  local md="$tmp/$(basename "${src%.gz}")"
  case $src in
    *.gz) gzip -dc "$src" >"$md" 2>/dev/null || { echo "FAIL $src: cannot decompress"; rm -rf "$tmp"; return 0; } ;;
    *) cp "$src" "$md" ;;
  esac
  if ! "$pkg" doc --markdown "$md" --out "$tmp/D.EXE" 2>"$tmp/log"; then
    echo "FAIL $src: did not build: $(grep -v warning "$tmp/log" | head -n 3 | tr '\n' ' ')"
  elif ! "$pkg" dump "$tmp/D.EXE" >"$tmp/dump" 2>&1 || ! grep -q '^lineLimits: valid$' "$tmp/dump" ||
      ! grep -q '^lineCheck: valid$' "$tmp/dump"; then
    echo "FAIL $src: $(grep -E '^(lineLimits|lineCheck|headerCheck|seal):' "$tmp/dump" | grep -v valid | grep -v intact | tr '\n' ' ')"
  elif grep -q '^encoding: utf-8$' "$tmp/dump" && [ -n "$walker" ] && ! "$walker" "$tmp/D.EXE" >"$tmp/walk" 2>&1; then
    echo "FAIL $src (utf-8): $(grep -v '^ok' "$tmp/walk" | head -n 2 | tr '\n' ' ')"
  elif grep -q '^encoding: utf-8$' "$tmp/dump"; then
    echo "ok $src (utf-8)"
  else
    echo "ok $src"
  fi
  rm -rf "$tmp"
}
export -f check_one
start=$(date +%s)
xargs -0 -P "$jobs" -I{} bash -c 'check_one "$1" "$2" "$3" "$4"' _ {} "$pkg" "$work" "$walker" <"$work/files" \
  >"$work/results"
failed=$(grep -c '^FAIL' "$work/results")
utf8=$(grep -c '(utf-8)$' "$work/results")
grep '^FAIL' "$work/results" >&2
grep '(utf-8)$' "$work/results" | grep '^ok' | sed 's/^/markdown-corpus: /'
echo "markdown-corpus: $((count - failed)) passed, $failed failed ($count files under $folder, $utf8 in UTF-8 walked, $(( $(date +%s) - start )) s)"
[ "$failed" -eq 0 ]
