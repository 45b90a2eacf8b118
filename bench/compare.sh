#!/usr/bin/env bash
# Times VRN.EXE encrypting and decrypting a file on /dev/shm against cp and three
# other password encryptors, and prints every time as a ratio to cp's.
#
#   bench/compare.sh [size in MiB, default 1024] [runs, default 3]
#
# Each figure is the best of the runs. Needs build/dist/VRN.EXE (run make first).
# Missing peers are installed with apt-get when run as root, otherwise skipped.
set -euo pipefail

SIZE_MIB=${1:-1024}
RUNS=${2:-3}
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

# best CMD...: runs CMD (prepared by the caller's setup function "$SETUP") RUNS times
# and prints the shortest wall time in seconds.
best() {
  local b="" t0 t1
  for ((i = 0; i < RUNS; i++)); do
    $SETUP
    t0=$(now)
    "$@" >/dev/null
    t1=$(now)
    b=$(awk -v a="$t0" -v z="$t1" -v b="$b" 'BEGIN { t = z - a; print (b == "" || t < b) ? t : b }')
  done
  printf '%.3f' "$b"
}

fail() { echo "FAILED: $*" >&2; exit 1; }

# ---- cp ----------------------------------------------------------------------
clean_cp() { rm -f "$WORK/enc/copy.bin"; }
SETUP=clean_cp
T_CP=$(best cp "$IN" "$WORK/enc/copy.bin")
cmp -s "$IN" "$WORK/enc/copy.bin" || fail cp
clean_cp

# ---- VRN ---------------------------------------------------------------------
vrn_e() { (cd "$WORK/enc" && printf '%s\n%s\n' "$PW" "$PW" | "$VRN" e ../in/data.bin >"$WORK/vrn_e.log" 2>&1); }
vrn_d() { (cd "$WORK/dec" && printf '%s\n' "$PW" | "$VRN" d ../enc/DATA.VRN >"$WORK/vrn_d.log" 2>&1); }
clean_vrn_e() { rm -f "$WORK/enc/DATA.VRN"; }
clean_vrn_d() { rm -f "$WORK"/dec/*; }
SETUP=clean_vrn_e
T_VRN_E=$(best vrn_e)
grep -q "Done." "$WORK/vrn_e.log" || fail "VRN E: $(tr '\r' '\n' <"$WORK/vrn_e.log" | tail -3)"
SETUP=clean_vrn_d
T_VRN_D=$(best vrn_d)
grep -q "Done." "$WORK/vrn_d.log" || fail "VRN D: $(tr '\r' '\n' <"$WORK/vrn_d.log" | tail -3)"
cmp -s "$IN" "$WORK"/dec/* || fail "VRN D restored a different file"
clean_vrn_d
clean_vrn_e

# ---- peers -------------------------------------------------------------------
ENC=$WORK/enc/peer.out
DEC=$WORK/dec/peer.out
clean_enc() { rm -f "$ENC"; }
clean_dec() { rm -f "$DEC"; }
declare -A T_E T_D
PEERS=()

if command -v openssl >/dev/null; then
  SETUP=clean_enc
  T_E[openssl]=$(best openssl enc -aes-256-ctr -pbkdf2 -pass "pass:$PW" -in "$IN" -out "$ENC")
  SETUP=clean_dec
  T_D[openssl]=$(best openssl enc -d -aes-256-ctr -pbkdf2 -pass "pass:$PW" -in "$ENC" -out "$DEC")
  cmp -s "$IN" "$DEC" || fail openssl
  clean_dec
  PEERS+=(openssl)
fi

if command -v ccrypt >/dev/null; then
  ccrypt_e() { ccrypt -e -K "$PW" <"$IN" >"$ENC"; }
  ccrypt_d() { ccrypt -d -K "$PW" <"$ENC" >"$DEC"; }
  SETUP=clean_enc
  T_E[ccrypt]=$(best ccrypt_e)
  SETUP=clean_dec
  T_D[ccrypt]=$(best ccrypt_d)
  cmp -s "$IN" "$DEC" || fail ccrypt
  clean_dec
  PEERS+=(ccrypt)
fi

if command -v gpg >/dev/null; then
  # Default cipher; compression off, as the data is random and would only cost time.
  GPG=(gpg --homedir "$WORK/gnupg" --batch --yes --quiet --pinentry-mode loopback --passphrase "$PW")
  SETUP=clean_enc
  T_E[gpg]=$(best "${GPG[@]}" --symmetric --compress-algo none -o "$ENC" "$IN")
  SETUP=clean_dec
  T_D[gpg]=$(best "${GPG[@]}" --decrypt -o "$DEC" "$ENC")
  cmp -s "$IN" "$DEC" || fail gpg
  clean_dec
  PEERS+=(gpg)
fi
clean_enc

# ---- report ------------------------------------------------------------------
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo
echo "$SIZE_MIB MiB of random data on /dev/shm, best of $RUNS runs; ratio = time / time of cp"
printf '%-34s %9s %7s   %9s %7s\n' "" "encrypt" "ratio" "decrypt" "ratio"
printf '%-34s %8ss %7s   %9s %7s\n' "cp" "$T_CP" "1.00" "" ""
printf '%-34s %8ss %7s   %8ss %7s\n' "VRN.EXE e / d" "$T_VRN_E" "$(ratio "$T_VRN_E" "$T_CP")" \
  "$T_VRN_D" "$(ratio "$T_VRN_D" "$T_CP")"
for p in "${PEERS[@]}"; do
  case $p in
    openssl) label="openssl enc -aes-256-ctr -pbkdf2" ;;
    ccrypt) label="ccrypt" ;;
    gpg) label="gpg --symmetric" ;;
  esac
  printf '%-34s %8ss %7s   %8ss %7s\n' "$label" "${T_E[$p]}" "$(ratio "${T_E[$p]}" "$T_CP")" \
    "${T_D[$p]}" "$(ratio "${T_D[$p]}" "$T_CP")"
done
echo
echo "goal: VRN e and d each <= 1.25 x cp: e $(ratio "$T_VRN_E" "$T_CP"), d $(ratio "$T_VRN_D" "$T_CP")"
if [ -n "${T_E[openssl]:-}" ]; then
  echo "goal: VRN e <= 0.5 x openssl enc: $(ratio "$T_VRN_E" "${T_E[openssl]}")"
fi
