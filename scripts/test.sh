#!/usr/bin/env bash
# Installs what is missing, builds everything in build/ and runs all tests, then runs the
# engine tests again under AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/lib.sh

sumlet_install_missing

sumlet_configure_build
cmake --build build -j "$SUMLET_JOBS"
ctest --test-dir build --output-on-failure -j "$SUMLET_JOBS"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSUMLET_BENCH=OFF -DSUMLET_APP=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
cmake --build build-asan -j "$SUMLET_JOBS" --target engine_tests
ctest --test-dir build-asan --output-on-failure -j "$SUMLET_JOBS" -R '^engine\.'
