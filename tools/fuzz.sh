#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each one for the given seconds (default 60).
# Usage: bash tools/fuzz.sh [seconds]. Inputs that break a target land in build-fuzz/findings/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
source "$root/tools/packages.sh"
bash "$root/tools/ensure-packages.sh" "${BUILD_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"

build="${PIMBROOK_FUZZ_BUILD_DIR:-$root/build-fuzz}"
fixtures="${PIMBROOK_FIXTURES_DIR:-$root/../shared/fixtures/yay0}"
mio0_fixtures="${PIMBROOK_MIO0_FIXTURES_DIR:-$root/../shared/fixtures/mio0}"
yaz0_fixtures="${PIMBROOK_YAZ0_FIXTURES_DIR:-$root/../shared/fixtures/yaz0}"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DPIMBROOK_FUZZ=ON \
  -DPIMBROOK_WERROR=ON -DPIMBROOK_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --target DecodeFuzzer EncodeFuzzer ExtractFuzzer PackFuzzer

# Writes the bytes given as hex digits (spaces allowed) to standard output.
bytes() { printf '%b' "$(tr -d ' ' <<<"$*" | sed 's/../\\x&/g')"; }
zeros() { head -c "$1" /dev/zero; }
pad_to() { local size; size=$(stat -c %s "$1"); zeros $(($2 - size)) >>"$1"; }

worked="59617930 00000008 00000014 00000016 C0000000 4001 4142"
mio0_worked="4D494F30 00000008 00000014 00000016 C0000000 3001 4142"
yaz0_worked="59617A30 00000008 00000000 00000000 C0 41 42 4001"
yaz0_long="59617A30 00000112 00000000 00000000 80 41 0000FF"
second="59617930 00000006 00000011 00000013 80 5000 5A"
seeds="$build/seeds"
rm -rf "$seeds"
mkdir -p "$seeds/decode" "$seeds/encode" "$seeds/extract" "$seeds/pack" "$build/corpus/decode" \
  "$build/corpus/encode" "$build/corpus/extract" "$build/corpus/pack" "$build/findings"

# A decode input starts with the byte that picks the format: 0 Yay0, 1 MIO0, 2 Yaz0.
{ bytes 00; bytes "$worked"; } >"$seeds/decode/worked-example"
{ bytes 01; bytes "$mio0_worked"; } >"$seeds/decode/mio0-worked-example"
{ bytes 02; bytes "$yaz0_worked"; } >"$seeds/decode/yaz0-worked-example"
{ bytes 02; bytes "$yaz0_long"; } >"$seeds/decode/yaz0-long-forms"
# An encode input starts with the same pick; the rest is the data to compress.
for pick in 00 01 02; do
  { bytes "$pick"; zeros 600; bytes 41424344; zeros 300; } >"$seeds/encode/zeros-$pick"
  # Long enough for the smallest parse to cross a run's deep part, short enough for the plain one.
  { bytes "$pick"; bytes 41424344; zeros 900; bytes 41424344; zeros 90; } >"$seeds/encode/run-$pick"
  { bytes "$pick"; for _ in $(seq 200); do bytes 11223344; done; bytes 55; } \
    >"$seeds/encode/pixels-$pick"
done
if [ -f "$fixtures/small.txt" ]; then { bytes 00; cat "$fixtures/small.txt"; } >"$seeds/encode/text"; fi
{ zeros 16; bytes "$worked"; zeros 24; } >"$seeds/extract/sixty-four"
{ zeros 64; bytes "$worked"; } >"$seeds/extract/two-blocks"
pad_to "$seeds/extract/two-blocks" 512
bytes "$second" >>"$seeds/extract/two-blocks"
pad_to "$seeds/extract/two-blocks" 1024
{ bytes 80371240; zeros 60; bytes "$worked"; zeros 8; } >"$seeds/extract/n64-header"
dd if="$seeds/extract/n64-header" of="$seeds/extract/byte-swapped" conv=swab status=none

# A pack input is a ROM followed by the bytes that steer the run, read back from the end: byte
# order, formats, threads, a 6102 boot code, the number of edits, then each edit's block, kind,
# position and value, then the layout (0 as it is, 1 load commands after it, 2 a Zelda 64 file
# table after it), which load commands, and pack's options (01 in place, 02 the matching encoder
# only, 03 both). steer KIND BOOT ORDER [LAYOUT [COMMANDS [OPTIONS]]] gives one edit of the first
# block small enough.
steer() { bytes "${6:-00} ${5:-FF} ${4:-00} 41 0001 $1 00 01 $2 01 00 $3"; }  # BOOT 01 picks 6102
for seed in sixty-four two-blocks n64-header; do
  { cat "$seeds/extract/$seed"; steer 01 00 00; } >"$seeds/pack/$seed-grown"
  { cat "$seeds/extract/$seed"; steer 00 00 01; } >"$seeds/pack/$seed-changed-swapped"
done
# Yaz0 at 0xA0 and MIO0 at 0xC0: names with letters, to rename and to copy in lower case.
lettered() { zeros 160; bytes "$yaz0_worked"; zeros 11; bytes "$mio0_worked"; zeros 8; }
{ lettered; steer 04 00 02; } >"$seeds/pack/renamed-little-endian"
{ lettered; steer 05 00 00; } >"$seeds/pack/lower-case-copy"
{ bytes 80371240; zeros 12; bytes "$worked"; zeros 24; steer 00 01 00; } >"$seeds/pack/under-checksum"
# Blocks that grow and must move: loaded by commands that end exactly and rounded up, or named by
# a file table, which fixes their sizes.
for kind in 00 01; do
  { cat "$seeds/extract/two-blocks"; steer "$kind" 00 00 01 FF; } >"$seeds/pack/loaded-$kind"
  { cat "$seeds/extract/two-blocks"; steer "$kind" 00 00 01 FF 01; } >"$seeds/pack/in-place-$kind"
  { zeros 4352; bytes "$worked"; zeros 256; bytes "$second"; steer "$kind" 00 00 02; } \
    >"$seeds/pack/file-table-$kind"
done

if [ -d "$fixtures" ]; then
  for packed in "$fixtures"/*.Yay0; do
    name="$(basename "$packed")"
    { bytes 00; cat "$packed"; } >"$seeds/decode/$name"
    if [ "$(stat -c %s "$packed")" -le 8192 ]; then
      { zeros 64; cat "$packed"; } >"$seeds/extract/$name"
      pad_to "$seeds/extract/$name" $((($(stat -c %s "$seeds/extract/$name") + 3) / 4 * 4))
    fi
  done
else
  echo "Yay0 fixture folder $fixtures is absent; seeding from the small ROMs only"
fi
for pair in "01 $mio0_fixtures MIO0" "02 $yaz0_fixtures Yaz0"; do
  read -r pick folder extension <<<"$pair"
  for packed in "$folder"/*."$extension"; do
    [ -f "$packed" ] || continue
    { bytes "$pick"; cat "$packed"; } >"$seeds/decode/$(basename "$packed")"
  done
done

# The run target writes files on every execution; a memory-backed folder is ten times faster.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

run() {
  local target="$1" max_len="$2"
  echo "== $target: $seconds s"
  "$build/fuzz/$target" "$build/corpus/$3" "$seeds/$3" -dict="$root/fuzz/Yay0.dict" \
    -max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb=2048 -timeout=30 \
    -artifact_prefix="$build/findings/$3-" -print_final_stats=1
}
run DecodeFuzzer 65536 decode
run EncodeFuzzer 8192 encode
run ExtractFuzzer 8192 extract
run PackFuzzer 8192 pack
