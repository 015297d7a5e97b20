# Shared by scripts/test.sh, scripts/run.sh and bench/calc_vs_bc.sh; sourced, not run.

# What the build, the tests, the fuzzers and the benchmarks need on Debian 12.
SUMLET_PACKAGES=(cmake ninja-build g++ libgtest-dev libbenchmark-dev libmuparser-dev pkg-config
  clang libclang-rt-14-dev
  qt6-base-dev qt6-qpa-plugins libgl-dev libxcb1-dev fonts-ipafont-gothic
  libx11-dev libxcb-keysyms1-dev libxcb-xtest0-dev libxcb-xfixes0-dev
  qt6-wayland
  xvfb openbox xdotool x11-utils xclip dbus)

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
sumlet_configure_build() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUMLET_APP=ON -DSUMLET_BENCH=ON
}
