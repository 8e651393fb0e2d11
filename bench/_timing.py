"""What the Python benchmarks share: the time of a step and the test-only probes. Imported by them,
not run by `make bench`."""
import os
import sys
import time


def seconds(step, repeat=3):
    """The best of `repeat` runs of `step()`; each result is freed after the clock has stopped, so
    that a run is not charged with freeing what the run before it made."""
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        result = step()
        best = min(best, time.perf_counter() - start)
        del result
    return best


def probe_path(name):
    """The test-only probe `name` of the build folder ($TESSARO_BUILD_DIR, else the folder on the
    module path that holds the probes)."""
    build = os.environ.get("TESSARO_BUILD_DIR") or next(p for p in sys.path if os.path.isdir(os.path.join(p, "probe")))
    return os.path.join(build, "probe", name)
