"""`PyModel.evaluate` linear in the number of constraints: 10 solution rows on a model of N 3-term
constraints (`x_a + 2 x_b - x_c <= 1`, the three distinct, drawn at random) at N = 5 * 10^2 and
5 * 10^4. Prints the time per constraint at each N and the cost per constraint at the larger N over
that at the smaller (1.0 for an evaluation linear in the constraints), for this build and for a
baseline build (BASELINE, a build directory; /work/base/build by default), each in a process of its
own.

Two shapes: the constraints over 10^3 binaries whatever N, which shows their own cost, and over N
binaries, where each variable's column, bounds check and result list come along (the columns of
5 * 10^4 variables no longer lie in a core's cache, which shows in the time per constraint too).
"""
import json
import os

from _timing import baseline_build, child_result, sized

BASELINE = baseline_build()
SIZES = sized((500, 50_000), (5, 50))
FIXED_VARIABLES = sized(1000, 10)
ROWS = 10

CHILD = r"""
import json, sys
sys.path.insert(0, sys.argv[1])
from _timing import seconds
import numpy as np
import tessaro._ts as ts

n, variables, rows = json.loads(sys.argv[2])
rng = np.random.default_rng(n)
model = ts.PyModel("rows", ts.PySense.Min, ts.PyEnvironment())
x = list(model.add_variables("x", variables))
# Three distinct variables a constraint: b and c at offsets from a that differ and are not 0.
a = rng.integers(0, variables, n)
first, second = rng.integers(1, variables, n), rng.integers(1, variables - 1, n)
second += second >= first
for k, (i, j, l) in enumerate(zip(a.tolist(), ((a + first) % variables).tolist(), ((a + second) % variables).tolist())):
    model.add_constraint(x[i] + 2 * x[j] - x[l] <= 1, f"c{k}")
X = rng.integers(0, 2, (rows, variables)).astype(np.float64)
solution = ts.PySolution.from_arrays(X, [v.name for v in x], model.environment, None, None, None, None, None, None)
print(json.dumps(seconds(lambda: model.evaluate(solution), 5, budget=10.0)))
"""


def main():
    build = os.environ.get("PYTHONPATH", "build").split(os.pathsep)[0]
    builds = [("this build", build)] + ([("baseline", BASELINE)] if BASELINE else [])
    small, large = SIZES
    for shape, variables in ((f"over {FIXED_VARIABLES} variables", lambda n: FIXED_VARIABLES),
                             ("over N variables", lambda n: n)):
        for label, path in builds:
            per_row = [child_result(CHILD, path, json.dumps([n, variables(n), ROWS])) / n for n in SIZES]
            print(f"evaluate, {ROWS} rows, N constraints {shape}, {label}: {per_row[0] * 1e6:.3f} us per constraint "
                  f"at N = {small}, {per_row[1] * 1e6:.3f} us at N = {large}; ratio {per_row[1] / per_row[0]:.2f}")


if __name__ == "__main__":
    main()
