"""PySolution.filter with a Python predicate.

A solution of n samples over 10 Binary columns with objective values, filtered with
`lambda r: r.obj_value < t` (t keeps about half), against a plain Python loop of the same run that
calls the same lambda on n small objects with an `obj_value` attribute and keeps the selected ones;
ratio = filter / loop. The time per sample at 10**4 and 10**5 samples should stay flat (filter grows
linearly; a copy of the solution per sample would make the larger run a hundred times slower per
sample)."""
import random

import numpy as np

from tessaro._ts import PySolution, PyVtype

from _timing import seconds, sized

COLUMNS = 10
THRESHOLD = 0.5
SIZES = sized((10**4, 10**5), (10, 100))


def make_solution(n, rng):
    """n samples of 10 random bits each (not folded: a distinct key column is added first and
    removed at the end) with objective values uniform in [0, 1)."""
    keys = [{"k": float(i)} for i in range(n)]
    s = PySolution(keys, None, None, None, None, None, None, None, None, None, [PyVtype.Real], None)
    names = [f"b{j}" for j in range(COLUMNS)]
    s.add_vars(names, [[rng.getrandbits(1) for _ in range(n)] for _ in names], None)
    s.remove_var("k")
    s.obj_values = np.array([rng.random() for _ in range(n)])
    return s


class Row:
    __slots__ = ("obj_value",)

    def __init__(self, obj_value):
        self.obj_value = obj_value


def main():
    rng = random.Random(7)
    predicate = lambda r: r.obj_value < THRESHOLD  # noqa: E731
    per_sample = {}
    for n in SIZES:
        s = make_solution(n, rng)
        rows = [Row(v) for v in s.obj_values.tolist()]
        kept = s.filter(predicate)
        assert len(kept) == sum(1 for r in rows if predicate(r))
        filtered = seconds(lambda: s.filter(predicate))
        looped = seconds(lambda: [r for r in rows if predicate(r)])
        per_sample[n] = filtered / n
        print(f"filter of {n} samples: {filtered * 1e3:8.2f} ms, loop {looped * 1e3:8.2f} ms, "
              f"ratio filter/loop {filtered / looped:5.2f}, {filtered / n * 1e9:6.1f} ns per sample")
    small, large = SIZES
    print(f"time per sample, {large} against {small}: {per_sample[large] / per_sample[small]:5.2f} (linear: about 1)")


if __name__ == "__main__":
    main()
