#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it. Until the desktop program
# exists it starts the headless calculator `sumlet calc` on the terminal: one expression a
# line, the pad's result line below it, Ctrl+D to end. Given ARGS it runs `sumlet ARGS...`
# instead (for example `bash scripts/run.sh calc --hex` or `bash scripts/run.sh eval 1+2`).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/lib.sh

sumlet_install_missing
sumlet_configure_build
cmake --build build -j "$SUMLET_JOBS" --target sumlet

if (($# > 0)); then
  exec build/app/sumlet "$@"
fi
if [[ -t 0 ]]; then
  echo "sumlet calc: type an expression and Enter (e.g. 1+2, 0xff*2, 1/3); Ctrl+D ends." >&2
fi
exec build/app/sumlet calc
