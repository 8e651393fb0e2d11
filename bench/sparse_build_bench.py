"""A sparse expression over 10**5 binary variables with random quadratic terms,
quicksum(c * x[i] * x[j] for ...), through the public API, timed against the same generator over
floats collected into a list, in the same run (ratio = ours / baseline, lower is better). Two
sizes show whether the time per term stays flat."""
import random
import time

from tessaro._ts import PyEnvironment, PyVariable, PyVtype, quicksum

from _timing import sized

NUM_VARIABLES = sized(100_000, 1000)


def run(x, f, rng, terms):
    n = len(x)
    pairs = [(rng.randrange(n), rng.randrange(n), rng.uniform(-1, 1)) for _ in range(terms)]
    pairs = [(i, j, c) for i, j, c in pairs if i != j]

    start = time.perf_counter()
    out = list(c * f[i] * f[j] for i, j, c in pairs)
    base = time.perf_counter() - start
    del out

    start = time.perf_counter()
    q = quicksum(c * x[i] * x[j] for i, j, c in pairs)
    mine = time.perf_counter() - start
    count = len(pairs)
    assert q.has_quadratic()
    print(f"{count:>8} quadratic terms over {n} variables  {mine:6.3f} s  {mine / count * 1e9:6.0f} ns/term   "
          f"baseline {base / count * 1e9:5.0f} ns/term   ratio {mine / base:5.2f}")


rng = random.Random(7)
env = PyEnvironment()
x = [PyVariable(f"x{i}", PyVtype.Binary, env=env) for i in range(NUM_VARIABLES)]
f = [rng.uniform(-1, 1) for _ in range(NUM_VARIABLES)]
for size in sized((250_000, 1_000_000), (1000, 4000)):
    run(x, f, rng, size)
