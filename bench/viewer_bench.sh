#!/bin/sh
# Viewer speed and memory on a 10 KB and a 1 GiB document, side by side.
#   bench/viewer_bench.sh            (after make; BUILD=dir for another build tree)
# Builds both documents with vrn-pkg doc --raw in a scratch directory (BENCH_DIR, else a
# fresh temporary one, removed afterwards), then
#  - times start-up and each movement key in-process on the headless screen
#    (build/bench/viewer_nav_bench, Google Benchmark, each key including its redraw),
#  - runs the sealed viewers in tmux at 80 x 25: time to the first page, bytes sent to
#    the terminal per key and for a full repaint (after SIGCONT), and peak resident
#    memory (VmHWM) after all the keys.
# Not part of the test suite.
set -eu

BUILD=${BUILD:-build}
PKG=$BUILD/dist/vrn-pkg
NAV=$BUILD/bench/viewer_nav_bench
for f in "$PKG" "$BUILD/dist/vrn_doc.bare" "$NAV"; do
  [ -x "$f" ] || { echo "missing $f: run make first" >&2; exit 1; }
done
command -v tmux >/dev/null || { echo "tmux is needed" >&2; exit 1; }
PKG=$(cd "$(dirname "$PKG")" && pwd)/vrn-pkg
NAV=$(cd "$(dirname "$NAV")" && pwd)/viewer_nav_bench

SOCK=vrn-viewer-bench-$$
SOCKDIR=${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)
if [ -n "${BENCH_DIR:-}" ]; then
  WORK=$BENCH_DIR
  mkdir -p "$WORK"
  trap 'rm -f "$SOCKDIR/$SOCK"' EXIT
else
  WORK=$(mktemp -d /tmp/vrn-viewer-bench-XXXXXX)
  trap 'tmux -L "$SOCK" kill-server 2>/dev/null || true; rm -f "$SOCKDIR/$SOCK"; rm -rf "$WORK"' EXIT
fi
cd "$WORK"

# Numbered lines of about 64 bytes with CR LF, cut to the exact size, and an index of
# 10,000 entries (all on the first line: opening the menu reads only what it shows).
make_doc() {  # name bytes
  seq -f 'Line %.0f of the benchmark document, with words to fill it out.' 1 17000000 |
    sed 's/$/\r/' | head -c "$2" >"$1.txt"
  seq -f '0	Topic %.0f' 1 10000 >"$1.idx"
  "$PKG" doc --raw --index "$1.idx" --title "Benchmark $1" --out "$1.EXE" "$1.txt"
  rm -f "$1.txt" "$1.idx"
}
[ -f small.EXE ] || make_doc small 10240
[ -f big.EXE ] || make_doc big 1073741824
echo "documents: small.EXE $(stat -c %s small.EXE) bytes, big.EXE $(stat -c %s big.EXE) bytes"

# ---- in-process timings ---------------------------------------------------------
nav() {  # doc -> lines "name microseconds"
  VRN_BENCH_DOC=$WORK/$1.EXE "$NAV" --benchmark_format=csv --benchmark_min_time=0.2 2>/dev/null |
    awk -F, '/^"BM_/ { gsub(/"/, "", $1); sub(/^BM_/, "", $1); printf "%s %.1f\n", $1, $4 }'
}
nav small >small.nav
nav big >big.nav

# ---- the sealed viewers in tmux -------------------------------------------------
now_ms() { date +%s%3N; }
screen() { tmux -L "$SOCK" capture-pane -p; }
wait_for() {  # text
  i=0
  while ! screen | grep -q "$1"; do
    i=$((i + 1)); [ $i -lt 2000 ] || { echo "timed out waiting for $1" >&2; return 1; }
    sleep 0.005
  done
}
# Waits until the terminal output has been quiet for 100 ms; prints its size.
settled_size() {
  last=-1
  while :; do
    size=$(stat -c %s out.log)
    [ "$size" = "$last" ] && break
    last=$size
    sleep 0.1
  done
  echo "$size"
}
sealed() {  # doc -> lines "name value"
  rm -f out.log
  tmux -L "$SOCK" -f /dev/null new-session -d -x 80 -y 25 "env LANG=C.UTF-8 sh"
  tmux -L "$SOCK" pipe-pane -o "cat >>$WORK/out.log"
  sleep 0.2
  t0=$(now_ms)
  tmux -L "$SOCK" send-keys "exec ./$1.EXE" Enter
  wait_for "Page 1 of"
  t1=$(now_ms)
  echo "first_page_ms $((t1 - t0))"
  pid=$(tmux -L "$SOCK" display-message -p '#{pane_pid}')
  before=$(settled_size)
  for key in End Home NPage PPage Down Up Right C-Right; do
    tmux -L "$SOCK" send-keys "$key"
    after=$(settled_size)
    echo "bytes_$key $((after - before))"
    before=$after
  done
  # A full repaint, as after a resume: SIGCONT makes the viewer send every cell.
  kill -CONT "$pid"
  after=$(settled_size)
  echo "bytes_repaint $((after - before))"
  echo "peak_rss_kib $(awk '/VmHWM/ { print $2 }' /proc/"$pid"/status)"
  tmux -L "$SOCK" send-keys Escape
  sleep 0.3
  tmux -L "$SOCK" kill-server 2>/dev/null || true
}
sealed small >small.tmux
sealed big >big.tmux

# ---- side by side ---------------------------------------------------------------
val() { awk -v k="$2" '$1 == k { print $2 }' "$1"; }
printf '\n%-40s %12s %12s\n' "" "10 KB" "1 GiB"
for k in Startup End Home PageDown PageUp Down Up Right CtrlRight HelpScreen IndexOpen IndexEnd; do
  printf '%-40s %9s us %9s us\n' "$k (headless, with redraw)" "$(val small.nav $k)" "$(val big.nav $k)"
done
printf '%-40s %9s ms %9s ms\n' "sealed, start to first page (tmux)" "$(val small.tmux first_page_ms)" \
  "$(val big.tmux first_page_ms)"
for k in End Home NPage PPage Down Up Right C-Right; do
  printf '%-40s %12s %12s\n' "bytes sent for $k" "$(val small.tmux bytes_$k)" "$(val big.tmux bytes_$k)"
done
printf '%-40s %12s %12s\n' "bytes sent for a full repaint" "$(val small.tmux bytes_repaint)" "$(val big.tmux bytes_repaint)"
printf '%-40s %8s KiB %8s KiB\n' "peak resident memory (VmHWM)" "$(val small.tmux peak_rss_kib)" \
  "$(val big.tmux peak_rss_kib)"
