#!/bin/sh
# The two exports of the grid view on the Bench table (300 000 rows), through
# `tabulon-cli export-tsv` and `export-dbf` (open, walk, write; the .dbf through the
# dBASE driver, one insert statement per row), beside `mdb-export` of the same table to
# CSV. Prints wall and processor seconds and peak memory per command.
# Targets: the tab-separated export faster than mdb-export; the DBF export within 2 times.
#   bench/export_vs_mdb_export.sh [BUILD_DIR]     (default: build)
set -eu
build=${1:-build}
cli="$build/cli/tabulon-cli"
fixtures=${TABULON_FIXTURES:-../shared/fixtures}
work=/tmp/tabulon-bench
mdb=$work/bench-300k.mdb
mkdir -p "$work"
[ -f "$mdb" ] || xz -dkc "$fixtures/bench/bench-300k.mdb.xz" > "$mdb"
[ -x "$cli" ] || { echo "missing $cli (build tabulon-cli first)" >&2; exit 1; }

measure() {  # measure LABEL COMMAND...: wall seconds and peak resident memory
  label=$1
  shift
  /usr/bin/time -f "$label %e s wall, %U s user + %S s system, peak %M KB" "$@" > /dev/null
}

rm -f "$work/export.xls" "$work/export.dbf"
measure "tabulon-cli export-tsv:" "$cli" export-tsv "$mdb" Bench "$work/export.xls"
measure "tabulon-cli export-dbf:" "$cli" export-dbf "$mdb" Bench "$work/export.dbf"
measure "mdb-export (csv):      " mdb-export "$mdb" Bench
rm -f "$work/export.xls" "$work/export.dbf"
