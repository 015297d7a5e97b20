#!/usr/bin/env bash
# Makes docs/screenshot.png, in a dark palette docs/screenshot-dark.png, and in English
# docs/screenshot-en.png: the desktop program on a private Xvfb with openbox, a few lines
# typed into its pad with hexadecimal output on, and a loop run from the variables panel.
# The clicks go to fixed places of the window's layout (toolbar button "x=", the panel's
# fields); check the picture after changing the layout.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/lib.sh

SUMLET_PACKAGES+=(imagemagick)
sumlet_install_missing
sumlet_configure_build
cmake --build build -j "$SUMLET_JOBS" --target sumlet sumlet-desktop

source scripts/x_session.sh
sumlet_start_x_session 560x380
export DISPLAY="$display"

mkdir -m 700 "$work/app"
cp build/app/sumlet build/app/sumlet-desktop "$work/app/"
# A dark theme as the desktop would hand it over: the stylesheet sets the widgets' palettes,
# from which the program draws its glyphs and title strip.
cat >"$work/dark.qss" <<'QSS'
* { background-color: #353535; color: #e6e6e6; selection-background-color: #2a82da; }
QPlainTextEdit, QLineEdit { background-color: #232323; }
QSS

# shoot FILE [ARGS...]: the program started afresh with ARGS, typed into, and its window
# saved to FILE.
shoot() {
  local out="$1" home="$work/home-$RANDOM"
  shift
  mkdir -p -m 700 "$home/.config/sumlet" "$home/runtime"
  printf '[Tool]\nhex=1\n[Form]\nTop=40\nLeft=40\nWidth=480\nHeight=300\n' \
    >"$home/.config/sumlet/sumlet.ini"
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/runtime" LANG=C.UTF-8 \
    QT_QPA_PLATFORM=xcb "$work/app/sumlet-desktop" "$@" >"$home/sumlet.log" 2>&1 &
  local pid=$!
  pids+=($pid)
  window="$(timeout 20 xdotool search --sync --all --onlyvisible --class '^sumlet' | head -n 1)"

  # The pad has the keys from the start: no click before typing.
  for line in '1+2' '0xff*3' '1/3' '2**10'; do
    xdotool type --delay 20 "$line"
    xdotool key Return
  done
  click 208 27     # toolbar: the variables panel
  sleep 0.3
  click 50 220 3   # min
  xdotool type 1
  click 50 244 3   # max
  xdotool type 4
  click 300 270
  xdotool key ctrl+End
  xdotool type --delay 20 'i*i+1'
  click 50 196     # Loop
  sleep 0.5

  geometry="$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
    /Width:/ {w = $2} /Height:/ {h = $2} END {printf "%dx%d+%d+%d", w, h, x, y}')"
  mkdir -p docs
  import -window root -crop "$geometry" +repage "$out"
  echo "$out: $geometry"
  kill "$pid"
  wait "$pid" || true
}

click() { xdotool mousemove --window "$window" "$1" "$2" click --repeat "${3:-1}" 1; }
shoot docs/screenshot.png --lang ja
shoot docs/screenshot-dark.png --lang ja -stylesheet "$work/dark.qss"
shoot docs/screenshot-en.png --lang en
