#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/tools/packages.sh"
bash "$root/tools/ensure-packages.sh" "${BUILD_PACKAGES[@]}" "${UI_PACKAGES[@]}" \
  "${PYTHON_PACKAGES[@]}"

build="${PIMBROOK_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DPIMBROOK_WERROR=ON "$@"
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure

# The Python module's tests, on the module just built, with the fixtures and command line the C++
# tests used; pytest's summary line is the report. Sanitized builds leave the module out.
if ! compgen -G "$build/python/pimbrook/_pimbrook*.so" >/dev/null; then
  echo "Python module not built in $build: its tests are not run"
  exit 0
fi
setting() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
PYTHONPATH="$build/python" PIMBROOK_CLI="$build/cli/pimbrook-cli" \
  PIMBROOK_FIXTURES_DIR="$(setting PIMBROOK_FIXTURES_DIR)" \
  PIMBROOK_MIO0_FIXTURES_DIR="$(setting PIMBROOK_MIO0_FIXTURES_DIR)" \
  PIMBROOK_YAZ0_FIXTURES_DIR="$(setting PIMBROOK_YAZ0_FIXTURES_DIR)" \
  /usr/bin/python3 -m pytest -q -p no:cacheprovider "$root/python/tests"

# The module once more, installed with pip in a fresh virtual environment as its users install it.
bash "$root/tools/test-python-install.sh" "$build"
