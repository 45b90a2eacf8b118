#!/bin/sh
# The search's worst case beside a plain miss on a 1 GiB document.
#   bench/search_bench.sh            (after make; BUILD=dir for another build tree)
# Builds a document of lines of 130 'a' (CR LF) with vrn-pkg doc --raw in a scratch
# directory (BENCH_DIR, else a fresh temporary one, removed afterwards), then times the
# whole scan in-process (build/bench/search_bench): a word that is not there, 'a' x 48 +
# "ba" and 'a' x 49 + "b". Not part of the test suite.
set -eu

BUILD=${BUILD:-build}
PKG=$BUILD/dist/vrn-pkg
SEARCH=$BUILD/bench/search_bench
for f in "$PKG" "$BUILD/dist/vrn_doc.bare" "$SEARCH"; do
  [ -x "$f" ] || { echo "missing $f: run make first" >&2; exit 1; }
done
PKG=$(cd "$(dirname "$PKG")" && pwd)/vrn-pkg
SEARCH=$(cd "$(dirname "$SEARCH")" && pwd)/search_bench

if [ -n "${BENCH_DIR:-}" ]; then
  WORK=$BENCH_DIR
  mkdir -p "$WORK"
else
  WORK=$(mktemp -d /tmp/vrn-search-bench-XXXXXX)
  trap 'rm -rf "$WORK"' EXIT
fi
cd "$WORK"
make_doc() {  # name line
  [ -f "$1.EXE" ] && return
  awk -v line="$2" 'BEGIN { for (;;) printf "%s\r\n", line }' | head -c 1073741824 >"$1.txt" || true
  "$PKG" doc --raw --title "Search benchmark" --out "$1.EXE" "$1.txt"
  rm -f "$1.txt"
}
make_doc aaa "$(printf '%130s' '' | tr ' ' a)"
make_doc baba "$(printf '%65s' '' | sed 's/ /ba/g')"
echo "documents: aaa.EXE $(stat -c %s aaa.EXE) bytes, baba.EXE $(stat -c %s baba.EXE) bytes"
run() {  # doc filter
  VRN_BENCH_DOC=$WORK/$1.EXE "$SEARCH" --benchmark_filter="$2" --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true 2>/dev/null | grep -E '^BM_.*median'
}
echo "lines of 130 'a':"
run aaa 'Miss|WorstCase|AllButLast'
echo "lines of \"ba\" x 65:"
run baba 'Miss|AgainstTheFilter' 
