#!/usr/bin/env bash
# Tests the Windows build (tools/build-windows.sh) under Wine: the engine's suite, then a round
# trip of the command line over fixtures and built ROMs, each output compared byte for byte with
# the Linux build's; last the window, by tools/test-windows-window.sh.
# Usage: bash tools/test-windows.sh [LINUX-CLI] (default: build/cli/pimbrook-cli)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PIMBROOK_WINDOWS_BUILD_DIR:-$root/build-windows}"
linux_cli="$(realpath "${1:-${PIMBROOK_BUILD_DIR:-$root/build}/cli/pimbrook-cli}")"
windows_cli="$build/pimbrook-cli.exe"
for program in "$linux_cli" "$windows_cli"; do
  [ -f "$program" ] || { echo "$program is missing: build it first" >&2; exit 1; }
done
fixtures="${PIMBROOK_FIXTURES_DIR:-$root/../shared/fixtures/yay0}"
mio0_fixtures="${PIMBROOK_MIO0_FIXTURES_DIR:-$root/../shared/fixtures/mio0}"
yaz0_fixtures="${PIMBROOK_YAZ0_FIXTURES_DIR:-$root/../shared/fixtures/yaz0}"

# Wine's prefix lives in the build folder; it passes non-ASCII arguments only under UTF-8.
export WINEPREFIX="$build/wine" WINEDEBUG=-all LC_ALL=C.UTF-8

echo "== one executable, needing only the DLLs every Windows has"
imports="$(x86_64-w64-mingw32-objdump -p "$windows_cli" | sed -n 's/^\s*DLL Name: //p')"
echo "$imports"
if grep -viqE '^(kernel32|msvcrt|shell32|user32|advapi32|ntdll)\.dll$' <<<"$imports"; then
  echo "pimbrook-cli.exe needs a DLL that Windows does not bring" >&2
  exit 1
fi

echo "== the engine's tests under Wine"
ctest --test-dir "$build" --output-on-failure

echo "== the command line under Wine beside Linux"
work="$build/round trip"
rm -rf "$work"
mkdir -p "$work/in put"
cd "$work"

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# Runs one command with both builds, each in a folder of its own holding a copy of the inputs,
# and compares exit status, stdout, stderr (with \ read as /) and every file left behind.
# Usage: both NAME [--stdin FILE] [--windows-args WORDS... --] ARGS...
both() {
  local name="$1" stdin=/dev/null before=$failures
  shift
  if [ "$1" = --stdin ]; then
    stdin="$(realpath "$2")"
    shift 2
  fi
  local windows_args=()
  if [ "$1" = --windows-args ]; then
    shift
    while [ "$1" != -- ]; do
      windows_args+=("$1")
      shift
    done
    shift
  fi
  [ ${#windows_args[@]} -gt 0 ] || windows_args=("$@")
  for side in linux windows; do
    rm -rf "$side"
    cp -r "in put" "$side"
  done
  local linux_status=0 windows_status=0
  (cd linux && "$linux_cli" "$@" <"$stdin" >../linux.out 2>../linux.err) || linux_status=$?
  (cd windows && timeout 120 wine "$windows_cli" "${windows_args[@]}" <"$stdin" \
    >../windows.out 2>../windows.err) || windows_status=$?
  sed -i 's|\\|/|g' windows.err
  [ "$linux_status" = "$windows_status" ] ||
    fail "$name: exit status $windows_status on Windows, $linux_status on Linux"
  cmp -s linux.out windows.out || fail "$name: stdout differs"
  cmp -s linux.err windows.err || { fail "$name: stderr differs"; diff linux.err windows.err || true; }
  diff -r linux windows >/dev/null || { fail "$name: files differ"; diff -rq linux windows || true; }
  [ "$failures" != "$before" ] || echo "ok $name (status $linux_status)"
}

# Writes the bytes given as hex digits to standard output.
bytes() { printf '%b' "$(tr -d ' ' <<<"$*" | sed 's/../\\x&/g')"; }
pad_to() { truncate -s "$2" "$1"; }

# A 6102 ROM: the boot code's CRC is forged by the last word of an empty boot area.
make_rom() {
  local rom="$1"
  shift
  { bytes 80371240; head -c $((0xFFC - 4)) /dev/zero; bytes 892679FB; } >"$rom"
  for block in "$@"; do
    pad_to "$rom" $((($(stat -c %s "$rom") + 15) / 16 * 16))
    cat "$block" >>"$rom"
  done
  pad_to "$rom" $((0x200000))
}

in="in put"
have_fixtures=true
for folder in "$fixtures" "$mio0_fixtures" "$yaz0_fixtures"; do
  [ -d "$folder" ] || have_fixtures=false
done
if $have_fixtures; then
  cp "$fixtures/small.txt" "$fixtures/mips_gist_wiseguy_yaz0.bin" "$in/"
  cp "$fixtures/x86-64_rabbitizer.bin.Yay0" "$mio0_fixtures/tile.png.MIO0" "$in/"
  cp "$yaz0_fixtures/small.txt.Yaz0" "$in/small text.Yaz0"
  make_rom "$in/ゼルダ.z64" "$fixtures/small.txt.Yay0" "$fixtures/mips_gist_wiseguy_yaz0.bin.Yay0" \
    "$fixtures/x86-64_rabbitizer.bin.Yay0"
  make_rom "$in/Pokémon Stadium (E).z64" "$mio0_fixtures/small.txt.MIO0" \
    "$yaz0_fixtures/mips_gist_wiseguy_yaz0.bin.Yaz0" "$fixtures/small.txt.Yay0"
else
  echo "fixture folders absent: the round trip uses hand-made blocks only"
  bytes 59617930 00000008 00000014 00000016 C0000000 4001 4142 >"$in/worked example.Yay0"
  bytes 59617A30 00000008 00000000 00000000 C0 41 42 4001 >"$in/small text.Yaz0"
  printf 'ABABABAB small text\n' >"$in/small.txt"
  make_rom "$in/ゼルダ.z64" "$in/worked example.Yay0"
  cp "$in/ゼルダ.z64" "$in/Pokémon Stadium (E).z64"
fi
dd if="$in/ゼルダ.z64" of="$in/swapped.v64" conv=swab status=none
mkdir "$in/a folder"
chmod -R u+w "$in"

for rom in "ゼルダ.z64" "Pokémon Stadium (E).z64" swapped.v64; do
  both "list $rom" list "$rom" --format all
  both "list --json $rom" list "$rom" --format all --json
  both "extract $rom" -q extract "$rom" -o "blocks of $rom" --format all
  both "checksum $rom" checksum "$rom"
done
both "list from stdin" --stdin "$in/ゼルダ.z64" list - --format all --json
both "extract, Windows path" --windows-args extract -q "..\\$in\\ゼルダ.z64" -o 'out\blocks' -- \
  extract -q "../$in/ゼルダ.z64" -o out/blocks
both "extract, drive letter" --windows-args list "Z:$(pwd | tr / '\\')\\$in\\ゼルダ.z64" -- \
  list "$(pwd)/$in/ゼルダ.z64"

# Pack: an untouched folder gives the ROM back; edited blocks are encoded on all cores, and one
# that no longer fits is reported.
"$linux_cli" -q extract "$in/ゼルダ.z64" -o "$in/blocks" --format all
both "pack unchanged" pack "ゼルダ.z64" blocks -o "same ゼルダ.z64" --json
for block in "$in"/blocks/*; do
  head -c 16 /dev/zero | dd of="$block" conv=notrunc status=none
done
both "pack edited" pack "ゼルダ.z64" blocks -o "edited ゼルダ.z64" --json
both "pack over an existing file" pack "ゼルダ.z64" blocks -o swapped.v64
both "pack --force, byte-swapped" pack swapped.v64 blocks -o "ゼルダ.z64" --force
both "pack to stdout" pack "ゼルダ.z64" blocks -o - -q
"$linux_cli" -q pack "$in/ゼルダ.z64" "$in/blocks" -o "$in/edited.z64"
both "checksum edited" checksum edited.z64
cp "$in/edited.z64" "$in/unfixed.z64"
printf 'xx' | dd of="$in/unfixed.z64" bs=1 seek=16 conv=notrunc status=none
both "checksum --fix" checksum unfixed.z64 --fix
head -c 2000 /dev/urandom >>"$in/blocks/$(ls "$in/blocks" | head -1)"
both "pack, a block too large" pack "ゼルダ.z64" blocks -o out.z64 --json
rm -r "$in/blocks"

# A block whose data is cut short: skipped with --keep-going, the end of the run without.
cp "$in/ゼルダ.z64" "$in/broken.z64"
head -c 64 /dev/zero | dd of="$in/broken.z64" bs=1 seek=$((0x1010)) conv=notrunc status=none
both "extract a broken block" extract broken.z64 -o blocks --format all -q
both "extract --keep-going" extract broken.z64 -o blocks --format all -q --keep-going
mkdir -p "$in/in the way/00001000"
both "a folder named like a block" extract "ゼルダ.z64" -o "in the way" --format all -q --keep-going

for file in "$in"/*.Yay0 "$in"/*.MIO0 "$in"/*.Yaz0; do
  name="$(basename "$file")"
  both "decode $name" decode "$name" -o "decoded $name"
done
both "decode stdin to stdout" --stdin "$in/small text.Yaz0" decode - -o -
for format in yay0 mio0 yaz0; do
  for name in small.txt mips_gist_wiseguy_yaz0.bin; do
    [ -f "$in/$name" ] || continue
    both "encode $name $format" encode "$name" --format "$format"
  done
done
both "encode stdin to stdout" --stdin "$in/small.txt" encode - -o - --format yaz0
both "decode, existing output" decode "small text.Yaz0" -o small.txt
both "decode --force" decode "small text.Yaz0" -o small.txt --force
both "missing ROM" list "no such.z64"
both "missing folder" list "no such folder/rom.z64"
both "missing folder, non-ASCII" list "ゼルダ folder/ゼルダ.z64"
both "a file as folder" list "small.txt/rom.z64"
both "folder as ROM" list "a folder"

# Windows paths. The rows below run the Windows build alone, where Windows must differ from Linux:
# each gives its exit status, then the text its error line must hold ("" for no error line).
alone() {
  local name="$1" want_status="$2" want_err="$3" before=$failures status=0
  shift 3
  rm -rf alone
  cp -r "$in" alone
  (cd alone && timeout 120 wine "$windows_cli" "$@" </dev/null >../alone.out 2>../alone.err) ||
    status=$?
  [ "$status" = "$want_status" ] || fail "$name: exit status $status, not $want_status"
  if [ -n "$want_err" ]; then
    grep -qF -- "pimbrook-cli: $want_err" alone.err || fail "$name: stderr: $(cat alone.err)"
  elif [ -s alone.err ]; then
    fail "$name: stderr: $(cat alone.err)"
  fi
  [ "$failures" != "$before" ] || echo "ok $name (status $status)"
}
for name in 'a?b' 'a*b' 'a<b' 'a|b' 'a"b'; do
  alone "-o $name" 1 "$name: Name is not valid on Windows" decode "small text.Yaz0" -o "$name"
done
alone "extract -o a?b" 1 "a?b: Name is not valid on Windows" extract -q "ゼルダ.z64" -o 'a?b'
alone "pack's folder a*b" 1 "a*b: Name is not valid on Windows" pack "ゼルダ.z64" 'a*b' -o out.z64
alone "a file name ending in a backslash" 1 'small.txt\: Name is not valid on Windows' \
  list 'small.txt\'
alone "extract -o NUL" 1 "NUL: Is a device, not a folder" extract -q "ゼルダ.z64" -o NUL
alone "-o CON without a console" 1 "CON: No console to write to" decode "small text.Yaz0" -o CON
alone "-o CONOUT\$ without a console, no --force asked" 1 'CONOUT$: No console to write to' \
  decode "small text.Yaz0" -o 'CONOUT$'
alone "-o NUL" 0 "" decode "small text.Yaz0" -o NUL -q
# On a console (a terminal), CONOUT$ is written as it is.
console_status=0
(cd alone && timeout 120 script -qec "wine '$windows_cli' -q decode 'small text.Yaz0' -o 'CONOUT\$'" \
  /dev/null </dev/null >../console.out) || console_status=$?
if [ $console_status = 0 ] && grep -qaF "$(head -c 5 "$in/small.txt")" console.out; then
  echo "ok -o CONOUT\$ on a console"
else
  fail "-o CONOUT\$ on a console: status $console_status: $(head -c 200 console.out)"
fi

# Where Windows and Linux must agree: a link given as -o leads to its file, which is replaced while
# the link stays; extract replaces the read-only block files it wrote before.
ln -s small.txt "$in/link to small.txt"
both "decode -o a link --force" decode "small text.Yaz0" -o "link to small.txt" --force
[ -L "windows/link to small.txt" ] || fail "decode -o a link: the link was replaced"
"$linux_cli" -q extract "$in/ゼルダ.z64" -o "$in/read-only blocks" --format all
for block in "$in/read-only blocks"/*; do
  printf 'edited' >"$block"
  chmod a-w "$block"
done
if [ "$(id -u)" = 0 ]; then
  both "extract over read-only block files" -q extract "ゼルダ.z64" -o "read-only blocks" --format all
else
  echo "skipped extract over read-only block files: Linux refuses them to a user other than root"
fi
rm -rf "$in/link to small.txt" "$in/read-only blocks"

# A folder whose path is past the classic limit of 260 characters, for every command that reads
# or writes a folder: pack's listing of it once ended early, dropping every edit.
long="$(for part in 1 2 3 4 5 6; do printf '%s%049d/' "$part" 0; done)long"
mkdir -p "$in/$long"
cp "$in/ゼルダ.z64" "$in/small text.Yaz0" "$in/small.txt" "$in/$long/"
"$linux_cli" -q extract "$in/ゼルダ.z64" -o "$in/$long/blocks" --format all
for block in "$in/$long/blocks"/*; do
  head -c 16 /dev/zero | dd of="$block" conv=notrunc status=none
done
cp "$in/ゼルダ.z64" "$in/$long/unfixed.z64"
printf 'xx' | dd of="$in/$long/unfixed.z64" bs=1 seek=16 conv=notrunc status=none
both "long folder: list" list "$long/ゼルダ.z64" --format all
both "long folder: extract -o" -q extract "$long/ゼルダ.z64" -o "$long/new blocks" --format all
both "long folder: pack" pack "$long/ゼルダ.z64" "$long/blocks" -o "$long/packed.z64" --json
cmp -s "windows/$long/packed.z64" "$in/ゼルダ.z64" && fail "long folder: pack left every edit out"
both "long folder: decode -o" decode "$long/small text.Yaz0" -o "$long/decoded"
both "long folder: encode -o" encode "$long/small.txt" -o "$long/encoded" --format yaz0
both "long folder: checksum --fix" checksum "$long/unfixed.z64" --fix
rm -rf "$in/1$(printf '%049d' 0)"

# Ctrl-C in a terminal reaches a Wine program as SIGINT, which Wine hands to its console control
# handler. An extraction over older files, interrupted while a temporary file is there, ends with
# 130 and leaves each block file old or whole, and no temporary file.
head -c $((4 << 20)) /dev/zero >zeros
"$linux_cli" -q encode zeros -o zeros.Yay0
make_rom large.z64 $(for _ in $(seq 32); do echo zeros.Yay0; done)
"$linux_cli" -q extract large.z64 -o whole
mkdir interrupted
echo old >old
for file in whole/*; do cp old "interrupted/${file#whole/}"; done
before=$failures
timeout 120 wine "$windows_cli" -q extract large.z64 -o interrupted 2>interrupted.err &
pid=$!
until ls -A interrupted | grep -q pimbrook-tmp || ! kill -0 $pid 2>/dev/null; do sleep 0.01; done
kill -INT $pid 2>/dev/null || fail "Ctrl-C: the extraction ended before a temporary file was seen"
status=0
wait $pid || status=$?
[ $status = 130 ] || fail "Ctrl-C: exit status $status: $(cat interrupted.err)"
for file in interrupted/*; do
  cmp -s "$file" old || cmp -s "$file" "whole/${file#interrupted/}" ||
    fail "Ctrl-C: $file is neither old nor whole"
done
if ls -A interrupted | grep -q pimbrook-tmp; then fail "Ctrl-C: temporary file left"; fi
[ "$(ls interrupted | wc -l)" = "$(ls whole | wc -l)" ] || fail "Ctrl-C: files appeared or went"
[ "$failures" != "$before" ] || echo "ok Ctrl-C (status $status)"


# A full disk: a small file system, where the mount is allowed.
full="$work/full disk"
mkdir -p "$full"
if mount -t tmpfs -o size=64k tmpfs "$full" 2>/dev/null; then
  for side in linux windows; do
    status=0
    if [ $side = linux ]; then
      "$linux_cli" -q extract "$in/ゼルダ.z64" -o "$full/$side" --format all 2>"$side.err" || status=$?
    else
      timeout 120 wine "$windows_cli" -q extract "$in/ゼルダ.z64" -o "$full/$side" --format all \
        2>"$side.err" || status=$?
    fi
    grep -q "Disk full" "$side.err" || fail "full disk on $side: $(cat "$side.err")"
    [ $status = 1 ] || fail "full disk on $side: exit status $status"
    if ls "$full/$side" | grep -q pimbrook-tmp; then fail "full disk on $side: temporary file left"; fi
  done
  umount "$full"
  echo "ok full disk"
else
  echo "skipped full disk: no tmpfs mount allowed here"
fi

echo "== the window under Wine"
bash "$root/tools/test-windows-window.sh" "$linux_cli" || fail "the window under Wine"

if [ "$failures" -ne 0 ]; then
  echo "$failures Windows round-trip checks failed"
  exit 1
fi
echo "Windows round trip: every output matches the Linux build's"
