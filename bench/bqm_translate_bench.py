"""Binary quadratic models from coefficient arrays: `PyBqmTranslator.to_ts` with 10^6 quadratic
entries in random order over 10^4 binary variables (and 10^4 linear entries), against
`numpy.lexsort` of the same position arrays, the sort that any builder of sorted term stores does
at the least. Ratio = ours / lexsort (lower is better); both in the same run."""
import numpy as np

from _timing import seconds, sized
from tessaro._ts import PyBqmTranslator, PyVtype

VARIABLES = sized(10**4, 100)
ENTRIES = sized(10**6, 1000)
REPEAT = 3


def main():
    rng = np.random.default_rng(ENTRIES)
    names = [f"x{i}" for i in range(VARIABLES)]
    linears = rng.normal(size=VARIABLES)
    linear_indices = rng.permutation(VARIABLES).astype(np.uint64)
    quads = rng.normal(size=ENTRIES)
    rows = rng.integers(0, VARIABLES, ENTRIES, dtype=np.uint64)
    cols = rng.integers(0, VARIABLES, ENTRIES, dtype=np.uint64)

    def ours():
        return PyBqmTranslator.to_ts(names, PyVtype.Binary, 0.5, linears, linear_indices, quads, rows, cols, None)

    ours_time = seconds(ours, REPEAT)
    theirs = seconds(lambda: np.lexsort((cols, rows)), REPEAT)
    print(f"bqm to_ts, {ENTRIES} quadratic entries over {VARIABLES} variables: ours {ours_time:.3f} s  "
          f"numpy.lexsort {theirs:.3f} s  ratio {ours_time / theirs:.2f}")


if __name__ == "__main__":
    main()
