"""Evaluating samples through the public API, each workload against the floor that NumPy or SciPy
reach on the same data in the same process; one run prints, per workload, tessaro's time, the
floor's time, their ratio (ours / floor) and the target ratio.

1. Dense binary QUBO: 1000 variables, all 499 500 quadratic terms, a linear term per variable and
   an offset (random coefficients) on 10**4 random samples: `PyExpression.evaluate` against
   `((X @ Q) * X).sum(axis=1) + offset` (Q upper-triangular with the linear terms on its diagonal,
   which x * x = x makes equal for binary values).
2. The same objective in a `PyModel` with 50 dense linear constraints (<= and >=, whole
   coefficients): `PyModel.evaluate` against the objective as in 1, `A @ X.T` compared with the
   right-hand sides and the bounds of every variable checked in every sample.
3. Sparse: 10**4 binary variables, 5 * 10**4 quadratic terms and an offset on 10**3 samples:
   `PyExpression.evaluate` against SciPy's `Q.T @ X.T` (Q in CSR form) and a sum per sample.
4. A one-term expression on the samples of 1, where the time goes to filling each sample, against
   `X.copy()`.
5. `PySolution.from_arrays` of a 10**5 x 100 binary float64 array against `np.copy`.
6. The transformation record's `backward` of 10**4 samples over the 18 025 columns that
   `PyToUnconstrainedBinaryPipeline` makes of a model of 7300 binary and 730 integer variables
   (in [0, 7]) and 1840 linear constraints, against NumPy gathering the binary columns and folding
   each integer's bit columns with `bits @ [1, 2, 4]`.
7. Without a target: 1 with spin and with real variables, against
   `((X @ U) * X).sum(axis=1) + X @ linear + offset` (U strictly upper-triangular).
8. A few rows of a large model: an objective of 10**6 quadratic terms over 10**5 binaries on
   solutions of 1, 4, 8, 16 and 64 rows, `PyExpression.evaluate` against NumPy's gather of the
   terms, `(C * Y[s, I] * Y[s, J]).sum()` for each sample s.

Every workload runs in two child processes: one with TESSARO_NUM_THREADS=1 and NumPy's BLAS on one
thread (threadpoolctl), one with tessaro's default threads and BLAS on all of its threads. Times are
the best of up to REPEAT runs (no further run once two have taken BUDGET seconds); models, arrays
and solutions are built once per process, untimed. tessaro's values must agree with the floor's:
sums in another order to a relative 1e-9, the rest exactly."""
import json
import os
import subprocess
import sys

import numpy as np

import tessaro._ts as ts
from _road import road_model
from _timing import peer, seconds, sized

N, SAMPLES, CONSTRAINTS = sized((1000, 10**4, 50), (40, 100, 50))
# About two standard deviations of a constraint's left side from its mean over N variables.
BOUND = sized(90.0, 18.0)
SPARSE_N, SPARSE_TERMS, SPARSE_SAMPLES = sized((10**4, 5 * 10**4, 10**3), (200, 500, 20))
WIDE_ROWS, WIDE_COLS = sized((10**5, 100), (100, 100))
ROAD_BINARIES, ROAD_INTEGERS, ROAD_CONSTRAINTS, ROAD_SAMPLES = sized((7300, 730, 1840, 10**4), (73, 7, 18, 100))
ROAD_COLUMNS = sized(18025, 177)  # the columns of the pipeline's output
FEW_N, FEW_TERMS = sized((10**5, 10**6), (1000, 10**4))
FEW_ROWS = (1, 4, 8, 16, 64)
REPEAT, BUDGET = 10, 8.0
CHECKED_ROWS = 50

# (key, what is measured, target ratio or None), in the order printed.
WORKLOADS = [
    ("dense", "dense binary QUBO, PyExpression.evaluate", 3.0),
    ("model", "same + 50 constraints, PyModel.evaluate", 3.0),
    ("sparse", "sparse, 5*10^4 terms, PyExpression.evaluate", 1.0),
    ("one_term", "one-term expression on the dense samples", 2.0),
    ("from_arrays", "PySolution.from_arrays, 10^5 x 100", 2.5),
    ("backward", "record backward, 18 025 columns", 2.0),
    ("dense_spin", "dense QUBO, spin variables", None),
    ("dense_real", "dense QUBO, real variables", None),
] + [(f"rows_{rows}", f"10^6 terms on {rows} row{'s' if rows > 1 else ''}, per-sample gather",
      1.0 if 4 <= rows <= 16 else None) for rows in FEW_ROWS]


def timed(step):
    return seconds(step, repeat=REPEAT, budget=BUDGET, keep=True)


def close(ours, floor):
    np.testing.assert_allclose(ours, floor, rtol=1e-9, atol=1e-9 * np.abs(floor).max())


def row(solution, index):
    return np.array(list(solution[index].sample), dtype=np.float64)


def rows_agree(solution, expected):
    """A spread of the solution's rows equals the same rows of `expected`."""
    for index in np.linspace(0, len(expected) - 1, CHECKED_ROWS).astype(int):
        np.testing.assert_array_equal(row(solution, index), expected[index])


class Dense:
    """A dense quadratic objective over N variables of one type, its samples and its floor."""

    def __init__(self, rng, vtype):
        self.model = ts.PyModel("dense", ts.PySense.Min, ts.PyEnvironment())
        unbounded = {} if vtype != ts.PyVtype.Real else {"lower": ts.PyUnbounded}
        self.x = list(self.model.add_variables("x", N, vtype, **unbounded))
        self.upper = np.triu(rng.uniform(-1.0, 1.0, (N, N)), 1)
        self.linear = rng.uniform(-1.0, 1.0, N)
        self.offset = float(rng.uniform(-1.0, 1.0))
        rows, x = self.upper.tolist(), self.x
        self.objective = (ts.quicksum(float(self.linear[i]) * x[i] for i in range(N))
                          + ts.quicksum(rows[i][j] * x[i] * x[j] for i in range(N) for j in range(i + 1, N))
                          + self.offset)
        if vtype == ts.PyVtype.Binary:
            self.X = rng.integers(0, 2, (SAMPLES, N)).astype(np.float64)
        elif vtype == ts.PyVtype.Spin:
            self.X = 2.0 * rng.integers(0, 2, (SAMPLES, N)) - 1.0
        else:
            self.X = rng.normal(size=(SAMPLES, N))
        self.binary = vtype == ts.PyVtype.Binary
        # x * x = x folds the linear terms into the diagonal for binary values only.
        self.q = self.upper + np.diag(self.linear) if self.binary else self.upper
        self.solution = ts.PySolution.from_arrays(self.X, [v.name for v in x], self.model.environment, None,
                                                  None, None, None, None, None)
        assert len(self.solution) == SAMPLES

    def floor(self):
        energies = ((self.X @ self.q) * self.X).sum(axis=1) + self.offset
        return energies if self.binary else energies + self.X @ self.linear

    def measure(self):
        base, expected = timed(self.floor)
        mine, values = timed(lambda: self.objective.evaluate(self.solution))
        close(values, expected)
        return mine, base


def measure_model(rng, dense):
    """Workload 2, on the binary objective and samples of `dense`."""
    model, x, X = dense.model, dense.x, dense.X
    model.objective = dense.objective
    coefficients = rng.integers(-3, 4, (CONSTRAINTS, N)).astype(np.float64)
    # About two standard deviations of a row's left side from its mean: a third of the samples
    # meet every constraint.
    at_most = np.arange(CONSTRAINTS) % 2 == 0
    rhs = np.where(at_most, BOUND, -BOUND)
    for c, (a, le, b) in enumerate(zip(coefficients.tolist(), at_most, rhs)):
        lhs = ts.quicksum(a[j] * x[j] for j in range(N))
        model.add_constraint(lhs <= b if le else lhs >= b, f"c{c}")
    lower, upper = np.zeros(N), np.ones(N)

    def floor():
        objective = dense.floor()
        lhs = coefficients @ X.T
        holds = np.where(at_most[:, None], lhs <= rhs[:, None], lhs >= rhs[:, None])
        inside = (X >= lower) & (X <= upper)
        return objective, holds, holds.all(axis=0) & inside.all(axis=1)

    base, (objective, holds, feasible) = timed(floor)
    mine, out = timed(lambda: model.evaluate(dense.solution))
    close(out.obj_values, objective)
    assert [view.feasible for view in out] == feasible.tolist() and 0 < feasible.sum() < SAMPLES
    for s in range(CHECKED_ROWS):
        assert out[s].constraints == {f"c{c}": bool(holds[c, s]) for c in range(CONSTRAINTS)}
    return mine, base


def measure_sparse(rng, sparse):
    """Workload 3 (`sparse` is scipy.sparse); without SciPy, tessaro's time alone and no floor."""
    model = ts.PyModel("sparse", ts.PySense.Min, ts.PyEnvironment())
    x = list(model.add_variables("x", SPARSE_N))
    drawn = rng.integers(0, SPARSE_N, (3 * SPARSE_TERMS, 2))
    drawn = np.sort(drawn[drawn[:, 0] != drawn[:, 1]], axis=1)
    _, first = np.unique(drawn[:, 0] * SPARSE_N + drawn[:, 1], return_index=True)
    pairs = drawn[np.sort(first)[:SPARSE_TERMS]]
    assert len(pairs) == SPARSE_TERMS
    biases = rng.uniform(-1.0, 1.0, SPARSE_TERMS)
    offset = float(rng.uniform(-1.0, 1.0))
    expression = ts.quicksum(b * x[i] * x[j] for (i, j), b in zip(pairs.tolist(), biases.tolist())) + offset
    X = rng.integers(0, 2, (SPARSE_SAMPLES, SPARSE_N)).astype(np.float64)
    solution = ts.PySolution.from_arrays(X, [v.name for v in x], model.environment, None,
                                         None, None, None, None, None)
    mine, values = timed(lambda: expression.evaluate(solution))
    if sparse is None:
        return mine, None
    q = sparse.csr_matrix((biases, (pairs[:, 0], pairs[:, 1])), shape=(SPARSE_N, SPARSE_N))
    base, expected = timed(lambda: (X.T * (q.T @ X.T)).sum(axis=0) + offset)
    close(values, expected)
    return mine, base


def measure_one_term(dense):
    one = 2.0 * dense.x[0]
    base, _ = timed(dense.X.copy)
    mine, values = timed(lambda: one.evaluate(dense.solution))
    np.testing.assert_array_equal(values, 2.0 * dense.X[:, 0])
    return mine, base


def measure_from_arrays(rng):
    model = ts.PyModel("wide", ts.PySense.Min, ts.PyEnvironment())
    names = [v.name for v in model.add_variables("x", WIDE_COLS)]
    X = rng.integers(0, 2, (WIDE_ROWS, WIDE_COLS)).astype(np.float64)
    base, _ = timed(lambda: np.copy(X))
    mine, solution = timed(lambda: ts.PySolution.from_arrays(X, names, model.environment, None, None, None,
                                                             None, None, None))
    assert len(solution) == WIDE_ROWS and solution.variable_names == names
    rows_agree(solution, X)
    return mine, base


def measure_backward(rng):
    model = road_model(rng, ROAD_BINARIES, ROAD_INTEGERS, ROAD_CONSTRAINTS)
    out = ts.PyPassManager([ts.PyToUnconstrainedBinaryPipeline(10.0)]).run(model)
    names = [v.name for v in out.model.environment.variables()]
    column = {name: k for k, name in enumerate(names)}
    binaries = [column[f"x{i}"] for i in range(ROAD_BINARIES)]
    bits = [column[f"n{i}_b{k}"] for i in range(ROAD_INTEGERS) for k in range(3)]
    weights = np.array([1.0, 2.0, 4.0])
    X = rng.integers(0, 2, (ROAD_SAMPLES, len(names))).astype(np.float64)
    solution = ts.PySolution.from_arrays(X, names, out.model.environment, None, None, None, None, None, None)

    def floor():
        back = np.empty((ROAD_SAMPLES, ROAD_BINARIES + ROAD_INTEGERS))
        np.take(X, binaries, axis=1, out=back[:, :ROAD_BINARIES])
        folded = np.take(X, bits, axis=1).reshape(ROAD_SAMPLES, ROAD_INTEGERS, 3)
        np.matmul(folded, weights, out=back[:, ROAD_BINARIES:])
        return back

    base, expected = timed(floor)
    mine, back = timed(lambda: out.record.backward(solution))
    assert back.variable_names == [f"x{i}" for i in range(ROAD_BINARIES)] + [f"n{i}" for i in range(ROAD_INTEGERS)]
    rows_agree(back, expected)
    return mine, base, len(names)


def measure_few_rows(rng):
    """Workload 8: the times of each number of rows."""
    names = [f"x{i}" for i in range(FEW_N)]
    i, j = rng.integers(0, FEW_N, (2, FEW_TERMS), dtype=np.uint64)
    i, j = i[i != j], j[i != j]
    c = rng.uniform(-1.0, 1.0, len(i))
    model = ts.PyBqmTranslator.to_ts(names, ts.PyVtype.Binary, 0.0, np.zeros(0), np.zeros(0, dtype=np.uint64), c, i,
                                     j, None)
    objective, i, j = model.objective, i.astype(np.intp), j.astype(np.intp)
    times = {}
    for rows in FEW_ROWS:
        Y = rng.integers(0, 2, (rows, FEW_N)).astype(np.float64)
        solution = ts.PySolution.from_arrays(Y, names, model.environment, None, None, None, None, None, None)
        base, expected = timed(lambda: np.array([(c * Y[s, i] * Y[s, j]).sum() for s in range(rows)]))
        mine, values = timed(lambda: objective.evaluate(solution))
        close(values, expected)
        times[f"rows_{rows}"] = mine, base
    return times


def child(mode):
    """Measures every workload in this process and prints the times as one JSON object; without
    threadpoolctl, BLAS keeps its own threads (their number shown as null)."""
    threadpoolctl, sparse = peer("threadpoolctl"), peer("scipy.sparse")
    blas = None
    if threadpoolctl is not None:
        if mode == "1":
            threadpoolctl.threadpool_limits(limits=1, user_api="blas")
        blas = max((pool["num_threads"] for pool in threadpoolctl.threadpool_info() if pool["user_api"] == "blas"),
                   default=0)
    rng = np.random.default_rng(2026)
    times = {}
    binary = Dense(rng, ts.PyVtype.Binary)
    times["dense"] = binary.measure()
    times["one_term"] = measure_one_term(binary)
    times["model"] = measure_model(rng, binary)
    del binary
    for key, vtype in (("dense_spin", ts.PyVtype.Spin), ("dense_real", ts.PyVtype.Real)):
        times[key] = Dense(rng, vtype).measure()
    times["sparse"] = measure_sparse(rng, sparse)
    times["from_arrays"] = measure_from_arrays(rng)
    mine, base, columns = measure_backward(np.random.default_rng(11))
    assert columns == ROAD_COLUMNS, columns
    times["backward"] = mine, base
    times.update(measure_few_rows(np.random.default_rng(12)))
    print(json.dumps({"blas_threads": blas, "times": times}))


def vector_width():
    flags = set()
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("flags"):
                flags = set(line.split(":", 1)[1].split())
                break
    for flag, text in (("avx512f", "512 bits (AVX-512)"), ("avx2", "256 bits (AVX2)"), ("sse2", "128 bits (SSE2)")):
        if flag in flags:
            return text
    return "unknown"


def main():
    runs, notes, load = {}, [], os.getloadavg()[0]
    for mode in ("1", "all"):
        env = dict(os.environ)
        if mode == "1":
            env["TESSARO_NUM_THREADS"] = "1"
        else:
            env.pop("TESSARO_NUM_THREADS", None)
        done = subprocess.run([sys.executable, os.path.abspath(__file__), "--child", mode], env=env,
                              stdout=subprocess.PIPE, text=True, check=True)
        *said, last = done.stdout.splitlines()
        runs[mode] = json.loads(last)
        notes += [line for line in said if line not in notes]  # the peers a child went without
    for note in notes:
        print(note)
    print(f"{len(os.sched_getaffinity(0))} CPUs usable, vector width {vector_width()}; load average {load:.1f} "
          f"before, {os.getloadavg()[0]:.1f} after (other work on the machine slows both sides)")
    blas = {mode: runs[mode]["blas_threads"] or "its own" for mode in runs}
    heads = [f"TESSARO_NUM_THREADS=1, BLAS {blas['1']} thread", f"default threads, BLAS {blas['all']} threads"]
    print(f"{'':46} {'':6} {heads[0]:<36} {heads[1]}")
    print(f"{'workload':46} {'target':6}" + f" {'tessaro':>11} {'floor':>11} {'ratio':>7}     " * 2)
    for key, title, target in WORKLOADS:
        line = f"{title:46} {f'{target:g}x' if target else '-':>6}"
        for mode in ("1", "all"):
            mine, base = runs[mode]["times"][key]
            if base is None:  # the floor's peer is missing
                line += f" {mine * 1e3:8.1f} ms {'-':>11} {'-':>7} {'':4}"
                continue
            ratio = mine / base
            verdict = "" if target is None else ("ok" if ratio <= target else "MISS")
            line += f" {mine * 1e3:8.1f} ms {base * 1e3:8.1f} ms {ratio:6.2f}x {verdict:4}"
        print(line)


if __name__ == "__main__":
    if sys.argv[1:2] == ["--child"]:
        child(sys.argv[2])
    else:
        main()
