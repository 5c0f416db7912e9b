#!/usr/bin/env bash
# Installs what building and testing Tabulon needs on Debian, and only what is missing.
# Safe to run again. Uses sudo when not run as root.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config lld
  qt6-base-dev qt6-base-dev-tools libgl1-mesa-dev libxkbcommon-dev
  qt6-translations-l10n desktop-file-utils appstream
  libsqlite3-dev sqlite3
  libssl-dev
  libpq-dev postgresql
  libgtest-dev libgmock-dev libbenchmark-dev
  mdbtools hyperfine xz-utils time bc
  xvfb xauth
  nodejs npm
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# nodejs from another source already brings npm; do not fight it.
if command -v npm >/dev/null 2>&1; then
  missing=("${missing[@]/npm}")
fi
if command -v node >/dev/null 2>&1; then
  missing=("${missing[@]/nodejs}")
fi
missing=($(printf '%s\n' "${missing[@]}" | grep -v '^$' || true))

if ((${#missing[@]})); then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Independent readers used only by the tests (mdb-reader for .mdb, dbffile for .dbf).
if [ ! -d tests/node/node_modules/mdb-reader ] || [ ! -d tests/node/node_modules/dbffile ]; then
  (cd tests/node && npm install --no-audit --no-fund --silent) || echo "warning: npm test readers not installed; tests that need them will be skipped" >&2
fi
