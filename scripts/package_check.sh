#!/usr/bin/env bash
# Builds the Debian package from build/, unpacks it into a temporary root and checks it as a
# user and a distribution would: the programs run from there (the launcher finds the desktop
# program in libexec), the desktop entry and the AppStream metadata validate, and lintian
# reports no error. Sourced by scripts/test.sh after the build; needs the test packages.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

(cd build && cpack -G DEB >cpack.log 2>&1) || { cat build/cpack.log >&2; exit 1; }
package="$(ls build/sumlet_*.deb)"

source scripts/x_session.sh
root="$work/root"
dpkg-deb -x "$package" "$root"
dpkg-deb -c "$package" | awk '{print $6}'

version="$("$root/usr/bin/sumlet" --version)"
[[ "$version" == "sumlet $(sed -n 's/^project(sumlet VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)" ]] ||
  { echo "sumlet --version printed '$version'" >&2; exit 1; }
[[ "$("$root/usr/bin/sumlet" calc 1+2)" == "=3" ]] || { echo "sumlet calc 1+2 failed" >&2; exit 1; }

# The desktop program once, started through the launcher, with its files in a private place.
sumlet_start_x_session 800x600
mkdir -m 700 "$work/config" "$work/runtime"
DISPLAY="$display" HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" \
  LANG=C.UTF-8 QT_QPA_PLATFORM=xcb "$root/usr/bin/sumlet" >"$work/desktop.log" 2>&1 &
desktop=$!
pids+=("$desktop")
window=""
for _ in $(seq 200); do
  window="$(DISPLAY="$display" xdotool search --class '^sumlet' 2>/dev/null | head -n 1)" || true
  [[ -n "$window" ]] && break
  kill -0 "$desktop" 2>/dev/null || break
  sleep 0.05
done
kill -TERM "$desktop" 2>/dev/null || true
wait "$desktop" || true
[[ -n "$window" ]] || { cat "$work/desktop.log" >&2; echo "the installed desktop program showed no window" >&2; exit 1; }
[[ -f "$work/config/sumlet/sumlet.ini" ]] ||
  { ls -laR "$work/config" >&2; echo "the installed program kept no settings in XDG_CONFIG_HOME" >&2; exit 1; }

desktop-file-validate "$root"/usr/share/applications/*.desktop
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml
# Warnings are listed for the record; an error fails.
lintian --fail-on error "$package" ||
  { echo "lintian found an error in $package" >&2; exit 1; }
echo "package check passed: $package"
