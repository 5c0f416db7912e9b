#!/bin/bash
# tabulon-cli dump against mdbtools' mdb-export on an Access 2016 (.accdb) Bench table of
# 300 000 rows that our own writer makes from the 300k-row fixture (bench_ace_bench_file):
# wall time (hyperfine) and peak memory (/usr/bin/time -v).
# Usage: bench/dump_ace.sh [BUILD_DIR]   (default: build)
set -euo pipefail
. "$(dirname "$0")/bench_env.sh"

maker="$build/bench/bench_ace_bench_file"
[ -x "$cli" ] || { echo "dump_ace.sh: $cli is not built" >&2; exit 1; }
[ -x "$maker" ] || { echo "dump_ace.sh: $maker is not built (needs Google Benchmark's package)" >&2; exit 0; }
[ -f "$archive" ] || { echo "dump_ace.sh: $archive is missing, skipped" >&2; exit 0; }
command -v hyperfine >/dev/null || { echo "dump_ace.sh: hyperfine is not installed, skipped" >&2; exit 0; }
command -v mdb-export >/dev/null || { echo "dump_ace.sh: mdb-export is not installed, skipped" >&2; exit 0; }
mkdir -p "$work"
[ -f "$file" ] || xz -dkc "$archive" > "$file"
ace="$work/bench-300k.accdb"
[ -f "$ace" ] || "$maker" "$file" "$ace"

hyperfine --warmup 1 --runs "${RUNS:-5}" \
  -n "tabulon-cli dump (ACE)" "$cli dump '$ace' Bench > /dev/null" \
  -n "mdb-export (ACE)" "mdb-export '$ace' Bench > /dev/null"

peak() {  # peak resident memory of a command, in MB
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk '/Maximum resident set size/ { printf "%.1f MB\n", $6 / 1024 }'
}
echo "peak memory, tabulon-cli dump: $(peak "$cli" dump "$ace" Bench)"
echo "peak memory, mdb-export:       $(peak mdb-export "$ace" Bench)"
