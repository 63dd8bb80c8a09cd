#!/usr/bin/env bash
# Shows the real window on a virtual X display and saves two pictures of it:
# docs/window-idle.png at start, and docs/window-done.png with the "Done!" box up after a run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

if [ "${1:-}" = --on-display ]; then
  app="$2" work="$3" docs="$4"
  # Captions in the normal weight of the 8-point sans-serif font, as the desktop the window was
  # laid out for draws them; the bold one is too wide for the 313-pixel window.
  sed 's#<weight>bold</weight>#<weight>normal</weight>#' /etc/xdg/openbox/rc.xml >"$work/rc.xml"
  openbox --config-file "$work/rc.xml" >/dev/null 2>&1 &
  wm=$!
  sleep 1
  (cd "$work" && exec "$app") &
  app_pid=$!
  trap 'kill "$app_pid" "$wm" 2>/dev/null || true' EXIT
  window=$(timeout 20 xdotool search --sync --name '^Pimbrook by Tolvane')
  xdotool windowactivate --sync "$window"
  sleep 1
  import -window root "$work/idle.png"
  # The button has the focus: Enter opens the dialog, which starts in the ROM's folder.
  xdotool key Return
  timeout 20 xdotool search --sync --name '^Load ROM$' >/dev/null
  sleep 1
  xdotool type --delay 30 demo.z64
  # The first Enter may only close the name-completion list.
  for _ in 1 2 3; do
    sleep 0.5
    xdotool search --name '^Load ROM$' >/dev/null || break
    xdotool key Return
  done
  timeout 20 xdotool search --sync --name '^pimbrook$' >/dev/null
  sleep 1
  import -window root "$work/done.png"
  # Both pictures show the same stretch of screen: the window and the box centred on the screen.
  convert "$work/idle.png" -crop 440x300+200+260 +repage -strip "$docs/window-idle.png"
  convert "$work/done.png" -crop 440x300+200+260 +repage -strip "$docs/window-done.png"
  exit 0
fi

source "$root/tools/packages.sh"
bash "$root/tools/ensure-packages.sh" "${BUILD_PACKAGES[@]}" "${UI_PACKAGES[@]}" \
  "${SCREENSHOT_PACKAGES[@]}"
build="${PIMBROOK_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target pimbrook

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# A 64-byte ROM with one Yay0 block at 0x10 that decodes to "ABABABAB".
{
  head -c 16 /dev/zero
  printf 'Yay0\0\0\0\010\0\0\0\024\0\0\0\026\300\0\0\0\100\001AB'
  head -c 24 /dev/zero
} >"$work/demo.z64"
mkdir -p "$root/docs"
xvfb-run -a -s "-screen 0 1024x768x24" \
  bash "$0" --on-display "$build/ui/pimbrook" "$work" "$root/docs"
echo "Saved $root/docs/window-idle.png and $root/docs/window-done.png"
