#!/usr/bin/env bash
# J, S, C and the line counting on a 1 GiB document, side by side with cat, wc -l and
# grep -ic over the same text.
#   bench/command_bench.sh            (after make; BUILD=dir for another build tree)
# Builds the document with vrn-pkg doc --raw in BENCH_DIR (else a fresh directory on
# /dev/shm when it has 3 GiB free, else /tmp; removed afterwards): numbered CR LF lines
# with one word near the end (S) and one word near the start and again near the end (C).
# Then times the commands in-process (build/bench/command_bench, best of 3, each with
# its redraw) and runs the sealed viewer in tmux: whether the jump and search messages
# reach the terminal while the scan runs, and the peak resident memory.
# Not part of the test suite.
set -euo pipefail

BUILD=${BUILD:-build}
PKG=$BUILD/dist/vrn-pkg
BENCH=$BUILD/bench/command_bench
for f in "$PKG" "$BENCH"; do
  [ -x "$f" ] || { echo "missing $f: run make first" >&2; exit 1; }
done
command -v tmux >/dev/null || { echo "tmux is needed" >&2; exit 1; }
PKG=$(cd "$(dirname "$PKG")" && pwd)/vrn-pkg
BENCH=$(cd "$(dirname "$BENCH")" && pwd)/command_bench

SOCK=vrn-command-bench-$$
SOCKDIR=${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)
if [ -n "${BENCH_DIR:-}" ]; then
  WORK=$BENCH_DIR
  mkdir -p "$WORK"
  trap 'tmux -L "$SOCK" kill-server 2>/dev/null || true; rm -f "$SOCKDIR/$SOCK"' EXIT
else
  base=/tmp
  [ "$(df -Pk /dev/shm 2>/dev/null | awk 'NR == 2 { print $4 }')" -gt $((3 * 1024 * 1024)) ] 2>/dev/null && base=/dev/shm
  WORK=$(mktemp -d "$base/vrn-command-bench-XXXXXX")
  trap 'tmux -L "$SOCK" kill-server 2>/dev/null || true; rm -f "$SOCKDIR/$SOCK"; rm -rf "$WORK"' EXIT
fi
cd "$WORK"

NEAR=wombat
TWICE=quokka
if [ ! -f big.EXE ]; then
  # About 70 bytes a line: some 15.3 million lines in 1 GiB.
  seq -f 'Line %.0f of the benchmark document, with words to fill it out.' 1 16000000 |
    sed -e "1000s/words/$TWICE/" -e "14900000s/words/$TWICE/" -e "15000000s/words/$NEAR/" -e 's/$/\r/' |
    head -c 1073741824 >big.txt || true  # head ends the pipe early on purpose
  [ "$(stat -c %s big.txt)" = 1073741824 ] || { echo "big.txt came out short" >&2; exit 1; }
  "$PKG" doc --raw --title "Benchmark" --out big.EXE big.txt
fi
echo "document: big.EXE $(stat -c %s big.EXE) bytes, text $(stat -c %s big.txt) bytes"

secs() {  # command... -> best of 3 wall seconds
  local best=
  for _ in 1 2 3; do
    local t0 t1
    t0=$(date +%s%N)
    "$@"
    t1=$(date +%s%N)
    local d=$(((t1 - t0) / 1000))
    if [ -z "$best" ] || [ "$d" -lt "$best" ]; then best=$d; fi
  done
  awk -v us="$best" 'BEGIN { printf "%.4f\n", us / 1e6 }'
}
cat big.txt >/dev/null  # into the page cache
t_cat=$(secs sh -c 'cat big.txt >/dev/null')
t_wc=$(secs sh -c 'wc -l big.txt >/dev/null')
# To a file: grep stops at the first match when its output is /dev/null.
t_grep=$(secs sh -c "LC_ALL=C grep -ic $NEAR big.txt >grep.out")
t_grep2=$(secs sh -c "LC_ALL=C grep -ic $TWICE big.txt >grep.out")

VRN_BENCH_DOC=$WORK/big.EXE VRN_BENCH_NEAR_END=$NEAR VRN_BENCH_TWICE=$TWICE "$BENCH" >cmd.out
val() { awk -v k="$1" '$1 == k { print $2 }' cmd.out; }

# ---- the sealed viewer in tmux: messages during the scan, peak memory -----------
screen() { tmux -L "$SOCK" capture-pane -p; }
wait_for() {  # text
  local i=0
  while ! screen | grep -q "$1"; do
    i=$((i + 1)); [ $i -lt 4000 ] || { echo "timed out waiting for $1" >&2; return 1; }
    sleep 0.005
  done
}
# Sends keys, then watches the status row until `done` shows; says whether `busy` was
# seen on it in between.
watch_row() {  # busy done keys...
  local busy=$1 done=$2 seen=no
  shift 2
  tmux -L "$SOCK" send-keys "$@"
  for _ in $(seq 1 4000); do
    row=$(screen | sed -n 25p)
    case $row in *"$busy"*) seen=yes ;; esac
    case $(screen) in *"$done"*) break ;; esac
  done
  echo "$seen"
}
tmux -L "$SOCK" -f /dev/null new-session -d -x 80 -y 25 "env LANG=C.UTF-8 sh"
sleep 0.2
tmux -L "$SOCK" send-keys "exec ./big.EXE" Enter
wait_for "Page 1 of"
pid=$(tmux -L "$SOCK" display-message -p '#{pane_pid}')
pages=$(screen | sed -n 25p | awk '{ print $NF }')
tmux -L "$SOCK" send-keys j
wait_for "Go to page"
tmux -L "$SOCK" send-keys -l "$pages"
seen_jump=$(watch_row "Looking for the page" "Page $pages of" Enter)
tmux -L "$SOCK" send-keys Home
sleep 0.3
tmux -L "$SOCK" send-keys s
wait_for "Search for"
tmux -L "$SOCK" send-keys -l "$NEAR"
seen_search=$(watch_row "Searching" "$NEAR" Enter)
tmux -L "$SOCK" send-keys Home s BSpace BSpace BSpace BSpace BSpace BSpace
sleep 0.2
tmux -L "$SOCK" send-keys -l "$TWICE"
tmux -L "$SOCK" send-keys Enter
wait_for "$TWICE"
tmux -L "$SOCK" send-keys c
sleep 0.1
wait_for "Line 14899999 of"
rss=$(awk '/VmHWM/ { print $2 }' /proc/"$pid"/status)
tmux -L "$SOCK" send-keys Escape
sleep 0.3

# ---- side by side -----------------------------------------------------------------
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
printf '\n%-44s %9s  %s\n' "" "seconds" "ratio"
printf '%-44s %9s\n' "cat (page cache)" "$t_cat"
printf '%-44s %9s  %s x cat\n' "wc -l" "$t_wc" "$(ratio "$t_wc" "$t_cat")"
printf '%-44s %9s  %s x wc -l\n' "LC_ALL=C grep -ic $NEAR >file" "$t_grep" "$(ratio "$t_grep" "$t_wc")"
printf '%-44s %9s  %s x wc -l\n' "LC_ALL=C grep -ic $TWICE >file" "$t_grep2" "$(ratio "$t_grep2" "$t_wc")"
printf '%-44s %9s  %s x wc -l (goal 1.0, must 1.25)\n' "J to the last page (line $(val jump_line))" \
  "$(val jump_last_page)" "$(ratio "$(val jump_last_page)" "$t_wc")"
printf '%-44s %9s  %s x wc -l\n' "line counting over the whole text (I, S, C)" "$(val count_whole)" \
  "$(ratio "$(val count_whole)" "$t_wc")"
printf '%-44s %9s  %s x grep -ic (goal 0.5, must 1.0)\n' "S $NEAR, near the end (line $(val search_line))" \
  "$(val search_near_end)" "$(ratio "$(val search_near_end)" "$t_grep")"
printf '%-44s %9s  %s x grep -ic (goal 0.5, must 1.0)\n' "C $TWICE, line 1000 to $(val continue_line)" \
  "$(val continue_far)" "$(ratio "$(val continue_far)" "$t_grep2")"
printf '%-44s %9s\n' "End key, for scale" "$(val end_key)"
printf '%-44s %9s\n' "jump message shown during the scan (tmux)" "$seen_jump"
printf '%-44s %9s\n' "searching message shown during the scan" "$seen_search"
printf '%-44s %6s KiB\n' "peak resident memory of the sealed viewer" "$rss"
