"""QUBO matrices through the Python translator class, each against NumPy doing the same work on
the same data in the same run (ratio = ours / NumPy, lower is better).

1. `PyQuboTranslator.from_ts(model).matrix` of a dense binary model over 2000 variables (every pair
   a quadratic term) against NumPy filling the same matrix: zeros, each pair coefficient halved into
   both triangles, the linear coefficients on the diagonal. Aim: within 2 times.
2. `PyQuboTranslator.to_ts` of a 2000 x 2000 float64 matrix against NumPy's `Q + Q.T`, which adds
   the same symmetric cells.
"""
import numpy as np

from _timing import seconds, sized
from tessaro._ts import PyQuboTranslator

N = sized(2000, 50)
REPEAT = 3


def main():
    rng = np.random.default_rng(N)
    q = rng.normal(size=(N, N))
    upper = np.triu_indices(N, 1)
    pairs = (q + q.T)[upper]  # the pair coefficients of the model below
    linear = np.diag(q).copy()

    def numpy_fill():
        m = np.zeros((N, N))
        m[upper] = pairs / 2.0
        m.T[upper] = pairs / 2.0
        m[np.diag_indices(N)] = linear
        return m

    model = PyQuboTranslator.to_ts(q, None, None, None, None)
    ours_matrix = PyQuboTranslator.from_ts(model).matrix
    assert np.array_equal(ours_matrix, numpy_fill())
    ours = seconds(lambda: PyQuboTranslator.from_ts(model).matrix, REPEAT)
    theirs = seconds(numpy_fill, REPEAT)
    print(f"qubo from_ts(m).matrix, {N} variables, {N * (N - 1) // 2} pairs: ours {ours:.3f} s  "
          f"NumPy fill {theirs:.3f} s  ratio {ours / theirs:.2f} (aim <= 2)")

    ours = seconds(lambda: PyQuboTranslator.to_ts(q, None, None, None, None), REPEAT)
    theirs = seconds(lambda: q + q.T, REPEAT)
    print(f"qubo to_ts, {N} x {N} float64: ours {ours:.3f} s  NumPy Q + Q.T {theirs:.3f} s  "
          f"ratio {ours / theirs:.2f}")


if __name__ == "__main__":
    main()
