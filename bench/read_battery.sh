#!/bin/bash
# The reads of the Bench table (300 000 rows) beside mdbtools' mdb-export, in one run:
# `tabulon-cli dump`, `export-tsv` and `export-dbf` against `mdb-export` (CSV), warm
# cache, the four commands taking turns (one hyperfine run each per round, ROUNDS
# rounds after one round that only warms up). Prints the medians of wall and processor
# time (user + system), the peak memory (/usr/bin/time -v), and the ratios to mdb-export
# beside the goals (dump 10x, tab-separated 8x, DBF 2x, peak under 64 MB).
# On a machine others share, wall time moves with their load; processor time less so.
#   bench/read_battery.sh [BUILD_DIR]     (default: build; ROUNDS=10 by default)
# BENCH_FILE names another file holding a Bench table (bench/dump_ace.sh gives its .accdb).
set -euo pipefail
. "$(dirname "$0")/bench_env.sh"

[ -x "$cli" ] || { echo "read_battery.sh: $cli is not built" >&2; exit 1; }
[ -f "$file" ] || [ -f "$archive" ] || { echo "read_battery.sh: $archive is missing, skipped" >&2; exit 0; }
for tool in hyperfine mdb-export; do
  command -v "$tool" > /dev/null || { echo "read_battery.sh: $tool is not installed, skipped" >&2; exit 0; }
done
mkdir -p "$work"
[ -f "$file" ] || xz -dkc "$archive" > "$file"
file=${BENCH_FILE:-$file}
rounds=${ROUNDS:-10}
out=$(mktemp -d /tmp/tabulon-read-battery.XXXXXX)
trap 'rm -rf "$out"' EXIT

names=(dump export-tsv export-dbf mdb-export)
commands=(
  "$cli dump $file Bench"
  "$cli export-tsv $file Bench $out/bench.xls"
  "$cli export-dbf $file Bench $out/bench.dbf"
  "mdb-export $file Bench"
)
clean="rm -f $out/bench.xls $out/bench.dbf"

for ((round = 0; round <= rounds; ++round)); do
  # -N: no shell between; hyperfine discards the output (dump and mdb-export print theirs).
  hyperfine -N --runs 1 --prepare "$clean" --export-csv "$out/round$round.csv" \
    -n dump "${commands[0]}" -n export-tsv "${commands[1]}" \
    -n export-dbf "${commands[2]}" -n mdb-export "${commands[3]}" > /dev/null
  [ "$round" -gt 0 ] || rm "$out/round0.csv"  # the warm-up round
done

median() {  # median of the numbers on standard input
  sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
column_of() {  # column_of NAME: "wall cpu" per round of command NAME
  awk -F, -v name="$1" 'FNR > 1 && $1 == name { print $2, $5 + $6 }' "$out"/round*.csv
}
peak_mb() {  # peak resident memory of a command, in MB
  eval "$clean"
  /usr/bin/time -v "$@" 2>&1 > /dev/null | awk '/Maximum resident set size/ { printf "%.1f", $6 / 1024 }'
}

declare -A wall cpu peak
for i in "${!names[@]}"; do
  name=${names[$i]}
  wall[$name]=$(column_of "$name" | awk '{ print $1 }' | median)
  cpu[$name]=$(column_of "$name" | awk '{ print $2 }' | median)
  # shellcheck disable=SC2086  # the command line splits into its words
  peak[$name]=$(peak_mb ${commands[$i]})
done

echo "Bench table, 300 000 rows; medians of $rounds alternating rounds (warm cache)"
printf '%-12s %9s %9s %9s %11s %11s %6s\n' work "wall s" "cpu s" "peak MB" "wall ratio" "cpu ratio" goal
for name in "${names[@]}"; do
  case $name in
    dump) goal=10 ;;
    export-tsv) goal=8 ;;
    export-dbf) goal=2 ;;
    *) goal="" ;;
  esac
  awk -v n="$name" -v w="${wall[$name]}" -v c="${cpu[$name]}" -v p="${peak[$name]}" -v g="$goal" \
      -v mw="${wall[mdb-export]}" -v mc="${cpu[mdb-export]}" 'BEGIN {
    if (g == "") printf "%-12s %9.3f %9.3f %9s %11s %11s %6s\n", n, w, c, p, "", "", ""
    else printf "%-12s %9.3f %9.3f %9s %10.1fx %10.1fx %5sx\n", n, w, c, p, mw / w, mc / c, g
  }'
done
