"""The built-in transformation classes: construction, names and key lists, text, `forward` on a plain
copy that shares the model's environment, `backward` with each class's own artifacts, and the
equality penalty against a brute force over small models of either sense."""
import itertools
import random

import numpy as np
import pytest

from tessaro._ts import (PyBinarySpinPass, PyChangeSensePass, PyCompilationError, PyEnvironment,
                         PyEqualityConstraintsToQuadraticPenaltyPass, PyExpression, PyGeToLeConstraintsPass,
                         PyIntegerToBinaryPass, PyLeToEqConstraintsPass, PyMaxBiasAnalysis,
                         PyMinValueForConstraintAnalysis, PyModel, PyPassContext, PyPassManager,
                         PyReduceInvertedBinaryPass, PySense, PySolution, PyTessaroError, PyVariableExistsError,
                         PyVtype)
from tessaro_testhooks import PyHook
from test_serialization import container, delimited

GEAR = "\u2699\ufe0f "
PASSES = [  # (class, constructor arguments, name, requires, invalidates)
    (PyBinarySpinPass, (PyVtype.Spin,), "binary-spin", [], []),
    (PyChangeSensePass, (PySense.Min,), "change-sense", [], ["tessaro::specs"]),
    (PyEqualityConstraintsToQuadraticPenaltyPass, (1.5,), "equality-constraints-to-quadratic-penalty",
     ["tessaro::max-bias"], []),
    (PyGeToLeConstraintsPass, (), "ge-to-le-constraints", [], []),
    (PyIntegerToBinaryPass, (), "integer-to-binary", [], []),
    (PyLeToEqConstraintsPass, (), "le-to-eq-constraints", ["tessaro::min-value-for-constraint"], []),
    (PyReduceInvertedBinaryPass, (), "reduce-inverted-binary", [], []),
]
CLASSES = [cls for cls, *_ in PASSES]


def make(cls):
    return next(cls(*args) for c, args, *_ in PASSES if c is cls)


def from_dicts(rows, env):
    return PySolution.from_dicts(rows, env, None, None, None, None, None, None)


def columns(solution):
    """{variable name: its values in sample order}."""
    rows = [result.sample.to_dict() for result in solution.results]
    return {name: [row[name] for row in rows] for name in solution.variable_names}


# ---- construction, names, keys, text ------------------------------------------------------------

@pytest.mark.parametrize("cls, args, name, requires, invalidates", PASSES, ids=lambda v: getattr(v, "__name__", ""))
def test_names_keys_and_text(cls, args, name, requires, invalidates):
    p = cls(*args)
    assert p.name() == name and str(p) == GEAR + name
    assert p.requires() == requires and p.invalidates() == invalidates
    # New lists on every call: changing one changes nothing held.
    first = p.requires()
    first.append("x")
    assert p.requires() == requires and p.requires() is not p.requires()
    assert p.invalidates() is not p.invalidates()
    assert cls.__text_signature__ == {PyBinarySpinPass: "(vtype, prefix=None)", PyChangeSensePass: "(sense)",
                                      PyEqualityConstraintsToQuadraticPenaltyPass: "(penalty_scaling)"}.get(cls, "()")
    assert cls.__module__ == "builtins" and cls.__base__ is object
    assert repr(p).startswith(f"<builtins.{cls.__name__} object at ")
    assert cls.forward.__text_signature__ == "($self, model, ctx)"
    assert cls.backward.__text_signature__ == "($cls, artifact, solution)"


@pytest.mark.parametrize("make_pass, getters", [
    (lambda: PyBinarySpinPass(PyVtype.Spin), {"vtype": PyVtype.Spin, "prefix": None}),
    (lambda: PyBinarySpinPass(PyVtype.Spin, "b"), {"vtype": PyVtype.Spin, "prefix": "b"}),
    (lambda: PyBinarySpinPass(PyVtype.Integer, prefix=""), {"vtype": PyVtype.Integer, "prefix": ""}),
    (lambda: PyBinarySpinPass(vtype=PyVtype.Real, prefix=None), {"vtype": PyVtype.Real, "prefix": None}),
    (lambda: PyChangeSensePass(PySense.Max), {"sense": PySense.Max}),
    (lambda: PyEqualityConstraintsToQuadraticPenaltyPass(2), {"penalty_scaling": 2.0}),
    (lambda: PyEqualityConstraintsToQuadraticPenaltyPass(-1.5), {"penalty_scaling": -1.5}),
    (lambda: PyEqualityConstraintsToQuadraticPenaltyPass(float("inf")), {"penalty_scaling": float("inf")}),
    (lambda: PyEqualityConstraintsToQuadraticPenaltyPass(True), {"penalty_scaling": 1.0}),
])
def test_construction_and_getters(make_pass, getters):
    p = make_pass()
    for name, value in getters.items():
        got = getattr(p, name)
        assert got == value and type(got) is type(value)
        with pytest.raises(AttributeError):
            setattr(p, name, value)


@pytest.mark.parametrize("call, message", [
    (lambda: PyBinarySpinPass(0), "argument 'vtype': 'int' object cannot be cast as 'PyVtype'"),
    (lambda: PyBinarySpinPass("Binary"), "argument 'vtype': 'str' object cannot be cast as 'PyVtype'"),
    (lambda: PyBinarySpinPass(PyVtype.Spin, 3), "argument 'prefix': 'int' object cannot be cast as 'str'"),
    (lambda: PyBinarySpinPass(PyVtype.Spin, b"b"), "argument 'prefix': 'bytes' object cannot be cast as 'str'"),
    (lambda: PyChangeSensePass(0), "argument 'sense': 'int' object cannot be cast as 'PySense'"),
    (lambda: PyChangeSensePass(PyVtype.Binary), "argument 'sense': 'PyVtype' object cannot be cast as 'PySense'"),
    (lambda: PyEqualityConstraintsToQuadraticPenaltyPass("1"), "argument 'penalty_scaling': must be real number, not str"),
    (lambda: PyEqualityConstraintsToQuadraticPenaltyPass(None),
     "argument 'penalty_scaling': must be real number, not NoneType"),
])
def test_refused_arguments_name_the_parameter(call, message):
    with pytest.raises(TypeError) as raised:
        call()
    assert str(raised.value) == message


@pytest.mark.parametrize("call", [
    lambda: PyBinarySpinPass(), lambda: PyChangeSensePass(), lambda: PyEqualityConstraintsToQuadraticPenaltyPass(),
    lambda: PyGeToLeConstraintsPass(1), lambda: PyIntegerToBinaryPass(x=1),
    lambda: PyBinarySpinPass(PyVtype.Spin, "b", 1), lambda: PyChangeSensePass(PySense.Min, sense=PySense.Max),
])
def test_missing_and_surplus_arguments(call):
    with pytest.raises(TypeError):
        call()


def test_subclasses_keep_the_builtin_value():
    class Sense(PyChangeSensePass):
        def forward(self, model, ctx):
            return "override"

    p = Sense(PySense.Max)
    assert type(p) is Sense and p.sense == PySense.Max and p.name() == "change-sense"
    assert p.forward(None, None) == "override"


# ---- forward ------------------------------------------------------------------------------------

def model_with(build, sense=PySense.Min):
    m = PyModel("m", sense, PyEnvironment())
    build(m)
    return m


def test_binary_to_spin_with_prefix_keeps_the_input():
    m = model_with(lambda m: setattr(m, "objective", 2 * m.add_variable("x")))
    m._metadata.set_item("k", 1)
    env = m.environment
    out, artifact = PyBinarySpinPass(PyVtype.Spin, "q").forward(m, PyPassContext())
    assert type(out) is PyModel and str(out.objective) == "-q_x + 1"
    assert out.environment.id == env.id and "q_x" in env and "x" in env
    assert out._metadata.to_dict() == {} and m._metadata.to_dict() == {"k": 1}
    assert (artifact.map, artifact.old_vtype, artifact.new_vtype) == ({"x": "q_x"}, PyVtype.Binary, PyVtype.Spin)
    assert str(m.objective) == "2 x" and m.environment.id == env.id
    # The solution road back: q_x = 1 is x = 0, q_x = -1 is x = 1.
    back = PyBinarySpinPass.backward(artifact, from_dicts([{"q_x": 1}, {"q_x": -1}], env))
    assert type(back) is PySolution and columns(back) == {"x": [0, 1]}


@pytest.mark.parametrize("vtype, name", [(PyVtype.Integer, "Integer"), (PyVtype.InvertedBinary, "InvertedBinary"),
                                         (PyVtype.Real, "Real")])
def test_binary_spin_refuses_other_targets(vtype, name):
    m = model_with(lambda m: setattr(m, "objective", 2 * m.add_variable("x")))
    with pytest.raises(PyCompilationError) as raised:
        PyBinarySpinPass(vtype).forward(m, PyPassContext())
    assert str(raised.value) == f"compilation error: BinarySpinPass: unsupported target vtype '{name}'"
    assert str(m.objective) == "2 x"


def test_change_sense_negates_and_reports():
    def build(m):
        x, y = m.add_variable("x"), m.add_variable("y")
        m.objective = 3 * x - 2 * y + 5
    m = model_with(build, PySense.Max)
    p = PyChangeSensePass(PySense.Min)
    out, artifact = p.forward(m, PyPassContext())
    assert str(out.objective) == "-3 x + 2 y - 5" and out.sense == PySense.Min and artifact.did_change is True
    assert str(m.objective) == "3 x - 2 y + 5" and m.sense == PySense.Max
    again, second = p.forward(out, PyPassContext())
    assert str(again.objective) == "-3 x + 2 y - 5" and second.did_change is False
    # The context is only read: what the pass invalidates stays in it.
    ctx = PyHook.analysis_context(m, {}, {})
    p.forward(m, ctx)
    assert ctx.require_analysis("tessaro::specs").sense == PySense.Max


def integer_model():
    def build(m):
        n = m.add_variable("n", PyVtype.Integer, 0, 5)
        m.objective = 3 * n
    return model_with(build)


def test_integer_to_binary_forward_and_backward():
    m = integer_model()
    env = m.environment
    out, artifact = PyIntegerToBinaryPass().forward(m, PyPassContext())
    assert str(out.objective) == "3 n_b0 + 6 n_b1 + 6 n_b2"
    assert artifact.varmap == {"n": {"n_b0": 1, "n_b1": 2, "n_b2": 2}} and artifact.offsetmap == {"n": 0}
    # n stays: the input still uses it, prints and evaluates as before.
    assert "n" in env and str(m.objective) == "3 n"
    rows = [{"n_b0": 1, "n_b1": 1, "n_b2": 0}, {"n_b0": 0, "n_b1": 1, "n_b2": 1}]
    back = PyIntegerToBinaryPass.backward(artifact, from_dicts(rows, env))
    assert columns(back) == {"n": [3, 4]}
    # A second forward on the same input finds the binaries' names taken.
    with pytest.raises(PyVariableExistsError):
        PyIntegerToBinaryPass().forward(m, PyPassContext())
    assert str(m.objective) == "3 n"


def test_integer_to_binary_backward_of_every_assignment():
    """Every assignment of the binaries of one integer, with counts: the backward removes every
    binary's column before it adds the integer's, keeping the rows; each integer value is its
    weighted sum of bits, the rows of equal values folded with their counts summed, and the bytes
    those the solution has held since it was first written."""
    m = integer_model()
    out, artifact = PyIntegerToBinaryPass().forward(m, PyPassContext())
    weights = artifact.varmap["n"]
    rows = [dict(zip(weights, bits)) for bits in itertools.product([0, 1], repeat=len(weights))]
    counts = list(range(1, len(rows) + 1))
    back = PyIntegerToBinaryPass.backward(
        artifact, PySolution.from_dicts(rows, out.environment, None, None, counts, None, None, None))
    expected = {}
    for row, count in zip(rows, counts):
        value = sum(weights[name] * bit for name, bit in row.items())
        expected[value] = expected.get(value, 0) + count
    assert columns(back) == {"n": list(expected)} and back.counts.tolist() == list(expected.values())
    assert back.encode(False).hex() == ("080112241222080612016e1a084d696e696d697a652a010252060002040103056206010504"
                                        "050d08")


def test_integer_to_binary_backward_without_a_binary_column():
    m = integer_model()
    _, artifact = PyIntegerToBinaryPass().forward(m, PyPassContext())
    with pytest.raises(PyTessaroError) as raised:
        PyIntegerToBinaryPass.backward(artifact, from_dicts([{"n_b0": 1, "n_b2": 0}], m.environment))
    assert str(raised.value) == "internal Tessaro error: 'No entry for variable '{binary_name}' in solution.'"


def test_reduce_inverted_binary_keeps_the_inverted_variable():
    def build(m):
        x = m.add_variable("x")
        m.objective = 3 * ~x + x
    m = model_with(build)
    out, _ = PyReduceInvertedBinaryPass().forward(m, PyPassContext())
    assert str(out.objective) == "-2 x + 3" and str(m.objective) == "x + 3 ~x" and "~x" in m.environment
    # A second forward on the input finds ~x again.
    again, _ = PyReduceInvertedBinaryPass().forward(m, PyPassContext())
    assert str(again.objective) == "-2 x + 3"


@pytest.mark.parametrize("cls, key", [(PyLeToEqConstraintsPass, "tessaro::min-value-for-constraint"),
                                      (PyEqualityConstraintsToQuadraticPenaltyPass, "tessaro::max-bias")])
def test_passes_reading_the_context_need_their_result(cls, key, binary_model):
    with pytest.raises(PyCompilationError) as raised:
        make(cls).forward(binary_model, PyPassContext())
    assert type(raised.value) is PyCompilationError
    assert str(raised.value) == f"compilation error: missing analysis pass '{key}'"


def test_le_to_eq_reads_the_context(binary_model):
    ctx = PyHook.analysis_context(binary_model, {}, {})
    out, artifact = PyLeToEqConstraintsPass().forward(binary_model, ctx)
    assert artifact.slackvars == ["slack_c"] and "slack_c" in binary_model.environment
    assert str(binary_model.constraints) != str(out.constraints)
    back = PyLeToEqConstraintsPass.backward(artifact, from_dicts([{"x": 1, "y": 0, "slack_c": 0}],
                                                                 binary_model.environment))
    assert columns(back) == {"x": [1], "y": [0]}


def test_model_and_context_are_taken_by_class(binary_model):
    class Holder:
        _m = binary_model

    p = PyGeToLeConstraintsPass()
    for model, ctx, argument in ((Holder(), PyPassContext(), "model"), (binary_model, object(), "ctx"),
                                 (binary_model, None, "ctx")):
        with pytest.raises(TypeError, match=f"^argument '{argument}': '.*' object cannot be cast as"):
            p.forward(model, ctx)

    class Context(PyPassContext):
        pass

    out, _ = p.forward(binary_model, Context())
    assert type(out) is PyModel and out is not binary_model


# ---- backward -----------------------------------------------------------------------------------

@pytest.fixture
def equality_model():
    """Maximize x + 2y over binaries x, y, subject to c: x + y == 1."""
    m = PyModel("m", PySense.Max, PyEnvironment())
    x, y = m.add_variable("x"), m.add_variable("y")
    m.objective = x + 2 * y
    m.add_constraint(x + y == 1, "c")
    return m


def artifacts_of(model):
    """One artifact of every class, each made by its own pass's forward."""
    ctx = PyHook.analysis_context(model, {}, {})
    return {cls: make(cls).forward(model, ctx)[1] for cls in CLASSES}


def test_copying_backwards_return_an_equal_new_solution(equality_model):
    arts = artifacts_of(equality_model)
    solution = from_dicts([{"x": 1, "y": 0}, {"x": 0, "y": 1}], equality_model.environment)
    for cls in (PyGeToLeConstraintsPass, PyEqualityConstraintsToQuadraticPenaltyPass, PyReduceInvertedBinaryPass):
        back = cls.backward(arts[cls], solution)
        assert back is not solution and back == solution
        back.remove_var("x")
        assert solution.variable_names == ["x", "y"] and back.variable_names == ["y"]
        # An instance calls it too; the class it is called on plays no part.
        assert make(cls).backward(artifact=arts[cls], solution=solution) == solution


def test_backward_takes_only_its_own_artifact_class(equality_model):
    arts = artifacts_of(equality_model)
    solution = from_dicts([{"x": 1, "y": 0}], equality_model.environment)
    for cls in CLASSES:
        for other, artifact in arts.items():
            if other is cls:
                continue
            with pytest.raises(TypeError, match="^argument 'artifact': '.*' object cannot be cast as"):
                cls.backward(artifact, solution)

    class Holder:
        _s = solution

    with pytest.raises(TypeError, match="^argument 'solution': "):
        PyGeToLeConstraintsPass.backward(arts[PyGeToLeConstraintsPass], Holder())


def test_binary_spin_artifact_of_other_types_is_an_internal_error(binary_model):
    # Only foreign bytes make such an artifact; the library backward has no answer for it.
    cls = type(PyBinarySpinPass(PyVtype.Spin).forward(binary_model, PyPassContext())[1])
    message = delimited(1, b"x") + delimited(2, b"b_x") + delimited(3, b"Integer") + delimited(4, b"Binary")
    solution = from_dicts([{"x": 1}], binary_model.environment)
    with pytest.raises(PyTessaroError) as raised:
        PyBinarySpinPass.backward(cls.deserialize(container(message)), solution)
    assert type(raised.value) is PyTessaroError
    assert str(raised.value) == "internal Tessaro error: 'internal error: entered unreachable code: unexpected vtype'"
    # With an empty map there is nothing to map: the copy comes back.
    empty = cls.deserialize(container(delimited(3, b"Integer") + delimited(4, b"Binary")))
    assert PyBinarySpinPass.backward(empty, solution) == solution


# ---- the equality penalty against a brute force -------------------------------------------------

def random_objective(rng, model, x):
    """Sets a random objective of whole coefficients over the binaries `x` of `model`; gives it as a
    plain Python function of an assignment, and its largest coefficient (1 when it has none)."""
    n = len(x)
    offset = rng.randint(-3, 3)
    linear = {i: rng.choice([-5, -3, -2, -1, 1, 2, 4]) for i in range(n) if rng.random() < 0.8}
    quadratic = {(i, j): rng.choice([-4, -1, 1, 3]) for i, j in itertools.combinations(range(n), 2)
                 if rng.random() < 0.4}
    objective = PyExpression.const(offset, model.environment)
    for i, c in linear.items():
        objective += c * x[i]
    for (i, j), c in quadratic.items():
        objective += c * x[i] * x[j]
    model.objective = objective

    def value(a):
        return (offset + sum(c * a[i] for i, c in linear.items())
                + sum(c * a[i] * a[j] for (i, j), c in quadratic.items()))

    return value, max(map(abs, [*linear.values(), *quadratic.values()]), default=0) or 1


def random_equality_model(rng, sense):
    """A model over 2 to 4 binaries with whole coefficients and one or two equalities, and its
    objective and squared miss as plain Python functions of an assignment."""
    n = rng.randint(2, 4)
    model = PyModel("r", sense, PyEnvironment())
    x = [model.add_variable(f"x{i}") for i in range(n)]
    value, max_bias = random_objective(rng, model, x)
    rows = []
    for k in range(rng.randint(1, 2)):
        coefficients = {i: rng.choice([-2, -1, 1, 2]) for i in rng.sample(range(n), rng.randint(1, n))}
        # Mostly a right-hand side some assignment meets.
        rhs = sum(c * rng.randint(0, 1) for c in coefficients.values()) + (rng.random() < 0.1)
        lhs = sum((c * x[i] for i, c in coefficients.items()), PyExpression.const(0, model.environment))
        model.add_constraint(lhs == rhs, f"e{k}")
        rows.append((coefficients, rhs))

    def miss(a):
        return sum((sum(c * a[i] for i, c in coefficients.items()) - rhs) ** 2 for coefficients, rhs in rows)

    return model, n, value, miss, max_bias


def penalised_values(model, n, scaling, steps=()):
    out = PyPassManager([PyMaxBiasAnalysis(), PyEqualityConstraintsToQuadraticPenaltyPass(scaling), *steps]).run(model)
    every = np.array(list(itertools.product((0.0, 1.0), repeat=n)))
    solution = PySolution.from_arrays(every, [f"x{i}" for i in range(n)], out.model.environment, None, None, None,
                                      None, None, None)
    return out.model, every.astype(int).tolist(), out.model.evaluate(solution).obj_values.tolist()


@pytest.mark.parametrize("sense", [PySense.Min, PySense.Max])
def test_the_penalty_works_against_a_miss_in_the_models_sense(sense):
    rng = random.Random(5800 + int(sense == PySense.Max))
    sign = 1 if sense == PySense.Min else -1  # how a worse value moves
    checked = 0
    for _ in range(60):
        model, n, value, miss, max_bias = random_equality_model(rng, sense)
        for scaling in (1.0, 4.0, 50.0, 1000.0):
            out, assignments, values = penalised_values(model, n, scaling)
            assert out.sense == sense and out.num_constraints == 0
            for a, v in zip(assignments, values):
                assert v == value(a) + sign * max_bias * scaling * miss(a)
        feasible = [value(a) for a in itertools.product((0, 1), repeat=n) if miss(a) == 0]
        if not feasible:
            continue
        # A weight above the objective's spread: every best assignment is a feasible optimum.
        every = [value(a) for a in itertools.product((0, 1), repeat=n)]
        _, assignments, values = penalised_values(model, n, (max(every) - min(every) + 1) / max_bias)
        best = min(values) if sense == PySense.Min else max(values)
        optimum = min(feasible) if sense == PySense.Min else max(feasible)
        assert best == pytest.approx(optimum)
        assert all(miss(a) == 0 and value(a) == optimum
                   for a, v in zip(assignments, values) if v == pytest.approx(best))
        checked += 1
    assert checked > 40


def test_penalty_then_change_of_sense_is_change_of_sense_then_penalty():
    rng = random.Random(58)
    for _ in range(30):
        model, n, *_ = random_equality_model(rng, PySense.Max)
        after, _, _ = penalised_values(model, n, 2.0, [PyChangeSensePass(PySense.Min)])
        first = PyPassManager([PyChangeSensePass(PySense.Min), PyMaxBiasAnalysis(),
                               PyEqualityConstraintsToQuadraticPenaltyPass(2.0)]).run(model).model
        assert after.sense == first.sense == PySense.Min
        assert after.equal_contents(first) and str(after.objective) == str(first.objective)
