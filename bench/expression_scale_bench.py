"""Building expressions at scale through the public API, each figure a ratio of two times (or two
sizes) measured in the same run (lower is better):

1. quicksum(2 * x[k] for k in order) over 10**6 distinct variables, in random order against
   ascending order (in a child process with a time limit: a build that grows with the square of
   the terms does not finish), beside the same ratio for a list of 2.0 * f[k] over floats: most of
   the difference of the orders is the interpreter's, which meets the objects out of memory order;
   and quicksum alone over lists of the terms made beforehand in either order;
2. `e += 2 * x[k]` over 10**5 distinct variables, random order against ascending order;
3. Python's `sum()` of 10**5 terms `2 * x[k]` (random order) against quicksum of the same;
4. `c @ x`, `x.sum()` and `np.sum(x)` over the object array of 10**5 variables that
   `add_variables` returns, against quicksum of the same terms;
5. quicksum of a dense QUBO, n = 1000 (499,500 products `c * x[i] * x[j]` from a generator),
   against the Python list of the same float products;
6. `e += a * x[i] * x[j]` over 10**5 random pairs of 10**5 variables against the same loop over
   floats;
7. the peak resident memory of the quicksum of (5), in a process of its own, against the heap the
   finished expression holds.

`python bench/expression_scale_bench.py [scale]`: `scale` (default 1) multiplies every size."""
import gc
import os
import random
import subprocess
import sys
import time

# NumPy's BLAS threads wait by spinning: on a shared machine they take the cores the timed work needs.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
import numpy as np  # noqa: E402

from _timing import sized  # noqa: E402
from peers import best, memory, qubo_data  # noqa: E402
from tessaro._ts import PyEnvironment, PyExpression, PyModel, PySense, quicksum  # noqa: E402

SCALE = float(sys.argv[1]) if len(sys.argv) > 1 and sys.argv[1] != "orders" else sized(1.0, 1e-4)
LIMIT = 120  # seconds for the child of row 1


def size(n):
    return max(10, int(n * SCALE))


def variables(n):
    model = PyModel("m", PySense.Min, PyEnvironment())
    x = model.add_variables("x", n)
    return model, x


def shuffled(n, seed):
    """A model, its n variables as a list, and the ids in a random order."""
    model, x = variables(n)
    order = list(range(n))
    random.Random(seed).shuffle(order)
    return model, list(x), order


def once(build):
    """The time of one run when it is long (the slow paths of the baseline are not repeated), else
    the best of several."""
    gc.collect()
    start = time.perf_counter()
    result = build()
    took = time.perf_counter() - start
    del result
    return took if took > 0.5 else min(took, best(build))


def line(title, mine, theirs, unit="ratio"):
    print(f"{title:<58} {mine:9.3f} s / {theirs:9.3f} s   {unit} {mine / theirs:6.2f}", flush=True)


def orders_child(n):
    """Row 1 in this process: prints both times, then those of the same generators over floats
    (the interpreter's own cost of visiting the objects in either order)."""
    _, x, order = shuffled(n, 1)
    ascending = best(lambda: quicksum(2 * x[k] for k in range(n)), repeat=2)
    in_order = best(lambda: quicksum(2 * x[k] for k in order), repeat=2)
    f = [float(k) for k in range(n)]
    floats_ascending = best(lambda: list(2.0 * f[k] for k in range(n)), repeat=2)
    floats_in_order = best(lambda: list(2.0 * f[k] for k in order), repeat=2)
    made_ascending = [2 * x[k] for k in range(n)]
    made_in_order = [2 * x[k] for k in order]
    lists = best(lambda: quicksum(made_in_order), repeat=2), best(lambda: quicksum(made_ascending), repeat=2)
    print(in_order, ascending, floats_in_order, floats_ascending, *lists)


def row_orders():
    n = size(1_000_000)
    try:
        out = subprocess.run([sys.executable, __file__, "orders", str(n)], capture_output=True, text=True,
                             timeout=LIMIT, check=True).stdout.split()
        line(f"1. quicksum 2*x[k], {n} vars: random / ascending", float(out[0]), float(out[1]))
        line(f"1. (floor) list of 2.0*f[k], {n} floats: random / ascending", float(out[2]), float(out[3]))
        line(f"1. quicksum of the terms made first: random / ascending", float(out[4]), float(out[5]))
    except subprocess.TimeoutExpired:
        print(f"1. quicksum 2*x[k], {n} vars: random / ascending        did not finish in {LIMIT} s", flush=True)


def row_in_place():
    n = size(100_000)
    model, x, order = shuffled(n, 2)

    def build(indices):
        e = PyExpression(model.environment)
        for k in indices:
            e += 2 * x[k]
        return e

    line(f"2. e += 2*x[k], {n} vars: random / ascending", best(lambda: build(order)), best(lambda: build(range(n))))


def row_sum():
    n = size(100_000)
    _, x, order = shuffled(n, 3)
    line(f"3. sum() of {n} terms / quicksum", once(lambda: sum(2 * x[k] for k in order)),
         best(lambda: quicksum(2 * x[k] for k in order)))


def row_numpy():
    n = size(100_000)
    _, x = variables(n)
    c = np.random.default_rng(4).uniform(-1, 1, n)
    terms = list(zip(c.tolist(), x.tolist()))
    by_quicksum = best(lambda: quicksum(ci * xi for ci, xi in terms))
    line(f"4. c @ x, {n} vars / quicksum", once(lambda: c @ x), by_quicksum)
    plain = best(lambda: quicksum(x))
    line(f"4. x.sum(), {n} vars / quicksum", once(lambda: x.sum()), plain)
    line(f"4. np.sum(x), {n} vars / quicksum", once(lambda: np.sum(x)), plain)


def row_dense():
    n = size(1000)
    _, x = variables(n)
    x = list(x)
    c = qubo_data(n)
    f = [1.0 + i / n for i in range(n)]
    mine = best(lambda: quicksum(c[i][j] * x[i] * x[j] for i in range(n) for j in range(i + 1, n)))
    floats = best(lambda: list(c[i][j] * f[i] * f[j] for i in range(n) for j in range(i + 1, n)))
    line(f"5. quicksum dense QUBO n={n} / list of float products", mine, floats)


def row_pairs():
    n = size(100_000)
    model, x = variables(n)
    x = list(x)
    rng = random.Random(5)
    f = [rng.uniform(-1, 1) for _ in range(n)]
    pairs = [(rng.uniform(-1, 1), rng.randrange(n), rng.randrange(n)) for _ in range(n)]

    def ours():
        e = PyExpression(model.environment)
        for a, i, j in pairs:
            e += a * x[i] * x[j]
        return e

    def floats():
        e = 0.0
        for a, i, j in pairs:
            e += a * f[i] * f[j]
        return e

    line(f"6. e += a*x[i]*x[j], {n} pairs / the loop over floats", best(ours), best(floats))


def row_memory():
    n = size(1000)
    m = memory("ours", n)
    print(f"{'7. quicksum dense QUBO n=' + str(n) + ': peak / held':<58} {m['peak'] / 2**20:9.1f} MB / "
          f"{m['held'] / 2**20:9.1f} MB  ratio {m['ratio']:6.2f}", flush=True)


if __name__ == "__main__":
    if len(sys.argv) > 2 and sys.argv[1] == "orders":
        orders_child(int(sys.argv[2]))
    else:
        for row in (row_orders, row_in_place, row_sum, row_numpy, row_dense, row_pairs, row_memory):
            row()
