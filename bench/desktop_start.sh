#!/usr/bin/env bash
# Start-up of the desktop program beside SpeedCrunch: on a private Xvfb with openbox, the time
# from exec to the window's map (an X MapNotify event, measured by build/bench/desktop_map_time)
# and the resident memory (VmRSS) one second after the map, over RUNS runs of each program,
# alternating. Every run starts from a fresh folder: sumlet from a new copy of its executables
# (its settings and pages land beside them), SpeedCrunch with a new home folder.
#
#   bash bench/desktop_start.sh         # 20 runs of each
#   bash bench/desktop_start.sh 5       # a quicker look
#
# Targets: sumlet maps no later than SpeedCrunch (ratio at most 1.0) and holds less than 60 MB.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/lib.sh

runs="${1:-20}"
SUMLET_PACKAGES+=(speedcrunch)
sumlet_install_missing
sumlet_configure_build
cmake --build build -j "$SUMLET_JOBS" --target sumlet sumlet-desktop desktop_map_time

source scripts/x_session.sh
sumlet_start_x_session 1280x800

timer="$PWD/build/bench/desktop_map_time"
run_one() {  # NAME: one measured start in a fresh folder, the timer's line on stdout
  local dir
  dir="$(mktemp -d "$work/run.XXXXXX")"
  mkdir -m 700 "$dir/home" "$dir/runtime"
  local env=(env -i "PATH=$PATH" "DISPLAY=$display" "HOME=$dir/home" "LANG=C.UTF-8"
    "XDG_RUNTIME_DIR=$dir/runtime" "XDG_CONFIG_HOME=$dir/home/.config" "$no_bus")
  case "$1" in
    sumlet)
      cp build/app/sumlet build/app/sumlet-desktop "$dir/"
      "${env[@]}" QT_QPA_PLATFORM=xcb "$timer" "$dir/sumlet" 2>>"$work/$1.log"
      ;;
    speedcrunch)
      "${env[@]}" "$timer" speedcrunch 2>>"$work/$1.log"
      ;;
  esac
  rm -rf "$dir"
}

# One start of each that is not counted: it brings the libraries into the page cache.
run_one sumlet >/dev/null
run_one speedcrunch >/dev/null
: >"$work/sumlet.txt"
: >"$work/speedcrunch.txt"
for ((i = 0; i < runs; i++)); do
  for name in sumlet speedcrunch; do
    run_one "$name" >>"$work/$name.txt" ||
      { cat "$work/$name.log" >&2; echo "$name: run failed" >&2; exit 1; }
  done
done

# Median of a column ("map_ms" or "rss_kb") of a result file.
median() {
  sed -n "s/.*$2=\([0-9.]*\).*/\1/p" "$1" | sort -g |
    awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}
minimum() {
  sed -n "s/.*$2=\([0-9.]*\).*/\1/p" "$1" | sort -g | head -n 1
}

s_map="$(median "$work/sumlet.txt" map_ms)"
c_map="$(median "$work/speedcrunch.txt" map_ms)"
s_rss="$(median "$work/sumlet.txt" rss_kb)"
c_rss="$(median "$work/speedcrunch.txt" rss_kb)"
echo
echo "$runs runs of each on Xvfb $display with openbox"
printf '%-12s %16s %14s %16s\n' "" "map, median ms" "map, best ms" "RSS, median MB"
for name in sumlet speedcrunch; do
  printf '%-12s %16.1f %14.1f %16.1f\n' "$name" "$(median "$work/$name.txt" map_ms)" \
    "$(minimum "$work/$name.txt" map_ms)" "$(median "$work/$name.txt" rss_kb | awk '{print $1 / 1024}')"
done
awk -v sm="$s_map" -v cm="$c_map" -v sr="$s_rss" -v cr="$c_rss" 'BEGIN {
  printf "map time ratio sumlet/SpeedCrunch: %.2f (target <= 1.0)\n", sm / cm
  printf "RSS ratio sumlet/SpeedCrunch:      %.2f; sumlet %.1f MB (target < 60 MB)\n", sr / cr, sr / 1024
}'
