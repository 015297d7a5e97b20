# A private X session for the scripts that need a real window: Xvfb on a free display and
# openbox on it. Sourced, not run. Defines `work` (a temporary folder), `pids` (processes to
# end) and `display`; everything is removed and ended when the script exits, also on a signal.
# Programs get no session bus: without one, a program on a display gets a bus started for it
# (D-Bus autolaunch) that nobody would end. An `env -i` passes `no_bus` on instead.

no_bus=DBUS_SESSION_BUS_ADDRESS=disabled:
export "$no_bus"

work="$(mktemp -d)"
pids=()
sumlet_end_x_session() {
  local pid
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap sumlet_end_x_session EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# sumlet_start_x_session WIDTHxHEIGHT: sets `display` once openbox manages the screen.
sumlet_start_x_session() {
  # Xvfb picks a free display number and writes it to descriptor 3.
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -noreset 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 300); do
    [[ -s "$work/display" ]] && break
    sleep 0.02
  done
  [[ -s "$work/display" ]] || { cat "$work/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
  display=":$(head -n 1 "$work/display")"
  DISPLAY="$display" HOME="$work" openbox --sm-disable >"$work/openbox.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 300); do
    DISPLAY="$display" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' &&
      break
    sleep 0.02
  done
  # openbox names itself before it has started, and a window mapped in between is never
  # shown: the session is ready once openbox has framed a window of ours, mapped again if
  # need be.
  DISPLAY="$display" xmessage -name sumlet-probe probe >/dev/null 2>&1 &
  local probe=$! window
  for _ in $(seq 100); do
    window="$(DISPLAY="$display" xwininfo -root -tree 2>/dev/null |
      awk '/"sumlet-probe"/ { print $1; exit }')" || true
    if [[ -n "$window" ]]; then
      if DISPLAY="$display" xwininfo -id "$window" 2>/dev/null | grep -q IsViewable; then
        kill "$probe" 2>/dev/null || true
        wait "$probe" 2>/dev/null || true
        return 0
      fi
      DISPLAY="$display" xdotool windowmap "$window" 2>/dev/null || true
    fi
    sleep 0.1
  done
  kill "$probe" 2>/dev/null || true
  cat "$work/openbox.log" >&2
  echo "openbox did not start" >&2
  exit 1
}
