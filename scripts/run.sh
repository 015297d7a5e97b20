#!/usr/bin/env bash
# Installs what is missing, builds the program and starts the desktop calculator. Without a
# display it says so and starts the headless calculator `sumlet calc` on the terminal
# instead. Given ARGS it runs `sumlet ARGS...` (for example `bash scripts/run.sh calc --hex`).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/lib.sh

# Only the answers of `sumlet` go to standard output: `bash scripts/run.sh calc --hex | ...`.
{
  sumlet_install_missing
  sumlet_configure_build -DBUILD_TESTING=OFF -DSUMLET_BENCH=OFF
  cmake --build build -j "$SUMLET_JOBS" --target sumlet sumlet-desktop
} >&2

if (($# > 0)); then
  exec build/app/sumlet "$@"
fi
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec build/app/sumlet
fi
echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): starting the headless calculator instead." >&2
if [[ -t 0 ]]; then
  echo "sumlet calc: type an expression and Enter (e.g. 1+2, 0xff*2, 1/3); Ctrl+D ends." >&2
fi
exec build/app/sumlet calc
