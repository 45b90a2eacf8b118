#!/usr/bin/env bash
# Times VRN.EXE encrypting and decrypting a file on /dev/shm against cp and three
# other password encryptors, and prints every time as a ratio to cp's.
#
#   bench/compare.sh [size in MiB, default 1024] [rounds, default 3]
#
# Each figure is the best of the rounds. Needs build/dist/VRN.EXE (run make first).
# Missing peers are installed with apt-get when run as root, otherwise skipped.
set -euo pipefail

SIZE_MIB=${1:-1024}
RUNS=${2:-3}  # rounds
ROOT=$(cd "$(dirname "$0")/.." && pwd)
VRN=${VRN:-$ROOT/build/dist/VRN.EXE}
PW=compare-pw

[ -x "$VRN" ] || { echo "no $VRN: run make first" >&2; exit 1; }

need=()
command -v openssl >/dev/null || need+=(openssl)
command -v ccrypt >/dev/null || need+=(ccrypt)
command -v gpg >/dev/null || need+=(gnupg)
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ]; then
    echo "installing: ${need[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" </dev/null >/dev/null || true
  else
    echo "missing: ${need[*]} (sudo apt-get install -y ${need[*]}); those rows are skipped"
  fi
fi

WORK=$(mktemp -d /dev/shm/vrn-compare.XXXXXX)
cleanup() {
  GNUPGHOME=$WORK/gnupg gpgconf --kill gpg-agent 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
mkdir -p "$WORK/in" "$WORK/enc" "$WORK/dec" "$WORK/gnupg"
chmod 700 "$WORK/gnupg"
IN=$WORK/in/data.bin
head -c $((SIZE_MIB * 1048576)) /dev/urandom >"$IN"

now() { date +%s.%N; }
fail() { echo "FAILED: $*" >&2; exit 1; }

# run NAME CMD...: runs CMD once and keeps the shortest wall time per NAME.
declare -A BEST
run() {
  local name=$1 t0 t1
  shift
  t0=$(now)
  "$@" >/dev/null || fail "$name"
  t1=$(now)
  BEST[$name]=$(awk -v a="$t0" -v z="$t1" -v b="${BEST[$name]:-}" \
    'BEGIN { t = z - a; print (b == "" || t < b) ? t : b }')
}

ENC=$WORK/enc/peer.out
DEC=$WORK/dec/peer.out
vrn_e() { (cd "$WORK/enc" && printf '%s\n%s\n' "$PW" "$PW" | "$VRN" e ../in/data.bin >"$WORK/vrn.log" 2>&1) ||
  fail "VRN e: $(tr '\r' '\n' <"$WORK/vrn.log" | tail -3)"; }
vrn_d() { (cd "$WORK/dec" && printf '%s\n' "$PW" | "$VRN" d ../enc/DATA.VRN >"$WORK/vrn.log" 2>&1) ||
  fail "VRN d: $(tr '\r' '\n' <"$WORK/vrn.log" | tail -3)"; }
ccrypt_e() { ccrypt -e -K "$PW" <"$IN" >"$ENC"; }
ccrypt_d() { ccrypt -d -K "$PW" <"$ENC" >"$DEC"; }
# Default cipher; compression off, as the data is random and would only cost time.
GPG=(gpg --homedir "$WORK/gnupg" --batch --yes --quiet --pinentry-mode loopback --passphrase "$PW")

PEERS=()
command -v openssl >/dev/null && PEERS+=(openssl)
command -v ccrypt >/dev/null && PEERS+=(ccrypt)
command -v gpg >/dev/null && PEERS+=(gpg)

# Rounds rather than one tool after the other, so that a busy spell on the machine
# falls on every tool alike.
for ((r = 1; r <= RUNS; r++)); do
  echo "round $r of $RUNS" >&2
  run cp cp "$IN" "$WORK/enc/copy.bin"
  cmp -s "$IN" "$WORK/enc/copy.bin" || fail "cp copied wrongly"
  rm -f "$WORK/enc/copy.bin"

  run vrn_e vrn_e
  run vrn_d vrn_d
  cmp -s "$IN" "$WORK"/dec/* || fail "VRN d restored a different file"
  rm -f "$WORK"/enc/* "$WORK"/dec/*

  for p in "${PEERS[@]}"; do
    case $p in
      openssl)
        run openssl_e openssl enc -aes-256-ctr -pbkdf2 -pass "pass:$PW" -in "$IN" -out "$ENC"
        run openssl_d openssl enc -d -aes-256-ctr -pbkdf2 -pass "pass:$PW" -in "$ENC" -out "$DEC"
        ;;
      ccrypt)
        run ccrypt_e ccrypt_e
        run ccrypt_d ccrypt_d
        ;;
      gpg)
        run gpg_e "${GPG[@]}" --symmetric --compress-algo none -o "$ENC" "$IN"
        run gpg_d "${GPG[@]}" --decrypt -o "$DEC" "$ENC"
        ;;
    esac
    cmp -s "$IN" "$DEC" || fail "$p restored a different file"
    rm -f "$ENC" "$DEC"
  done
done

# ---- report ------------------------------------------------------------------
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
secs() { printf '%.3f' "$1"; }
T_CP=${BEST[cp]}
echo
echo "$SIZE_MIB MiB of random data on /dev/shm, best of $RUNS rounds; ratio = time / time of cp"
printf '%-34s %9s %7s   %9s %7s\n' "" "encrypt" "ratio" "decrypt" "ratio"
printf '%-34s %8ss %7s\n' "cp" "$(secs "$T_CP")" "1.00"
row() {
  printf '%-34s %8ss %7s   %8ss %7s\n' "$1" "$(secs "${BEST[$2_e]}")" "$(ratio "${BEST[$2_e]}" "$T_CP")" \
    "$(secs "${BEST[$2_d]}")" "$(ratio "${BEST[$2_d]}" "$T_CP")"
}
row "VRN.EXE e / d" vrn
for p in "${PEERS[@]}"; do
  case $p in
    openssl) row "openssl enc -aes-256-ctr -pbkdf2" openssl ;;
    ccrypt) row "ccrypt" ccrypt ;;
    gpg) row "gpg --symmetric" gpg ;;
  esac
done
echo
echo "goal: VRN e and d each <= 1.25 x cp: e $(ratio "${BEST[vrn_e]}" "$T_CP"), d $(ratio "${BEST[vrn_d]}" "$T_CP")"
if [ -n "${BEST[openssl_e]:-}" ]; then
  echo "goal: VRN e <= 0.5 x openssl enc: $(ratio "${BEST[vrn_e]}" "${BEST[openssl_e]}")"
fi
