"""Binary quadratic models from coefficient arrays at scale: `PyBqmTranslator.to_ts` of random
quadratic entries (no linear ones) over binary variables named beforehand, against the NumPy COO
build of the same arrays (pairs ordered, a stable argsort of the pair keys, the unique keys and
`np.add.reduceat` of the coefficients), both in this run and taking turns; `to_ts`'s time includes
making the named variables. Prints each best time and ours over NumPy's, for each (entries,
variables) of SIZES.

    python bench/bqm_scale_bench.py [ENTRIES:VARIABLES ...]
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from _coo import coo_build  # noqa: E402
from _timing import seconds, sized  # noqa: E402
from tessaro._ts import PyBqmTranslator, PyVtype  # noqa: E402

SIZES = sized(((10**6, 10**5), (10**7, 10**6)), ((10**3, 10**2),))
TURNS = sized(3, 1)


def ratio_at(entries, variables):
    rng = np.random.default_rng(entries + variables)
    names = [f"x{i}" for i in range(variables)]
    quads = rng.normal(size=entries)
    rows = rng.integers(0, variables, entries, dtype=np.uint64)
    cols = rng.integers(0, variables, entries, dtype=np.uint64)
    no_floats, no_positions = np.zeros(0), np.zeros(0, dtype=np.uint64)

    def ours():
        return PyBqmTranslator.to_ts(names, PyVtype.Binary, 0.0, no_floats, no_positions, quads, rows, cols, None)

    ours_time, numpy_time = float("inf"), float("inf")
    for _ in range(TURNS):
        ours_time = min(ours_time, seconds(ours, 1))
        numpy_time = min(numpy_time, seconds(lambda: coo_build(quads, rows, cols, variables), 1))
    print(f"bqm to_ts, {entries} quadratic entries over {variables} variables: ours {ours_time:.3f} s  "
          f"NumPy COO {numpy_time:.3f} s  ratio {ours_time / numpy_time:.2f}", flush=True)


def main():
    sizes = [tuple(int(float(n)) for n in size.split(":")) for size in sys.argv[1:]] or SIZES
    for entries, variables in sizes:
        ratio_at(entries, variables)


if __name__ == "__main__":
    main()
