"""Instructions of the rows that the binding's fast paths and the evaluation are judged by, counted
by valgrind's callgrind for one build or several side by side, each build's module found in its
build folder:

- per term of quicksum and of `+=` over the products of the dense QUBO of product_instructions.py
  (n = 1000, its children), and the chain of sums there (10**5 rows), whole;
- the module's calls into Python code: filter with a predicate that keeps every sample (per call),
  and a pass manager's run of a transformation pass written in Python (per run), whole;
- evaluation, whole: PyExpression.evaluate of a dense quadratic objective over binary, spin and
  real variables, and of a one-term expression (a hundred calls, per call); PySolution.from_arrays; the transformation
  record's backward over the binary and integer columns of the end-to-end road (evaluate_bench.py's
  workloads, smaller: a count under valgrind runs some fifty times slower); PyExpression.evaluate
  of evaluate_bench.py's objective of 10**6 quadratic terms over 10**5 binaries on a solution of
  one row, at its full size (the set-up of a few rows of a large model, which its time hides);
  PyModel.evaluate of 10 rows on a model of 3-term constraints over 200 binaries, per constraint;
- PySolution.remove_vars of the last tenth of the columns of a solution of 100 rows over 10**3,
  10**4 and 10**5 real columns, per removed column (the three should be alike: one pass over the
  columns, whatever their number); remove_var of the first tenth of the same columns one call each,
  and `constraints.remove` of the first tenth of a model's 10**3, 10**4 and 10**5 constraints one
  key each, first to last, per call (alike too: a removal costs the same wherever it stands);
- PyLpTranslator.to_ts of an LP text of 2 * 10**5 rows, per row: "lp named rows", every row named
  `c<its position>`, and "lp unnamed rows", 10**5 unnamed rows and then 10**5 rows named
  `c0`, `c1`, ..., so that every unnamed row's own key is taken and it takes one above (the
  second should stay within twice the first: the keys of unnamed rows take one rising probe).

A row is the count of a child process less that of a child that makes the same data only. Each
row is given for the whole process and for the module's own functions (those of the build's
`_ts` module, without the interpreter's and the C library's), under PYTHONHASHSEED=0 and one
thread; with several builds, each against the first (the ratio of the whole counts). The whole
count of a row can move by some 0.4 M between builds whose own counts agree: the interpreter's
allocator frees the same objects at a cost that depends on where its arenas happen to lie, which
moves with the module's size and the process's environment. On a row of a few tens of millions the
own count then tells.

The figures beside the binding's kept fast paths are made with it: build the tree with the path
taken away (its comment says against what it is measured) into a second folder, and count both:

    .venv/bin/python bench/instruction_counts.py build-without-the-path build

The kept fast paths of the operator road, each with its figure beside it (quicksum/term, +=/term,
chain):
- the operand's exact types before the general match (src/python/args/ops_other.hpp,
  OperandMatch::exact);
- an operator's exact step out of OperandMatch (src/python/expression/arithmetic.hpp,
  operator_member);
- the module's own expression read in place (src/python/args/ops_other.cpp,
  OperandMatch::own_expression);
- quicksum's folded run, and a small product added at once to it (src/python/expression/
  quicksum.cpp, `may_fold` and release_product);
- objects made without PyObject_Init (src/python/frame/object.hpp).

Usage: instruction_counts.py BUILD [BUILD ...] [--rows NAME,...]. Without a build it counts
nothing (`make bench` has product_instructions.py for the first rows); in the smoke run each child
runs once, uncounted."""
import argparse
import os
import re
import subprocess
import sys
import tempfile

from _timing import SMOKE, sized

HERE = os.path.dirname(os.path.abspath(__file__))
PRODUCTS = os.path.join(HERE, "product_instructions.py")
N = sized(1000, 30)  # product_instructions.py's size (its chain's is its own)
TERMS = N * (N - 1) // 2

# Evaluation sizes.
DENSE_N, DENSE_SAMPLES = sized((200, 2000), (20, 50))
WIDE_ROWS, WIDE_COLS = sized((10**4, 100), (100, 10))
ROAD = sized((730, 73, 184, 2000), (73, 7, 18, 100))  # binaries, integers, constraints, samples
ONE_TERM_CALLS = sized(100, 3)  # evaluations of one term on the dense solution, counted per call
FEW_N, FEW_TERMS = sized((10**5, 10**6), (1000, 10**4))  # evaluate_bench.py's few rows of a large model
MODEL_CONSTRAINTS = sized(5000, 20)  # PyModel.evaluate's constraints, on 10 rows over 200 binaries
REMOVE_ROWS, REMOVE_SIZES = 100, sized((10**3, 10**4, 10**5), (10, 100, 1000))  # remove_vars: rows, columns
FILTERED, PASS_RUNS = sized((10**4, 1000), (100, 10))  # samples that filter's predicate sees; runs of a pass
LP_ROWS = sized(10**5, 100)  # each half of the LP texts' rows

# (row, the child's mode, its setup's mode, what a unit is): the product rows run
# product_instructions.py's children, the evaluation rows this file's.
ROWS = [
    ("quicksum", "quicksum", "setup", TERMS, "per term"),
    ("+=", "+=", "setup", TERMS, "per term"),
    ("chain", "chain", "chain setup", 10**6, "M"),
    ("filter", "filter", "filter setup", FILTERED, "per call"),
    ("python pass", "python pass", "python pass setup", PASS_RUNS, "per run"),
    ("evaluate binary", "dense Binary", "dense Binary setup", 10**6, "M"),
    ("evaluate spin", "dense Spin", "dense Spin setup", 10**6, "M"),
    ("evaluate real", "dense Real", "dense Real setup", 10**6, "M"),
    ("one term", "one term", "dense Binary setup", ONE_TERM_CALLS, "per call"),
    ("from_arrays", "from_arrays", "from_arrays setup", 10**6, "M"),
    ("backward", "backward", "backward setup", 10**6, "M"),
    ("one row", "one row", "one row setup", 10**6, "M"),
    ("model evaluate", "model evaluate", "model evaluate setup", MODEL_CONSTRAINTS, "per constraint"),
] + [(f"remove_vars {n}", f"remove_vars {n}", f"remove_vars {n} setup", n // 10, "per col") for n in REMOVE_SIZES] + [
    (f"{kind} {n}", f"{kind} {n}", f"{kind} {n} setup", n // 10, "per call")
    for kind in ("remove_var", "constraints.remove") for n in REMOVE_SIZES] + [
    ("lp named rows", "lp named", "lp named setup", 2 * LP_ROWS, "per row"),
    ("lp unnamed rows", "lp unnamed", "lp unnamed setup", 2 * LP_ROWS, "per row"),
]


def lp_rows_text(unnamed):
    """An LP text of 2 * LP_ROWS rows over two variables: named `c<position>`, or the first half
    unnamed and the second named `c0`, `c1`, ... (the keys the first half would take)."""
    rows = [f" x + y <= {k}\n" if unnamed and k < LP_ROWS else f" c{k % LP_ROWS if unnamed else k}: x + y <= {k}\n"
            for k in range(2 * LP_ROWS)]
    return "Minimize\n obj: x + y\nSubject To\n" + "".join(rows) + "End\n"


def evaluation_child(mode):
    import numpy as np

    import tessaro._ts as ts
    from _road import road_model

    rng = np.random.default_rng(60)
    setup = mode.endswith(" setup")
    kind = mode.removesuffix(" setup")
    if kind.startswith("dense") or kind == "one term":
        vtype = getattr(ts.PyVtype, kind.split()[1] if kind.startswith("dense") else "Binary")
        model = ts.PyModel("dense", ts.PySense.Min, ts.PyEnvironment())
        unbounded = {"lower": ts.PyUnbounded} if vtype == ts.PyVtype.Real else {}
        x = list(model.add_variables("x", DENSE_N, vtype, **unbounded))
        rows = rng.uniform(-1.0, 1.0, (DENSE_N, DENSE_N)).tolist()
        objective = ts.quicksum(rows[i][j] * x[i] * x[j] for i in range(DENSE_N) for j in range(i + 1, DENSE_N))
        objective += ts.quicksum(rows[i][i] * x[i] for i in range(DENSE_N)) + 0.5
        if vtype == ts.PyVtype.Binary:
            X = rng.integers(0, 2, (DENSE_SAMPLES, DENSE_N)).astype(np.float64)
        elif vtype == ts.PyVtype.Spin:
            X = 2.0 * rng.integers(0, 2, (DENSE_SAMPLES, DENSE_N)) - 1.0
        else:
            X = rng.normal(size=(DENSE_SAMPLES, DENSE_N))
        solution = ts.PySolution.from_arrays(X, [v.name for v in x], model.environment, None, None, None, None,
                                             None, None)
        one = 2.0 * x[0]
        for _ in range(0 if setup else ONE_TERM_CALLS if kind == "one term" else 1):
            (one if kind == "one term" else objective).evaluate(solution)
    elif kind == "from_arrays":
        model = ts.PyModel("wide", ts.PySense.Min, ts.PyEnvironment())
        names = [v.name for v in model.add_variables("x", WIDE_COLS)]
        X = rng.integers(0, 2, (WIDE_ROWS, WIDE_COLS)).astype(np.float64)
        if not setup:
            ts.PySolution.from_arrays(X, names, model.environment, None, None, None, None, None, None)
    elif kind == "backward":
        binaries, integers, constraints, samples = ROAD
        out = ts.PyPassManager([ts.PyToUnconstrainedBinaryPipeline(10.0)]).run(
            road_model(rng, binaries, integers, constraints))
        names = [v.name for v in out.model.environment.variables()]
        X = rng.integers(0, 2, (samples, len(names))).astype(np.float64)
        solution = ts.PySolution.from_arrays(X, names, out.model.environment, None, None, None, None, None, None)
        if not setup:
            out.record.backward(solution)
    elif kind == "one row":
        names = [f"x{i}" for i in range(FEW_N)]
        i, j = rng.integers(0, FEW_N, (2, FEW_TERMS), dtype=np.uint64)
        i, j = i[i != j], j[i != j]
        model = ts.PyBqmTranslator.to_ts(names, ts.PyVtype.Binary, 0.0, np.zeros(0), np.zeros(0, dtype=np.uint64),
                                         rng.uniform(-1.0, 1.0, len(i)), i, j, None)
        Y = rng.integers(0, 2, (1, FEW_N)).astype(np.float64)
        solution = ts.PySolution.from_arrays(Y, names, model.environment, None, None, None, None, None, None)
        if not setup:
            model.objective.evaluate(solution)
    elif kind == "model evaluate":
        model = ts.PyModel("rows", ts.PySense.Min, ts.PyEnvironment())
        x = list(model.add_variables("x", 200))
        for k in range(MODEL_CONSTRAINTS):
            model.add_constraint(x[k % 200] + 2 * x[(k + 1) % 200] - x[(k + 3) % 200] <= 1, f"c{k}")
        X = rng.integers(0, 2, (10, 200)).astype(np.float64)
        solution = ts.PySolution.from_arrays(X, [v.name for v in x], model.environment, None, None, None, None,
                                             None, None)
        if not setup:
            model.evaluate(solution)
    elif kind.startswith("remove_vars"):
        solution, last = remove_vars_case(int(kind.split()[1]))
        if not setup:
            solution.remove_vars(last)
    elif kind.startswith("lp "):
        text = lp_rows_text(kind == "lp unnamed")
        if not setup:
            ts.PyLpTranslator.to_ts(text)
    elif kind.startswith("remove_var "):
        solution, first = remove_vars_case(int(kind.split()[1]), first=True)
        for name in [] if setup else first:
            solution.remove_var(name)
    elif kind.startswith("constraints.remove"):
        constraints, first = remove_constraints_case(int(kind.split()[1]))
        for key in [] if setup else first:
            constraints.remove(key)
    elif kind == "filter":
        model = ts.PyModel("m", ts.PySense.Min, ts.PyEnvironment())
        names = [v.name for v in model.add_variables("x", 40)]
        X = rng.integers(0, 2, (FILTERED, 40)).astype(np.float64)  # distinct samples, each a call
        solution = ts.PySolution.from_arrays(X, names, model.environment, None, None, None, None, None, None)
        if not setup:
            solution.filter(lambda view: True)
    elif kind == "python pass":
        from python_pass_bench import Nothing, model_of

        model = model_of(10)
        manager = ts.PyPassManager([Nothing()])
        for _ in range(0 if setup else PASS_RUNS):
            manager.run(model)
    else:
        raise SystemExit(f"no such row: {mode}")


def remove_constraints_case(n):
    """A model's constraints, n of them, and the keys of their first tenth."""
    import tessaro._ts as ts

    model = ts.PyModel("rows", ts.PySense.Min, ts.PyEnvironment())
    x = model.add_variable("x", ts.PyVtype.Integer, 0, 10)
    model.add_constraints([x <= k % 10 for k in range(n)], None)
    return model.constraints, [f"c{k}" for k in range(n // 10)]


def remove_vars_case(columns, rows=REMOVE_ROWS, first=False):
    """A solution of `rows` rows over `columns` real columns, and the names of its last tenth (its
    first with `first`); the name index made first, as any look-up by name makes it."""
    import numpy as np

    import tessaro._ts as ts

    model = ts.PyModel("wide", ts.PySense.Min, ts.PyEnvironment())
    names = [v.name for v in model.add_variables("x", columns, ts.PyVtype.Real, lower=ts.PyUnbounded)]
    X = np.random.default_rng(68).normal(size=(rows, columns))
    solution = ts.PySolution.from_arrays(X, names, model.environment, None, None, None, None, None, None)
    solution.remove_var("absent")
    return solution, names[:columns // 10] if first else names[columns - columns // 10:]


def own_and_whole(out_file, module):
    """The instructions of a callgrind output: those of functions in objects whose path contains
    `module`, and all of them."""
    names, current, own, skip_next = {}, "", 0, False
    whole = None
    with open(out_file) as lines:
        for line in lines:
            if line.startswith(("ob=", "cob=")):
                # Objects are numbered once, by whichever line names one first.
                found = re.match(r"c?ob=\((\d+)\)(?: (.*))?", line.rstrip("\n"))
                if found and found.group(2):
                    names[found.group(1)] = found.group(2)
                if line.startswith("ob="):
                    current = names.get(found.group(1), "") if found else line[3:].rstrip("\n")
            elif line.startswith("calls="):
                skip_next = True  # the next line is the call's inclusive cost
            elif line[:1].isdigit() or line[:1] in "+-*":
                if skip_next:
                    skip_next = False
                    continue
                fields = line.split()
                if module in current and len(fields) > 1:
                    own += int(fields[1])
            elif line.startswith(("summary:", "totals:")):
                whole = int(line.split()[1])
    return own, whole


def per_unit_by_size(build, kind, sizes, units):
    """The whole process's instructions per unit of the rows "{kind} {n}" for each n of `sizes`
    (`units(n)` units each), each less its set-up's count, and printed beside the smallest's."""
    counts = {}
    for n in sizes:
        argv = lambda mode: [__file__, "child", mode]  # noqa: E731
        _, setup = count(build, argv(f"{kind} {n} setup"))
        _, run = count(build, argv(f"{kind} {n}"))
        counts[n] = (run - setup) / units(n)
        print(f"{kind} {n}: {counts[n]:10.1f} instructions per unit, {counts[n] / counts[sizes[0]]:5.2f}x the "
              f"smallest's")
    return counts


def count(build, argv):
    env = dict(os.environ, PYTHONPATH=f"{build}{os.pathsep}{HERE}", PYTHONHASHSEED="0", TESSARO_NUM_THREADS="1",
               OMP_NUM_THREADS="1", OPENBLAS_NUM_THREADS="1")
    env.pop("TESSARO_BENCH_SMOKE", None)
    with tempfile.TemporaryDirectory() as scratch:
        out_file = os.path.join(scratch, "callgrind.out")
        run = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out_file}", sys.executable,
                              *argv], env=env, capture_output=True, text=True)
        if run.returncode != 0:
            raise SystemExit(f"{' '.join(argv)} under {build}:\n{run.stderr[-3000:]}")
        return own_and_whole(out_file, os.sep + "_ts.")


def child_argv(mode, row):
    if row in ("quicksum", "+=", "chain"):
        return [PRODUCTS, "child", mode, str(N)]
    return [os.path.abspath(__file__), "child", mode]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("builds", nargs="*", help="build folders (the first the baseline of the ratios)")
    parser.add_argument("--rows", help="a comma-separated choice of: " + ", ".join(r[0] for r in ROWS))
    args = parser.parse_args()
    chosen = [r for r in ROWS if args.rows is None or r[0] in args.rows.split(",")]
    if SMOKE:
        for name, mode, setup, _, _ in chosen:
            for child in (setup, mode):
                subprocess.run([sys.executable, *child_argv(child, name)], check=True)
        print("instruction counts: the children ran, uncounted (smoke run)")
        return
    if not args.builds:
        print("instruction counts: give the build folders to count (instruction_counts.py --help)")
        return
    builds = [os.path.abspath(b) for b in args.builds]
    print(f"{'row':<16}" + "".join(f"{os.path.relpath(b):>34}" for b in builds) + "   ratio (whole) to the first")
    for name, mode, setup, unit, label in chosen:
        cells, wholes = [], []
        for build in builds:
            own_setup, whole_setup = count(build, child_argv(setup, name))
            own_run, whole_run = count(build, child_argv(mode, name))
            own, whole = (own_run - own_setup) / unit, (whole_run - whole_setup) / unit
            wholes.append(whole)
            cells.append(f"{whole:12.1f} (own {own:10.1f}) {label:>8}")
        ratios = " ".join(f"{w / wholes[0]:.4f}" for w in wholes[1:])
        print(f"{name:<16}" + "".join(f"{c:>34}" for c in cells) + f"   {ratios}", flush=True)


if __name__ == "__main__":
    if len(sys.argv) > 2 and sys.argv[1] == "child":
        evaluation_child(sys.argv[2])
    else:
        main()
