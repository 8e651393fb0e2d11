"""Evaluation on many samples, bit for bit: a model's objective values, constraint results, bound
results and feasibility, and an expression's values, against a reference that runs the documented
order sample by sample, for any number of threads, in a forked child and one sample at a time; the
first error of a missing or an extra column."""
import math
import os
import platform
import random
import struct
import subprocess
import sys
from contextlib import contextmanager

import numpy as np
import pytest
import tessaro_testhooks as th

from tessaro._ts import (PyComparator, PyEnvironment, PyEvaluationError, PyExpression, PyModel, PySense, PySolution, PyUnbounded,
                         PyVariableNotExistingError, PyVtype)

B, S, I, R = PyVtype.Binary, PyVtype.Spin, PyVtype.Integer, PyVtype.Real
INF, NAN = math.inf, math.nan
THREADS = ("1", "2", "8")


# The one NaN that evaluation gives: which NaN a sum or a product of NaNs keeps depends on the
# operand order of the machine instruction and on the processor, not on the order of the sum.
ONE_NAN = struct.unpack(">d", bytes.fromhex("7ff8000000000000"))[0]


def same(a, b):
    """Equal bits."""
    return struct.pack("<d", a) == struct.pack("<d", b)


def evaluated(value):
    """The value that evaluation gives for a sum: any NaN is ONE_NAN."""
    return ONE_NAN if math.isnan(value) else value


@contextmanager
def threads(count):
    before = os.environ.get("TESSARO_NUM_THREADS")
    os.environ["TESSARO_NUM_THREADS"] = count
    try:
        yield
    finally:
        if before is None:
            del os.environ["TESSARO_NUM_THREADS"]
        else:
            os.environ["TESSARO_NUM_THREADS"] = before


# ---- the reference ----------------------------------------------------------------------------

def store_order(expression):
    """The terms as the stores keep them: linear by id, quadratic by (smaller id, larger id),
    higher-order by their ascending id lists, a shorter list before the longer it begins."""
    linear = sorted((v.id, b) for v, b in expression.linear_items())
    quadratic = sorted((min(u.id, v.id), max(u.id, v.id), b) for u, v, b in expression.quadratic_items())
    higher = sorted((tuple(sorted(v.id for v in vs)), b) for vs, b in expression.higher_order_items())
    return expression.get_offset(), linear, quadratic, higher


def value_of(terms, x):
    offset, linear, quadratic, higher = terms
    acc = offset
    for i, b in linear:
        acc = acc + b * x[i]
    for i, j, b in quadratic:
        acc = acc + (x[i] * x[j]) * b
    for ids, b in higher:
        t = b
        for i in ids:
            t = t * x[i]
        acc = acc + t
    return acc


def values_by_id(env, row):
    """The dense sample of one stored row: an inverted binary is 1 - its partner's value."""
    x = {}
    for v in env.variables():
        x[v.id] = 1.0 - float(row[v.name[1:]]) if v.vtype == PyVtype.InvertedBinary else float(row[v.name])
    return x


def within(variable, value):
    lower, upper = variable.bounds.lower, variable.bounds.upper
    return (lower is PyUnbounded or value >= lower) and (upper is PyUnbounded or value <= upper)


COMPARE = [(PyComparator.Le, lambda a, b: a <= b), (PyComparator.Ge, lambda a, b: a >= b),
           (PyComparator.Eq, lambda a, b: a == b)]


def comparison(comparator):
    return next(compare for known, compare in COMPARE if known == comparator)


def reference(model, solution):
    """Per row: objective value, {constraint: outcome}, {column: within bounds}, feasibility."""
    objective = store_order(model.objective)
    constraints = [(name, store_order(c.lhs), comparison(c.comparator), c.rhs) for name, c in model.constraints.items()]
    variables = {name: model.get_variable(name) for name in solution.variable_names}
    rows = []
    for sample in solution.samples:
        row = sample.to_dict()
        x = values_by_id(model.environment, row)
        held = {name: compare(value_of(terms, x), rhs) for name, terms, compare, rhs in constraints}
        inside = {name: within(variables[name], float(value)) for name, value in row.items()}
        rows.append((evaluated(value_of(objective, x)), held, inside, all(held.values()) and all(inside.values())))
    return rows


# ---- random models and solutions --------------------------------------------------------------

class Case:
    """A model over binary, spin, integer and real variables with inverted binaries, whose
    objective and constraints hold linear, quadratic and higher-order terms (stored zeros, awkward
    biases, repeated integer and real factors), and a solution of `rows` rows over its variables,
    `nan_rows` of them (the last one among them) with infinities and NaNs of both signs in the real
    variables, so that sums meet inf + -inf and NaNs of both signs."""

    def __init__(self, seed, rows, terms=12, awkward=True, odd_binary=False, nan_rows=0):
        self.rng = random.Random(seed)
        self.awkward = awkward
        self.model = PyModel("m", PySense.Min, PyEnvironment())
        add = self.model.add_variable
        self.binaries = [add(f"b{i}") for i in range(4)]
        self.plain = self.binaries + [add("s0", vtype=S), add("s1", vtype=S), add("n0", vtype=I, lower=-3, upper=3),
                                      add("n1", vtype=I), add("r0", vtype=R, lower=PyUnbounded),
                                      add("r1", vtype=R, lower=-1.5), add("r2", vtype=R),
                                      add("r3", vtype=R, lower=PyUnbounded, upper=2.0)]
        self.factors = self.plain + [~self.binaries[0], ~self.binaries[1]]
        self.model.objective = self.expression(terms)
        for k in range(3):  # mostly satisfied, so that some rows are feasible
            lhs, rhs = self.expression(max(terms // 3, 3)), self.rng.uniform(0.0, 8.0)
            self.model.add_constraint(lhs <= rhs if k % 2 else lhs >= -rhs, f"c{k}")
        b0, b1 = self.binaries[:2]
        self.model.add_constraint(b0 + b1 == 1, "one")  # outcomes of both kinds
        self.odd_binary = odd_binary
        self.nan_rows = nan_rows
        self.solution = self.make_solution(rows)

    def bias(self):
        if self.awkward and self.rng.random() < 0.03:
            return self.rng.choice([INF, -INF, NAN, -NAN, 1e300, 5e-324])
        return self.rng.uniform(-2.0, 2.0)

    def product(self, size):
        """`size` factors that the product rules keep as they are: no binary, spin or inverted
        variable twice, never a binary with its partner."""
        while True:
            chosen = [self.rng.choice(self.factors) for _ in range(size)]
            names = [v.name.lstrip("~") for v in chosen if v.vtype in (B, S, PyVtype.InvertedBinary)]
            if len(names) == len(set(names)):
                return chosen

    def expression(self, terms):
        e = PyExpression(self.model.environment)
        for _ in range(terms):
            t = self.bias()
            for v in self.product(self.rng.choice([1, 1, 2, 2, 2, 3, 4])):
                t = t * v
            e = e + t
        zero = self.rng.choice(self.factors) * self.rng.choice(self.plain[6:])  # a stored zero
        e = e + zero - zero
        offset = self.rng.choice([0.0, 0.0, 1.25, -3.5])
        e = e + offset if offset else -(-e)  # -(-e) keeps the offset at 0.0 ...
        if self.rng.random() < 0.5:
            e = -e  # ... and the other half turns an offset of 0.0 into -0.0
        return e

    def value(self, variable):
        """Mostly within the variable's bounds."""
        if variable.vtype == B:
            return self.rng.choice([0, 1])
        if variable.vtype == S:
            return self.rng.choice([-1, 1])
        outside = self.rng.random() < 0.05
        if variable.vtype == I:
            return self.rng.randint(-5, 4) if outside else self.rng.randint(0, 3)
        if self.awkward and self.rng.random() < 0.05:
            return self.rng.choice([INF, -INF, NAN, -NAN, -0.0])
        return self.rng.uniform(-3.0, 3.0) if outside else self.rng.uniform(0.0, 2.0)

    def make_solution(self, rows):
        vtypes = [v.vtype for v in self.plain]
        samples = [{v.name: self.value(v) for v in self.plain} for _ in range(max(rows, 1))]
        if self.odd_binary:  # one binary column of real values, one of them neither 0 nor 1
            vtypes[2] = R
            samples[self.rng.randrange(len(samples))]["b2"] = self.rng.choice([0.5, INF, -1.0])
        if self.nan_rows:
            for i in self.rng.sample(range(rows - 1), self.nan_rows - 1) + [rows - 1]:
                for v in self.plain[8:]:
                    samples[i][v.name] = self.rng.choice([INF, -INF, NAN, -NAN])
        solution = PySolution(samples, None, None, None, None, None, None, None, None, None, vtypes, None)
        if rows == 0:
            th.PyHook.keep_rows(solution, [False])
        return solution


def check_model(model, solution, expected):
    out = model.evaluate(solution)
    assert len(out) == len(expected)
    for (value, held, inside, feasible), result, objective in zip(expected, out, out.obj_values.tolist()):
        assert same(objective, value) and same(result.obj_value, value)
        assert result.constraints == held and result.variable_bounds == inside and result.feasible == feasible
    values = model.objective.evaluate(solution)
    assert values.dtype == np.float64 and all(same(a, e[0]) for a, e in zip(values.tolist(), expected, strict=True))


CASES = [
    # (seed, rows, terms, awkward, odd binary, rows with NaNs); with blocks of 32 or 64 rows, 65,
    # 67 and 131 rows leave rows after the last block that go one at a time, 200 rows a block in
    # part
    (1, 0, 12, True, False, 0),
    (2, 1, 12, True, False, 0),
    (3, 15, 12, True, True, 0),
    (4, 16, 12, False, False, 0),
    (5, 17, 20, True, False, 0),
    (6, 63, 12, False, True, 0),
    (7, 64, 12, True, False, 0),
    (8, 65, 20, False, False, 0),
    (9, 129, 12, True, False, 0),
    (10, 200, 30, True, True, 0),
    (11, 200, 30, False, False, 0),
    (14, 1, 12, False, False, 1),
    (15, 67, 12, False, False, 30),
    (16, 131, 20, True, False, 60),
    (17, 200, 12, False, True, 100),
]


@pytest.mark.parametrize("seed, rows, terms, awkward, odd_binary, nan_rows", CASES)
def test_model_and_expression_values_bit_for_bit(seed, rows, terms, awkward, odd_binary, nan_rows):
    case = Case(seed, rows, terms, awkward, odd_binary, nan_rows)
    expected = reference(case.model, case.solution)
    for count in THREADS:
        with threads(count):
            check_model(case.model, case.solution, expected)
    for sample, (value, held, inside, feasible) in zip(case.solution.samples, expected):
        # One sample alone: a view, the view's row as a dict, a model's result of the view.
        violated = [name for name, _ in case.model.violated_constraints(sample).items()]
        assert violated == [name for name, holds in held.items() if not holds]
        assert same(case.model.objective.evaluate_sample(sample), value)
        assert same(case.model.objective.evaluate_sample(sample.to_dict()), value)
        result = case.model.evaluate_sample(sample)
        assert same(result.obj_value, value) and (result.constraints, result.variable_bounds, result.feasible) == (
            held, inside, feasible)


def test_many_rows_on_several_threads_and_in_a_forked_child():
    # 47 blocks of 64 (of 32, of 16) rows and one row after them.
    case = Case(12, 3009, terms=300, awkward=False, nan_rows=100)
    expected = reference(case.model, case.solution)
    for count in THREADS:
        with threads(count):
            check_model(case.model, case.solution, expected)
    read, write = os.pipe()
    with threads("8"):
        pid = os.fork()
        if pid == 0:  # the child: evaluate on threads of its own, send the bits, leave at once
            try:
                os.write(write, case.model.objective.evaluate(case.solution).tobytes())
            finally:
                os._exit(0)
    os.close(write)
    received = b""
    while chunk := os.read(read, 1 << 16):
        received += chunk
    os.close(read)
    assert os.waitpid(pid, 0)[1] == 0
    child = np.frombuffer(received, dtype=np.float64).tolist()
    assert len(child) == len(expected) and all(same(a, e[0]) for a, e in zip(child, expected))


@pytest.mark.parametrize("rows", [0, 1, 70])
def test_first_error_of_a_missing_or_an_extra_column(rows):
    case = Case(13, rows)
    model = case.model
    names = case.solution.variable_names
    without = {name: [s.to_dict()[name] for s in case.solution.samples] for name in names}

    def solution_of(columns):
        """The same rows with other columns."""
        kept = list(columns)
        samples = [{name: columns[name][i] for name in kept} for i in range(max(rows, 1))] if rows else [
            {name: 0 for name in kept}]
        made = PySolution(samples, None, None, None, None, None, None, None, None, None, [R] * len(kept), None)
        if rows == 0:
            th.PyHook.keep_rows(made, [False])
        return made

    # A variable of the model without a column: always, named as the model's walk meets it first.
    used = [v.name for v in model.variables()]
    missing = solution_of({n: v for n, v in without.items() if n not in (used[1], used[-1])})
    with pytest.raises(PyEvaluationError) as raised:
        model.evaluate(missing)
    assert str(raised.value) == f"error in evaluation: \nvariable '{used[1]}' is not contained in sample"
    # An expression needs every variable of the environment, the first in environment order, once
    # there is a row; a column that names no variable is ignored there.
    first_gone = next(v.name for v in case.plain if v.name in (used[1], used[-1]))
    extra = solution_of({**without, "zz": [0.0] * len(without["b0"])})
    for count in THREADS:
        with threads(count):
            if rows:
                with pytest.raises(PyVariableNotExistingError, match=f"^variable does not exist: {first_gone}$"):
                    (1.0 * case.binaries[3]).evaluate(missing)
                with pytest.raises(PyVariableNotExistingError, match="^variable does not exist: zz$"):
                    model.evaluate(extra)
            else:
                assert (1.0 * case.binaries[3]).evaluate(missing).tolist() == []
                assert len(model.evaluate(extra)) == 0
            assert np.array_equal(model.objective.evaluate(extra), model.objective.evaluate(case.solution),
                                  equal_nan=True)
    # A variable of the environment that the model does not use still needs its column.
    model.add_variable("unused", vtype=R)
    if rows:
        with pytest.raises(PyVariableNotExistingError) as raised:
            model.evaluate(case.solution)
        assert str(raised.value) == "variable does not exist: unused"  # a note says why
    else:
        assert len(model.evaluate(case.solution)) == 0


@pytest.mark.parametrize("setting, warned", [("avx", True), ("AVX2", True), ("", True), ("scalar", False),
                                             (None, False)])
def test_an_instruction_set_setting_of_no_set_is_told_of_once_and_changes_no_value(setting, warned):
    """TESSARO_ISA naming no set gives one line on standard error as the module is loaded, naming the
    sets it takes, and evaluation runs as without the setting."""
    import tessaro._ts as ts
    program = ("import tessaro._ts as ts\n"
               "env = ts.PyEnvironment()\n"
               "x = [ts.PyVariable(f'x{i}', ts.PyVtype.Binary, None, env) for i in range(3)]\n"
               "e = 0.5 * x[0] * x[1] + x[2] - 0.25\n"
               "s = ts.PySolution.from_arrays(__import__('numpy').eye(3), ['x0', 'x1', 'x2'], env, None, None, None,"
               " None, None, None)\n"
               "print(e.evaluate(s).tolist(), e.evaluate(s).tolist())\n")
    env = {key: value for key, value in os.environ.items() if key != "TESSARO_ISA"}
    if setting is not None:
        env["TESSARO_ISA"] = setting
    env["PYTHONPATH"] = os.pathsep.join([os.path.dirname(os.path.dirname(ts.__file__)), *sys.path])
    run = subprocess.run([sys.executable, "-c", program], env=env, capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stderr
    assert run.stdout == "[-0.25, -0.25, 0.75] [-0.25, -0.25, 0.75]\n"
    sets = "scalar, sse2, avx2 or avx512f" if platform.machine() in ("x86_64", "AMD64") else "scalar or generic"
    expected = f"tessaro: TESSARO_ISA '{setting}' names no instruction set and is ignored; it takes {sets}\n"
    assert run.stderr == (expected if warned else "")
