#!/usr/bin/env bash
# Cross-builds the command line for 64-bit Windows, with the engine's tests, into build-windows/:
# build-windows/pimbrook-cli.exe is one static executable. tools/test-windows.sh tests it under
# Wine. Extra arguments go to CMake.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/tools/packages.sh"
bash "$root/tools/ensure-packages.sh" "${WINDOWS_PACKAGES[@]}"

build="${PIMBROOK_WINDOWS_BUILD_DIR:-$root/build-windows}"
cmake -S "$root" -B "$build" -G Ninja --toolchain "$root/cmake/mingw-w64-x86_64.cmake" \
  -DPIMBROOK_WERROR=ON "$@"
cmake --build "$build" --target pimbrook-cli engine_tests
echo "built $build/pimbrook-cli.exe"
