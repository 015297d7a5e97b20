# Shared by scripts/test.sh, scripts/run.sh and bench/calc_vs_bc.sh; sourced, not run.

# What building and running the program need on Debian 12 (scripts/run.sh installs these).
SUMLET_PACKAGES=(cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-qpa-plugins libgl-dev libxcb1-dev fonts-ipafont-gothic
  libx11-dev libxcb-keysyms1-dev libxcb-xtest0-dev libxcb-xfixes0-dev
  qt6-wayland qt6-tools-dev qt6-l10n-tools qt6-translations-l10n)

# What the tests, the fuzzers, the package check and the benchmarks need besides
# (scripts/test.sh adds them with sumlet_add_test_packages).
SUMLET_TEST_PACKAGES=(libgtest-dev libbenchmark-dev libmuparser-dev clang libclang-rt-14-dev
  clang-format xvfb openbox xdotool x11-utils xclip dbus qt6-gtk-platformtheme
  dpkg-dev build-essential debhelper devscripts file desktop-file-utils appstream lintian
  kwin-wayland xdg-desktop-portal xdg-desktop-portal-kde qtwayland5 xwayland
  plasma-wayland-protocols libwayland-dev fcitx5 fcitx5-mozc fcitx5-frontend-qt6
  gnome-shell xdg-desktop-portal-gnome xdg-desktop-portal-gtk sway wtype
  bash-completion zsh fish groff-base fonts-noto-cjk)

sumlet_add_test_packages() {
  SUMLET_PACKAGES+=("${SUMLET_TEST_PACKAGES[@]}")
}

# Parallel build and test jobs; the project's machines have two cores.
SUMLET_JOBS="${SUMLET_JOBS:-2}"

sumlet_install_missing() {
  local missing=() package
  for package in "${SUMLET_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  if ((${#missing[@]} == 0)); then
    return 0
  fi
  local sudo=()
  if [[ "$(id -u)" -ne 0 ]]; then
    sudo=(sudo)
  fi
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends "${missing[@]}"
}

# build/ holds everything; the options are given each time so that a cache left by a
# narrower configuration cannot hide the app or its tests.
# Extra options (scripts/run.sh: no tests, no benchmarks) come last and win.
sumlet_configure_build() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUMLET_APP=ON -DSUMLET_BENCH=ON \
    -DBUILD_TESTING=ON "$@"
}
