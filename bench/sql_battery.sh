#!/bin/bash
# The SQL battery: each query through `tabulon-cli sql` on the Bench table of the
# 300k-row fixture beside the sqlite3 shell on its own file with the same rows and
# indexes (primary key on ID, City, Qty), whole process each (open included), warm cache.
# Each query is timed by hyperfine in ROUNDS rounds (default 3) that alternate the two
# programs; the table shows medians over the rounds of the fastest run (wall) and of the
# mean CPU time (user + system), and the ratios tabulon / sqlite3.
#   bench/sql_battery.sh [BUILD_DIR]     (default: build)
# INSTRUCTIONS=1 adds, per query, the instructions each whole process runs (valgrind's
# callgrind, when installed: exact whatever else the machine does; slow for long queries,
# so best with ONLY).
# The sqlite3 file is imported once (mdb-schema + mdb-export -I sqlite, not timed) into
# /tmp/tabulon-bench; when the Jet file has no index on Qty, a copy with one made by
# tabulon-cli's CREATE INDEX is measured instead.
set -euo pipefail
. "$(dirname "$0")/bench_env.sh"

for tool in hyperfine sqlite3 mdb-export mdb-schema; do
  command -v "$tool" >/dev/null || { echo "sql_battery.sh: $tool is not installed, skipped" >&2; exit 0; }
done
[ -x "$cli" ] || { echo "sql_battery.sh: $cli is not built" >&2; exit 1; }
[ -f "$archive" ] || { echo "sql_battery.sh: $archive is missing, skipped" >&2; exit 0; }
mkdir -p "$work"
[ -f "$file" ] || xz -dkc "$archive" > "$file"

mdb=$file
report=$("$cli" report "$file")
if ! grep -Eq '^ +Qty +\(Type: ' <<< "$report"; then
  mdb=$work/bench-300k-qty.mdb
  if [ ! -f "$mdb" ]; then
    cp "$file" "$mdb.part"
    "$cli" sql "$mdb.part" "CREATE INDEX Qty ON Bench (Qty)" > /dev/null
    mv "$mdb.part" "$mdb"
  fi
fi
db=$work/bench-300k.sqlite
if [ ! -f "$db" ]; then
  rm -f "$db.part"
  { echo "BEGIN;"; mdb-schema "$file" sqlite; mdb-export -I sqlite -S 500 "$file" Bench; echo "COMMIT;"
    echo "CREATE UNIQUE INDEX PrimaryKey ON Bench(ID); CREATE INDEX City ON Bench(City); CREATE INDEX Qty ON Bench(Qty);"
  } | sqlite3 "$db.part"
  mv "$db.part" "$db"
fi

# name | Jet SQL | the same query in SQLite's dialect
battery=(
  "Qty > 500 count|SELECT Count(*) FROM Bench WHERE Qty > 500|SELECT count(*) FROM Bench WHERE Qty > 500"
  "Like count|SELECT Count(*) FROM Bench WHERE Name LIKE '*Garcia*'|SELECT count(*) FROM Bench WHERE Name LIKE '%Garcia%'"
  "GROUP BY City|SELECT City, Count(*) AS N, Sum(Amount) AS Total FROM Bench GROUP BY City|SELECT City, count(*) AS N, sum(Amount) AS Total FROM Bench GROUP BY City"
  "TOP 10 by Price|SELECT TOP 10 ID, Name, Price FROM Bench ORDER BY Price DESC|SELECT ID, Name, Price FROM Bench ORDER BY Price DESC LIMIT 10"
  "lookup by ID|SELECT * FROM Bench WHERE ID = 150000|SELECT * FROM Bench WHERE ID = 150000"
  "self-join count|SELECT Count(*) FROM Bench AS a INNER JOIN Bench AS b ON b.ID = a.ID + 1 WHERE a.Qty > 900|SELECT count(*) FROM Bench AS a INNER JOIN Bench AS b ON b.ID = a.ID + 1 WHERE a.Qty > 900"
  "IN subquery count|SELECT Count(*) FROM Bench WHERE City IN (SELECT City FROM Bench WHERE Qty = 7)|SELECT count(*) FROM Bench WHERE City IN (SELECT City FROM Bench WHERE Qty = 7)"
  "DISTINCT City|SELECT DISTINCT City FROM Bench|SELECT DISTINCT City FROM Bench"
)

rounds=${ROUNDS:-3}
runs=${RUNS:-5}
csv=$(mktemp -d)
trap 'rm -rf "$csv"' EXIT

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-18s %10s %10s %10s %10s %7s %7s\n' query "tabulon s" "cpu s" "sqlite3 s" "cpu s" "wall x" "cpu x"
for entry in "${battery[@]}"; do
  IFS='|' read -r name jet lite <<< "$entry"
  [[ $name =~ ${ONLY:-.} ]] || continue
  for round in $(seq "$rounds"); do
    # -N: no shell between hyperfine and the program; the statement is one quoted word
    hyperfine -N --style none --warmup 1 --runs "$runs" --export-csv "$csv/$round.csv" \
      -n tabulon "$cli sql $mdb \"$jet\"" -n sqlite3 "sqlite3 $db \"$lite\"" > /dev/null 2>> "$csv/warnings"
  done
  # CSV: command,mean,stddev,median,user,system,min,max; row 2 is tabulon-cli, row 3 sqlite3
  field() { for round in $(seq "$rounds"); do awk -F, -v row="$1" -v f="$2" 'NR == row { split(f, k, "+"); s = 0; for (i in k) s += $k[i]; print s }' "$csv/$round.csv"; done | median; }
  ours=$(field 2 7) ourCpu=$(field 2 5+6) theirs=$(field 3 7) theirCpu=$(field 3 5+6)
  awk -v n="$name" -v a="$ours" -v b="$ourCpu" -v c="$theirs" -v d="$theirCpu" \
    'BEGIN { printf "%-18s %10.4f %10.4f %10.4f %10.4f %7.2f %7.2f\n", n, a, b, c, d, a / c, (d > 0 ? b / d : 0) }'
  if [ -n "${INSTRUCTIONS:-}" ]; then
    if command -v valgrind >/dev/null; then
      instructions() { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null | awk '/Collected/ { print $NF }'; }
      ourIns=$(instructions "$cli" sql "$mdb" "$jet") theirIns=$(instructions sqlite3 "$db" "$lite")
      awk -v a="$ourIns" -v b="$theirIns" \
        'BEGIN { printf "%-18s %10.2f M instructions, sqlite3 %.2f M: %.2f x\n", "", a / 1e6, b / 1e6, a / b }'
    else
      echo "  (INSTRUCTIONS: valgrind is not installed)"
    fi
  fi
done
