#!/usr/bin/env bash
# Opens the window (with the demo database when there is one); without a display, says how.
set -euo pipefail
build="${1:-build}"
if [ ! -x "$build/app/tabulon" ]; then
  echo "The window is not built yet; tabulon-cli usage:" >&2
  "$build/cli/tabulon-cli" || true
  exit 0
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: run 'make run' inside a desktop session, or under Xvfb:" >&2
  echo "  xvfb-run -a make run" >&2
  exit 1
fi
demo="$build/demo/demo.mdb"
if [ -f "$demo" ]; then exec "$build/app/tabulon" "$demo"; fi
exec "$build/app/tabulon"
