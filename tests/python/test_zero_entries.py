"""Entries whose bias is zero (a product that cancels, of either sign of zero): the stores keep them,
but the degree, the specs, the pipelines and the QUBO and BQM translators read an expression as the
one built without them, as the hash and the model read back from its bytes do."""
import itertools
import math
import random

import numpy as np
import pytest

from tessaro._ts import (PyBqmTranslator, PyEnvironment, PyExpression, PyModel, PyModelVtypeError, PyPassManager,
                         PyQuboTranslator, PySense, PySolution, PyToBinaryMinimizationPipeline,
                         PyToUnconstrainedBinaryPipeline, PyVtype, quicksum)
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
        # `variables()` lists the variables of stored entries, the specs count those of the others.
        assert out.get_specs().max_num_variables == out_without.get_specs().max_num_variables == 2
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


# ---- the BQM's order: the model's variables, less those of zero entries only ----------------------

def test_bqm_lists_a_max_cut_in_the_models_order():
    # A max-cut over spins written as couplings, each spin with a linear entry of zero (as the spin
    # form of a binary max-cut has): the spins keep their places of the linear entries, in the
    # order they were made; a spin of no other entry is left out.
    rng = random.Random(6302)
    names = [f"s{i}" for i in range(12)]
    rng.shuffle(names)
    model = PyModel("cut", PySense.Min, PyEnvironment())
    s = [model.add_variable(name, PyVtype.Spin) for name in names]
    edges = sorted({tuple(sorted(rng.sample(range(11), 2))) for _ in range(20)})  # s[11] in no edge
    every = quicksum(s)
    objective = -(every - every)  # a linear entry of -0.0 for each spin
    for i, j in edges:
        objective += s[i] * s[j]
    model.objective = objective
    linked = {i for edge in edges for i in edge}
    expected = [names[i] for i in range(12) if i in linked]  # the order the spins were made in
    offset, linear, quadratic, rows, cols, vtype, listed = PyBqmTranslator.from_ts(model)
    assert listed == expected and linear == [0.0] * len(expected)
    assert sorted(tuple(sorted((listed[r], listed[c]))) for r, c in zip(rows, cols)) == sorted(
        tuple(sorted((names[i], names[j]))) for i, j in edges)
    # The QUBO lists every variable of the environment, s[11] a row and column of zeros.
    qubo = PyQuboTranslator.from_ts(model)
    assert qubo.variable_names == names and not np.asarray(qubo.matrix)[names.index(names[11])].any()


# ---- a model, its clean twin and its decoded copy ---------------------------------------------------

def term(v, coefficient, ids):
    product = coefficient
    for i in ids:
        product = product * v[i]
    return product


ZERO_FORMS = [  # an entry of bias zero: cancelled, of sign -0.0, or a product of 0 (0 * x * y)
    lambda v, ids: term(v, 2.5, ids) - term(v, 2.5, ids),
    lambda v, ids: -(term(v, 1, ids) - term(v, 1, ids)),
    lambda v, ids: term(v, 0, ids),
]


class RandomModel:
    """A model as data: the variables (binaries, maybe a spin and an integer, a real that the
    model's non-zero terms use in a fifth of the models), the objective's and each row's terms, and
    the zero entries that only `build(zeros=True)` adds: cancelled, -0.0 and products with 0, in
    the linear, quadratic and higher-order stores of the objective and of the rows."""

    def __init__(self, rng):
        self.kinds = [("x0", PyVtype.Binary, None), ("x1", PyVtype.Binary, None), ("x2", PyVtype.Binary, None)]
        if rng.random() < 0.4:
            self.kinds.append(("s", PyVtype.Spin, None))
        if rng.random() < 0.4:
            self.kinds.append(("n", PyVtype.Integer, (0, 2)))
        self.kinds.append(("r", PyVtype.Real, (-math.inf, math.inf)))
        rng.shuffle(self.kinds)
        self.sense = rng.choice([PySense.Min, PySense.Max])
        count = len(self.kinds)
        real = [i for i, kind in enumerate(self.kinds) if kind[1] == PyVtype.Real][0]
        plain = [i for i in range(count) if i != real or rng.random() < 0.2]

        def terms(most_degree, k):
            return [(rng.choice([-2, -1, 0.5, 1, 3]), tuple(rng.sample(plain, rng.randint(1, most_degree))))
                    for _ in range(k)]

        def zeros():
            return [(rng.choice(ZERO_FORMS), tuple(rng.sample(range(count), degree)))
                    for degree in (1, 2, 3) for _ in range(rng.randint(0, 2))]

        self.objective = (rng.choice([0, 1.5]), terms(min(3, len(plain)), rng.randint(1, 4)), zeros())
        self.rows = [(terms(1, rng.randint(1, 3)), zeros(), rng.choice(["<=", ">=", "=="]), rng.randint(0, 2))
                     for _ in range(rng.choice([0, 0, 1, 2]))]

    def build(self, zeros):
        model = PyModel("twin", self.sense, PyEnvironment())
        v = [model.add_variable(name, vtype, *(bounds or ())) for name, vtype, bounds in self.kinds]

        def expression(offset, terms, zero_terms):
            e = PyExpression.const(offset, model.environment)
            for coefficient, ids in terms:
                e += term(v, coefficient, ids)
            for form, ids in zero_terms if zeros else ():
                e += form(v, ids)
            return e

        model.objective = expression(*self.objective)
        for k, (terms, zero_terms, comparator, rhs) in enumerate(self.rows):
            lhs = expression(0, terms, zero_terms)
            model.add_constraint({"<=": lhs <= rhs, ">=": lhs >= rhs, "==": lhs == rhs}[comparator], f"c{k}")
        return model

    def samples(self, rng, reals):
        domain = {"Binary": (0, 1), "Spin": (-1, 1), "Integer": (0, 1, 2), "Real": reals}
        return [{name: rng.choice(domain[str(vtype).split(".")[-1]]) for name, vtype, _ in self.kinds}
                for _ in range(12)]


def outcome(make):
    try:
        return "ok", make()
    except Exception as error:  # the verdict: the class and the text of the refusal
        return type(error).__name__, str(error)


def specs_of(model):
    specs = model.get_specs()
    return (specs.sense, sorted(map(str, specs.vtypes)), sorted(map(str, specs.constraints)), specs.max_degree,
            specs.max_constraint_degree, specs.max_num_variables)


def qubo_of(model):
    qubo = PyQuboTranslator.from_ts(model)
    return np.asarray(qubo.matrix).tolist(), qubo.variable_names, qubo.offset, qubo.vtype


def bqm_of(model):
    """The BQM as a mapping: its order may differ, as the models' `variables()` do."""
    offset, linear, quadratic, rows, cols, vtype, names = PyBqmTranslator.from_ts(model)
    pairs = {}
    for bias, r, c in zip(quadratic, rows, cols):
        pairs[frozenset((names[r], names[c]))] = bias
    return offset, dict(zip(names, linear)), pairs, vtype


def reading(model):
    """What the model reads as: its specs, the translators' and the pipelines' verdicts and output."""
    read = {"specs": specs_of(model), "hash": model.hash(), "qubo": outcome(lambda: qubo_of(model)),
            "bqm": outcome(lambda: bqm_of(model))}
    for name, run in (("unconstrained", lambda: unconstrained(model, 7.0)), ("binary", lambda: to_binary(model))):
        verdict, out = outcome(run)
        read[name] = (verdict, out) if verdict != "ok" else (
            specs_of(out), out.hash(), outcome(lambda: qubo_of(out)), outcome(lambda: bqm_of(out)))
    return read


def evaluation(model, samples):
    solution = model.evaluate(PySolution.from_dicts(samples, model.environment, None, None, None, None, None, None))
    return {tuple(sorted(view.sample.to_dict().items())): (view.obj_value, view.feasible) for view in solution}


def same_value(a, b):
    return a == b or (math.isnan(a) and math.isnan(b))


def test_random_models_with_zero_entries_read_as_their_clean_twins_and_decoded_copies():
    rng = random.Random(6303)
    refused = differ_at_inf = 0
    for _ in range(150):
        data = RandomModel(rng)
        model, twin = data.build(zeros=True), data.build(zeros=False)
        decoded = copy_read_back(model)
        read = reading(twin)
        assert reading(model) == read and reading(decoded) == read
        refused += isinstance(read["unconstrained"][0], str)
        finite = data.samples(rng, (-1.5, 0, 2.25))
        values = evaluation(twin, finite)
        for other in (model, decoded):
            evaluated = evaluation(other, finite)
            assert evaluated.keys() == values.keys()
            for key, (value, feasible) in evaluated.items():
                assert same_value(value, values[key][0]) and feasible == values[key][1]
        # Without the real's column: the error of a variable the model does not use, or of one it uses.
        lacking = [{name: value for name, value in sample.items() if name != "r"} for sample in finite]
        missing = {outcome(lambda: evaluation(m, lacking)) for m in (model, twin, decoded)}
        assert len(missing) == 1 and next(iter(missing))[0] != "ok"
        infinite = data.samples(rng, (math.inf, -math.inf))
        values = evaluation(twin, infinite)
        for key, (value, feasible) in evaluation(decoded, infinite).items():
            assert same_value(value, values[key][0]) and feasible == values[key][1]
        # The model itself multiplies its zero entries: 0 × inf is NaN there, and a row with one false.
        for key, (value, feasible) in evaluation(model, infinite).items():
            if same_value(value, values[key][0]) and feasible == values[key][1]:
                continue
            differ_at_inf += 1
            assert (math.isnan(value) and not same_value(value, values[key][0])) or (values[key][1] and not feasible)
    assert 0 < refused < 150 and differ_at_inf > 0
