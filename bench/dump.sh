#!/bin/bash
# tabulon-cli dump against mdbtools' mdb-export on the Bench table of the 300k-row
# fixture: wall time (hyperfine) and peak memory (/usr/bin/time -v).
# Usage: bench/dump.sh [BUILD_DIR]   (default: build); DUMP_FILE names another file
# holding a Bench table (bench/dump_ace.sh gives its .accdb).
set -euo pipefail
. "$(dirname "$0")/bench_env.sh"

[ -x "$cli" ] || { echo "dump.sh: $cli is not built" >&2; exit 1; }
[ -f "$archive" ] || { echo "dump.sh: $archive is missing, skipped" >&2; exit 0; }
command -v hyperfine >/dev/null || { echo "dump.sh: hyperfine is not installed, skipped" >&2; exit 0; }
command -v mdb-export >/dev/null || { echo "dump.sh: mdb-export is not installed, skipped" >&2; exit 0; }
mkdir -p "$work"
[ -f "$file" ] || xz -dkc "$archive" > "$file"
file=${DUMP_FILE:-$file}

hyperfine --warmup 1 --runs "${RUNS:-5}" \
  -n "tabulon-cli dump" "$cli dump '$file' Bench > /dev/null" \
  -n "mdb-export" "mdb-export '$file' Bench > /dev/null"

peak() {  # peak resident memory of a command, in MB
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk '/Maximum resident set size/ { printf "%.1f MB\n", $6 / 1024 }'
}
echo "peak memory, tabulon-cli dump: $(peak "$cli" dump "$file" Bench)"
echo "peak memory, mdb-export:       $(peak mdb-export "$file" Bench)"
