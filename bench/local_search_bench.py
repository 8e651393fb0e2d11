"""The calls of a local search's step at a few rows: a similarity graph of N binaries (each joined
to its K nearest neighbours in a random point cloud, the couplings their similarities) built with
`PyBqmTranslator.to_ts`, with and without one balance constraint `sum x == N // 2`; each step makes
its candidates with `PySolution.from_arrays` and evaluates them with `PyModel.evaluate`.

Rows, at 1 and 8 rows each: `from_arrays`; `model.evaluate` without and with the constraint;
`objective.evaluate`; the step (from_arrays + model.evaluate of the constrained model), against
`objective.evaluate` of the same solution and against SciPy's CSR product `y @ (Q @ y)` per row
(its rows skipped without SciPy); `hash(model)` once. The values must agree with SciPy's to a
relative 1e-9.

Times: the best of REPEAT runs, this build and BASELINE's (default /work/base/build) measured in
turns in new processes (one thread each), with the ratio of ours to theirs.

`--instructions BUILD [BUILD ...]`: the instructions of one call of each row, by callgrind (one
thread): a child runs each row's call CALLS times between two calls of a marker function at which
callgrind dumps its counts, so that the set-up is never counted; each build against the first."""
import glob
import math
import json
import os
import subprocess
import sys
import tempfile

import numpy as np

from _timing import SMOKE, baseline_build, peer, seconds, sized, this_build

N, K = sized((1797, 60), (120, 8))
ROWS = (1, 8)
REPEAT = 200
CALLS = 20  # the calls counted per row under callgrind
TURNS = 3
MARKER = "math_gcd"  # the C function of math.gcd, which nothing else here calls: callgrind dumps before each call


def graph(rng):
    """The couplings (i < j, each pair once) of the K nearest neighbours of N points, and their
    similarities, made with NumPy alone."""
    points = rng.normal(size=(N, 64))
    squared = (points * points).sum(axis=1)
    distances = squared[:, None] + squared[None, :] - 2.0 * points @ points.T
    np.fill_diagonal(distances, np.inf)
    nearest = np.argpartition(distances, K, axis=1)[:, :K]
    i = np.repeat(np.arange(N), K)
    j = nearest.ravel()
    low, high = np.minimum(i, j), np.maximum(i, j)
    pairs = np.unique(low * N + high)
    low, high = pairs // N, pairs % N
    similarity = np.exp(-distances[low, high] / np.median(distances[low, high]))
    return low.astype(np.uint64), high.astype(np.uint64), -similarity


class Workload:
    def __init__(self):
        import tessaro._ts as ts

        self.ts = ts
        rng = np.random.default_rng(64)
        self.names = [f"x{i}" for i in range(N)]
        self.rows, self.cols, self.quads = graph(rng)
        self.linear = rng.uniform(-0.5, 0.5, N)
        args = (self.names, ts.PyVtype.Binary, 0.25, self.linear, np.arange(N, dtype=np.uint64), self.quads,
                self.rows, self.cols)
        self.plain = ts.PyBqmTranslator.to_ts(*args, "plain")
        self.balanced = ts.PyBqmTranslator.to_ts(*args, "balanced")
        self.balanced.add_constraint(ts.quicksum(self.balanced.environment.variables()) == N // 2, "balance")
        self.env = self.balanced.environment
        self.Y = {rows: rng.integers(0, 2, (rows, N)).astype(np.float64) for rows in ROWS}
        self.solutions = {rows: self.from_arrays(rows) for rows in ROWS}

    def from_arrays(self, rows):
        return self.ts.PySolution.from_arrays(self.Y[rows], self.names, self.env, None, None, None, None, None, None)

    def step(self, rows):
        return self.balanced.evaluate(self.from_arrays(rows))

    def calls(self):
        """Each row's call, by name."""
        out = {}
        for rows in ROWS:
            solution = self.solutions[rows]
            out[f"from_arrays {rows}"] = lambda rows=rows: self.from_arrays(rows)
            out[f"model.evaluate {rows}"] = lambda s=solution: self.plain.evaluate(s)
            out[f"model.evaluate balanced {rows}"] = lambda s=solution: self.balanced.evaluate(s)
            out[f"objective.evaluate {rows}"] = lambda s=solution: self.balanced.objective.evaluate(s)
            out[f"step {rows}"] = lambda rows=rows: self.step(rows)
        out["hash"] = lambda: hash(self.balanced)
        return out

    def check(self, sparse):
        """The step's values against SciPy's (or NumPy's, without SciPy) and its flags against the
        balance constraint's."""
        for rows in ROWS:
            Y = self.Y[rows]
            out = self.step(rows)
            diagonal = 0.25 + Y @ self.linear
            if sparse is not None:
                expected = self.scipy_values(sparse, Y) + diagonal
            else:
                y_i, y_j = Y[:, self.rows.astype(np.intp)], Y[:, self.cols.astype(np.intp)]
                expected = (y_i * y_j * self.quads).sum(axis=1) + diagonal
            np.testing.assert_allclose(out.obj_values, expected, rtol=1e-9, atol=1e-9)
            assert [view.feasible for view in out] == (Y.sum(axis=1) == N // 2).tolist()

    def csr(self, sparse):
        return sparse.csr_matrix((self.quads, (self.rows.astype(np.intp), self.cols.astype(np.intp))), shape=(N, N))

    def scipy_values(self, sparse, Y):
        q = self.csr(sparse)
        return np.array([y @ (q @ y) for y in Y])


def timed_child():
    """The best time of every row (and of SciPy's product) in this process, as JSON."""
    sparse = peer("scipy.sparse")
    work = Workload()
    times = {name: seconds(call, repeat=REPEAT) for name, call in work.calls().items()}
    if sparse is not None:
        q = work.csr(sparse)
        for rows in ROWS:
            Y = work.Y[rows]
            times[f"scipy {rows}"] = seconds(lambda: [y @ (q @ y) for y in Y], repeat=REPEAT)
    print(json.dumps(times))


def counted_child():
    """Each row's call CALLS times between marker calls (callgrind dumps at each)."""
    work = Workload()
    for call in work.calls().values():
        math.gcd(1, 1)
        for _ in range(CALLS):
            call()
    math.gcd(1, 1)


def instructions(build):
    """The instructions of one call of each row under `build`, by row name."""
    env = dict(os.environ, PYTHONPATH=f"{build}{os.pathsep}{os.path.dirname(os.path.abspath(__file__))}",
               PYTHONHASHSEED="0", TESSARO_NUM_THREADS="1", OMP_NUM_THREADS="1", OPENBLAS_NUM_THREADS="1")
    env.pop("TESSARO_BENCH_SMOKE", None)
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "cg.out")
        subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", f"--dump-before={MARKER}",
                        sys.executable, os.path.abspath(__file__), "--counted"], env=env, check=True,
                       capture_output=True)

        def total(path):
            with open(path) as lines:
                for line in lines:
                    if line.startswith(("summary:", "totals:")):
                        return int(line.split()[1])
            return 0

        # cg.out.1 up to the first marker, then one a row; cg.out itself after the last.
        dumps = sorted(glob.glob(out + ".*"), key=lambda p: int(p.rsplit(".", 1)[1]))
        totals = [total(path) for path in dumps]
    # The first dump is the set-up; each later one a row's calls, up to the marker ending it.
    return {name: count / CALLS for name, count in zip(row_names(), totals[1:])}


def row_names():
    for rows in ROWS:
        for what in ("from_arrays", "model.evaluate", "model.evaluate balanced", "objective.evaluate", "step"):
            yield f"{what} {rows}"
    yield "hash"


def print_instructions(builds):
    counts = [instructions(os.path.abspath(b)) for b in builds]
    print(f"{'row (instructions per call)':32}" + "".join(f"{os.path.relpath(b):>20}" for b in builds) +
          "   ratio to the first")
    for name in row_names():
        print(f"{name:32}" + "".join(f"{c[name] / 1e6:18.3f} M" for c in counts) +
              "".join(f"{c[name] / counts[0][name]:8.3f}" for c in counts[1:]))
    for c, build in zip(counts, builds):
        print(f"{os.path.relpath(build)}: " + ", ".join(
            f"{what} {rows}: {c[f'{what} {rows}'] / c[f'objective.evaluate {rows}']:.2f}x objective.evaluate"
            for rows in ROWS for what in ("model.evaluate", "model.evaluate balanced", "step")))


def main():
    if sys.argv[1:2] == ["--instructions"]:
        print_instructions(sys.argv[2:])
        return
    sparse = peer("scipy.sparse")
    Workload().check(sparse)
    if SMOKE:
        counted_child()
        print("local search: the rows ran once (smoke run)")
        return
    other = baseline_build()

    def child(build):
        env = dict(os.environ, PYTHONPATH=f"{build}{os.pathsep}{os.environ.get('PYTHONPATH', '')}",
                   TESSARO_NUM_THREADS="1")
        done = subprocess.run([sys.executable, os.path.abspath(__file__), "--timed"], env=env, capture_output=True,
                              text=True, check=True)
        return json.loads(done.stdout.splitlines()[-1])

    sides = [this_build()] + ([other] if other else [])
    runs = [[child(build) for build in sides] for _ in range(TURNS)]
    times = [{key: min(run[side][key] for run in runs) for key in runs[0][side]} for side in range(len(sides))]
    print(f"{N} binaries, K = {K}; best of {REPEAT} x {TURNS} turns, one thread")
    print(f"{'row':32} {'this build':>12}" + (f" {'baseline':>12} {'ratio':>7}" if other else ""))
    for key in times[0]:
        line = f"{key:32} {times[0][key] * 1e3:9.3f} ms"
        if other:
            line += f" {times[1][key] * 1e3:9.3f} ms {times[0][key] / times[1][key]:6.2f}x"
        print(line)
    for rows in ROWS:
        ours = times[0]
        line = f"step {rows}: {ours[f'step {rows}'] / ours[f'objective.evaluate {rows}']:.2f}x objective.evaluate"
        if f"scipy {rows}" in ours:
            line += f", {ours[f'step {rows}'] / ours[f'scipy {rows}']:.2f}x SciPy's CSR product"
        print(line)


if __name__ == "__main__":
    if sys.argv[1:2] == ["--timed"]:
        timed_child()
    elif sys.argv[1:2] == ["--counted"]:
        counted_child()
    else:
        main()
