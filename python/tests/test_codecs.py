import mmap

import pimbrook
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st
from conftest import FORMATS, fixture_pair

# One small, one mid-sized and one of 64 KiB or more, for each format.
NAMES = ["small.txt", "mips_gist_wiseguy_yaz0.bin", "x86-64_rabbitizer.bin"]


@pytest.mark.parametrize("format_key", FORMATS)
@pytest.mark.parametrize("name", NAMES)
def test_round_trip_matches_stored_stream(format_key, name):
    original, packed = fixture_pair(format_key, name)
    codec = getattr(pimbrook, format_key)
    assert pimbrook.compress(original, format=format_key) == packed
    assert codec.compress(original) == packed
    assert pimbrook.decompress(packed) == original
    assert codec.decompress(packed) == original


@pytest.mark.parametrize("format_key", FORMATS)
@pytest.mark.parametrize("name", NAMES)
def test_smallest_stream_decodes_back_and_is_no_longer(format_key, name):
    original, packed = fixture_pair(format_key, name)
    smallest = pimbrook.compress(original, format_key, smallest=True)
    assert getattr(pimbrook, format_key).compress(original, smallest=True) == smallest
    assert pimbrook.decompress(smallest) == original
    assert len(smallest) <= len(packed)


def test_inputs_with_the_buffer_protocol(tmp_path):
    original, packed = fixture_pair("yaz0", "small.txt")
    (tmp_path / "block").write_bytes(b"xx" + packed)
    with open(tmp_path / "block", "rb") as file, mmap.mmap(
        file.fileno(), 0, access=mmap.ACCESS_READ
    ) as mapped:
        views = [bytearray(packed), memoryview(b"xx" + packed)[2:], memoryview(mapped)[2:]]
        for data in views:
            assert pimbrook.decompress(data) == original
            del data
        del views
    assert pimbrook.yaz0.compress(memoryview(original)) == packed
    # A view whose bytes are not in one piece is read in order: here every other byte.
    assert pimbrook.decompress(memoryview(b"".join(bytes((x, 0)) for x in packed))[::2]) == original
    spread = memoryview(b"".join(bytes((x, 1)) for x in original))[::2]
    assert pimbrook.compress(spread, "yaz0") == packed


def test_empty_input_round_trips():
    for format_key in FORMATS:
        assert pimbrook.decompress(pimbrook.compress(b"", format_key)) == b""


@settings(max_examples=60, deadline=None)
@given(data=st.binary(max_size=3000), period=st.integers(1, 300))
def test_any_bytes_round_trip(data, period):
    # Repeats of a slice give long matches and runs; the raw bytes give literals.
    data += data[:period] * (3000 // period) if data else b""
    for format_key in FORMATS:
        assert pimbrook.decompress(pimbrook.compress(data, format_key)) == data
