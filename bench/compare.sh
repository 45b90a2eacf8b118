#!/usr/bin/env bash
# VRN.EXE encrypting and decrypting, and vrn-pkg doc --raw, side by side with cp, dd and
# other encryptors, on tmpfs and on a disk's file system, each also pinned to two cores;
# every time is printed as a ratio to cp's in the same place.
#
#   bench/compare.sh [size in MiB, default 1024] [rounds, default 5]
#
# Environment: DISK_DIR (default /var/tmp) holds the disk runs; PEERS (default
# "openssl age") may add gpg and ccrypt ("none" for no peers); PLACES (default "tmpfs
# disk"); PIN (default "0,1", empty for no pinned runs); BESIDE, the sealed VRN.EXE of
# another build timed in the same rounds, such as a dynamically linked one:
#   cmake -S . -B build-dynamic -DVRN_STATIC=OFF -DVRN_TESTS=OFF && cmake --build build-dynamic --target dist
#   BESIDE=build-dynamic/dist/VRN.EXE bench/compare.sh
#
# Rounds are interleaved (every tool once per round, in every place) so that a busy spell
# on the shared machine falls on all alike; each figure is the median of the rounds.
# Needs build/dist (run make first). Missing peers are installed with apt-get when run as
# root, otherwise skipped. age runs with a key pair: it takes a passphrase only from a
# terminal.
set -euo pipefail

SIZE_MIB=${1:-1024}
RUNS=${2:-5}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
DIST=${DIST:-$ROOT/build/dist}
VRN=$DIST/VRN.EXE
PKG=$DIST/vrn-pkg
VIEWER=$DIST/vrn_doc.bare
PW=compare-pw
PEERS=${PEERS:-openssl age}
PLACES=${PLACES:-tmpfs disk}
PIN=${PIN-0,1}

[ -x "$VRN" ] && [ -x "$PKG" ] || { echo "no $VRN or $PKG: run make first" >&2; exit 1; }
BESIDE=${BESIDE:+$(realpath "$BESIDE")}
[ -z "$BESIDE" ] || [ -x "$BESIDE" ] || { echo "BESIDE=$BESIDE is no program" >&2; exit 1; }

need=()
for p in $PEERS; do
  case $p in
    openssl) command -v openssl >/dev/null || need+=(openssl) ;;
    age) command -v age >/dev/null || need+=(age) ;;
    gpg) command -v gpg >/dev/null || need+=(gnupg) ;;
    ccrypt) command -v ccrypt >/dev/null || need+=(ccrypt) ;;
  esac
done
[ -x /usr/bin/time ] || need+=(time)
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ]; then
    echo "installing: ${need[*]}" >&2
    DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" </dev/null >/dev/null || true
  else
    echo "missing: ${need[*]} (sudo apt-get install -y ${need[*]}); those rows are skipped" >&2
  fi
fi
ACTIVE=()
for p in $PEERS; do
  case $p in
    openssl | age | ccrypt) command -v "$p" >/dev/null && ACTIVE+=("$p") ;;
    gpg) command -v gpg >/dev/null && ACTIVE+=(gpg) ;;
  esac
done

DISK_DIR=${DISK_DIR:-/var/tmp}
declare -A WORK
WORK[tmpfs]=$(mktemp -d /dev/shm/vrn-compare.XXXXXX)
WORK[disk]=$(mktemp -d "$DISK_DIR/vrn-compare.XXXXXX")
if [ "$(stat -f -c %T "${WORK[disk]}")" = tmpfs ]; then
  echo "note: $DISK_DIR is tmpfs; set DISK_DIR to a folder on a disk" >&2
fi
TIMES=$(mktemp -d)
cleanup() {
  for w in "${WORK[@]}"; do
    GNUPGHOME=$w/gnupg gpgconf --kill gpg-agent 2>/dev/null || true
    rm -rf "$w"
  done
  rm -rf "$TIMES"
}
trap cleanup EXIT

fail() { echo "FAILED: $*" >&2; exit 1; }

for place in $PLACES; do
  w=${WORK[$place]}
  mkdir -p "$w/in" "$w/enc" "$w/dec" "$w/gnupg"
  chmod 700 "$w/gnupg"
  head -c $((SIZE_MIB * 1048576)) /dev/urandom >"$w/in/data.bin"
done
if [[ " ${ACTIVE[*]} " == *" age "* ]]; then
  age-keygen -o "$TIMES/age.key" 2>/dev/null
  AGE_RECIPIENT=$(age-keygen -y "$TIMES/age.key")
fi
sync

now() { date +%s.%N; }

# timed KEY CMD...: runs CMD once (after a sync, so that no earlier run's dirty pages
# are written back during it) and notes its wall time under KEY.
timed() {
  local key=$1 t0 t1
  shift
  sync
  t0=$(now)
  "$@" >/dev/null || fail "$key"
  t1=$(now)
  awk -v a="$t0" -v z="$t1" 'BEGIN { printf "%.6f\n", z - a }' >>"$TIMES/$key"
}

# The tools, run in place W with the pinning in P (an empty P runs unpinned).
vrn_e() { (cd "$W/enc" && printf '%s\n%s\n' "$PW" "$PW" | $P "$VRN" e ../in/data.bin >"$W/vrn.log" 2>&1) ||
  fail "VRN e: $(tr '\r' '\n' <"$W/vrn.log" | tail -3)"; }
vrn_d() { (cd "$W/dec" && printf '%s\n' "$PW" | $P "$VRN" d ../enc/DATA.VRN >"$W/vrn.log" 2>&1) ||
  fail "VRN d: $(tr '\r' '\n' <"$W/vrn.log" | tail -3)"; }
vrn1_e() { VRN_ONE_THREAD=1 vrn_e; }
vrn1_d() { VRN_ONE_THREAD=1 vrn_d; }
beside_e() { VRN=$BESIDE vrn_e; }
beside_d() { VRN=$BESIDE vrn_d; }
pkg_raw() { $P "$PKG" doc --viewer "$VIEWER" --raw --out "$W/enc/DOC.EXE" "$W/in/data.bin"; }
ccrypt_e() { $P ccrypt -e -K "$PW" <"$W/in/data.bin" >"$W/enc/peer.out"; }
ccrypt_d() { $P ccrypt -d -K "$PW" <"$W/enc/peer.out" >"$W/dec/peer.out"; }
gpg_args() { echo --homedir "$W/gnupg" --batch --yes --quiet --pinentry-mode loopback --passphrase "$PW"; }

round() {
  local tag=$1
  local IN=$W/in/data.bin ENC=$W/enc/peer.out DEC=$W/dec/peer.out
  timed "$tag.cp" $P cp "$IN" "$W/enc/copy.bin"
  cmp -s "$IN" "$W/enc/copy.bin" || fail "cp copied wrongly"
  rm -f "$W/enc/copy.bin"
  timed "$tag.dd" $P dd if="$IN" of="$W/enc/copy.bin" bs=1M status=none
  rm -f "$W/enc/copy.bin"

  for v in vrn vrn1 ${BESIDE:+beside}; do
    timed "$tag.${v}_e" "${v}_e"
    timed "$tag.${v}_d" "${v}_d"
    cmp -s "$IN" "$W"/dec/DATA.BIN || fail "VRN d restored a different file"
    rm -f "$W"/enc/* "$W"/dec/*
  done
  timed "$tag.pkg" pkg_raw
  rm -f "$W/enc/DOC.EXE"

  for p in "${ACTIVE[@]}"; do
    case $p in
      openssl)
        timed "$tag.openssl_e" $P openssl enc -aes-256-ctr -pbkdf2 -pass "pass:$PW" -in "$IN" -out "$ENC"
        timed "$tag.openssl_d" $P openssl enc -d -aes-256-ctr -pbkdf2 -pass "pass:$PW" -in "$ENC" -out "$DEC"
        ;;
      age)
        timed "$tag.age_e" $P age -r "$AGE_RECIPIENT" -o "$ENC" "$IN"
        timed "$tag.age_d" $P age -d -i "$TIMES/age.key" -o "$DEC" "$ENC"
        ;;
      ccrypt)
        timed "$tag.ccrypt_e" ccrypt_e
        timed "$tag.ccrypt_d" ccrypt_d
        ;;
      gpg)
        timed "$tag.gpg_e" $P gpg $(gpg_args) --symmetric --compress-algo none -o "$ENC" "$IN"
        timed "$tag.gpg_d" $P gpg $(gpg_args) --decrypt -o "$DEC" "$ENC"
        ;;
    esac
    cmp -s "$IN" "$DEC" || fail "$p restored a different file"
    rm -f "$ENC" "$DEC"
  done
}

CONFIGS=()
for place in $PLACES; do
  CONFIGS+=("$place:")
  [ -n "$PIN" ] && CONFIGS+=("$place:$PIN")
done

LOAD_BEFORE=$(cut -d' ' -f1-3 /proc/loadavg)
for ((r = 1; r <= RUNS; r++)); do
  echo "round $r of $RUNS (load $(cut -d' ' -f1 /proc/loadavg))" >&2
  for c in "${CONFIGS[@]}"; do
    place=${c%%:*}
    cpus=${c#*:}
    W=${WORK[$place]}
    P=
    [ -n "$cpus" ] && P="taskset -c $cpus"
    round "$c"
  done
done
LOAD_AFTER=$(cut -d' ' -f1-3 /proc/loadavg)

# Peak resident memory of E and D (one run each, untimed).
rss() {
  local log=$TIMES/rss
  W=${WORK[${PLACES%% *}]}
  P=
  (cd "$W/enc" && printf '%s\n%s\n' "$PW" "$PW" | /usr/bin/time -f %M -o "$log" "$VRN" e ../in/data.bin >/dev/null)
  RSS_E=$(cat "$log")
  (cd "$W/dec" && printf '%s\n' "$PW" | /usr/bin/time -f %M -o "$log" "$VRN" d ../enc/DATA.VRN >/dev/null)
  RSS_D=$(cat "$log")
  cmp -s "$W/in/data.bin" "$W/dec/DATA.BIN" || fail "VRN d restored a different file"
  rm -f "$W"/enc/* "$W"/dec/*
}
RSS_E=? RSS_D=?
[ -x /usr/bin/time ] && rss

# ---- report ------------------------------------------------------------------
median() {
  [ -s "$TIMES/$1" ] || { echo ""; return; }
  sort -n "$TIMES/$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
secs() { printf '%.3f' "$1"; }
label() {
  case $1 in
    dd) echo "dd bs=1M" ;;
    vrn) echo "VRN.EXE e / d" ;;
    vrn1) echo "VRN.EXE e / d, VRN_ONE_THREAD=1" ;;
    beside) echo "BESIDE e / d" ;;
    pkg) echo "vrn-pkg doc --raw" ;;
    openssl) echo "openssl enc -aes-256-ctr -pbkdf2" ;;
    age) echo "age (X25519 key) -e / -d" ;;
    ccrypt) echo "ccrypt" ;;
    gpg) echo "gpg --symmetric" ;;
  esac
}

echo
echo "$SIZE_MIB MiB of random data; median of $RUNS interleaved rounds; ratio = time / time of cp"
echo "in the same place and pinning. Load average before: $LOAD_BEFORE, after: $LOAD_AFTER"
echo "($(nproc) CPUs). Disk runs in ${WORK[disk]%/*} ($(stat -f -c %T "${WORK[disk]}"))."
linkage() { file -b "$1" | grep -o 'static-pie linked\|statically linked\|dynamically linked' || echo "?"; }
[ -z "$BESIDE" ] || echo "VRN.EXE: $VRN ($(linkage "$VRN")); BESIDE: $BESIDE ($(linkage "$BESIDE"))."
VERDICTS=()
verdict() {  # verdict TEXT VALUE MUST GOAL
  local ok=MISSED
  awk -v v="$2" -v m="$3" 'BEGIN { exit !(v <= m) }' && ok=must
  awk -v v="$2" -v g="$4" 'BEGIN { exit !(v <= g) }' && ok=goal
  VERDICTS+=("$(printf '%-48s %5s  (must %s, goal %s): %s' "$1" "$2" "$3" "$4" "$ok")")
}
for c in "${CONFIGS[@]}"; do
  place=${c%%:*}
  cpus=${c#*:}
  where=$place
  [ -n "$cpus" ] && where="$place, taskset -c $cpus"
  T_CP=$(median "$c.cp")
  echo
  echo "== $where"
  printf '%-34s %9s %7s   %9s %7s\n' "" "encrypt" "ratio" "decrypt" "ratio"
  printf '%-34s %8ss %7s\n' "cp" "$(secs "$T_CP")" "1.00"
  for one in dd pkg; do
    t=$(median "$c.$one")
    printf '%-34s %8ss %7s\n' "$(label $one)" "$(secs "$t")" "$(ratio "$t" "$T_CP")"
  done
  for tool in vrn vrn1 ${BESIDE:+beside} "${ACTIVE[@]}"; do
    te=$(median "$c.${tool}_e")
    td=$(median "$c.${tool}_d")
    printf '%-34s %8ss %7s   %8ss %7s\n' "$(label "$tool")" "$(secs "$te")" "$(ratio "$te" "$T_CP")" \
      "$(secs "$td")" "$(ratio "$td" "$T_CP")"
  done
  verdict "$where: VRN e / cp" "$(ratio "$(median "$c.vrn_e")" "$T_CP")" 1.1 1.0
  verdict "$where: VRN d / cp" "$(ratio "$(median "$c.vrn_d")" "$T_CP")" 1.1 1.0
  if [ -n "$BESIDE" ]; then
    verdict "$where: VRN e / BESIDE e" "$(ratio "$(median "$c.vrn_e")" "$(median "$c.beside_e")")" 1.05 1.0
    verdict "$where: VRN d / BESIDE d" "$(ratio "$(median "$c.vrn_d")" "$(median "$c.beside_d")")" 1.05 1.0
  fi
  verdict "$where: vrn-pkg doc --raw / cp" "$(ratio "$(median "$c.pkg")" "$T_CP")" 1.1 1.1
  if [ -s "$TIMES/$c.openssl_e" ]; then
    verdict "$where: VRN e / openssl enc" "$(ratio "$(median "$c.vrn_e")" "$(median "$c.openssl_e")")" 0.5 0.4
  fi
done
echo
echo "peak RSS: VRN e $RSS_E KiB, VRN d $RSS_D KiB (must < 16384)"
echo
printf '%s\n' "${VERDICTS[@]}"
