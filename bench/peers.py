"""Model building through the public API beside the peers (dimod, pyqubo, pulp) in one run, each
ratio printed as ours / theirs (lower is better). A peer that cannot be imported is skipped.

1. Dense QUBO sum_{i<j} c[i][j] x[i] x[j] over binary variables, n = 1000 and 2000, built with
   quicksum over a generator: time against dimod's `add_quadratic_from` over the same (i, j, c)
   tuples and against the pure-Python list of the same products; peak resident memory of the call
   (in a process of its own) against the memory the finished expression holds.
2. The same QUBO with `+=` in a loop, against the quicksum time.
3. (quicksum(x)) ** 2 over n = 2000 integer variables against dimod's fastest way to the same model.
4. A linear model of 10**4 integer variables and 2000 equality constraints of 50 terms each,
   against PuLP and dimod's constrained quadratic model.
5. Time per term of (1) at n = 2000 against n = 1000 (flat is 1.0).

Times are the best of REPEAT runs; every ratio compares figures of the same run."""
import ctypes
import gc
import importlib
import json
import random
import resource
import subprocess
import sys
import time

from _timing import peer, sized

REPEAT = sized(3, 1)
# The sizes of the dense QUBO (the first the memory row's), of the square, of the linear model
# (variables, constraints, width) and of the sparse QUBO's variables.
DENSE = sized((1000, 2000), (20, 40))
SQUARE = sized(2000, 40)
LINEAR = sized((10_000, 2000, 50), (100, 5, 50))
SPARSE = sized(100_000, 1000)


def best(build, repeat=REPEAT):
    times = []
    for _ in range(repeat):
        gc.collect()
        start = time.perf_counter()
        result = build()
        times.append(time.perf_counter() - start)
        del result
    return min(times)


def qubo_data(n):
    rng = random.Random(n)
    return [[rng.uniform(-1, 1) for _ in range(n)] for _ in range(n)]


def ns(seconds, count):
    return seconds / count * 1e9


# ---- memory, each measurement in a process of its own ----

def heap_in_use():
    """Bytes the C allocator has handed out and not taken back (glibc's mallinfo2)."""
    class MallInfo2(ctypes.Structure):
        _fields_ = [(name, ctypes.c_size_t) for name in
                    ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks",
                     "fordblks", "keepcost")]
    libc = ctypes.CDLL(None)
    libc.mallinfo2.restype = MallInfo2
    info = libc.mallinfo2()
    return info.uordblks + info.hblkhd


def resident_now():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * resource.getpagesize()


def peak_resident():
    """The peak resident size of this process (the kernel's high-water mark, which, unlike ru_maxrss,
    starts anew with the program and is not inherited from the parent)."""
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024


def memory_child(kind, n):
    """Prints {"peak": bytes, "held": bytes, "terms": count} for one build in this process."""
    c = qubo_data(n) if kind != "sparse" else None
    terms = n * (n - 1) // 2
    if kind == "ours":
        from tessaro._ts import PyEnvironment, PyVariable, PyVtype, quicksum
        env = PyEnvironment()
        x = [PyVariable(f"x{i}", PyVtype.Binary, env=env) for i in range(n)]
        build = lambda: quicksum(c[i][j] * x[i] * x[j] for i in range(n) for j in range(i + 1, n))
    elif kind == "sparse":
        from tessaro._ts import PyEnvironment, PyVariable, PyVtype, quicksum
        env = PyEnvironment()
        x = [PyVariable(f"x{i}", PyVtype.Binary, env=env) for i in range(n)]
        per = 100
        terms = n * per
        rng = random.Random(3)
        # 10**5 variables with 100 partners each, drawn as the generator runs.
        build = lambda: quicksum(rng.uniform(-1, 1) * x[i] * x[(i + 1 + rng.randrange(n - 1)) % n]
                                 for i in range(n) for _ in range(per))
    else:
        dimod = importlib.import_module("dimod")
        bqm = dimod.BinaryQuadraticModel(dimod.BINARY)

        def build():
            bqm.add_quadratic_from((i, j, c[i][j]) for i in range(n) for j in range(i + 1, n))
            return bqm
    gc.collect()
    held_before, resident_before = heap_in_use(), resident_now()
    result = build()
    peak = peak_resident() - resident_before
    held = heap_in_use() - held_before
    print(json.dumps({"peak": peak, "held": held, "terms": terms}))
    del result


def memory(kind, n):
    """memory_child's figures, and "ratio", peak over held: NaN where nothing counts as held (glibc's
    counts do not see a sanitizer's allocator)."""
    out = json.loads(subprocess.run([sys.executable, __file__, "memory", kind, str(n)], check=True,
                                    capture_output=True, text=True).stdout)
    out["ratio"] = out["peak"] / out["held"] if out["held"] else float("nan")
    return out


# ---- the workloads ----

def dense_qubo(n, dimod, pyqubo):
    from tessaro._ts import PyEnvironment, PyExpression, PyVariable, PyVtype, quicksum

    c = qubo_data(n)
    terms = n * (n - 1) // 2
    env = PyEnvironment()
    x = [PyVariable(f"x{i}", PyVtype.Binary, env=env) for i in range(n)]
    f = [1.0 + i / n for i in range(n)]

    def ours():
        return quicksum(c[i][j] * x[i] * x[j] for i in range(n) for j in range(i + 1, n))

    def in_place():
        q = PyExpression(env)
        for i in range(n):
            ci, xi = c[i], x[i]
            for j in range(i + 1, n):
                q += ci[j] * xi * x[j]
        return q

    def baseline():
        return list(c[i][j] * f[i] * f[j] for i in range(n) for j in range(i + 1, n))

    assert ours().is_equal(in_place())
    t = {"quicksum": best(ours), "+=": best(in_place), "list": best(baseline)}
    if dimod is not None:
        def with_dimod():
            bqm = dimod.BinaryQuadraticModel(dimod.BINARY)
            bqm.add_quadratic_from((i, j, c[i][j]) for i in range(n) for j in range(i + 1, n))
            return bqm
        t["dimod"] = best(with_dimod)
    if pyqubo is not None and n <= 1000:
        def with_pyqubo():
            y = [pyqubo.Binary(f"x{i}") for i in range(n)]
            return sum(c[i][j] * y[i] * y[j] for i in range(n) for j in range(i + 1, n)).compile().to_qubo()
        t["pyqubo"] = best(with_pyqubo, 1)

    mine = t["quicksum"]
    print(f"[1] n={n}: {terms} terms   quicksum {ns(mine, terms):5.0f} ns/term   "
          f"list {ns(t['list'], terms):5.0f} ns/term -> ratio {mine / t['list']:5.2f} (target <= 3)")
    if "dimod" in t:
        print(f"[1] n={n}: dimod add_quadratic_from {ns(t['dimod'], terms):5.0f} ns/term -> ratio "
              f"{mine / t['dimod']:5.2f} (target <= 0.8)")
    if "pyqubo" in t:
        print(f"[1] n={n}: pyqubo sum+compile {ns(t['pyqubo'], terms):5.0f} ns/term -> ratio {mine / t['pyqubo']:5.3f}")
    mem = memory("ours", n)
    line = (f"[1] n={n}: memory: peak +{mem['peak'] / terms:5.1f} B/term, result holds {mem['held'] / terms:5.1f} "
            f"B/term -> ratio {mem['ratio']:5.2f} (target <= 2)")
    if dimod is not None:
        theirs = memory("dimod", n)
        line += f"   dimod peak +{theirs['peak'] / terms:5.1f} B/term"
    print(line)
    print(f"[2] n={n}: += in a loop {ns(t['+='], terms):5.0f} ns/term -> ratio to quicksum "
          f"{t['+='] / mine:5.2f} (target <= 1.2)")
    return ns(mine, terms)


def square(n, dimod):
    from tessaro._ts import PyEnvironment, PyVariable, PyVtype, quicksum

    env = PyEnvironment()
    x = [PyVariable(f"x{i}", PyVtype.Integer, env=env) for i in range(n)]
    s = quicksum(x)
    mine = best(lambda: s ** 2)
    line = f"[3] n={n}: (quicksum(x))**2 {mine:6.3f} s"
    if dimod is not None:
        def symbolic():
            y = [dimod.Integer(i) for i in range(n)]
            t = dimod.quicksum(y)
            return t * t

        def bulk():
            qm = dimod.QuadraticModel()
            qm.add_variables_from("INTEGER", range(n))
            qm.add_quadratic_from((i, j, 2.0) for i in range(n) for j in range(i + 1, n))
            qm.add_quadratic_from((i, i, 1.0) for i in range(n))
            return qm
        theirs = {"symbolic t*t": best(symbolic, 1), "add_quadratic_from": best(bulk, 1)}
        name = min(theirs, key=theirs.get)
        line += (f"   dimod fastest ({name}) {theirs[name]:6.3f} s -> ours {theirs[name] / mine:5.2f}x faster "
                 f"(target >= 2)")
    print(line)


def linear_model(dimod, pulp):
    from tessaro._ts import PyModel, PySense, PyVtype, quicksum

    variables, constraints, width = LINEAR
    rng = random.Random(11)
    rows = [(rng.sample(range(variables), width), [rng.randint(-9, 9) or 1 for _ in range(width)],
             rng.randint(-50, 50)) for _ in range(constraints)]

    def ours():
        model = PyModel("bench", PySense.Min, None)
        x = list(model.add_variables("x", variables, vtype=PyVtype.Integer, lower=0.0, upper=10.0))
        for idx, coefficients, rhs in rows:
            model.add_constraint(quicksum(a * x[k] for k, a in zip(idx, coefficients)) == rhs)
        return model

    mine = best(ours)
    line = f"[4] linear model {variables} integer variables, {constraints}x{width}: ours {mine:6.3f} s"
    if pulp is not None:
        def with_pulp():
            prob = pulp.LpProblem("bench", pulp.LpMinimize)
            y = [pulp.LpVariable(f"x{i}", 0, 10, cat="Integer") for i in range(variables)]
            for idx, coefficients, rhs in rows:
                prob += pulp.lpSum(a * y[k] for k, a in zip(idx, coefficients)) == rhs
            return prob
        theirs = best(with_pulp)
        line += f"   pulp {theirs:6.3f} s -> {theirs / mine:5.1f}x faster (target >= 5)"
    if dimod is not None:
        def with_cqm():
            cqm = dimod.ConstrainedQuadraticModel()
            y = [dimod.Integer(f"x{i}", lower_bound=0, upper_bound=10) for i in range(variables)]
            for idx, coefficients, rhs in rows:
                cqm.add_constraint(dimod.quicksum(a * y[k] for k, a in zip(idx, coefficients)) == rhs)
            return cqm
        theirs = best(with_cqm, 1)
        line += f"   dimod CQM {theirs:6.3f} s -> {theirs / mine:5.1f}x faster (target >= 5)"
    print(line)


def main():
    dimod, pyqubo, pulp = peer("dimod"), peer("pyqubo"), peer("pulp")
    per_term = {n: dense_qubo(n, dimod, pyqubo) for n in DENSE}
    square(SQUARE, dimod)
    linear_model(dimod, pulp)
    small, large = DENSE
    print(f"[5] time per term n={large} / n={small}: {per_term[large] / per_term[small]:5.2f} (flat is 1.0)")
    sparse = memory("sparse", SPARSE)
    print(f"sparse QUBO {sparse['terms']} terms over {SPARSE} variables from a generator: peak "
          f"+{sparse['peak'] / sparse['terms']:5.1f} B/term, result holds {sparse['held'] / sparse['terms']:5.1f} "
          f"B/term -> ratio {sparse['ratio']:5.2f} (target < 2)")


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "memory":
        memory_child(sys.argv[2], int(sys.argv[3]))
    else:
        main()
