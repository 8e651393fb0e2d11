"""Building a dense QUBO through the public API, sum_{i<j} c[i][j] x[i] x[j] over binary variables,
with quicksum over a generator and with `+=` in a loop. Each is timed against the same loop in
pure Python that multiplies floats and appends them to a list (the interpreter's own cost of the
loop), in the same run: ratio = ours / baseline (lower is better). Two sizes show whether the time
per term stays flat."""
import random
import time

from tessaro._ts import PyEnvironment, PyExpression, PyVariable, PyVtype, quicksum

from _timing import sized

REPEAT = sized(3, 1)


def best(build):
    times = []
    for _ in range(REPEAT):
        start = time.perf_counter()
        build()
        times.append(time.perf_counter() - start)
    return min(times)


def run(n):
    rng = random.Random(n)
    env = PyEnvironment()
    x = [PyVariable(f"x{i}", PyVtype.Binary, env=env) for i in range(n)]
    f = [rng.uniform(-1, 1) for _ in range(n)]
    c = [[rng.uniform(-1, 1) for _ in range(n)] for _ in range(n)]
    terms = n * (n - 1) // 2

    def baseline_generator():
        return list(c[i][j] * f[i] * f[j] for i in range(n) for j in range(i + 1, n))

    def with_quicksum():
        return quicksum(c[i][j] * x[i] * x[j] for i in range(n) for j in range(i + 1, n))

    def baseline_loop():
        out = []
        for i in range(n):
            ci, fi = c[i], f[i]
            for j in range(i + 1, n):
                out.append(ci[j] * fi * f[j])
        return out

    def with_in_place():
        q = PyExpression(env)
        for i in range(n):
            ci, xi = c[i], x[i]
            for j in range(i + 1, n):
                q += ci[j] * xi * x[j]
        return q

    assert with_quicksum().is_equal(with_in_place())
    for title, ours, theirs in (("quicksum(generator)", with_quicksum, baseline_generator),
                                ("+= in a loop", with_in_place, baseline_loop)):
        mine, base = best(ours), best(theirs)
        print(f"n={n:5} {title:<20} {terms:>8} terms  {mine:6.3f} s  {mine / terms * 1e9:6.0f} ns/term   "
              f"baseline {base / terms * 1e9:5.0f} ns/term   ratio {mine / base:5.2f}")


for size in sized((500, 1000), (20, 40)):
    run(size)
