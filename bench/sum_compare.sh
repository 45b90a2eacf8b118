#!/bin/sh
# Sums a 1 GiB VRN_DOC.EXE-sized file from the page cache: the checker itself (run in a
# package folder whose VRN_DOC.EXE is that file) beside cksum, sha256sum and xxhsum -H3.
# Usage: bench/sum_compare.sh [BUILD_DIR] [SIZE_MIB]   (defaults: build, 1024)
set -eu
build=${1:-build}
mib=${2:-1024}
runs=5
dist=$build/dist
[ -x "$dist/VRN_AUTH.EXE" ] || { echo "no $dist/VRN_AUTH.EXE: run make first" >&2; exit 1; }
if ! command -v xxhsum >/dev/null 2>&1; then
  if [ "$(id -u)" = 0 ]; then DEBIAN_FRONTEND=noninteractive apt-get install -y -qq xxhash </dev/null >/dev/null
  else echo "xxhsum missing: sudo apt-get install -y xxhash" >&2; fi
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/vrn-sum-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT INT TERM
cp "$dist/VRN.EXE" "$dist/VRN_AUTH.EXE" "$dir/"
head -c "$((mib * 1024 * 1024))" /dev/urandom >"$dir/VRN_DOC.EXE"
file=$dir/VRN_DOC.EXE
cat "$file" >/dev/null   # into the page cache

now() { date +%s%N; }
# best of $runs wall-clock runs of "$@", output discarded
best() {
  b=
  i=0
  while [ $i -lt $runs ]; do
    t0=$(now); "$@" >/dev/null 2>&1 || true; t1=$(now)
    t=$(( (t1 - t0) / 1000 ))
    if [ -z "$b" ] || [ $t -lt $b ]; then b=$t; fi
    i=$((i + 1))
  done
  echo $b
}
row() {
  name=$1; shift
  us=$(best "$@")
  awk -v n="$name" -v us="$us" -v mib="$mib" \
    'BEGIN { printf "%-26s %8.3f s %8.2f GiB/s\n", n, us / 1e6, (mib / 1024) / (us / 1e6) }'
}

echo "file: $mib MiB, page cache warm, best of $runs runs"
echo "cpu:  $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
row "cat > /dev/null (floor)" cat "$file"
row "VRN_AUTH.EXE (3 files)" sh -c "cd '$dir' && ./VRN_AUTH.EXE"
row "cksum" cksum "$file"
row "sha256sum" sha256sum "$file"
if command -v xxhsum >/dev/null 2>&1; then row "xxhsum -H3" xxhsum -H3 "$file"; fi
