"""What the Python benchmarks share: the time of a step. Imported by them, not run by `make bench`."""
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

