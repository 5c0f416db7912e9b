#!/bin/bash
# One UPDATE statement that changes 10 000 rows, through tabulon-cli: the cost of a
# change from its locks to its commit. Each run works on a fresh copy of a file holding
# the first 10 000 rows of the 300k-row fixture as table Small.
# Usage: bench/update.sh [BUILD_DIR]   (default: build)
set -euo pipefail
. "$(dirname "$0")/bench_env.sh"
small="$work/update-10k.mdb"

[ -x "$cli" ] || { echo "update.sh: $cli is not built" >&2; exit 1; }
[ -f "$archive" ] || { echo "update.sh: $archive is missing, skipped" >&2; exit 0; }
command -v hyperfine >/dev/null || { echo "update.sh: hyperfine is not installed, skipped" >&2; exit 0; }
mkdir -p "$work"
[ -f "$file" ] || xz -dkc "$archive" > "$file"
if [ ! -f "$small" ]; then
  cp "$file" "$small.big"
  "$cli" sql "$small.big" "SELECT TOP 10000 * INTO Small FROM Bench" > /dev/null
  "$cli" sql "$small.big" "DROP TABLE Bench" > /dev/null
  mv "$small.big" "$small"
fi

hyperfine --warmup 1 --runs "${RUNS:-10}" --prepare "cp '$small' '$work/update-run.mdb'" \
  -n "tabulon-cli sql UPDATE (10 000 rows)" \
  "$cli sql '$work/update-run.mdb' \"UPDATE Small SET Qty = Qty + 1, Name = Name & 'x'\" > /dev/null"
rm -f "$work/update-run.mdb"
