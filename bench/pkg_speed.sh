#!/bin/sh
# vrn-pkg doc --raw of a large text against cp of the same file, warm cache, with the
# writes in the block writer's thread and in line (VRN_ONE_THREAD=1). vrn-pkg syncs its
# output before renaming it into place, so cp followed by a sync of its copy is shown too.
# usage: bench/pkg_speed.sh [SIZE_MIB [BUILD_DIR [ROUNDS]]]   (default 1024 MiB, build, 5)
# The rounds are interleaved; each figure is the median. TMPDIR picks the file system.
set -eu
size=${1:-1024}
build=${2:-build}
rounds=${3:-5}
pkg=$build/dist/vrn-pkg
viewer=$build/dist/vrn_doc.bare
[ -x "$pkg" ] || { echo "build first: $pkg is missing" >&2; exit 1; }
dir=$(mktemp -d "${TMPDIR:-/tmp}/vrn_pkg_speed.XXXXXX")
trap 'rm -rf "$dir"' EXIT INT TERM

# Text lines of 40 to 100 bytes with CR LF, repeated up to the size.
awk 'BEGIN { srand(7); for (i = 0; i < 20000; i++) { n = 38 + int(rand() * 60); s = "";
  for (j = 0; j < n; j++) s = s sprintf("%c", 32 + int(rand() * 95)); printf "%s\r\n", s } }' >"$dir/block"
blk=$(wc -c <"$dir/block")
count=$(( (size * 1048576 + blk - 1) / blk ))
i=0; : >"$dir/text"
while [ $i -lt $count ]; do cat "$dir/block"; i=$((i + 1)); done >"$dir/text"
truncate -s "${size}M" "$dir/text"
cat "$dir/text" >/dev/null

timed() {  # timed NAME CMD...: one run after a sync, its wall time appended to NAME
  name=$1; shift
  rm -f "$dir/out"; sync
  s=$(date +%s.%N); "$@" >/dev/null; e=$(date +%s.%N)
  echo "$e - $s" | bc >>"$dir/t.$name"
}
median() { sort -n "$dir/t.$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
r=0
while [ $r -lt "$rounds" ]; do
  timed cp cp "$dir/text" "$dir/out"
  timed cpsync sh -c 'cp "$1" "$2" && sync "$2"' sh "$dir/text" "$dir/out"
  timed pkg "$pkg" doc --viewer "$viewer" --raw --out "$dir/out" "$dir/text"
  timed one env VRN_ONE_THREAD=1 "$pkg" doc --viewer "$viewer" --raw --out "$dir/out" "$dir/text"
  r=$((r + 1))
done
lines=$("$pkg" dump "$dir/out" | sed -n 's/^totalLines: //p')
tcp=$(median cp); tsync=$(median cpsync); tpkg=$(median pkg); tone=$(median one)
printf 'text: %s MiB, %s lines, in %s; median of %s rounds (load %s)\n' "$size" "$lines" "$(stat -f -c %T "$dir")" \
  "$rounds" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf 'cp:                                  %.3f s\n' "$tcp"
printf 'cp, then sync of the copy:           %.3f s\n' "$tsync"
printf 'vrn-pkg doc --raw:                   %.3f s  (%.2f x cp, %.2f x cp+sync, %.0f MiB/s)\n' "$tpkg" \
  "$(echo "$tpkg / $tcp" | bc -l)" "$(echo "$tpkg / $tsync" | bc -l)" "$(echo "$size / $tpkg" | bc -l)"
printf 'vrn-pkg doc --raw, VRN_ONE_THREAD=1: %.3f s  (%.2f x cp)\n' "$tone" "$(echo "$tone / $tcp" | bc -l)"
