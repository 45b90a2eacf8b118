#!/bin/sh
# Movement and search on a 1 GiB UTF-8 document beside a 1 GiB code page 437 one, the
# same kind of text (numbered lines of about 64 bytes: English in code page 437,
# Russian and Japanese in UTF-8), each key with its redraw, in-process on the headless
# screen (build/bench/viewer_nav_bench); the last column is UTF-8 / code page 437.
#   bench/unicode_bench.sh          (after make; BUILD=dir for another build tree)
# The documents go to BENCH_DIR (kept) or a temporary folder (removed). Not part of
# the test suite.
set -eu

BUILD=${BUILD:-build}
PKG=$(cd "$BUILD/dist" && pwd)/vrn-pkg
NAV=$(cd "$BUILD/bench" && pwd)/viewer_nav_bench
[ -x "$PKG" ] && [ -x "$NAV" ] || { echo "run make first" >&2; exit 1; }
if [ -n "${BENCH_DIR:-}" ]; then
  WORK=$BENCH_DIR
  mkdir -p "$WORK"
else
  WORK=$(mktemp -d /tmp/vrn-unicode-bench-XXXXXX)
  trap 'rm -rf "$WORK"' EXIT
fi
cd "$WORK"
SIZE=${BENCH_BYTES:-1073741824}

make_doc() {  # name encoding format
  [ -f "$1.EXE" ] && return 0
  seq -f "$3" 1 40000000 | sed 's/$/\r/' | head -c "$SIZE" >"$1.txt"
  "$PKG" doc --raw --encoding "$2" --title "Benchmark $1" --out "$1.EXE" "$1.txt" 2>/dev/null
  rm -f "$1.txt"
}
make_doc cp437 cp437 'Line %.0f of the benchmark document, with words to fill it out.'
make_doc russian utf-8 'Строка %.0f документа для замеров, слова.'
make_doc japanese utf-8 '%.0f 行目の測定用の文書です。'

nav() {  # doc search-word -> lines "name value"
  VRN_BENCH_DOC=$WORK/$1.EXE VRN_BENCH_SEARCH=$2 "$NAV" --benchmark_format=csv --benchmark_min_time=0.2 \
    --benchmark_filter='BM_(End|Home|PageDown|PageUp|Down|Up|Right|Search)$' 2>/dev/null |
    awk -F, '/^"BM_/ { gsub(/"/, "", $1); sub(/^BM_/, "", $1); printf "%s %s %s\n", $1, $4, $5 }'
}
nav cp437 "no such words" >cp437.nav
nav russian "нет таких слов" >russian.nav
nav japanese "ない言葉" >japanese.nav

val() { awk -v k="$2" '$1 == k { print $2 " " $3 }' "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
printf '%-12s %16s %16s %16s %8s %8s\n' "1 GiB" "code page 437" "UTF-8 Russian" "UTF-8 Japanese" "ru/437" "ja/437"
for k in End Home PageDown PageUp Down Up Right Search; do
  set -- $(val cp437.nav $k) $(val russian.nav $k) $(val japanese.nav $k)
  printf '%-12s %13.1f %s %13.1f %s %13.1f %s %8s %8s\n' "$k" "$1" "$2" "$3" "$4" "$5" "$6" "$(ratio "$3" "$1")" \
    "$(ratio "$5" "$1")"
done
