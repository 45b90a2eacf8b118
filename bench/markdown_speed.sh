#!/bin/sh
# vrn-pkg doc --markdown on 1, 10 and 100 MiB of real Markdown (the files under
# /usr/share/doc, concatenated over and over), its wall time and peak memory beside
# pandoc -f gfm -t plain on the same file where pandoc is installed, for sizes up to
# PANDOC_MAX_MIB (default 10: pandoc needs about 190 times the input in memory, so 100 MiB
# would take some 18 GiB of a shared machine) and within PANDOC_LIMIT seconds (600).
# usage: bench/markdown_speed.sh [BUILD_DIR [SIZES_MIB...]]   (default build, 1 10 100)
set -eu
build=${1:-build}
[ $# -gt 0 ] && shift
sizes=${*:-1 10 100}
pkg=$build/dist/vrn-pkg
viewer=$build/dist/vrn_doc.bare
limit=${PANDOC_LIMIT:-600}
pandocMax=${PANDOC_MAX_MIB:-10}
[ -x "$pkg" ] || { echo "build first: $pkg is missing" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs GNU time (Debian package time)" >&2; exit 1; }
dir=$(mktemp -d "${TMPDIR:-/tmp}/vrn_md_speed.XXXXXX")
trap 'rm -rf "$dir"' EXIT INT TERM

# One pass over the corpus, blank lines between files so that each starts a block.
find /usr/share/doc \( -name '*.md' -o -name '*.md.gz' \) -type f | sort | while read -r f; do
  case $f in *.gz) gzip -dc "$f" ;; *) cat "$f" ;; esac
  printf '\n\n'
done >"$dir/corpus"
[ -s "$dir/corpus" ] || { echo "no Markdown under /usr/share/doc" >&2; exit 1; }
printf 'corpus: %s files, %s bytes; load %s\n' "$(find /usr/share/doc \( -name '*.md' -o -name '*.md.gz' \) | wc -l)" \
  "$(wc -c <"$dir/corpus")" "$(cut -d' ' -f1-3 /proc/loadavg)"

measure() {  # measure LABEL CMD...: wall seconds and peak RSS of one run
  label=$1; shift
  if /usr/bin/time -f '%e %M' -o "$dir/time" "$@" >/dev/null 2>"$dir/err"; then
    read -r secs kib <"$dir/time"
    printf '  %-28s %8.2f s  %8.1f MiB peak\n' "$label" "$secs" "$(echo "$kib / 1024" | bc -l)"
  else
    printf '  %-28s did not finish (%s)\n' "$label" "$(tail -n 1 "$dir/time" | tr -d '\n')"
  fi
}

for mib in $sizes; do
  : >"$dir/doc.md"
  while [ "$(wc -c <"$dir/doc.md")" -lt $((mib * 1048576)) ]; do cat "$dir/corpus" >>"$dir/doc.md"; done
  truncate -s "${mib}M" "$dir/doc.md"
  echo "$mib MiB of Markdown:"
  measure "vrn-pkg doc --markdown" "$pkg" doc --viewer "$viewer" --markdown --out "$dir/out.exe" "$dir/doc.md"
  if [ "$mib" -gt "$pandocMax" ]; then
    printf '  %-28s not run (above PANDOC_MAX_MIB=%s)\n' "pandoc -f gfm -t plain" "$pandocMax"
  elif command -v pandoc >/dev/null 2>&1; then
    measure "pandoc -f gfm -t plain" timeout "$limit" pandoc -f gfm -t plain -o "$dir/out.txt" "$dir/doc.md"
  fi
done
