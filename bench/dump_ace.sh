#!/bin/bash
# The reads of bench/read_battery.sh (dump and both exports beside mdbtools' mdb-export)
# on an Access 2016 (.accdb) Bench table of 300 000 rows that our own writer makes from
# the 300k-row fixture (bench_ace_bench_file).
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

BENCH_FILE="$ace" exec bench/read_battery.sh "$build"
