import random
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import pimbrook
import pytest
from conftest import FORMATS, fixture_pair


def test_two_threads_give_what_one_gives(small_rom):
    work = []
    for format_key in FORMATS:
        original, packed = fixture_pair(format_key, "mips_gist_wiseguy_yaz0.bin")
        work += [(pimbrook.decompress, packed), (lambda d, f=format_key: pimbrook.compress(d, f), original)]
    work.append((lambda rom: pimbrook.scan(rom, "all"), small_rom[0]))
    alone = [call(data) for call, data in work]
    with ThreadPoolExecutor(2) as pool:
        for _ in range(3):
            together = list(pool.map(lambda item: item[0](item[1]), work * 2))
            assert together == alone * 2


@pytest.mark.parametrize("smallest", [False, True])
def test_another_thread_runs_while_a_block_is_encoded(smallest):
    data = random.Random(1).randbytes(4 << 20)  # a hundred milliseconds of work or more
    ticks, done = [], threading.Event()

    def count():
        while not done.is_set():
            ticks.append(time.perf_counter())

    counter = threading.Thread(target=count)
    counter.start()
    time.sleep(0.01)
    start = time.perf_counter()
    pimbrook.compress(data, "yaz0", smallest=smallest)
    end = time.perf_counter()
    done.set()
    counter.join()
    # Holding the GIL, the call would keep the counter from running at all until it returned; on a
    # loaded machine the counter may get little time, so any tick inside the call is enough.
    assert any(start < tick < end for tick in ticks)
