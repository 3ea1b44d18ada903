#!/usr/bin/env bash
# Installs what is missing (Debian/Ubuntu), builds, then either starts the
# demo with its simulated kit or runs every test headless.
#   scripts/setup.sh demo    build and start padscope-demo
#   scripts/setup.sh test    build and run all tests (non-zero exit on failure)
#   scripts/setup.sh build   build only
set -euo pipefail

mode=${1:-demo}
top=$(cd "$(dirname "$0")/.." && pwd)
build=${PADSCOPE_BUILD_DIR:-$top/build}

packages=(build-essential cmake ninja-build pkg-config ccache
          qtbase5-dev qtbase5-dev-tools libqt5serialport5-dev libqt5svg5-dev
          libhidapi-dev libudev-dev librapidcheck-dev fonts-dejavu-core desktop-file-utils file)
# The test command also builds the fuzz targets with clang and libFuzzer,
# builds and runs the suites against Qt 6, and makes the Debian package and
# checks it with lintian and appstreamcli; umockdev emulates the bridge at the
# kernel's interface for the real executables; srecord's srec_cat is the
# reference reader of the HEX file tests.
[ "$mode" = test ] && packages+=(clang libclang-rt-14-dev qt6-base-dev qt6-serialport-dev qt6-svg-dev
                                 lintian appstream umockdev libumockdev-dev gir1.2-umockdev-1.0 srecord)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j2

case "$mode" in
  demo)
    exec "$build/padscope-demo" ;;
  test)
    QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure -j2
    # Every suite once more against Qt 6, in a Release build folder of its own.
    qt6=$build-qt6
    cmake -S "$top" -B "$qt6" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPADSCOPE_QT_MAJOR=6
    cmake --build "$qt6" -j2
    QT_QPA_PLATFORM=offscreen ctest --test-dir "$qt6" --output-on-failure -j2
    # Every suite once more under AddressSanitizer and UndefinedBehaviorSanitizer
    # (any report fails the run), in a build folder of its own.
    asan=$build-asan
    cmake -S "$top" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPADSCOPE_SANITIZE=address,undefined
    cmake --build "$asan" -j2
    QT_QPA_PLATFORM=offscreen ctest --test-dir "$asan" --output-on-failure -j2
    # A short run of every fuzz target over its seed corpus.
    PADSCOPE_FUZZ_BUILD_DIR=$build-fuzz "$top/scripts/fuzz.sh" 30 ;;
  build)
    ;;
  *)
    echo "usage: $0 [demo|test|build]" >&2; exit 2 ;;
esac
