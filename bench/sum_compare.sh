#!/bin/bash
# Sums a 1 GiB VRN_DOC.EXE-sized file from the page cache: the checker itself (run in a
# package folder whose VRN_DOC.EXE is that file) beside cksum, sha256sum and xxhsum -H3.
# Rounds alternate the tools, so that a busy moment hurts all of them alike; the best
# time of each is shown.
# Usage: bench/sum_compare.sh [BUILD_DIR] [SIZE_MIB] [ROUNDS]   (build, 1024, 7)
set -eu
build=${1:-build}
mib=${2:-1024}
rounds=${3:-7}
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

names=("cat > /dev/null (floor)" "VRN_AUTH.EXE (3 files)" "cksum" "sha256sum")
cmds=("cat $file" "cd $dir && ./VRN_AUTH.EXE" "cksum $file" "sha256sum $file")
if command -v xxhsum >/dev/null 2>&1; then
  names+=("xxhsum -H3"); cmds+=("xxhsum -H3 $file")
fi
best=()
for ((r = 0; r < rounds; r++)); do
  for i in "${!cmds[@]}"; do
    t0=$(date +%s%N)
    sh -c "${cmds[$i]}" >/dev/null 2>&1 || true
    t=$(( ($(date +%s%N) - t0) / 1000 ))
    if [ -z "${best[$i]:-}" ] || [ "$t" -lt "${best[$i]}" ]; then best[$i]=$t; fi
  done
done

echo "file: $mib MiB, page cache warm, best of $rounds rounds"
echo "cpu:  $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(nproc) threads"
for i in "${!cmds[@]}"; do
  awk -v n="${names[$i]}" -v us="${best[$i]}" -v mib="$mib" \
    'BEGIN { printf "%-26s %8.3f s %8.2f GiB/s\n", n, us / 1e6, (mib / 1024) / (us / 1e6) }'
done
