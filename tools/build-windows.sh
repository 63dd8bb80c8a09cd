#!/usr/bin/env bash
# Cross-builds the command line for 64-bit Windows, with the engine's tests, into build-windows/:
# build-windows/pimbrook-cli.exe is one static executable. tools/test-windows.sh tests it under
# Wine. Extra arguments go to CMake. Then the window, build-windows/pimbrook.exe, and the zip of
# both, build-windows/pimbrook-windows.zip.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/tools/packages.sh"
bash "$root/tools/ensure-packages.sh" "${WINDOWS_PACKAGES[@]}"

build="${PIMBROOK_WINDOWS_BUILD_DIR:-$root/build-windows}"
cmake -S "$root" -B "$build" -G Ninja --toolchain "$root/cmake/mingw-w64-x86_64.cmake" \
  -DPIMBROOK_WERROR=ON \
  -DPIMBROOK_BUILD_WINDOW=ON \
  "$@"
cmake --build "$build" --target pimbrook-cli engine_tests
echo "built $build/pimbrook-cli.exe"

# The window, its tests, and the zip a Windows user downloads: both programs and the
# README's Windows section, as `cmake --install` lays them out.
bash "$root/tools/ensure-packages.sh" "${WINDOWS_WINDOW_PACKAGES[@]}"
cmake --build "$build" --target pimbrook window_driver win32_window_tests
stage="$build/pimbrook-windows"
rm -rf "$stage" "$build/pimbrook-windows.zip"
cmake --install "$build" --prefix "$stage" --strip >/dev/null
(cd "$build" && zip -qr pimbrook-windows.zip pimbrook-windows)
echo "built $build/pimbrook.exe and $build/pimbrook-windows.zip"
