#!/bin/bash
# tabulon-cli dump of the Bench table made an Access 2010 file: plain, agile-encrypted
# (AES-256, SHA-512) and RC4 CryptoAPI-encrypted, the copies bench_encrypted_read makes
# in /tmp/tabulon-bench/crypt (run it first; bench/run.sh does). Target: the agile dump
# within 1.5 times the plain one. The password comes from the environment, as a script
# should give it.
# Usage: bench/encrypted_dump.sh [BUILD_DIR]   (default: build)
set -euo pipefail
. "$(dirname "$0")/bench_env.sh"

copies=/tmp/tabulon-bench/crypt
[ -x "$cli" ] || { echo "encrypted_dump.sh: $cli is not built" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "encrypted_dump.sh: hyperfine is not installed, skipped" >&2; exit 0; }
for name in plain agile rc4; do
  [ -f "$copies/bench-300k-$name.accdb" ] ||
    { echo "encrypted_dump.sh: $copies/bench-300k-$name.accdb is missing (run bench_encrypted_read), skipped" >&2; exit 0; }
done

TABULON_PASSWORD=password hyperfine --warmup 1 --runs "${RUNS:-5}" \
  -n "plain" "$cli dump '$copies/bench-300k-plain.accdb' Bench > /dev/null" \
  -n "agile AES-256" "$cli dump '$copies/bench-300k-agile.accdb' Bench > /dev/null" \
  -n "RC4 CryptoAPI" "$cli dump '$copies/bench-300k-rc4.accdb' Bench > /dev/null"
