"""What the Python benchmarks share: the time of a step. Imported by them, not run by `make bench`."""
import time


def seconds(step, repeat=3, budget=None, keep=False):
    """The best of `repeat` runs of `step()`; each result is freed after the clock has stopped, so
    that a run is not charged with freeing what the run before it made. With `budget` (seconds), no
    further run starts once two or more runs have taken that long together. With `keep`, the first
    run's result is kept and `(best, result)` returned, for checking the values."""
    best, spent, kept = float("inf"), 0.0, None
    for run in range(repeat):
        start = time.perf_counter()
        result = step()
        took = time.perf_counter() - start
        best, spent = min(best, took), spent + took
        if keep and run == 0:
            kept = result
        del result
        if budget is not None and run >= 1 and spent >= budget:
            break
    return (best, kept) if keep else best
