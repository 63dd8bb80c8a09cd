#!/usr/bin/env bash
# Shows the Windows window (build-windows/pimbrook.exe, from tools/build-windows.sh) under Wine on
# a virtual X display and saves two pictures of it: docs/window-windows-idle.png at start, and
# docs/window-windows-done.png with the "Done!" box up after a run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PIMBROOK_WINDOWS_BUILD_DIR:-$root/build-windows}"
export WINEPREFIX="$build/wine" WINEDEBUG=-all LC_ALL=C.UTF-8

if [ "${1:-}" = --on-display ]; then
  work="$2" docs="$3"
  # Captions in the normal weight, as on the Linux pictures.
  sed 's#<weight>bold</weight>#<weight>normal</weight>#' /etc/xdg/openbox/rc.xml >"$work/rc.xml"
  openbox --config-file "$work/rc.xml" >/dev/null 2>&1 &
  wm=$!
  sleep 1
  (cd "$work" && exec wine "$build/pimbrook.exe") &
  trap 'wineserver -k 2>/dev/null; kill "$wm" 2>/dev/null || true' EXIT
  window=$(timeout 20 xdotool search --sync --name '^Pimbrook by Tolvane')
  xdotool windowactivate --sync "$window"
  sleep 1
  import -window root "$work/idle.png"
  # The button has the focus: Enter opens the dialog, where the ROM's whole name is typed.
  xdotool key Return
  timeout 20 xdotool search --sync --name '^Load ROM$' >/dev/null
  sleep 1
  xdotool type --delay 20 "Z:${work//\//\\}\\demo.z64"
  xdotool key Return
  timeout 20 xdotool search --sync --name '^pimbrook$' >/dev/null
  sleep 1
  import -window root "$work/done.png"
  # The same stretch of screen as the Linux pictures.
  convert "$work/idle.png" -crop 440x300+200+260 +repage -strip "$docs/window-windows-idle.png"
  convert "$work/done.png" -crop 440x300+200+260 +repage -strip "$docs/window-windows-done.png"
  exit 0
fi

source "$root/tools/packages.sh"
bash "$root/tools/ensure-packages.sh" "${WINDOWS_WINDOW_TEST_PACKAGES[@]}" \
  "${SCREENSHOT_PACKAGES[@]}"
[ -f "$build/pimbrook.exe" ] || bash "$root/tools/build-windows.sh"
# Wine draws "MS Sans Serif" only from the prefix's own font folder.
[ -d "$WINEPREFIX/drive_c/windows" ] || wineboot -i >/dev/null 2>&1
ln -sf /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
wineserver -k 2>/dev/null || true

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# A 64-byte ROM with one Yay0 block at 0x10 that decodes to "ABABABAB".
{
  head -c 16 /dev/zero
  printf 'Yay0\0\0\0\010\0\0\0\024\0\0\0\026\300\0\0\0\100\001AB'
  head -c 24 /dev/zero
} >"$work/demo.z64"
mkdir -p "$root/docs"
xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" --on-display "$work" "$root/docs"
echo "Saved $root/docs/window-windows-idle.png and $root/docs/window-windows-done.png"
