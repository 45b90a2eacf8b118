#!/usr/bin/env bash
# make install and make uninstall: install_prefix.sh install|uninstall BUILD
# with PREFIX, DESTDIR and FORCE in the environment.
#
# install stages what cmake --install writes, then copies it into DESTDIR+PREFIX. A file
# or link already there that no install of ours wrote (its SHA-256 is not in the record)
# stops it before anything is written, unless FORCE=1. The record, one per DESTDIR and
# PREFIX in BUILD/install-records/, lists each folder install made and each file's and
# link's SHA-256 (a link's of its target), by absolute path, so that uninstall removes
# only what still holds what install wrote, and the folders it made once they are empty.
set -uo pipefail
mode=${1:?install or uninstall}
build=${2:?build folder}

say() { printf '%s: %s\n' "$mode" "$*"; }
die() { say "$*" >&2; exit 1; }

# Both made absolute from the folder make runs in, once, and recorded in that form.
absolute() {  # path: absolute, with . and .. and repeated slashes taken out (as written, links kept)
  local p=$1 out="" part
  [[ $p == /* ]] || p=$PWD/$p
  local IFS=/
  for part in $p; do
    case $part in
      "" | .) ;;
      ..) out=${out%/*} ;;
      *) out=$out/$part ;;
    esac
  done
  printf '%s' "${out:-/}"
}
prefix=${PREFIX:-/usr/local}
destdir=${DESTDIR:-}
for p in "$prefix" "$destdir" "$build"; do
  [[ $p == *$'\n'* ]] && die "a path with a line break is refused: $p"
done
prefix=$(absolute "$prefix")
[ -n "$destdir" ] && destdir=$(absolute "$destdir")
build=$(absolute "$build")
root=$(absolute "$destdir$prefix")
records=$build/install-records
record=$records/$(printf '%s' "$root" | sha256sum | cut -c1-32).txt

sum_of() {  # path: the SHA-256 of a file's bytes, or of a link's target
  if [ -L "$1" ]; then readlink -- "$1" | tr -d '\n' | sha256sum | cut -c1-64
  else sha256sum <"$1" | cut -c1-64; fi
}
# recorded KIND SUM PATH: whether the record lists it so.
recorded() {
  [ -f "$record" ] && grep -qxF -- "$1 $2 $3" "$record"
}

install_prefix() {
  [ -d "$build/dist" ] || die "no build in $build (run make first)"
  stage=$(mktemp -d "${TMPDIR:-/tmp}/vrn-install-XXXXXX") || die "no scratch folder"
  trap 'rm -rf "$stage"' EXIT
  DESTDIR=$stage/s cmake --install "$build" --prefix "$prefix" >"$stage/log" 2>&1 ||
    { cat "$stage/log" >&2; die "cmake --install failed"; }
  local base=$stage/s$prefix
  local entries
  entries=$(cd "$base" && find . -mindepth 1 -printf '%y %P\n' | LC_ALL=C sort -k2)

  # The folders up to the prefix that are not there yet are made, and recorded.
  local folders=() up=$root
  while [ -n "$up" ] && [ ! -e "$up" ] && [ ! -L "$up" ]; do
    folders=("$up" "${folders[@]}")
    up=${up%/*}
  done
  [ -z "$up" ] || [ -d "$up" ] || die "$up is not a folder; nothing was written"

  # Every path checked before the first is written.
  # A folder may be a link to one; a folder where a file goes is never replaced.
  local type rel target conflicts=() blocked=()
  while IFS=' ' read -r type rel; do
    target=$root/$rel
    if [ "$type" = d ]; then
      if [ -d "$target" ]; then :
      elif [ -e "$target" ] || [ -L "$target" ]; then blocked+=("$target (not a folder, where one goes)")
      else folders+=("$target"); fi
    elif [ -d "$target" ] && [ ! -L "$target" ]; then
      blocked+=("$target (a folder where a file goes)")
    elif [ -e "$target" ] || [ -L "$target" ]; then
      local kind=file
      [ -L "$target" ] && kind=link
      recorded "$kind" "$(sum_of "$target")" "$target" || [ "${FORCE:-}" = 1 ] || conflicts+=("$target")
    fi
  done <<<"$entries"
  if [ ${#blocked[@]} -gt 0 ]; then
    say "in the way, so nothing was written:" >&2
    printf '  %s\n' "${blocked[@]}" >&2
    exit 1
  fi
  if [ ${#conflicts[@]} -gt 0 ]; then
    say "not written by an install of this build, so nothing was written (FORCE=1 replaces them):" >&2
    printf '  %s\n' "${conflicts[@]}" >&2
    exit 1
  fi

  local old="" new line
  [ -f "$record" ] && old=$(grep -v '^prefix ' "$record")
  new=$(for line in "${folders[@]}"; do printf 'folder - %s\n' "$line"; done
        while IFS=' ' read -r type rel; do
          case $type in
            f) printf 'file %s %s\n' "$(sum_of "$base/$rel")" "$root/$rel" ;;
            l) printf 'link %s %s\n' "$(sum_of "$base/$rel")" "$root/$rel" ;;
          esac
        done <<<"$entries")
  # The folders first, each recorded once made; then the old entries and the new ones,
  # so that an install cut short leaves every file it wrote recorded.
  local made=()
  for line in "${folders[@]}"; do
    mkdir -- "$line" || { write_record "$old" "${made[@]}"; die "cannot make $line"; }
    made+=("folder - $line")
  done
  write_record "$old" "$new"
  while IFS=' ' read -r type rel; do
    target=$root/$rel
    [ "$type" = d ] && continue
    # Under a name of its own first, then renamed over whatever stands there.
    cp -P --preserve=mode,timestamps -- "$base/$rel" "$target.vrn-new" && mv -fT -- "$target.vrn-new" "$target" ||
      { rm -f -- "$target.vrn-new"; die "cannot write $target"; }
    if [ "$type" = l ]; then say "linked $target -> $(readlink -- "$target")"; else say "installed $target"; fi
  done <<<"$entries"

  # Then what this install wrote and the folders made before it, and what an earlier
  # install wrote that this one no longer does while it still holds what was written.
  local keep=() k s p
  declare -A written=()
  while IFS=' ' read -r k s p; do written[$p]=1; done <<<"$new"
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    IFS=' ' read -r k s p <<<"$line"
    [ -n "${written[$p]:-}" ] && continue
    if [ "$k" = folder ]; then [ -d "$p" ] && keep+=("$line")
    elif { [ -e "$p" ] || [ -L "$p" ]; } && [ "$(sum_of "$p")" = "$s" ]; then keep+=("$line"); fi
  done <<<"$old"
  write_record "${keep[@]}" "$new"
  say "recorded in $record"
}

write_record() {  # entries...
  mkdir -p "$records" || die "cannot write the record in $records"
  { printf 'prefix %s\n' "$root"; printf '%s\n' "$@" | sed '/^$/d' | LC_ALL=C sort -u; } >"$record.new" &&
    mv -f "$record.new" "$record" || die "cannot write $record"
}

uninstall_prefix() {
  [ -f "$record" ] || die "this build has installed nothing into $root (no $record)"
  local k s p folders=()
  while IFS=' ' read -r k s p; do
    case $k in
      folder) folders+=("$p") ;;
      file | link)
        if [ ! -e "$p" ] && [ ! -L "$p" ]; then continue; fi
        if [ -d "$p" ] && [ ! -L "$p" ]; then
          say "kept $p: a folder now"
        elif [ "$(sum_of "$p")" = "$s" ]; then
          rm -f -- "$p" && say "removed $p"
        else
          say "kept $p: changed since it was installed"
        fi
        ;;
    esac
  done < <(grep -v '^prefix ' "$record")
  # Deepest first: a longer path sorts after its parent.
  while IFS= read -r p; do
    [ -n "$p" ] && [ -d "$p" ] || continue
    if rmdir -- "$p" 2>/dev/null; then say "removed folder $p"; else say "kept folder $p: not empty"; fi
  done < <(printf '%s\n' "${folders[@]}" | LC_ALL=C sort -r)
  rm -f -- "$record"
}

case $mode in
  install) install_prefix ;;
  uninstall) uninstall_prefix ;;
  *) die "unknown mode $mode" ;;
esac
