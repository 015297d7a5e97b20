#!/usr/bin/env bash
# Installs what is missing, checks the layout with clang-format, builds everything in build/,
# runs all tests and checks the Debian package (scripts/package_check.sh); runs the engine,
# pad, serial-link and instance-socket tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/ and the serial-link tests under ThreadSanitizer in
# build-tsan/;
# then builds the libFuzzer targets with clang in build-fuzz/ and runs each for 30 seconds.
# Fails, also after a failure, when it leaves a process running (scripts/left_behind.sh).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/lib.sh
source scripts/left_behind.sh

sumlet_add_test_packages
sumlet_install_missing
sumlet_become_reaper scripts/test.sh "$@"

# Noted after the installation: a service that installing a package starts is the machine's.
sumlet_note_processes
fuzz_work=""
sumlet_test_end() {
  local status=$?
  [[ -n "$fuzz_work" ]] && rm -rf "$fuzz_work"
  sumlet_check_left_behind || status=1
  exit "$status"
}
trap sumlet_test_end EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# The layout is .clang-format's: a file that differs fails the run before anything is built.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

sumlet_configure_build
cmake --build build -j "$SUMLET_JOBS"
ctest --test-dir build --output-on-failure -j "$SUMLET_JOBS"
bash scripts/package_check.sh

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSUMLET_BENCH=OFF -DSUMLET_APP=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
cmake --build build-asan -j "$SUMLET_JOBS" --target base_tests engine_tests pad_tests plclink_tests \
  instance_tests
ctest --test-dir build-asan --output-on-failure -j "$SUMLET_JOBS" -R '^(base|engine|pad|plclink|instance)\.'

# The serial link's receive thread shares flags and buffers with its owner.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSUMLET_BENCH=OFF -DSUMLET_APP=OFF \
  -DSUMLET_DESKTOP=OFF -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer"
cmake --build build-tsan -j "$SUMLET_JOBS" --target plclink_tests
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j "$SUMLET_JOBS" \
  -R '^plclink\.'

# Each fuzzer starts from a copy of its seed corpus, so the corpus in the tree stays small.
# A crash, leak, timeout or sanitizer report fails the script; the input that caused it is
# kept in build-fuzz/artifacts/.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DSUMLET_FUZZ=ON
fuzzers=(engine compile_differential evaluate_line rx_framing ini_file page_round_trip)
cmake --build build-fuzz -j "$SUMLET_JOBS" --target "${fuzzers[@]/%/_fuzzer}"
fuzz_work="$(mktemp -d)"
mkdir -p build-fuzz/artifacts
for target in "${fuzzers[@]}"; do
  cp -r "fuzz/corpus/$target" "$fuzz_work/$target"
  log="$fuzz_work/$target.log"
  echo "Fuzzing ${target}_fuzzer for 30 seconds"
  if ! "build-fuzz/fuzz/${target}_fuzzer" -max_total_time=30 -timeout=10 \
    -artifact_prefix="build-fuzz/artifacts/$target-" "$fuzz_work/$target" >"$log" 2>&1; then
    tail -n 80 "$log"
    echo "${target}_fuzzer found a fault; the input is in build-fuzz/artifacts/" >&2
    exit 1
  fi
  grep -E '^Done [0-9]+ runs' "$log"
done
