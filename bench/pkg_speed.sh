#!/bin/sh
# vrn-pkg doc --raw of a large text against cp of the same file, warm cache.
# usage: bench/pkg_speed.sh [SIZE_MIB [BUILD_DIR]]   (default 1024 MiB, build)
set -eu
size=${1:-1024}
build=${2:-build}
pkg=$build/dist/vrn-pkg
viewer=$build/dist/vrn_doc.bare
[ -x "$pkg" ] || { echo "build first: $pkg is missing" >&2; exit 1; }
# A viewer with a seal record: the bare viewer, or the test probe while it has none.
if ! "$pkg" doc --viewer "$viewer" --out /dev/null/x /dev/null 2>&1 | grep -q "cannot create"; then
  viewer=$build/tests/store/doc_probe
fi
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

best() {  # best wall time of three runs, in seconds
  b=
  for r in 1 2 3; do
    rm -f "$dir/out"
    s=$(date +%s.%N); "$@" >/dev/null; e=$(date +%s.%N)
    t=$(echo "$e - $s" | bc)
    if [ -z "$b" ] || [ "$(echo "$t < $b" | bc)" = 1 ]; then b=$t; fi
  done
  echo "$b"
}
cat "$dir/text" >/dev/null
tcp=$(best cp "$dir/text" "$dir/out")
tpkg=$(best "$pkg" doc --viewer "$viewer" --raw --out "$dir/out" "$dir/text")
lines=$("$pkg" dump "$dir/out" | sed -n 's/^totalLines: //p')
printf 'text: %s MiB, %s lines\n' "$size" "$lines"
printf 'cp:                 %.3f s\n' "$tcp"
printf 'vrn-pkg doc --raw:  %.3f s  (%.2f x cp, %.0f MiB/s)\n' "$tpkg" "$(echo "$tpkg / $tcp" | bc -l)" \
  "$(echo "$size / $tpkg" | bc -l)"
