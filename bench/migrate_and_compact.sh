#!/bin/bash
# Moving the Bench table (300 000 rows) into PostgreSQL: `tabulon-cli migrate --to
# postgresql:` beside the road users take today, `mdb-schema ... postgres` and
# `mdb-export -I postgres -B` (Yes/No as TRUE/FALSE, ISO dates: without them PostgreSQL
# refuses the rows) piped into psql in one transaction (-1, its fastest form);
# both into a server this script starts (initdb into a temporary folder, Unix socket
# only, stopped at the end). Then the keys each road left in the server's catalog. Then
# `tabulon-cli compact` of a copy after a third of its rows were deleted: time and size.
#   bench/migrate_and_compact.sh [BUILD_DIR]     (default: build; SKIP_COMPACT=1: migration only)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cli="$build/cli/tabulon-cli"
fixtures=${TABULON_FIXTURES:-../shared/fixtures}
work=/tmp/tabulon-bench
mdb=$work/bench-300k.mdb
[ -x "$cli" ] || { echo "missing $cli (build tabulon-cli first)" >&2; exit 1; }
[ -f "$fixtures/bench/bench-300k.mdb.xz" ] || { echo "bench file missing, skipped" >&2; exit 0; }
mkdir -p "$work"
[ -f "$mdb" ] || xz -dkc "$fixtures/bench/bench-300k.mdb.xz" > "$mdb"

pgbin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | tail -1)
if [ -z "$pgbin" ] || ! command -v psql >/dev/null || ! command -v mdb-export >/dev/null; then
  echo "PostgreSQL server programs, psql or mdbtools missing; migrate part skipped" >&2
else
  pg=$(mktemp -d /tmp/tabulon-bench-pg.XXXXXX)
  as=()
  if [ "$(id -u)" -eq 0 ]; then chown nobody "$pg"; as=(runuser -u nobody --); fi
  "${as[@]}" "$pgbin/initdb" -D "$pg/data" -U tabulon --auth=trust -E UTF8 --locale=C.UTF-8 >/dev/null
  "${as[@]}" "$pgbin/pg_ctl" -D "$pg/data" -l "$pg/log" -w -o "-k $pg -c listen_addresses='' -p 54330" start >/dev/null
  trap '"${as[@]}" "$pgbin/pg_ctl" -D "$pg/data" -m fast -w stop >/dev/null; rm -rf "$pg"' EXIT
  sql() { psql -X -q -h "$pg" -p 54330 -U tabulon "$@"; }
  sql -d postgres -c "CREATE DATABASE tabulon" -c "CREATE DATABASE mdbtools"

  measure() {  # measure LABEL COMMAND...: wall seconds and peak memory of the command
    label=$1
    shift
    /usr/bin/time -f "$label %e s wall, %U s user + %S s system, peak %M KB" "$@" > /dev/null
  }
  measure "tabulon-cli migrate --to postgresql:" \
    "$cli" migrate "$mdb" --to "postgresql:host=$pg port=54330 user=tabulon dbname=tabulon"
  measure "mdb-schema + mdb-export -I | psql -1:" bash -c \
    "{ mdb-schema '$mdb' postgres; mdb-export -I postgres -B -T '%Y-%m-%d %H:%M:%S' '$mdb' Bench; } | psql -X -q -1 -h '$pg' -p 54330 -U tabulon mdbtools"
  # mdb-schema folds names to lower case; each road's names are looked up as it made them.
  while read -r db table id name amount active; do
    rel="'\"$table\"'::regclass"
    echo "$db: $(sql -d "$db" -At -c "SELECT count(*) FROM \"$table\"") rows;" \
      "constraints: $(sql -d "$db" -At -c "SELECT coalesce(string_agg(contype::text || ' ' || conname, ', '), 'none') FROM pg_constraint WHERE conrelid = $rel");" \
      "indexes: $(sql -d "$db" -At -c "SELECT count(*) FROM pg_index WHERE indrelid = $rel");" \
      "Currency as: $(sql -d "$db" -At -c "SELECT format_type(atttypid, atttypmod) FROM pg_attribute WHERE attrelid = $rel AND attname = '$amount'");" \
      "a new row gets: $(sql -d "$db" -At -c "BEGIN" -c "INSERT INTO \"$table\" (\"$name\", \"$active\") VALUES ('new', false) RETURNING \"$id\"" -c "ROLLBACK" 2>&1 | head -1)"
  done <<'ROADS'
tabulon Bench ID Name Amount Active
mdbtools bench id name amount active
ROADS
fi

[ "${SKIP_COMPACT:-}" ] && exit 0
copy=$work/compact-bench.mdb
rm -f "$copy" "$copy.tabulon-journal"
cp "$mdb" "$copy"
"$cli" sql "$copy" "DELETE FROM Bench WHERE ID MOD 3 = 0" > /dev/null
before=$(stat -c %s "$copy")
/usr/bin/time -f "tabulon-cli compact: %e s wall, %U s user + %S s system, peak %M KB" "$cli" compact "$copy" > /dev/null
echo "compact after deleting a third of the rows: $before -> $(stat -c %s "$copy") bytes"
rm -f "$copy"
