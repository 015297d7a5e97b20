#!/usr/bin/env bash
# Builds the Debian packages as Debian does (dpkg-buildpackage from a clean copy of the tree)
# and checks them as a user and a distribution would: a second build in another folder gives
# the same bytes; both programs are hardened; each binary's debug symbols are in its -dbgsym
# package; the command lines run from the sumlet package alone and name sumlet-desktop for the
# window; with both packages the launcher starts the window under Xvfb; the desktop entry and
# the AppStream metadata validate pedantically; lintian --pedantic reports info tags alone.
# Prints what installing each package on an empty system brings. Leaves the packages in
# build/packages/.
# Run by scripts/test.sh; needs the test packages.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/lib.sh
source scripts/x_session.sh

fail() {
  echo "package check: $*" >&2
  exit 1
}

# The tree's files as they are in the working tree (new ones too), without what git ignores:
# the build folders.
copy_tree() {
  mkdir -p "$1"
  git ls-files -z --cached --others --exclude-standard --deduplicate |
    tar --null -T - --ignore-failed-read -cf - 2>/dev/null | tar -xf - -C "$1"
}

# build_packages FOLDER: the packages land in FOLDER, beside the source copy.
build_packages() {
  copy_tree "$1/sumlet"
  (cd "$1/sumlet" && dpkg-buildpackage -us -uc -b -j"$SUMLET_JOBS" >"$1/build.log" 2>&1) ||
    { tail -n 60 "$1/build.log" >&2; fail "dpkg-buildpackage failed in $1"; }
}

# Two folders of different names and depths, so that a build path in a file shows.
echo "Building the packages twice"
build_packages "$work/one"
build_packages "$work/two/again"
version="$(dpkg-parsechangelog -S Version)"
packages=(sumlet sumlet-desktop sumlet-dbgsym sumlet-desktop-dbgsym)
for package in "${packages[@]}"; do
  deb="${package}_${version}_$(dpkg --print-architecture).deb"
  [[ -f "$work/one/$deb" ]] || fail "no $deb was built"
  if ! cmp "$work/one/$deb" "$work/two/again/$deb"; then
    for build in one two/again; do
      mkdir -p "$work/diff/$build" && dpkg-deb -R "$work/$build/$deb" "$work/diff/$build"
    done
    diff -r "$work/diff/one" "$work/diff/two/again" >&2 || true
    fail "two builds of the same tree gave different ${deb}"
  fi
  declare "deb_${package//-/_}=$work/one/$deb"
done
echo "The two builds are bit-identical"
rm -rf build/packages && mkdir -p build/packages
cp "$work/one/"*.deb "$work/one/"*.changes "$work/one/"*.buildinfo build/packages/

cli_root="$work/cli"
root="$work/root"
dpkg-deb -x "$deb_sumlet" "$cli_root"
dpkg-deb -x "$deb_sumlet" "$root"
dpkg-deb -x "$deb_sumlet_desktop" "$root"
for deb in "$deb_sumlet" "$deb_sumlet_desktop"; do
  echo "$(basename "$deb"):"
  dpkg-deb -f "$deb" Depends Recommends Suggests Installed-Size | sed 's/^/  /'
  dpkg-deb -c "$deb" | awk '!/\/$/ {print "  " $6}'
done

binaries=("$root/usr/bin/sumlet" "$root/usr/libexec/sumlet/sumlet-desktop")
# Control flow protection needs every object marked for it, and Debian 12's C start files are
# not (hardening-check fails /usr/bin/bash there too).
hardening-check --nocfprotection "${binaries[@]}" || fail "hardening-check failed"
for binary in "${binaries[@]}"; do
  build_id="$(readelf -n "$binary" | awk '/Build ID:/ {print $3}')"
  debug_file="usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug"
  dbgsym="deb_$(basename "$binary" | tr - _)_dbgsym"
  listing="$(dpkg-deb -c "${!dbgsym}")"
  grep -q " \./$debug_file\$" <<<"$listing" ||
    fail "$(basename "${!dbgsym}") has no $debug_file for $(basename "$binary")"
done

# The command lines need nothing of the desktop's: no Qt, X11 or font in what they load.
needed="$(readelf -d "$cli_root/usr/bin/sumlet" | awk '/NEEDED/ {print $5}')"
if grep -Eiq 'qt|x11|xcb|libgl|font' <<<"$needed"; then fail "sumlet loads GUI libraries: $needed"; fi
cli="$cli_root/usr/bin/sumlet"
[[ "$("$cli" --version)" == "sumlet $version" ]] ||
  fail "sumlet --version printed '$("$cli" --version)', not 'sumlet $version'"
[[ "$("$cli" calc 1+2)" == "=3" ]] || fail "sumlet calc 1+2 failed"
# The completions come with the command line, where each shell looks for them.
for file in usr/share/bash-completion/completions/sumlet usr/share/zsh/vendor-completions/_sumlet \
  usr/share/fish/vendor_completions.d/sumlet.fish; do
  [[ -f "$cli_root/$file" ]] || fail "the package sumlet has no /$file"
done
status=0
DISPLAY=:99 "$cli" 2>"$work/no_desktop.log" || status=$?
[[ "$status" == 1 ]] && grep -q 'install the package sumlet-desktop' "$work/no_desktop.log" ||
  { cat "$work/no_desktop.log" >&2; fail "sumlet without sumlet-desktop did not name the package (status $status)"; }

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
[[ -n "$window" ]] || { cat "$work/desktop.log" >&2; fail "the installed desktop program showed no window"; }
[[ -f "$work/config/sumlet/sumlet.ini" ]] ||
  { ls -laR "$work/config" >&2; fail "the installed program kept no settings in XDG_CONFIG_HOME"; }

desktop-file-validate "$root"/usr/share/applications/*.desktop
# Pedantic notes are listed; the README explains each that remains.
appstreamcli validate --pedantic --no-net "$root"/usr/share/metainfo/*.metainfo.xml ||
  fail "appstreamcli found a warning or an error in the metadata"
# Info tags are listed for the record (the README explains each); anything above fails.
status=0
lintian --pedantic --fail-on error,warning,pedantic "$work/one/"*.changes >"$work/lintian.log" 2>&1 ||
  status=$?
grep -v 'running with root privileges' "$work/lintian.log" || true
[[ "$status" == 0 ]] || fail "lintian found an error, a warning or a pedantic tag"

# What each package brings onto a system that has nothing installed at all (an empty dpkg
# status, so not even the essential packages), without the recommended packages.
: >"$work/empty-status"
simulate() {
  local listing name version deb size=0 count=0 gui=() from_archive=()
  listing="$(apt-get install --simulate --no-install-recommends \
    -o Dir::State::status="$work/empty-status" "$@" | awk '/^Inst / {print $2, substr($3, 2)}')"
  while read -r name version; do
    [[ -n "$name" ]] || continue
    count=$((count + 1))
    [[ "$name" =~ ^(libqt|qt6|libx|fonts-) ]] && gui+=("$name")
    if [[ "$name" == sumlet || "$name" == sumlet-desktop ]]; then
      deb="deb_${name//-/_}"
      size=$((size + $(dpkg-deb -f "${!deb}" Installed-Size)))
    else
      from_archive+=("$name=$version")
    fi
  done <<<"$listing"
  ((count > 0)) || fail "apt-get install --simulate $* installs nothing"
  # One look-up for all: a version found in two sources counts once.
  if ((${#from_archive[@]} > 0)); then
    size=$((size + $(apt-cache show "${from_archive[@]}" |
      awk '/^Package:/ {p = $2} /^Installed-Size:/ && !seen[p]++ {t += $2} END {print t + 0}')))
  fi
  awk -v c="$count" -v t="$size" -v what="$(basename "$1")" \
    'BEGIN {printf "  %-34s %4d packages, %6.1f MB installed\n", what, c, t * 1024 / 1e6}'
  if [[ "$1" == */sumlet_* && ${#gui[@]} -gt 0 ]]; then
    fail "sumlet brings GUI packages: ${gui[*]}"
  fi
}
echo "Installed on an empty system (apt-get install --simulate --no-install-recommends):"
simulate "$deb_sumlet"
simulate "$deb_sumlet_desktop" "$deb_sumlet"
echo "package check passed: $(cd build/packages && ls -- *.deb | paste -sd ' ')"
