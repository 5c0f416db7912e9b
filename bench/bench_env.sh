# Sourced by the shell benchmarks (after `set -euo pipefail`, with the script's
# arguments): the build folder, tabulon-cli, and where the 300k-row fixture is unpacked.
cd "$(dirname "$0")/.."
build=${1:-build}
cli="$build/cli/tabulon-cli"
fixtures=${TABULON_FIXTURES:-../shared/fixtures}
archive="$fixtures/bench/bench-300k.mdb.xz"
work=/tmp/tabulon-bench
file="$work/bench-300k.mdb"
