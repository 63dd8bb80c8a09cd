#!/usr/bin/env bash
# Tests the Windows window build-windows/pimbrook.exe under Wine on a virtual display with a
# window manager. Its own tests (win32_window_tests.exe) watch its status line during a run, in
# process. window_driver.exe then works it as a user would (the button, the dialog, the boxes, the
# status line), at 96 dpi and at 144 (150%), where the stored geometry and font must scale; the
# files it leaves beside a ROM in a non-ASCII folder must equal the Linux command line's.
# tools/test-windows.sh runs it; it can also run on its own.
# Usage: bash tools/test-windows-window.sh [LINUX-CLI] (default: build/cli/pimbrook-cli)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

# On the virtual display: the window manager, then the driver with the arguments given.
if [ "${1:-}" = --on-display ]; then
  shift
  openbox >/dev/null 2>&1 &
  sleep 1
  status=0
  timeout 120 wine "$@" || status=$?
  wineserver -k || true
  exit $status
fi

source "$root/tools/packages.sh"
bash "$root/tools/ensure-packages.sh" "${WINDOWS_WINDOW_TEST_PACKAGES[@]}"
build="${PIMBROOK_WINDOWS_BUILD_DIR:-$root/build-windows}"
linux_cli="$(realpath "${1:-${PIMBROOK_BUILD_DIR:-$root/build}/cli/pimbrook-cli}")"
for program in "$linux_cli" "$build/pimbrook.exe" "$build/window_driver.exe" \
  "$build/win32_window_tests.exe"; do
  [ -f "$program" ] || { echo "$program is missing: build it first" >&2; exit 1; }
done
fixtures="${PIMBROOK_FIXTURES_DIR:-$root/../shared/fixtures/yay0}"

export WINEPREFIX="$build/wine" WINEDEBUG=-all LC_ALL=C.UTF-8

echo "== the window: one executable, needing only the DLLs every Windows has"
imports="$(x86_64-w64-mingw32-objdump -p "$build/pimbrook.exe" | sed -n 's/^\s*DLL Name: //p')"
echo "$imports"
if grep -viqE '^(kernel32|user32|gdi32|comctl32|comdlg32|shell32|msvcrt)\.dll$' <<<"$imports"; then
  echo "pimbrook.exe needs a DLL that Windows does not bring" >&2
  exit 1
fi

# Wine draws "MS Sans Serif" only from the prefix's own font folder; Debian keeps Wine's fonts
# apart from it.
[ -d "$WINEPREFIX/drive_c/windows" ] || wineboot -i >/dev/null 2>&1
ln -sf /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"

# Writes the bytes given as hex digits to standard output.
bytes() { printf '%b' "$(tr -d ' ' <<<"$*" | sed 's/../\\x&/g')"; }
# A ROM of 4 KiB of zeros, then the blocks, each at a multiple of 16.
make_rom() {
  local rom="$1"
  shift
  head -c 4096 /dev/zero >"$rom"
  for block in "$@"; do
    truncate -s $((($(stat -c %s "$rom") + 15) / 16 * 16)) "$rom"
    cat "$block" >>"$rom"
  done
  truncate -s $((($(stat -c %s "$rom") + 15) / 16 * 16)) "$rom"
}
windows_path() { local path="$1"; echo "Z:${path//\//\\}"; }

failures=0
fail() {
  echo "FAILED $*"
  failures=$((failures + 1))
}

# One session of the driver with the screen at DPI dots per inch, where the stored geometry
# scales, and the window's executable named NAME, which gives the application's title; the
# driver's further arguments follow.
one_pass() {
  local dpi="$1" name="$2" work="$build/window test/$1 dpi"
  shift 2
  local folder="$work/ゼルダ の ROM"
  rm -rf "$work"
  mkdir -p "$work/start" "$folder" "$work/reference"
  cp "$build/pimbrook.exe" "$work/$name"
  bytes 59617930 00000008 00000014 00000016 C0000000 4001 4142 >"$work/example.Yay0"
  local blocks=("$work/example.Yay0")
  for fixture in small.txt mips_gist_wiseguy_yaz0.bin x86-64_rabbitizer.bin; do
    [ -f "$fixtures/$fixture.Yay0" ] && blocks+=("$fixtures/$fixture.Yay0")
  done
  make_rom "$folder/ゼルダ.z64" "${blocks[@]}"
  "$linux_cli" -q extract "$folder/ゼルダ.z64" -o "$work/reference"
  # A block whose first link reaches back before the data.
  {
    head -c 16 /dev/zero
    bytes 59617930 00000008 00000014 00000016 00000000 4001 4142
    head -c 24 /dev/zero
  } >"$work/corrupt.z64"

  echo "== the window under Wine at $dpi dpi, driven as a user would"
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  # Wine's processes keep the display and dpi they started with: none may be left.
  wineserver -k 2>/dev/null || true
  xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" --on-display "$build/window_driver.exe" \
    "$(windows_path "$work/$name")" "$(windows_path "$work/start")" \
    "$(windows_path "$folder/ゼルダ.z64")" "$(windows_path "$folder/missing.z64")" \
    "$(windows_path "$work/corrupt.z64")" \
    "Yay0 block at 00000010 is corrupt: back-reference before the start of the data." "$@" ||
    fail "the driver at $dpi dpi"

  # What the runs left: the block files beside the ROM, as the Linux build writes them, and
  # nothing in the folder the window started in.
  rm "$folder/ゼルダ.z64"
  if diff -r "$work/reference" "$folder" >/dev/null; then
    echo "ok the $(ls "$work/reference" | wc -l) files beside the ROM equal the Linux build's"
  else
    fail "the files beside the ROM differ from the Linux build's"
    diff -rq "$work/reference" "$folder" || true
  fi
  [ -z "$(ls -A "$work/start")" ] ||
    fail "files landed in the folder the window started in: $(ls -A "$work/start")"
}

rm -rf "$build/window test"
echo "== the window's status line during a run, in process"
wineserver -k 2>/dev/null || true
xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" --on-display "$build/win32_window_tests.exe" ||
  fail "the window's own tests"
trap "wine reg delete 'HKCU\\Control Panel\\Desktop' /v LogPixels /f >/dev/null 2>&1 || true" EXIT
one_pass 96 pimbrook.exe
# Renamed, the window takes its new name as title; closed from the taskbar, it ends all the same.
one_pass 144 "Pimbrook ゼルダ.exe" --taskbar
[ $failures -eq 0 ] || { echo "the window's tests under Wine failed"; exit 1; }
echo "the window under Wine: every check passed"
