"""Solutions from Python: the constructor and from_dicts from per-sample dicts, the array getters,
and the samples back as lists.

Constructor and from_dicts: 10**4 and 10**5 dicts of 100 variables (Binary, Integer and Real, a
third each) on a given environment, against a plain Python loop of the same run that distributes
the same values into one list per name; ratio = builder / loop (goal: at most 0.5), with the time
per entry of both sizes (it should stay flat).

Getters: `counts` and `obj_values` of a solution of 10**6 samples, against `ndarray.copy()` of as
many values; ratio = getter / copy (goal: within 1.5)."""
import random

import numpy as np

from _timing import seconds, sized
from tessaro._ts import PyEnvironment, PySolution, PyVariable, PyVtype

VARIABLES = 100


def environment():
    env = PyEnvironment()
    kinds = [PyVtype.Binary, PyVtype.Integer, PyVtype.Real]
    names = []
    for i in range(VARIABLES):
        var = PyVariable(f"x{i}", kinds[i % 3], env=env)
        names.append(var.name)
    return env, names


def samples_of(names, count, rng):
    """Binary values 0.0 or 1.0, Integer values from -50 to 50, Real values uniform: the dicts a
    solver's output gives, keyed by the names' str objects."""
    zero_one = (0.0, 1.0)
    out = []
    for _ in range(count):
        values = []
        for i in range(VARIABLES):
            kind = i % 3
            values.append(zero_one[rng.getrandbits(1)] if kind == 0 else
                          rng.randint(-50, 50) if kind == 1 else rng.random())
        out.append(dict(zip(names, values)))
    return out


def loop(samples, names):
    lists = {name: [] for name in names}
    for sample in samples:
        for key, value in sample.items():
            lists[key].append(value)
    return lists


def constructor(samples, env):
    return PySolution(samples, None, None, None, None, None, None, None, None, env, None, None)


def from_dicts(samples, env):
    return PySolution.from_dicts(samples, env, None, None, None, None, None, None)


def bench_builders():
    """The builders from dicts; returns the last solution that from_dicts made."""
    env, names = environment()
    rng = random.Random(7)
    made = None
    for count in sized((10**4, 10**5), (10, 100)):
        samples = samples_of(names, count, rng)
        for name, build in (("constructor", constructor), ("from_dicts", from_dicts)):
            made = build(samples, env)
            assert len(made) == count and made.variable_names == names
            ours = seconds(lambda: build(samples, env))
            theirs = seconds(lambda: loop(samples, names))
            entries = count * VARIABLES
            print(f"{name + ',':<12} {count:>6} dicts of {VARIABLES}: {ours * 1e3:8.1f} ms "
                  f"({ours / entries * 1e9:5.1f} ns/entry)  loop {theirs * 1e3:8.1f} ms "
                  f"({theirs / entries * 1e9:5.1f} ns/entry)  ratio {ours / theirs:5.2f}")
        del samples
    return made


def bench_getters():
    count = sized(10**6, 100)
    # One Real column of distinct values, so that no sample folds into another.
    samples = [{"r": float(i)} for i in range(count)]
    values = [float(i) * 0.5 for i in range(count)]
    made = PySolution(samples, None, None, values, None, None, None, None, None, None, [PyVtype.Real], None)
    del samples
    assert len(made) == count
    floats = np.array(values)
    unsigned = np.ones(count, dtype=np.uint64)
    for name, getter, baseline in (("counts", lambda: made.counts, lambda: unsigned.copy()),
                                   ("obj_values", lambda: made.obj_values, lambda: floats.copy())):
        ours, theirs = seconds(getter), seconds(baseline)
        print(f"{name:<11} of {count} samples: {ours * 1e6:8.0f} us  ndarray.copy() {theirs * 1e6:8.0f} us"
              f"  ratio {ours / theirs:5.2f}")


def bench_tolist(made):
    rows = len(made)
    array = np.random.default_rng(3).random((rows, VARIABLES))
    samples = made.samples
    assert len(samples.tolist()) == rows
    ours, theirs = seconds(samples.tolist), seconds(array.tolist)
    print(f"samples.tolist() of {rows} x {VARIABLES}: {ours * 1e3:8.1f} ms  ndarray.tolist() {theirs * 1e3:8.1f} ms"
          f"  ratio {ours / theirs:5.2f}")


bench_tolist(bench_builders())
bench_getters()
