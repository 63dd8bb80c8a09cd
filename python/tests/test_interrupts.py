"""Ctrl-C during a long call: KeyboardInterrupt soon after it, and no temporary file left."""

import os
import signal
import threading
import time

import pimbrook
import pytest
from conftest import fixture_pair

# A call must end this soon after SIGINT.
PROMPT = 0.5


def seconds_to_stop(call, after=0.3):
    """Sends SIGINT `after` seconds into `call`; gives the seconds it took to raise
    KeyboardInterrupt."""
    sent = []

    def send():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(after, send)
    # Python leaves SIGINT ignored where it started ignored (a background job, say): Ctrl-C's own
    # handler, whatever the test was started from.
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    started = time.monotonic()
    timer.start()
    try:
        call()
    except KeyboardInterrupt:
        return time.monotonic() - sent[0]
    finally:
        timer.cancel()
        signal.signal(signal.SIGINT, previous)
    pytest.fail(f"the call ended after {time.monotonic() - started:.2f} s, before SIGINT")


def slow_to_compress(size):
    """Bytes of two letters at random: short matches everywhere, the encoder's slowest input."""
    return os.urandom(size).translate(bytes(0x61 + (i & 1) for i in range(256)))


@pytest.fixture(scope="module")
def many_blocks():
    """A ROM of 40,000 small blocks, whose extraction takes seconds."""
    _, packed = fixture_pair("yay0", "small.txt")
    packed += bytes(-len(packed) % 16)
    return bytes(0x1000) + packed * 40000


def no_temporary_file(folder):
    return not [name for name in os.listdir(folder) if name.startswith(".pimbrook-tmp-")]


@pytest.mark.parametrize("format_key, smallest", [("yay0", False), ("yaz0", False), ("yaz0", True)])
def test_compress_stops_at_ctrl_c(format_key, smallest):
    data = slow_to_compress(32 << 20)
    assert seconds_to_stop(lambda: pimbrook.compress(data, format_key, smallest)) < PROMPT


def test_extract_stops_at_ctrl_c_and_leaves_no_temporary_file(tmp_path, many_blocks):
    out = tmp_path / "out"
    assert seconds_to_stop(lambda: pimbrook.extract(many_blocks, out)) < PROMPT
    assert no_temporary_file(out)
    assert 0 < len(os.listdir(out)) < 40000


def test_pack_stops_at_ctrl_c_and_leaves_no_temporary_file(tmp_path, many_blocks):
    # One edited file that takes seconds to encode, among thousands to compare.
    blocks = tmp_path / "blocks"
    pimbrook.extract(many_blocks[: 0x1000 + 2000 * 112], blocks)
    (blocks / "00001000").write_bytes(slow_to_compress(32 << 20))
    out = tmp_path / "out.z64"
    assert seconds_to_stop(lambda: pimbrook.pack(many_blocks, blocks, out)) < PROMPT
    assert no_temporary_file(tmp_path)
    assert not out.exists()
