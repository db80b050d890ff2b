#!/usr/bin/env bash
# Starts the application; without a display it runs inside a virtual one (Xvfb).
set -euo pipefail
exe=$1
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec "$exe"
fi
echo "No display found: starting Vornik Demo headless under Xvfb. Stop it with Ctrl-C."
exec xvfb-run --auto-servernum --server-args="-screen 0 1600x1000x24" "$exe"
