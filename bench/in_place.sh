#!/usr/bin/env bash
# The in-place calculation (Shift+Pause) against the text field program of the real-window
# tests, on a private Xvfb with openbox: for a field that handles keys at once and for one
# that spends 150 ms on every key event, RUNS runs each of "1+2" -> "1+2=3", timed from the
# hotkey to the result in the field by build/bench/in_place_time. Prints the median time of
# the runs that typed the result and how many runs left the field correct.
#
#   bash bench/in_place.sh              # 20 runs of each field
#   bash bench/in_place.sh 100          # 100 runs
#   bash bench/in_place.sh 100 REV      # also the program as it was at git revision REV,
#                                       # built in build-baseline/
#
# Target: a median of at most 150 ms against the normal field, and every run correct
# against the slow one.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/lib.sh

runs="${1:-20}"
baseline="${2:-}"
sumlet_install_missing
sumlet_configure_build
cmake --build build -j "$SUMLET_JOBS" --target sumlet sumlet-desktop text_field_app in_place_time

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
builds=("current=build/app")
if [[ -n "$baseline" ]]; then
  rm -rf build-baseline/src
  mkdir -p build-baseline/src
  git archive "$baseline" | tar -x -C build-baseline/src
  cmake -S build-baseline/src -B build-baseline/build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSUMLET_BENCH=OFF "${launcher[@]}" >/dev/null
  cmake --build build-baseline/build -j "$SUMLET_JOBS" --target sumlet sumlet-desktop
  builds+=("$baseline=build-baseline/build/app")
fi

source scripts/x_session.sh
sumlet_start_x_session 1280x800

timer="$PWD/build/bench/in_place_time"
field="$PWD/build/desktop_tests/text_field_app"
measure() {  # NAME APP_FOLDER DELAY_MS: one sumlet, RUNS runs against one field
  local dir result="$work/$1-$3.txt"
  dir="$(mktemp -d "$work/run.XXXXXX")"
  mkdir -m 700 "$dir/home" "$dir/runtime"
  cp "$2/sumlet" "$2/sumlet-desktop" "$dir/"
  local env=(env -i "PATH=$PATH" "DISPLAY=$display" "HOME=$dir/home" "LANG=C.UTF-8"
    "XDG_RUNTIME_DIR=$dir/runtime" "XDG_CONFIG_HOME=$dir/home/.config" QT_QPA_PLATFORM=xcb "$no_bus")
  "${env[@]}" "$dir/sumlet" >"$dir/sumlet.log" 2>&1 &
  local pid=$!
  for _ in $(seq 500); do
    DISPLAY="$display" xwininfo -name SUMLET >/dev/null 2>&1 && break
    sleep 0.02
  done
  "${env[@]}" "$timer" "$field" "$3" "$runs" "1+2" "1+2=3" >"$result" ||
    { cat "$dir/sumlet.log" >&2; echo "$1: the runs against the ${3} ms field failed" >&2; exit 1; }
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -rf "$dir"
}

median() {  # FILE: the median of the ms column over the runs that typed the result
  sed -n 's/.*ms=\([0-9.]*\) .*/\1/p' "$1" | sort -g |
    awk '{v[NR] = $1} END {if (NR == 0) print "-"; else print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}
correct() {  # FILE
  grep -c ' ok=1 ' "$1" || true
}

for build in "${builds[@]}"; do
  for delay in 0 150; do
    measure "${build%%=*}" "${build#*=}" "$delay"
  done
done

echo
echo "$runs runs of \"1+2\" -> \"1+2=3\" against each field, on Xvfb $display with openbox"
printf '%-14s %-24s %16s %10s\n' "program" "field" "median ms" "correct"
for build in "${builds[@]}"; do
  name="${build%%=*}"
  for delay in 0 150; do
    label="keys at once"
    ((delay > 0)) && label="${delay} ms per key event"
    printf '%-14s %-24s %16s %10s\n' "$name" "$label" "$(median "$work/$name-$delay.txt")" \
      "$(correct "$work/$name-$delay.txt")/$runs"
  done
done
