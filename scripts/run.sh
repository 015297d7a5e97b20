#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it. Until the desktop program
# exists it prints the engine command-line usage, or runs `sumlet ARGS...` when given ARGS.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/lib.sh

sumlet_install_missing
sumlet_configure_build
cmake --build build -j "$SUMLET_JOBS" --target sumlet

if (($# > 0)); then
  exec build/app/sumlet "$@"
fi
exec build/app/sumlet --help
