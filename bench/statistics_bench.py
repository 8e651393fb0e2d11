"""The statistics of a solution of 10**6 distinct samples: `expectation_value`, `temperature_weighted`
(at beta 0.5, and at beta 0) and `cvar` (at alpha 0.1 and 1.0), each against NumPy's form of the same
mean in the same run (ratio = ours / NumPy's):

- expectation_value: `counts @ values / counts.sum()`;
- temperature_weighted: `w = counts * np.exp(-beta * values)`, then `w @ values / w.sum()`;
- cvar: `np.partition` at k - 1 and the mean of the k smallest.

The values are normal with spread 100 and the counts 1 to 9, so every sum is finite and each
statistic takes its plain path; cvar sums its k values exactly.

With `--against PATH` (a build folder of another version of the module), the same statistics are also
timed against that version: child processes that import this build and the one at PATH take turns,
seven of each, on the same values, and the best time of each side and their ratio ours / theirs are
printed (the best, as the machine's other load only ever adds time)."""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from _timing import against_argument, best_against, seconds, sized  # noqa: E402

ROWS = sized(10**6, 100)
CASES = [("expectation_value", None), ("temperature_weighted", 0.5), ("temperature_weighted", 0.0),
         ("cvar", 0.1), ("cvar", 1.0)]


def data():
    rng = np.random.default_rng(42)
    return rng.normal(scale=100.0, size=ROWS), rng.integers(1, 10, size=ROWS).astype(np.uint64)


def timed_statistics():
    """The best of five runs of every case, in seconds, on the module that `import tessaro` finds."""
    import tessaro._ts as ts

    values, counts = data()
    keys = np.arange(ROWS, dtype=np.float64).reshape(ROWS, 1)  # one distinct sample per row
    env = ts.PyEnvironment()
    ts.PyVariable("k", ts.PyVtype.Real, env=env)
    solution = ts.PySolution.from_arrays(keys, ["k"], env, None, None, counts.tolist(), None, values, None)
    raw = ts.PyValueSource.Raw
    out = {}
    for name, parameter in CASES:
        method = getattr(solution, name)
        call = (lambda: method(raw)) if parameter is None else (lambda: method(parameter, raw))
        out[f"{name}({parameter})"] = seconds(call, repeat=10)
    return out


def numpy_statistics():
    values, counts = data()
    c = counts.astype(np.float64)

    def boltzmann(beta):
        w = c * np.exp(-beta * values)
        return w @ values / w.sum()

    def cvar(alpha):
        k = max(1, int(np.ceil(alpha * ROWS)))
        return np.partition(values, k - 1)[:k].mean()

    forms = {"expectation_value(None)": lambda: c @ values / c.sum(),
             "temperature_weighted(0.5)": lambda: boltzmann(0.5),
             "temperature_weighted(0.0)": lambda: boltzmann(0.0),
             "cvar(0.1)": lambda: cvar(0.1), "cvar(1.0)": lambda: cvar(1.0)}
    return {key: seconds(form, repeat=10) for key, form in forms.items()}


def main():
    against = against_argument(timed_statistics)
    if not against:
        ours = timed_statistics()
        numpy_times = numpy_statistics()
        for key, took in ours.items():
            print(f"{key:28} {took * 1e3:8.2f} ms, NumPy {numpy_times[key] * 1e3:8.2f} ms, "
                  f"ratio {took / numpy_times[key]:5.2f}")
        return

    ours_best, theirs_best = best_against(__file__, against, 7)
    numpy_times = numpy_statistics()
    for key in ours_best:
        ours, theirs = ours_best[key], theirs_best[key]
        print(f"{key:28} {ours * 1e3:8.2f} ms, other build {theirs * 1e3:8.2f} ms, ratio {ours / theirs:5.2f}; "
              f"NumPy {numpy_times[key] * 1e3:8.2f} ms")


if __name__ == "__main__":
    main()
