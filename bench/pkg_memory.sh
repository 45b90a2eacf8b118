#!/bin/sh
# vrn-pkg doc --markdown: wall time and peak memory (RSS) at 1, 20 and 100 MiB of
# Markdown of four kinds (the files under /usr/share/doc concatenated; headings, lists,
# links and their definitions; short lines, one paragraph; one line of words) and for
# nested HTML (unclosed <div>, <table><tr><td>, <ul><li>, <blockquote>, <li><ul>),
# beside their bounds: 8 times the source plus 64 MiB, and 64 MiB for the HTML. Each DIST folder (a build's
# dist/, or a copy of an older one) is measured in turn, so that builds can be compared.
# Every run is held to LIMIT_MIB of address space (default 12288) and LIMIT_S seconds
# (default 120), so that an old build cannot take the machine.
# usage: bench/pkg_memory.sh [DIST...]   (default build/dist)   SIZES="1 20 100"
set -eu
dists=${*:-build/dist}
sizes=${SIZES:-1 20 100}
limitMib=${LIMIT_MIB:-12288}
limitS=${LIMIT_S:-120}
[ -x /usr/bin/time ] || { echo "needs GNU time (Debian package time)" >&2; exit 1; }
dir=$(mktemp -d "${TMPDIR:-/tmp}/vrn_pkg_memory.XXXXXX")
trap 'rm -rf "$dir"' EXIT INT TERM

find /usr/share/doc \( -name '*.md' -o -name '*.md.gz' \) -type f | sort | while read -r f; do
  case $f in *.gz) gzip -dc "$f" ;; *) cat "$f" ;; esac
  printf '\n\n'
done >"$dir/corpus"
awk 'BEGIN { for (i = 0; i < 20000; i++) {
  printf "## Heading %d\n\n- item %d with a [link](http://example.com/%d) and *em*\n- second [ref][r%d]\n\n", i, i, i, i % 50
  printf "[r%d]: http://example.org/%d\n\nA paragraph with **strong**, `code` and http://auto.link/%d.\n\n", i % 50, i, i } }' \
  >"$dir/headings"
awk 'BEGIN { srand(1); split("alpha beta gamma delta word text line viewer package vrn", w, " ");
  for (i = 0; i < 200000; i++) print w[1 + int(rand() * 10)] }' >"$dir/short"
awk 'BEGIN { srand(2); split("alpha beta gamma delta word text line viewer package vrn", w, " ");
  for (i = 0; i < 200000; i++) printf "%s ", w[1 + int(rand() * 10)] }' >"$dir/oneline"

# grow NAME UNIT MIB: the unit repeated to the size.
grow() {
  : >"$dir/$1.md"
  while [ "$(wc -c <"$dir/$1.md")" -lt $(($3 * 1048576)) ]; do cat "$dir/$2" >>"$dir/$1.md"; done
  truncate -s "$3M" "$dir/$1.md"
}
# nest NAME TAGS COUNT: one line of COUNT times TAGS.
nest() { awk -v t="$2" -v n="$3" 'BEGIN { for (i = 0; i < n; i++) printf "%s", t; print "" }' >"$dir/$1.md"; }

measure() {  # measure DIST LABEL FILE [BOUND_MIB]: the bound 8 x the source + 64 MiB unless given
  bytes=$(wc -c <"$3")
  bound=${4:-$(( (8 * bytes) / 1048576 + 64 ))}
  if (ulimit -v $((limitMib * 1024)); /usr/bin/time -f '%e %M' -o "$dir/time" timeout "$limitS" "$1/vrn-pkg" doc \
      --viewer "$1/vrn_doc.bare" --markdown --out "$dir/out.exe" "$3" >/dev/null 2>"$dir/err"); then
    read -r secs kib <"$dir/time"
    peak=$(echo "$kib / 1024" | bc -l)
    verdict=$(echo "$peak <= $bound" | bc)
    printf '  %-34s %8.2f s %9.1f MiB  (bound %d MiB: %s)\n' "$2" "$secs" "$peak" "$bound" \
      "$([ "$verdict" = 1 ] && echo within || echo OVER)"
  else
    printf '  %-34s did not finish: %s\n' "$2" "$(grep -v warning "$dir/err" | tail -n 1; tail -n 1 "$dir/time")"
  fi
}

printf 'load %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
for d in $dists; do
  [ -x "$d/vrn-pkg" ] || { echo "no $d/vrn-pkg" >&2; exit 1; }
  echo "$d:"
  for mib in $sizes; do
    for kind in corpus headings short oneline; do
      grow "$kind$mib" "$kind" "$mib"
      measure "$d" "$mib MiB $kind" "$dir/$kind$mib.md"
      rm -f "$dir/$kind$mib.md"
    done
  done
  nest div20k '<div>' 20000
  nest div40k '<div>' 40000
  nest table '<table><tr><td>' 20000
  nest ulli '<ul><li>' 131072
  nest quote '<blockquote>' 87381
  nest liul '<li><ul>' 100000
  for n in div20k div40k table ulli quote liul; do measure "$d" "nested HTML $n" "$dir/$n.md" 64; done
done
