"""Solutions from dicts and their samples back as lists.

from_dicts: 10**4 and 10**5 dicts of 100 variables (Binary, Integer and Real, a third each) on a
given environment, against a plain Python loop of the same run that distributes the same values
into one list per name; ratio = from_dicts / loop (goal: at most 0.5), with the time per entry of
both sizes (it should stay flat).

tolist: `solution.samples.tolist()` of 10**5 samples of 100 variables, against `ndarray.tolist()`
of a float64 array of that shape; ratio = tolist / ndarray.tolist (goal: within 1.5)."""
import random
import time

import numpy as np

from tessaro._ts import PyEnvironment, PySolution, PyVariable, PyVtype

REPEAT = 3
VARIABLES = 100


def seconds(step):
    """The best of REPEAT runs; each result is freed after the clock has stopped."""
    best = float("inf")
    for _ in range(REPEAT):
        start = time.perf_counter()
        result = step()
        best = min(best, time.perf_counter() - start)
        del result
    return best


def environment():
    env = PyEnvironment()
    kinds = [PyVtype.Binary, PyVtype.Integer, PyVtype.Real]
    names = [PyVariable(f"x{i}", kinds[i % 3], env=env).name for i in range(VARIABLES)]
    return env, names


def samples_of(names, count, rng):
    """Binary values 0.0 or 1.0, Integer values from -50 to 50, Real values uniform, keyed by the
    names' str objects, as a solver's output gives them."""
    zero_one = (0.0, 1.0)
    out = []
    for _ in range(count):
        values = [zero_one[rng.getrandbits(1)] if i % 3 == 0 else rng.randint(-50, 50) if i % 3 == 1 else rng.random()
                  for i in range(VARIABLES)]
        out.append(dict(zip(names, values)))
    return out


def loop(samples, names):
    lists = {name: [] for name in names}
    for sample in samples:
        for key, value in sample.items():
            lists[key].append(value)
    return lists


def from_dicts(samples, env):
    return PySolution.from_dicts(samples, env, None, None, None, None, None, None)


def bench_from_dicts(env, names, rng):
    made = None
    for count in (10**4, 10**5):
        samples = samples_of(names, count, rng)
        made = from_dicts(samples, env)
        assert len(made) == count and made.variable_names == names
        ours = seconds(lambda: from_dicts(samples, env))
        theirs = seconds(lambda: loop(samples, names))
        entries = count * VARIABLES
        print(f"from_dicts, {count:>6} dicts of {VARIABLES}: {ours * 1e3:8.1f} ms ({ours / entries * 1e9:5.1f} ns/entry)"
              f"  loop {theirs * 1e3:8.1f} ms ({theirs / entries * 1e9:5.1f} ns/entry)  ratio {ours / theirs:5.2f}")
        del samples
    return made


def bench_tolist(made):
    rows = len(made)
    array = np.random.default_rng(3).random((rows, VARIABLES))
    samples = made.samples
    assert len(samples.tolist()) == rows
    ours, theirs = seconds(samples.tolist), seconds(array.tolist)
    print(f"samples.tolist() of {rows} x {VARIABLES}: {ours * 1e3:8.1f} ms  ndarray.tolist() {theirs * 1e3:8.1f} ms"
          f"  ratio {ours / theirs:5.2f}")


env, names = environment()
bench_tolist(bench_from_dicts(env, names, random.Random(7)))
