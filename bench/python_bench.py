#!/usr/bin/python3
"""The Python module beside the engine, measured side by side in one run.

    /usr/bin/python3 bench/python_bench.py [BUILD_DIR]

Imports the module from BUILD_DIR/python and runs BUILD_DIR/bench/codec_call_bench on the same
fixture blocks, alternating the two a few rounds; the best round of each counts. Single-thread figures are in CPU time on both sides (the machine
is shared); the two-thread figure is in wall time. Reports:
  - decode and encode throughput of blocks of 64 KiB or more, module / engine (target >= 0.9x);
  - two threads decoding against one, in total throughput (target >= 1.6x on two cores);
  - the per-call overhead of a 120-byte block: module time per call less the engine's.
"""

import json
import subprocess
import sys
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
BUILD = Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build").resolve()
sys.path.insert(0, str(BUILD / "python"))
import pimbrook  # noqa: E402



def fixtures_root():
    """The parent of the build's Yay0 fixture folder, as CMake was told it."""
    cache = (BUILD / "CMakeCache.txt").read_text()
    for line in cache.splitlines():
        if line.startswith("PIMBROOK_FIXTURES_DIR:"):
            return Path(line.split("=", 1)[1]).parent
    return ROOT.parent / "shared" / "fixtures"


FIXTURES = fixtures_root()
LARGE = "x86-64_rabbitizer.bin"  # 185 KiB
SMALL = "small.txt"  # 120 bytes
EXTENSIONS = {"yay0": "Yay0", "mio0": "MIO0", "yaz0": "Yaz0"}
ROUNDS = 3


def block_file(format_key, name):
    return FIXTURES / format_key / f"{name}.{EXTENSIONS[format_key]}"


def engine_round(files):
    """Bytes per second and seconds per call of the engine, by benchmark name, in CPU time."""
    out = subprocess.run(
        [str(BUILD / "bench" / "codec_call_bench"), *map(str, files),
         "--benchmark_format=json", "--benchmark_min_time=0.2"],
        check=True, capture_output=True, text=True,
    ).stdout
    unit = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    return {
        b["name"]: (b["bytes_per_second"], b["cpu_time"] * unit[b["time_unit"]])
        for b in json.loads(out)["benchmarks"]
    }


def timed(call, argument, size, min_time=0.2):
    """Bytes per second and seconds per call of CALL(ARGUMENT), in the thread's CPU time as the
    engine's figures are: on a shared machine, wall time would measure the neighbours."""
    calls, start = 0, time.thread_time()
    while True:
        for _ in range(16):
            call(argument)
        calls += 16
        elapsed = time.thread_time() - start
        if elapsed >= min_time:
            return size * calls / elapsed, elapsed / calls


def module_round(blocks):
    result = {}
    for path, (packed, original) in blocks.items():
        fmt = packed[:4].decode().lower()
        result[f"decode/{path}"] = timed(pimbrook.decompress, packed, len(original))
        result[f"encode/{path}"] = timed(lambda d: pimbrook.compress(d, fmt), original, len(original))
    return result


def threads_ratio(packed, size, calls=200):
    """Two threads' total decode throughput over one thread's, in wall time; and how many cores
    the two kept busy (process CPU time over wall time), which shows the GIL let go even when
    neighbours hold the cores."""

    def work():
        for _ in range(calls):
            pimbrook.decompress(packed)

    start = time.perf_counter()
    work()
    one = calls * size / (time.perf_counter() - start)
    pair = [threading.Thread(target=work) for _ in range(2)]
    start, cpu = time.perf_counter(), time.process_time()
    for thread in pair:
        thread.start()
    for thread in pair:
        thread.join()
    wall = time.perf_counter() - start
    return 2 * calls * size / wall / one, (time.process_time() - cpu) / wall


def main():
    files = [block_file(f, n) for n in (LARGE, SMALL) for f in EXTENSIONS]
    missing = [str(f) for f in files if not f.is_file()]
    if missing:
        sys.exit(f"fixtures absent: {', '.join(missing)}")
    blocks = {}
    for path in files:
        packed = path.read_bytes()
        blocks[str(path)] = (packed, pimbrook.decompress(packed))

    best_engine, best_module, best_threads = {}, {}, (0.0, 0.0)
    for _ in range(ROUNDS):
        for name, figures in engine_round(files).items():
            best_engine[name] = max(best_engine.get(name, figures), figures)
        for name, figures in module_round(blocks).items():
            best_module[name] = max(best_module.get(name, figures), figures)
        large = blocks[str(block_file("yay0", LARGE))]
        best_threads = max(best_threads, threads_ratio(large[0], len(large[1])))

    print(f"{'block':52} {'engine MB/s':>12} {'module MB/s':>12} {'ratio':>6}")
    for name in best_engine:
        if SMALL in name:
            continue
        engine, module = best_engine[name][0], best_module[name][0]
        print(f"{name.replace(str(FIXTURES) + '/', ''):52} {engine / 1e6:12.1f} "
              f"{module / 1e6:12.1f} {module / engine:5.2f}x")
    print(f"two threads / one, Yay0 decode of {LARGE}: {best_threads[0]:.2f}x in wall time; "
          f"cores kept busy by the two: {best_threads[1]:.2f}")
    for name in best_engine:
        if SMALL not in name:
            continue
        # The best round, by throughput, is the one of least time per call.
        engine, module = best_engine[name][1], best_module[name][1]
        print(f"per-call overhead, {name.replace(str(FIXTURES) + '/', '')}: "
              f"{(module - engine) * 1e6:.2f} us (module {module * 1e6:.2f} us, "
              f"engine {engine * 1e6:.2f} us)")


if __name__ == "__main__":
    main()
