#!/usr/bin/env bash
# Installs the Python module as its users do (pip, in a fresh virtual environment that sees
# Debian's packages) and runs the module's tests against that installed copy.
# Usage: bash tools/test-python-install.sh [BUILD-DIR]
# BUILD-DIR (default: build) gives the pimbrook-cli and the fixture folders the tests compare with.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/tools/packages.sh"
bash "$root/tools/ensure-packages.sh" "${PYTHON_PACKAGES[@]}"
build="$(realpath "${1:-$root/build}")"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# A copy of the tracked files, so that setuptools' build folder stays out of the checkout.
mkdir "$work/src"
(cd "$root" && git ls-files -z | xargs -0 cp --parents -t "$work/src")
/usr/bin/python3 -m venv --system-site-packages "$work/venv"
PIMBROOK_BUILD_JOBS="$(nproc)" "$work/venv/bin/pip" install -q --no-build-isolation "$work/src"

cd "$work"
# The tests must import the installed module, not a copy beside them.
"$work/venv/bin/python" -c 'import pimbrook, sys; sys.exit(not pimbrook.__file__.startswith(sys.prefix))'
setting() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
PIMBROOK_CLI="$build/cli/pimbrook-cli" \
  PIMBROOK_FIXTURES_DIR="$(setting PIMBROOK_FIXTURES_DIR)" \
  PIMBROOK_MIO0_FIXTURES_DIR="$(setting PIMBROOK_MIO0_FIXTURES_DIR)" \
  PIMBROOK_YAZ0_FIXTURES_DIR="$(setting PIMBROOK_YAZ0_FIXTURES_DIR)" \
  "$work/venv/bin/python" -m pytest -q -p no:cacheprovider "$work/src/python/tests"
