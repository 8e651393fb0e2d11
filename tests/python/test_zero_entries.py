"""Entries whose bias is zero (a product that cancels, of either sign of zero): the stores keep them,
but the degree, the specs, the pipelines and the QUBO and BQM translators read an expression as the
one built without them, as the hash and the model read back from its bytes do."""
import itertools
import random

import numpy as np
import pytest

from tessaro._ts import (PyBqmTranslator, PyEnvironment, PyExpression, PyModel, PyModelVtypeError, PyPassManager,
                         PyQuboTranslator, PySense, PyToBinaryMinimizationPipeline, PyToUnconstrainedBinaryPipeline,
                         PyVtype)
from test_transformation_passes import random_objective


def binaries(model, n):
    return [model.add_variable(f"x{i}") for i in range(n)]


def unconstrained(model, weight=4.0):
    return PyPassManager([PyToUnconstrainedBinaryPipeline(weight)]).run(model).model


def to_binary(model):
    return PyPassManager([PyToBinaryMinimizationPipeline()]).run(model).model


def copy_read_back(model):
    return PyModel.decode(model.encode())


# ---- the degree of an expression ------------------------------------------------------------------

@pytest.mark.parametrize("make, degree, stored", [  # stored: the variables of the stored entries
    (lambda x, y, z, w: x * y - x * y, 0, 2),
    (lambda x, y, z, w: -(x * y - x * y), 0, 2),  # a bias of -0.0
    (lambda x, y, z, w: 2 * x - 2 * x, 0, 1),
    (lambda x, y, z, w: x * y - x * y + 2 * x, 1, 2),
    (lambda x, y, z, w: -(x * y * z - x * y * z) + x, 1, 3),
    (lambda x, y, z, w: x * y * z - x * y * z + x * y, 2, 3),
    (lambda x, y, z, w: x * y * z * w - x * y * z * w + x * y * z, 3, 4),
    (lambda x, y, z, w: x * y * z * w - x * y * z * w + -(x * y - x * y) + z + 1, 1, 4),
])
def test_degree_counts_entries_whose_bias_is_not_zero(make, degree, stored):
    model = PyModel("m", PySense.Min, PyEnvironment())
    x, y, z, w = binaries(model, 4)
    e = make(x, y, z, w)
    assert e.degree() == degree
    assert e.is_constant() == (degree == 0)
    assert e.has_quadratic() == (degree == 2)
    assert e.has_higher_order() == (degree >= 3)
    assert len(e.variables()) == stored  # the stored entries stay, and with them the variables
    model.objective = e
    model.add_constraint(e <= 1, "c")
    specs = model.get_specs()
    assert specs.max_degree == specs.max_constraint_degree == degree
    back = copy_read_back(model)
    assert (back.objective.degree(), back.get_specs().max_constraint_degree) == (degree, degree)


# ---- constraints whose products cancel, through the pipeline -----------------------------------

CANCELLED = {  # a constraint whose products cancel, and the same constraint written without them
    "quadratic": (lambda x: x[0] * x[1] + 2 * x[0] <= x[0] * x[1] + x[2], lambda x: 2 * x[0] <= x[2]),
    "quadratic, -0.0": (lambda x: -(x[0] * x[1] - x[0] * x[1]) + 2 * x[0] - x[2] <= 0,
                        lambda x: 2 * x[0] - x[2] <= 0),
    "higher-order": (lambda x: x[0] * x[1] * x[2] + x[0] - x[0] * x[1] * x[2] >= x[3], lambda x: x[0] >= x[3]),
    "higher-order, -0.0": (lambda x: -(x[0] * x[1] * x[2] - x[0] * x[1] * x[2]) + x[0] + x[1] == 1,
                           lambda x: x[0] + x[1] == 1),
    "linear and quadratic": (lambda x: 3 * x[3] + x[1] * x[2] - 3 * x[3] - x[1] * x[2] + x[0] + x[1] <= 1,
                             lambda x: 0 * x[3] + x[0] + x[1] <= 1),
    "every kind": (lambda x: x[0] * x[1] * x[2] * x[3] - x[0] * x[1] * x[2] * x[3] + x[0] * x[1] - x[0] * x[1]
                   + x[2] - x[2] + x[0] - 2 * x[3] >= -1,
                   lambda x: 0 * x[2] + x[0] - 2 * x[3] >= -1),
}


def model_with(constraint):
    model = PyModel("m", PySense.Max, PyEnvironment())
    x = binaries(model, 4)
    model.objective = 3 * x[0] - x[1] + 2 * x[2] * x[3] + x[3]
    model.add_constraint(constraint(x), "c")
    model.add_constraint(x[0] + x[2] <= 1, "d")
    return model


@pytest.mark.parametrize("cancelled, plain", CANCELLED.values(), ids=CANCELLED.keys())
def test_a_constraint_whose_products_cancel_is_linear(cancelled, plain):
    model, without = model_with(cancelled), model_with(plain)
    lhs = model.constraints["c"].lhs
    assert lhs.degree() == 1 and lhs.has_quadratic() is False and lhs.has_higher_order() is False
    assert model.get_specs().max_constraint_degree == 1
    assert model.hash() == without.hash() and model.equal_contents(without) and without.equal_contents(model)
    out = unconstrained(model).encode(compress=False)
    assert out == unconstrained(without).encode(compress=False)
    assert out == unconstrained(copy_read_back(model)).encode(compress=False)
    assert to_binary(model).hash() == to_binary(without).hash()


def random_cancelling_model(rng):
    """Binaries with whole coefficients, a random objective (`random_objective`), and one to three
    constraints whose left sides hold products that cancel; the objective and the rows as Python
    data for a brute force."""
    n = rng.randint(2, 4)
    model = PyModel("r", rng.choice([PySense.Min, PySense.Max]), PyEnvironment())
    x = binaries(model, n)
    value, max_bias = random_objective(rng, model, x)
    rows = []
    for k in range(rng.randint(1, 3)):
        coefficients = {i: rng.choice([-2, -1, 1, 2]) for i in rng.sample(range(n), rng.randint(1, n))}
        lhs = PyExpression.const(0, model.environment)
        for i, c in coefficients.items():
            lhs += c * x[i]
        # Products that cancel: a pair, three factors, or a sign flip that leaves -0.0.
        ids = rng.sample(range(n), min(n, rng.choice([2, 3])))
        product = rng.choice([2.0, -1.5, 0.5]) * x[ids[0]]
        for i in ids[1:]:
            product = product * x[i]
        lhs = lhs + product - product if rng.random() < 0.5 else -(product - product) + lhs
        comparator = rng.choice(["<=", ">=", "=="])
        # A right-hand side some assignment meets (an inequality no assignment meets has no slack);
        # now and then an equality none meets.
        rhs = sum(c * rng.randint(0, 1) for c in coefficients.values()) + (comparator == "==" and rng.random() < 0.1)
        constraint = {"<=": lhs <= rhs, ">=": lhs >= rhs, "==": lhs == rhs}[comparator]
        model.add_constraint(constraint, f"c{k}")
        rows.append((coefficients, comparator, rhs))

    def feasible(a):
        def meets(total, comparator, rhs):
            return {"<=": total <= rhs, ">=": total >= rhs, "==": total == rhs}[comparator]
        return all(meets(sum(c * a[i] for i, c in coefficients.items()), comparator, rhs)
                   for coefficients, comparator, rhs in rows)

    return model, n, value, feasible, max_bias


def test_random_models_with_cancelled_products_against_brute_force():
    rng = random.Random(6301)
    checked = 0
    for _ in range(200):
        model, n, value, feasible, max_bias = random_cancelling_model(rng)
        assert model.get_specs().max_constraint_degree <= 1
        every = {a: value(a) for a in itertools.product((0, 1), repeat=n)}
        allowed = {a: v for a, v in every.items() if feasible(a)}
        # A weight above the objective's spread: the lowest energies are the feasible optima.
        scaling = (max(every.values()) - min(every.values()) + 1) / max_bias
        out = unconstrained(model, scaling)
        assert out.encode(compress=False) == unconstrained(copy_read_back(model), scaling).encode(compress=False)
        qubo = PyQuboTranslator.from_ts(out)
        matrix = np.asarray(qubo.matrix)
        assignments = np.array(list(itertools.product((0.0, 1.0), repeat=len(qubo.variable_names))))
        energies = np.einsum("si,ij,sj->s", assignments, matrix, assignments) + qubo.offset
        if not allowed:
            continue
        best = min(allowed.values()) if model.sense == PySense.Min else max(allowed.values())
        lowest = energies.min()
        assert lowest == pytest.approx(best if model.sense == PySense.Min else -best)
        places = [qubo.variable_names.index(f"x{i}") for i in range(n)]
        found = {tuple(int(row[p]) for p in places) for row in assignments[np.isclose(energies, lowest)]}
        assert found and all(a in allowed and allowed[a] == best for a in found)
        assert found == {a for a, v in allowed.items() if v == best}
        checked += 1
    assert checked > 150


# ---- an objective holding zero entries beside linear terms ----------------------------------------

def objective_model(zeros, vtype=PyVtype.Binary):
    model = PyModel("m", PySense.Min, PyEnvironment())
    x = [model.add_variable(f"x{i}", vtype) for i in range(4)]
    objective = 2 * x[0] - 3 * x[2] + 1.5
    if zeros:
        objective = objective + -(x[1] * x[3] - x[1] * x[3]) + (x[0] * x[1] * x[3] - x[0] * x[1] * x[3])
    model.objective = objective
    return model


@pytest.mark.parametrize("vtype", [PyVtype.Binary, PyVtype.Spin])
def test_an_objective_with_zero_entries_reads_as_the_one_without(vtype):
    model, without = objective_model(True, vtype), objective_model(False, vtype)
    assert model.objective.has_higher_order() is False and model.get_specs().max_degree == 1
    assert str(model.objective) == str(without.objective) and len(model.objective.variables()) == 4
    assert PyBqmTranslator.from_ts(model) == PyBqmTranslator.from_ts(without)
    assert PyBqmTranslator.from_ts(model)[-1] == ["x0", "x2"]
    qubo, plain = PyQuboTranslator.from_ts(model), PyQuboTranslator.from_ts(without)
    assert np.array_equal(qubo.matrix, plain.matrix)
    assert (qubo.offset, qubo.variable_names, qubo.vtype) == (plain.offset, plain.variable_names, plain.vtype)
    for run in (unconstrained, to_binary):
        out, out_without = run(model), run(without)
        assert out.hash() == out_without.hash() and out.get_specs().max_degree == out_without.get_specs().max_degree
        # The variables of stored entries still count (as in `variables()`), until a substitution
        # (spins into binaries) makes the objective anew.
        stored = 4 if vtype == PyVtype.Binary else 2
        assert (out.get_specs().max_num_variables, out_without.get_specs().max_num_variables) == (stored, 2)
        assert out.equal_contents(out_without) and out_without.equal_contents(out)
        assert PyBqmTranslator.from_ts(out) == PyBqmTranslator.from_ts(out_without)
        assert np.array_equal(PyQuboTranslator.from_ts(out).matrix, PyQuboTranslator.from_ts(out_without).matrix)


# ---- the BQM translator and a model that uses no variable ----------------------------------------

def no_variable_models():
    def model(objective=None, unused=0):
        m = PyModel("m", PySense.Min, PyEnvironment())
        xs = binaries(m, unused)
        if objective is not None:
            m.objective = objective(xs, m.environment)
        return m

    fixed = PyModel("fixed", PySense.Min, PyEnvironment())
    n = fixed.add_variable("n", PyVtype.Integer, 2, 2)
    fixed.objective = 3 * n
    empty_arrays = PyBqmTranslator.to_ts([], PyVtype.Binary, 2.5, np.array([]), np.array([], dtype=np.uint64),
                                         np.array([]), np.array([], dtype=np.uint64), np.array([], dtype=np.uint64),
                                         None)
    return [
        ("empty", model(), 0.0),
        ("constant", model(lambda xs, env: PyExpression.const(-4.0, env)), -4.0),
        ("unused variables", model(unused=3), 0.0),
        ("cancelled terms", model(lambda xs, env: xs[0] * xs[1] - xs[0] * xs[1] + 2 * xs[2] - 2 * xs[2] + 1, 3), 1.0),
        ("integer fixed by its bounds", unconstrained(fixed), 6.0),
        ("to_ts of empty arrays", empty_arrays, 2.5),
    ]


@pytest.mark.parametrize("model, offset", [case[1:] for case in no_variable_models()],
                         ids=[case[0] for case in no_variable_models()])
def test_bqm_from_ts_of_a_model_that_uses_no_variable_says_so(model, offset):
    with pytest.raises(PyModelVtypeError) as raised:
        PyBqmTranslator.from_ts(model)
    assert type(raised.value) is PyModelVtypeError
    assert str(raised.value) == "unexpected Vtype: variables have different vtypes"
    if offset == 0.0:
        assert raised.value.__notes__ == ["the model uses no variable"]
    else:
        assert raised.value.__notes__ == [f"the model uses no variable: its objective is the constant {offset:g}, "
                                          "which PyQuboTranslator.from_ts gives as the offset"]
    assert PyQuboTranslator.from_ts(model).offset == offset


def test_bqm_from_ts_of_mixed_types_has_no_note():
    model = PyModel("m", PySense.Min, PyEnvironment())
    x, s = model.add_variable("x"), model.add_variable("s", PyVtype.Spin)
    model.objective = x + s
    with pytest.raises(PyModelVtypeError) as raised:
        PyBqmTranslator.from_ts(model)
    assert not hasattr(raised.value, "__notes__")
    # A spin variable whose terms cancel no longer mixes the types.
    model.objective = x + s - s
    assert PyBqmTranslator.from_ts(model)[-2:] == (PyVtype.Binary, ["x"])
