"""The quadratic store's rows, against another build of the module measured in the same run.

1. chain: quicksum(2 * x[i] * x[z] for i in order), each term a new row, ROWS rows in random
   order; time per term, ours over the other build's.
2. arrays: PyBqmTranslator.to_ts of TERMS quadratic entries over VARIABLES variables, against a
   NumPy COO build of the same arrays (pairs ordered, a stable argsort of the pair keys, sums by
   np.add.reduceat); each build's ratio to NumPy.
3. memory: the resident memory held per stored quadratic term by quicksum(c * x[i] * x[j]) of
   random pairs over SPARSE_VARIABLES variables, at 10^6 and MEMORY_TERMS terms (resident size
   after minus before, each after malloc_trim, in a child).

Every figure comes from a child process of its own (PYTHONPATH pointing at the build), the builds
taking turns; of the times the best of TURNS is kept, memory is measured once.

    python bench/quadratic_rows_bench.py --against /work/base/build [--scale 0.1]
"""
import argparse
import ctypes
import gc
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))  # for the children, run with -P
from _timing import sized  # noqa: E402

ROWS = 10**6
TERMS = 10**7
VARIABLES = sized(10**4, 100)
SPARSE_VARIABLES = sized(10**5, 1000)
TURNS = sized(2, 1)
MEMORY_TERMS = 10**7


def resident():
    ctypes.CDLL("libc.so.6").malloc_trim(0)
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def arrays(terms):
    import numpy as np

    rng = np.random.default_rng(terms)
    quads = rng.normal(size=terms)
    rows = rng.integers(0, VARIABLES, terms, dtype=np.uint64)
    cols = rng.integers(0, VARIABLES, terms, dtype=np.uint64)
    return quads, rows, cols


def to_ts(quads, rows, cols):
    import numpy as np
    from tessaro._ts import PyBqmTranslator, PyVtype

    names = [f"x{i}" for i in range(VARIABLES)]
    empty_f, empty_i = np.zeros(0), np.zeros(0, dtype=np.uint64)
    return PyBqmTranslator.to_ts(names, PyVtype.Binary, 0.0, empty_f, empty_i, quads, rows, cols, None)


def child(kind, size):
    if kind == "chain":
        import random

        from tessaro._ts import PyEnvironment, PyVariable, PyVtype, quicksum

        env = PyEnvironment()
        x = [PyVariable(f"x{i}", PyVtype.Binary, env=env) for i in range(size + 1)]
        order = list(range(size))
        random.Random(size).shuffle(order)
        z = x[size]
        gc.collect()
        start = time.perf_counter()
        q = quicksum(2 * x[i] * z for i in order)
        assert q.has_quadratic()  # a read: what was left pending is placed
        took = time.perf_counter() - start
        return {"seconds": took}
    if kind == "arrays":
        from _coo import coo_build

        quads, rows, cols = arrays(size)
        start = time.perf_counter()
        model = to_ts(quads, rows, cols)
        ours = time.perf_counter() - start
        del model
        start = time.perf_counter()
        coo = coo_build(quads, rows, cols, VARIABLES)
        numpy_time = time.perf_counter() - start
        return {"seconds": ours, "numpy": numpy_time, "stored": int(len(coo[2]))}
    if kind == "memory":
        import random

        from tessaro._ts import PyEnvironment, PyVariable, PyVtype, quicksum

        env = PyEnvironment()
        x = [PyVariable(f"x{i}", PyVtype.Binary, env=env) for i in range(SPARSE_VARIABLES)]
        rng = random.Random(size)
        pairs = [(rng.randrange(SPARSE_VARIABLES), rng.randrange(SPARSE_VARIABLES), rng.uniform(-1, 1))
                 for _ in range(size)]
        stored = len({(min(i, j), max(i, j)) for i, j, _ in pairs})
        quicksum(c * x[i] * x[j] for i, j, c in pairs[:10])  # the memory of the first use not counted
        gc.collect()
        before = resident()
        q = quicksum(c * x[i] * x[j] for i, j, c in pairs)
        assert q.has_quadratic()
        gc.collect()
        after = resident()
        return {"bytes": after - before, "stored": stored}
    raise ValueError(kind)


def run(build, kind, size):
    env = dict(os.environ, PYTHONPATH=os.path.abspath(build))
    done = subprocess.run([sys.executable, "-P", os.path.abspath(__file__), "--child", kind, str(size)], env=env,
                          capture_output=True, text=True, check=True)
    return json.loads(done.stdout)


def best(build, kind, size, key):
    results = [run(build, kind, size) for _ in range(TURNS)]
    return min(results, key=lambda r: r[key])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--against", required=False, help="a build folder of another version of the module")
    parser.add_argument("--scale", type=float, default=sized(1.0, 1e-4), help="a factor on every size")
    parser.add_argument("--child", nargs=2, help=argparse.SUPPRESS)
    arguments = parser.parse_args()
    if arguments.child:
        print(json.dumps(child(arguments.child[0], int(arguments.child[1]))))
        return
    import tessaro

    ours = os.path.dirname(os.path.dirname(os.path.abspath(tessaro.__file__)))
    builds = [("ours", ours)] + ([("other", arguments.against)] if arguments.against else [])
    rows = int(ROWS * arguments.scale)
    terms = int(TERMS * arguments.scale)

    chain = {name: best(path, "chain", rows, "seconds") for name, path in builds}
    line = f"chain, {rows} new rows in random order: " + "  ".join(
        f"{name} {chain[name]['seconds'] / rows * 1e9:.0f} ns/term" for name, _ in builds)
    if arguments.against:
        line += f"  ratio {chain['ours']['seconds'] / chain['other']['seconds']:.2f}"
    print(line, flush=True)

    built = {name: best(path, "arrays", terms, "seconds") for name, path in builds}
    line = f"to_ts, {terms} entries over {VARIABLES} variables / NumPy COO: " + "  ".join(
        f"{name} {built[name]['seconds']:.2f} s = {built[name]['seconds'] / built[name]['numpy']:.2f}x"
        for name, _ in builds)
    print(line, flush=True)

    for size in sorted({int(10**6 * arguments.scale), int(MEMORY_TERMS * arguments.scale)}):
        held = {name: run(path, "memory", size) for name, path in builds}  # resident memory: one run
        stored = held["ours"]["stored"]
        print(f"memory held by quicksum of {size} random pairs ({stored} stored terms): " + "  ".join(
            f"{name} {held[name]['bytes'] / stored:.1f} B/term" for name, _ in builds), flush=True)


if __name__ == "__main__":
    main()
