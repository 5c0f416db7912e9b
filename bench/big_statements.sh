#!/bin/bash
# Statements over every row of the 300 000-row Bench table (with its memos), through
# tabulon-cli on a fresh copy each run: wall time and peak memory (/usr/bin/time),
# best of RUNS (default 3). A change of any size holds at most a few MB of pages; the
# rest goes into the file through the rollback journal.
# Usage: bench/big_statements.sh [BUILD_DIR]   (default: build)
set -euo pipefail
. "$(dirname "$0")/bench_env.sh"
[ -x "$cli" ] || { echo "big_statements.sh: $cli is not built" >&2; exit 1; }
[ -f "$archive" ] || [ -f "$file" ] || { echo "big_statements.sh: $archive is missing, skipped" >&2; exit 0; }
[ -x /usr/bin/time ] || { echo "big_statements.sh: /usr/bin/time is not installed, skipped" >&2; exit 0; }
mkdir -p "$work"
[ -f "$file" ] || xz -dkc "$archive" > "$file"
copy="$work/big-statement-run.mdb"

measure() {  # measure NAME STATEMENT: best wall time and the peak memory of that run
  local best="" peak=""
  for _ in $(seq "${RUNS:-3}"); do
    cp "$file" "$copy"
    sync "$copy"
    read -r seconds kbytes < <(/usr/bin/time -f "%e %M" "$cli" sql "$copy" "$2" 2>&1 >/dev/null | tail -1)
    if [ -z "$best" ] || [ "$(echo "$seconds < $best" | bc)" = 1 ]; then best=$seconds; peak=$kbytes; fi
  done
  printf "%-44s %8s s %8d MB peak\n" "$1" "$best" "$((peak / 1024))"
}

measure "SELECT * INTO Bench2 FROM Bench" "SELECT * INTO Bench2 FROM Bench"
measure "UPDATE Bench SET Qty = Qty + 1 (every row)" "UPDATE Bench SET Qty = Qty + 1"
rm -f "$copy" "$copy.tabulon-journal"
