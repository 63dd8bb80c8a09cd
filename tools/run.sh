#!/usr/bin/env bash
# Installs what is missing, builds the window and starts it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/tools/packages.sh"
bash "$root/tools/ensure-packages.sh" "${BUILD_PACKAGES[@]}" "${UI_PACKAGES[@]}"

build="${PIMBROOK_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target pimbrook

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat <<MSG
Built $build/ui/pimbrook, but this session has no display to show its window on
(neither DISPLAY nor WAYLAND_DISPLAY is set). Run it from a desktop session, or under a
virtual display:

  apt-get install xvfb xauth
  xvfb-run -a $build/ui/pimbrook

(bash tools/screenshot.sh shows the window that way and saves pictures of it in docs/.)
MSG
  exit 1
fi
exec "$build/ui/pimbrook" "$@"
