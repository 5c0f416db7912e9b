#!/bin/sh
# The Jet SQL engine against the path a user would take otherwise: mdb-export of the
# Bench table into the sqlite3 shell, then the same queries there. Prints seconds per
# step. Our side runs through `tabulon-cli sql`, one process per query (open included);
# the 10 000 point lookups of our side are measured by bench_sql_queries.
#   bench/sql_vs_sqlite.sh [BUILD_DIR]     (default: build)
set -eu
build=${1:-build}
cli="$build/cli/tabulon-cli"
fixtures=${TABULON_FIXTURES:-../shared/fixtures}
work=/tmp/tabulon-bench
mdb=$work/bench-300k.mdb
mkdir -p "$work"
[ -f "$mdb" ] || xz -dkc "$fixtures/bench/bench-300k.mdb.xz" > "$mdb"
[ -x "$cli" ] || { echo "missing $cli (build tabulon-cli first)" >&2; exit 1; }

seconds() {  # seconds COMMAND...: wall time of the command, output discarded
  start=$(date +%s.%N)
  "$@" > /dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

scan="SELECT ID, Name, City, Price FROM Bench WHERE Price > 9000 AND City = 'Berlin'"
group="SELECT City, Count(*) AS N, Sum(Amount) AS Total FROM Bench GROUP BY City ORDER BY City"
join="SELECT a.ID, a.Qty, b.Name FROM Bench AS a INNER JOIN Bench AS b ON b.ID = a.ID + 1 WHERE a.Qty > 900"
lookup="SELECT * FROM Bench WHERE ID = 150000"
# the crosstab, and the same cells built with GROUP BY on the sqlite3 side
crosstab="TRANSFORM Count(*) SELECT City FROM Bench GROUP BY City PIVOT Year(Born)"
cells="SELECT City, strftime('%Y', Born) AS Y, count(*) FROM Bench GROUP BY City, Y"

echo "== tabulon-cli sql (Jet SQL engine on the .mdb)"
echo "full scan with filter:  $(seconds "$cli" sql "$mdb" "$scan")"
echo "group by count/sum:     $(seconds "$cli" sql "$mdb" "$group")"
echo "join on indexed key:    $(seconds "$cli" sql "$mdb" "$join")"
echo "one point lookup:       $(seconds "$cli" sql "$mdb" "$lookup")"
echo "crosstab count by year: $(seconds "$cli" sql "$mdb" "$crosstab")"

echo "== mdb-export into sqlite3"
db=$work/bench.sqlite
rm -f "$db" "$work/bench.sql"
echo "mdb-export Bench (csv):  $(seconds mdb-export "$mdb" Bench)"
export_sql() {
  { echo "BEGIN;"; mdb-schema "$mdb" sqlite; mdb-export -I sqlite -S 500 "$mdb" Bench; echo "COMMIT;"; } > "$work/bench.sql"
}
echo "mdb-export as INSERTs:   $(seconds export_sql)"
echo "sqlite3 import:          $(seconds sqlite3 "$db" ".read $work/bench.sql")"
echo "sqlite3 primary key idx: $(seconds sqlite3 "$db" "CREATE UNIQUE INDEX pk ON Bench(ID)")"
echo "full scan with filter:   $(seconds sqlite3 "$db" "$scan")"
echo "group by count/sum:      $(seconds sqlite3 "$db" "$group")"
echo "join on indexed key:     $(seconds sqlite3 "$db" "$join")"
echo "cells by city and year:  $(seconds sqlite3 "$db" "$cells")"
lookups=$work/lookups.sql
awk 'BEGIN { srand(42); for (i = 0; i < 10000; i++) printf "SELECT * FROM Bench WHERE ID = %d;\n", int(rand() * 300000) + 1 }' > "$lookups"
echo "10 000 point lookups:    $(seconds sqlite3 "$db" ".read $lookups")"
rm -f "$work/bench.sql"
