"""A model and its objective evaluated on a solution through the public API: `m.evaluate(sol)` and
`m.objective.evaluate(sol)` on 10**4 samples of a dense binary model of 1000 variables (every one
of the 499 500 quadratic terms, a linear term per variable and an offset, random coefficients, no
constraints), each against NumPy on the same data in the same run, `((X @ Q) * X).sum(axis=1) +
offset` with X the samples as float64 and Q upper-triangular (its diagonal the linear terms, which
x * x = x makes equal for binary values); ratio = ours / NumPy. Model and solution are built once,
untimed; the values must agree with NumPy's to a relative 1e-9."""
import time

import numpy as np

from tessaro._ts import PyEnvironment, PyModel, PySense, PySolution, quicksum

N = 1000
SAMPLES = 10**4
REPEAT = 3


def seconds(step):
    """The best of REPEAT runs, and the last result."""
    best, result = float("inf"), None
    for _ in range(REPEAT):
        result = None
        start = time.perf_counter()
        result = step()
        best = min(best, time.perf_counter() - start)
    return best, result


def build(rng):
    q = np.triu(rng.uniform(-1.0, 1.0, size=(N, N)))
    offset = float(rng.uniform(-1.0, 1.0))
    model = PyModel("dense", PySense.Min, PyEnvironment())
    x = [model.add_variable(f"x{i}") for i in range(N)]
    rows = q.tolist()
    linear = quicksum(rows[i][i] * x[i] for i in range(N))
    quadratic = quicksum(rows[i][j] * x[i] * x[j] for i in range(N) for j in range(i + 1, N))
    model.objective = linear + quadratic + offset
    samples = rng.integers(0, 2, size=(SAMPLES, N))
    names = [f"x{i}" for i in range(N)]
    solution = PySolution.from_dicts([dict(zip(names, row)) for row in samples.tolist()], model.environment, None,
                                     None, None, None, None, None)
    assert len(solution) == SAMPLES and solution.variable_names == names
    return model, solution, samples.astype(np.float64), q, offset


def main():
    rng = np.random.default_rng(2026)
    model, solution, X, q, offset = build(rng)
    base, expected = seconds(lambda: ((X @ q) * X).sum(axis=1) + offset)
    print(f"{SAMPLES} samples x {N} binary variables, {N * (N - 1) // 2} quadratic terms")
    print(f"NumPy ((X @ Q) * X).sum(axis=1) + offset   {base:8.3f} s")
    for title, step, values_of in (
            ("m.evaluate(sol)", lambda: model.evaluate(solution), lambda out: out.obj_values),
            ("m.objective.evaluate(sol)", lambda: model.objective.evaluate(solution), lambda out: out)):
        mine, out = seconds(step)
        values = values_of(out)
        assert values.shape == expected.shape
        np.testing.assert_allclose(values, expected, rtol=1e-9, atol=1e-9 * np.abs(expected).max())
        print(f"{title:<42} {mine:8.3f} s   ratio {mine / base:6.2f}")


if __name__ == "__main__":
    main()
