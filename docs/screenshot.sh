#!/usr/bin/env bash
# Makes the README's pictures: docs/screenshot.png in Japanese with IPAGothic,
# docs/screenshot-en.png in English, docs/screenshot-dark.png under GTK's dark Adwaita
# theme, docs/screenshot-2x.png at twice the scale. Each is the desktop program on a private
# Xvfb with openbox, a few lines typed into its pad with hexadecimal output on, and a loop
# run from the variables panel, all from the keyboard; check the pictures after changing the
# layout.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/lib.sh

SUMLET_PACKAGES+=(imagemagick qt6-gtk-platformtheme)
sumlet_install_missing
sumlet_configure_build
cmake --build build -j "$SUMLET_JOBS" --target sumlet sumlet-desktop

source scripts/x_session.sh
sumlet_start_x_session 1100x760
export DISPLAY="$display"

mkdir -m 700 "$work/app"
cp build/app/sumlet build/app/sumlet-desktop "$work/app/"
# The fonts the package suggests for Japanese, not whatever else this machine has: DejaVu
# and IPAGothic, with the system's rules for choosing among them.
cat >"$work/fonts.conf" <<CONF
<?xml version="1.0"?>
<fontconfig>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <dir>/usr/share/fonts/opentype/ipafont-gothic</dir>
  <cachedir>$work/fontconfig</cachedir>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
</fontconfig>
CONF

# shoot FILE SCALE [VARIABLE=VALUE...] -- [ARGS...]: the program started afresh in that
# environment with ARGS, typed into, and its window saved to FILE. SCALE is Qt's scale factor.
shoot() {
  local out="$1" home="$work/home-$RANDOM"
  local scale="$2"
  shift 2
  local settings=()
  while [[ "$1" != -- ]]; do
    settings+=("$1")
    shift
  done
  shift
  mkdir -p -m 700 "$home/.config/sumlet" "$home/runtime"
  printf '[Tool]\nhex=1\n[Form]\nTop=40\nLeft=40\nWidth=480\nHeight=300\n' \
    >"$home/.config/sumlet/sumlet.ini"
  env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/runtime" \
    XDG_CACHE_HOME="$home/cache" FONTCONFIG_FILE="$work/fonts.conf" QT_QPA_PLATFORM=xcb \
    QT_SCALE_FACTOR="$scale" "${settings[@]}" \
    "$work/app/sumlet-desktop" "$@" >"$home/sumlet.log" 2>&1 &
  local pid=$!
  pids+=($pid)
  window="$(timeout 20 xdotool search --sync --all --onlyvisible --class '^sumlet' | head -n 1)"

  # The pad has the keys from the start: no click before typing.
  for line in '1+2' '0xff*3' '1/3' '2**10'; do
    xdotool type --delay 20 "$line"
    xdotool key Return
  done
  # The variables panel from the keyboard: F3 opens it at its first field, Tab goes on.
  xdotool key F3
  sleep 0.3
  xdotool key Tab Tab Tab Tab Tab Tab Tab   # min
  xdotool type 1
  xdotool key Tab   # max
  xdotool type 4
  xdotool key Escape ctrl+End
  xdotool type --delay 20 'i*i+1'
  xdotool key F3 Tab Tab Tab Tab Tab Tab space Escape   # Loop
  sleep 0.5

  geometry="$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
    /Width:/ {w = $2} /Height:/ {h = $2} END {printf "%dx%d+%d+%d", w, h, x, y}')"
  mkdir -p docs
  import -window root -crop "$geometry" +repage "$out"
  echo "$out: $geometry"
  kill "$pid"
  wait "$pid" || true
}

shoot docs/screenshot.png 1 LANG=ja_JP.UTF-8 -- --lang ja
shoot docs/screenshot-en.png 1 LANG=en_US.UTF-8 -- --lang en
shoot docs/screenshot-dark.png 1 LANG=ja_JP.UTF-8 QT_QPA_PLATFORMTHEME=gtk3 \
  GTK_THEME=Adwaita:dark -- --lang ja
shoot docs/screenshot-2x.png 2 LANG=ja_JP.UTF-8 -- --lang ja
