#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/tools/packages.sh"
bash "$root/tools/ensure-packages.sh" "${BUILD_PACKAGES[@]}" "${UI_PACKAGES[@]}"

build="${PIMBROOK_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DPIMBROOK_WERROR=ON "$@"
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure
