#!/usr/bin/env bash
# Runs every built libFuzzer target for a fixed time, side by side (so the whole run
# takes about that time), each from a scratch copy of its seeds in fuzz/seeds/TARGET/
# (a target without seeds starts empty). Any finding (crash, failed assertion, leak,
# timeout, sanitizer report) fails the run and leaves its input in
# BUILD/fuzz-artifacts/.
# Usage: fuzz/smoke.sh BUILD-DIR SECONDS
set -uo pipefail
build=${1:?build folder}
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)

# One target, its verdict in BUILD/fuzz-TARGET.verdict: its line of the summary.
run_target() {
  local binary=$1 target corpus artifacts log start runs
  target=$(basename "$binary")
  corpus="$build/fuzz-corpus/$target"
  artifacts="$build/fuzz-artifacts/$target/"
  log="$build/fuzz-$target.log"
  rm -rf "$corpus" "$artifacts"
  mkdir -p "$corpus" "$artifacts"
  if [ -d "$here/seeds/$target" ]; then
    cp "$here/seeds/$target"/* "$corpus"/
  else
    echo "fuzz-smoke: $target: no fuzz/seeds/$target folder; starting from an empty corpus"
  fi
  start=$(date +%s)
  if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$artifacts" "$corpus" </dev/null >"$log" 2>&1; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
    echo "fuzz-smoke: $target: no finding in ${runs:-?} runs, $(( $(date +%s) - start )) s"
    return 0
  fi
  {
    echo "fuzz-smoke: $target: FINDING (its input is in $artifacts); the end of its log:"
    tail -n 60 "$log"
  } >&2
  return 1
}

pids=()
for binary in "$build"/fuzz/*_fuzz; do
  [ -x "$binary" ] || continue
  run_target "$binary" &
  pids+=($!)
done
[ "${#pids[@]}" -gt 0 ] || { echo "fuzz-smoke: no fuzz target in $build/fuzz" >&2; exit 1; }
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
exit $status
