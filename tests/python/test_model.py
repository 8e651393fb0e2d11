"""Models: creation and the environment fallback, attributes and their setters, the live views of
the objective and the constraints, building, queries, substitution, the model text, the hash and
the capsule pair."""
import gc
import itertools
import os
import random
import re
import subprocess
import sys
import textwrap

import numpy as np
import pytest

from tessaro._ts import (PyConstraint, PyConstraintCollection, PyCtype, PyDifferentEnvsError,
                         PyDuplicateConstraintNameError, PyEnvironment, PyExpression, PyIllegalConstraintNameError,
                         PyModel, PyModelMetadata, PyModelSpecs, PySense, PyTessaroError,
                         PyPassManager, PyQuboTranslator, PyReduceInvertedBinaryPass, PySolution,
                         PyToBinaryMinimizationPipeline, PyToUnconstrainedBinaryPipeline, PyUnbounded,
                         PyUnsupportedOperationError, PyVariable, PyVariableCreationError,
                         PyVariableExistsError, PyVariableNamesError, PyVariableNotExistingError, PyVtype, quicksum)

MIN, MAX = PySense.Min, PySense.Max


class Holder:
    def __init__(self, **attributes):
        vars(self).update(attributes)


def capsule_name(capsule):
    return re.fullmatch(r'<capsule object "([^"]*)" at 0x[0-9a-f]+>', repr(capsule)).group(1)


def names(variables):
    return [v.name for v in variables]


@pytest.fixture
def model():
    return PyModel("m", MIN, PyEnvironment())


@pytest.fixture
def xy(model):
    return model.add_variable("x"), model.add_variable("y")


# ---- creation ---------------------------------------------------------------------------------

def test_creation_without_an_environment_makes_one():
    first, second = PyModel(None, MIN, None), PyModel(name=None, sense=MAX, env=None)
    assert (first.name, first.sense, second.sense) == ("unnamed", MIN, MAX)
    assert first.environment.id != second.environment.id
    assert first.environment.num_variables == 0


def test_creation_takes_the_active_environment():
    env = PyEnvironment()
    with env:
        m = PyModel("m", MIN, None)
        elsewhere = PyModel("n", MIN, PyEnvironment())
    m.add_variable("x")
    assert m.environment.id == env.id and "x" in env
    assert elsewhere.environment.id != env.id
    assert PyModel("h", MIN, Holder(_env=env)).environment.id == env.id


@pytest.mark.parametrize("arguments, message", [
    (("m", None, None), "^argument 'sense': 'NoneType' object cannot be cast as 'PySense'$"),
    (("m", 0, None), "^argument 'sense': 'int' object cannot be cast as 'PySense'$"),
    (("m", MAX), r"PyModel.__new__\(\) missing 1 required positional argument: 'env'"),
    ((5, MIN, None), "^argument 'name': 'int' object cannot be cast as 'str'$"),
    (("m", MIN, 5), r"^argument 'env': Expected \(Py\)Environment$"),
])
def test_creation_argument_errors(arguments, message):
    with pytest.raises(TypeError, match=message):
        PyModel(*arguments)


def test_class_shape(model):
    assert PyModel.__text_signature__ == "(name, sense, env)"
    with pytest.raises(TypeError):
        class Sub(PyModel):
            pass
    other = PyModel("m", MIN, model.environment)
    assert model != other and model == model and hash(model) == hash(other)  # identity equality
    assert "__eq__" not in vars(PyModel)


# ---- attributes -------------------------------------------------------------------------------

def test_name_and_sense(model, xy):
    x, y = xy
    model.objective = 2 * x - y
    model.name = ""  # no name rule
    model.sense = MAX
    assert (model.name, model.sense, str(model.objective), model.num_variables) == ("", MAX, "2 x - y", 2)
    model.set_sense(sense=MIN)
    assert model.sense == MIN and type(model.sense) is PySense
    assert PyModel("", MIN, None).name == ""


@pytest.mark.parametrize("attribute, value, message", [
    ("name", None, "^argument 'name': 'NoneType' object cannot be cast as 'str'$"),
    ("sense", 1, "^argument 'sense': 'int' object cannot be cast as 'PySense'$"),
    ("objective", "x", r"^argument 'obj': failed to extract enum OpsOther"),
    ("constraints", [], r"^argument 'coll': Expected \(Py\)ConstraintCollection$"),
    ("_metadata", {}, "^argument 'metadata': 'dict' object cannot be cast as 'PyModelMetadata'$"),
])
def test_setter_errors(model, attribute, value, message):
    before = repr(model)
    with pytest.raises(TypeError, match=message):
        setattr(model, attribute, value)
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        delattr(model, attribute)
    assert repr(model) == before
    with pytest.raises(TypeError, match="^argument 'sense': 'NoneType' object cannot be cast as 'PySense'$"):
        model.set_sense(None)


def test_objective_setter_forms(model, xy):
    x, y = xy
    view = model.objective
    for value, text in ((3, "3"), (-0.0, "0"), (x, "x"), (Holder(_v=y), "y"), (x * y + 1, "x y + 1"),
                        (Holder(_expr=x - y), "x - y")):
        model.objective = value
        assert str(view) == text  # the earlier view reads the model's current objective
    e = x + y
    model.objective = e
    e += x
    assert str(model.objective) == "x + y"  # a copy was stored
    model.objective = model.objective
    assert str(view) == "x + y"
    model.substitute(y, x)
    with pytest.raises(PyVariableNotExistingError, match="^variable does not exist: "):
        model.objective = y
    assert str(view) == "2 x"


def test_in_place_operators_on_the_objective(xy):
    """`model.objective += term` (and -=, *=): Python hands the setter the model's own objective
    view, which keeps the objective as it is rather than a copy of it; the same objective, text and
    bytes as add_objective and the binary operators give."""
    def built(step):
        model = PyModel("m", MIN, PyEnvironment())
        x, y, n = model.add_variable("x"), model.add_variable("y"), model.add_variable("n", PyVtype.Integer, 0, 5)
        terms = [3 * x, x * y, -2.5 * y * n, 1.5, x * y * n, 0.5 * n * n, -3 * x, 4.0 * y]
        for k, term in enumerate(terms):
            step(model, term, k)
        return model

    def add(model, term, k):
        if isinstance(term, float):
            term = PyExpression(model.environment) + term
        model.add_objective(-term if k % 3 == 2 else term)
        if k == 4:
            model.objective = model.objective * 2

    def in_place(model, term, k):
        view = model.objective
        if k % 3 == 2:
            model.objective -= term
        else:
            model.objective += term
        if k == 4:
            model.objective *= 2
        assert str(view) == str(model.objective)  # a view taken before still reads the objective

    ours, theirs = built(in_place), built(add)
    assert str(ours.objective) == str(theirs.objective) == "2 x y n + 2 x y + 5 y n - 0.5 n^2 + 3 x + 4 y + 3"
    assert ours.objective.encode(compress=False) == theirs.objective.encode(compress=False)
    assert ours.equal_contents(theirs) and repr(ours) == repr(theirs)


def test_setting_the_objective_to_a_view(model, xy):
    x, y = xy
    model.objective = x + y
    model.set_objective(model.objective, MAX)  # the sense changes, the objective stays
    assert (str(model.objective), model.sense) == ("x + y", MAX)
    other = PyModel("other", MIN, model.environment)
    other.objective = model.objective  # another model's view: a copy
    model.objective += x
    assert (str(other.objective), str(model.objective)) == ("x + y", "2 x + y")
    foreign = PyModel("foreign", MIN, PyEnvironment())
    z = foreign.add_variable("z")
    foreign.objective = 3 * z
    with pytest.raises(PyDifferentEnvsError):
        model.objective = foreign.objective
    with pytest.raises(PyDifferentEnvsError):
        model.objective += foreign.objective
    assert (str(model.objective), str(foreign.objective)) == ("2 x + y", "3 z")


def test_constraints_setter_copies(model, xy):
    x, _ = xy
    given = PyConstraintCollection()
    given.add_constraint(x <= 1, "a")
    model.constraints = given
    given.add_constraint(x >= 0, "b")
    assert model.num_constraints == 1
    model.constraints = model.constraints
    assert str(model.constraints) == "{a: x <= 1}"


def test_metadata_belongs_to_the_object(model):
    other = PyModel("o", MIN, None)
    md = model._metadata
    assert type(md) is PyModelMetadata and md is not model._metadata
    md["k"] = 1
    other._metadata = model._metadata
    assert other._metadata["k"] == 1
    other._metadata["j"] = 2
    assert model._metadata.to_dict() == {"k": 1, "j": 2}
    assert len(model.deep_clone()._metadata) == 0

    class Sub(PyModelMetadata):
        pass

    other._metadata = Sub()
    assert len(other._metadata) == 0 and len(model._metadata) == 2


def test_metadata_released_by_the_setter_may_use_the_model():
    m = PyModel("m", MIN, None)
    seen = []

    class Probe:
        def __del__(self):
            seen.append(len(m._metadata))  # the model is not borrowed any more

    m._metadata["probe"] = Probe()
    m._metadata = PyModelMetadata()
    gc.collect()
    assert seen == [0]


def test_counts_and_environment(model, xy):
    x, y = xy
    model.add_variable("unused")
    assert (model.num_variables, model.num_constraints) == (0, 0)
    model.add_constraint(x + y <= 1)
    env = model.environment
    assert type(env) is PyEnvironment and env.id == model.environment.id and env is not model.environment
    PyVariable("z", PyVtype.Binary, env=env)
    assert (model.num_variables, model.num_constraints, model.get_variable("z").name) == (2, 1, "z")


# ---- live views of the objective ----------------------------------------------------------------

def test_views_of_the_objective(model, xy):
    x, y = xy
    first, second = model.objective, model.objective
    assert first is not second and type(first) is PyExpression
    model.objective = 2 * x + 1
    assert str(first) == str(second) == "2 x + 1"
    first += y  # changes the model, seen through every view
    assert str(model.objective) == "2 x + y + 1" and str(second) == "2 x + y + 1"
    model.objective += x
    assert str(model.objective) == "3 x + y + 1"
    square = model.objective ** 2
    assert str(model.objective) == "3 x + y + 1" and square.is_equal(second * second)
    same = first
    same += same  # the very same object: a new expression, the model unchanged
    assert str(model.objective) == "3 x + y + 1" and str(same) == "6 x + 2 y + 2"
    first = model.objective
    first += second  # two views on one lock
    assert str(model.objective) == "6 x + 2 y + 2"
    first **= 0
    assert str(second) == "1"


def test_views_in_comparisons_and_copies(model, xy):
    x, y = xy
    model.objective = x * y
    e = x * y + x
    assert model.objective.equal_contents(e) and e.equal_contents(model.objective)
    assert x.environment.id == model.objective.environment.id
    f = x * y + 3
    assert f.is_equal(model.objective) is True  # the offset does not count ...
    model.objective = x
    assert f.is_equal(model.objective) is False  # ... the current objective does
    substituted = model.objective.substitute(x, y)
    touched, rest = model.objective.separate([x])
    copy = PyExpression.deep_clone_many([model.objective])[0]
    constraint = model.objective <= 1
    model.objective = 5
    assert (str(substituted), str(touched), str(rest), str(copy), str(constraint)) == ("y", "x", "0", "x", "x <= 1")
    assert copy.environment.id != model.environment.id and str(model.objective) == "5"


def test_model_members_given_their_own_objective(model, xy):
    x, y = xy
    model.objective = x + 2 * y
    model.add_objective(model.objective)
    assert str(model.objective) == "2 x + 4 y"
    model.set_objective(model.objective)
    assert str(model.objective) == "2 x + 4 y"
    model.substitute(x, model.objective)  # the objective as it was before the call
    assert str(model.objective) == "4 x + 12 y" and "x" in model.environment


def test_view_keeps_the_model_alive(xy):
    x, _ = xy
    m = PyModel("m", MIN, x.environment)
    m.objective = x
    view, constraints = m.objective, m.constraints
    del m
    gc.collect()
    view += 1
    assert str(view) == "x + 1" and len(constraints) == 0


def test_capsule_of_the_objective_view(model, xy):
    x, _ = xy
    capsule = model.objective._to_capsule()
    assert capsule_name(capsule) == "builtins.capsule.PyExprContent.Model"
    twin = PyExpression._from_capsule(capsule)
    twin += x  # changes the model's objective
    assert str(model.objective) == "x"
    model.objective = 3
    assert str(twin) == "3"
    with pytest.raises(ValueError, match="^input is an unexpected capsule type.$"):
        PyExpression._from_capsule(model._to_capsule()[1])


# ---- building ---------------------------------------------------------------------------------

@pytest.mark.parametrize("arguments, vtype, bounds", [
    (dict(), PyVtype.Binary, "Bounds(lower=0, upper=1)"),
    (dict(vtype=None), PyVtype.Binary, "Bounds(lower=0, upper=1)"),
    (dict(vtype=PyVtype.Spin), PyVtype.Spin, "Bounds(lower=-1, upper=1)"),
    (dict(vtype=PyVtype.Integer, lower=-5, upper=PyUnbounded), PyVtype.Integer,
     "Bounds(lower=-5, upper=Unbounded)"),
    (dict(vtype=PyVtype.Integer, lower=-5, upper=None), PyVtype.Integer, "Bounds(lower=-5, upper=Unbounded)"),
    (dict(vtype=PyVtype.Integer, lower=-5), PyVtype.Integer, "Bounds(lower=-5, upper=Unbounded)"),
    (dict(vtype=PyVtype.Real, lower=None, upper=2.5), PyVtype.Real, "Bounds(lower=0, upper=2.5)"),
    (dict(vtype=PyVtype.Real, lower=PyUnbounded, upper=PyUnbounded), PyVtype.Real,
     "Bounds(lower=Unbounded, upper=Unbounded)"),
])
def test_add_variable(model, arguments, vtype, bounds):
    v = model.add_variable("v", **arguments)
    assert type(v) is PyVariable and (v.name, v.vtype, str(v.bounds)) == ("v", vtype, bounds)
    assert model.environment.get_variable("v").is_equal(v) and model.num_variables == 0


@pytest.mark.parametrize("arguments, error, message", [
    (dict(lower=0.0), PyVariableCreationError, "^invalid bounds: "),
    (dict(vtype=PyVtype.Spin, upper=1), PyVariableCreationError, "^invalid bounds: "),
    (dict(vtype=PyVtype.Integer, lower=0.5), PyVariableCreationError, "^invalid bounds: "),
    (dict(vtype=1), TypeError, "^argument 'vtype': 'int' object cannot be cast as 'PyVtype'$"),
    (dict(vtype=PyVtype.Real, lower="a"), PyTessaroError, "^Expected float, None, or 'Unbounded'$"),
])
def test_add_variable_errors(model, arguments, error, message):
    with pytest.raises(error, match=message):
        model.add_variable("v", **arguments)
    assert "v" not in model.environment


@pytest.mark.parametrize("add", [
    lambda m: m.add_variable("z", PyVtype.InvertedBinary),
    lambda m: m.add_variable_with_fallback("z", PyVtype.InvertedBinary),
    lambda m: m.add_variables("z", (2, 2), PyVtype.InvertedBinary),
    lambda m: m.add_variables("z", 3, PyVtype.InvertedBinary, with_fallback=True),
    lambda m: m.add_variables("z", (1 << 40, 1 << 40), PyVtype.InvertedBinary),  # refused before the count
], ids=["add_variable", "with_fallback", "add_variables", "add_variables_with_fallback", "too_many"])
def test_inverted_binary_variables_are_refused_as_the_constructor_refuses_them(model, add):
    # An inverted binary variable without its partner: the model would not count it, passes would
    # not see it, and `.inv()` of it would fail inside.
    with pytest.raises(PyUnsupportedOperationError) as direct:
        PyVariable("z", PyVtype.InvertedBinary, env=model.environment)
    with pytest.raises(PyUnsupportedOperationError) as raised:
        add(model)
    assert type(raised.value) is PyUnsupportedOperationError and str(raised.value) == str(direct.value)
    assert str(raised.value) == ("unsupported operation: cannot create an inverted binary variable directly. Use "
                                 "the '.inv` method or the '~' operator.")
    assert model.environment.variables() == []


def test_existing_names_and_the_fallback(model):
    model.add_variable("x")
    with pytest.raises(PyVariableExistsError, match="^variable exists: x$"):
        model.add_variable("x")
    other = model.add_variable_with_fallback("x")
    assert re.fullmatch(r"x_[0-9A-Za-z]+", other.name) and other.name in model.environment
    assert model.add_variable_with_fallback("fresh").name == "fresh"
    with pytest.raises(PyTessaroError, match="variable name '1x' invalid"):
        model.add_variable_with_fallback("1x")


@pytest.mark.parametrize("shape, options, expected_shape, expected", [
    ((2, 3), {}, (2, 3), ["x0,0", "x0,1", "x0,2", "x1,0", "x1,1", "x1,2"]),
    ([2, 3], {"delimiter": None}, (2, 3), ["x0,0", "x0,1", "x0,2", "x1,0", "x1,1", "x1,2"]),
    (3, {"delimiter": "_"}, (3,), ["x0", "x1", "x2"]),
    ((2, 2), {"delimiter": "_"}, (2, 2), ["x0_0", "x0_1", "x1_0", "x1_1"]),
    ((1, 1, 2), {}, (1, 1, 2), ["x0,0,0", "x0,0,1"]),
    ((), {}, (), ["x"]),
    (0, {}, (0,), []),
    ((2, 0), {}, (2, 0), []),
])
def test_add_variables(model, shape, options, expected_shape, expected):
    result = model.add_variables("x", shape, **options)
    assert type(result) is np.ndarray and result.dtype == object and result.shape == expected_shape
    assert names(result.flatten()) == expected
    assert names(model.environment.variables()) == expected  # created in row-major order
    assert all(type(v) is PyVariable for v in result.flatten())


def test_add_variables_with_types_and_bounds(model):
    result = model.add_variables("n", 2, vtype=PyVtype.Integer, lower=-1, upper=4)
    assert [(v.vtype, str(v.bounds)) for v in result] == [(PyVtype.Integer, "Bounds(lower=-1, upper=4)")] * 2


@pytest.mark.parametrize("taken, shape, options, refused", [
    (["x2"], 4, {}, "x2"),
    (["x1", "x0"], 3, {}, "x0"),  # the first of the block's names that is taken
    (["x1,1"], (2, 2), {}, "x1,1"),
    ([], (12, 12), {"delimiter": ""}, "x110"),  # (1, 10) and (11, 0): the block gives a name twice
    ([], (12, 12), {"delimiter": "1"}, "x1110"),  # (1, 10) and (11, 0) joined by a digit
])
def test_add_variables_over_a_taken_name_makes_nothing(model, taken, shape, options, refused):
    for name in taken:
        model.add_variable(name)
    with pytest.raises(PyVariableExistsError) as raised:
        model.add_variables("x", shape, **options)
    assert type(raised.value) is PyVariableExistsError and str(raised.value) == f"variable exists: {refused}"
    assert names(model.environment.variables()) == taken
    # Nothing was made, not even for a moment: the next variable takes the next id.
    assert model.add_variable("after").id == len(taken)


def test_add_variables_with_fallback_keeps_suffixed_names(model):
    model.add_variable("x1")
    result = model.add_variables("x", 3, with_fallback=True)
    assert result[0].name == "x0" and re.fullmatch(r"x1_[0-9A-Za-z]+", result[1].name) and result[2].name == "x2"
    assert names(model.environment.variables()) == ["x1", "x0", result[1].name, "x2"]
    doubled = model.add_variables("y", (12, 12), with_fallback=True, delimiter="")
    assert len({v.name for v in doubled.flatten()}) == 144 and doubled[11, 0].name.startswith("y110_")


@pytest.mark.parametrize("options", [{}, {"with_fallback": True}])
def test_add_variables_of_an_invalid_name_makes_nothing(model, options):
    with pytest.raises(PyVariableNamesError, match="variable name 'y0-0' invalid"):
        model.add_variables("y", (2, 2), delimiter="-", **options)
    assert model.environment.num_variables == 0


@pytest.mark.parametrize("shape, option, message", [
    ("ab", {}, r"^argument 'shape': failed to extract enum Shape \('Tuple \| Single'\)"),
    (-1, {}, r"^argument 'shape': failed to extract enum Shape"),
    (2, {"with_fallback": 1}, "^argument 'with_fallback': 'int' object cannot be cast as 'PyBool'$"),
    (2, {"delimiter": 0}, "^argument 'delimiter': 'int' object cannot be cast as 'str'$"),
])
def test_add_variables_argument_errors(model, shape, option, message):
    with pytest.raises(TypeError, match=message):
        model.add_variables("x", shape, **option)
    assert model.environment.num_variables == 0


SHAPE_HEAD = "argument 'shape': failed to extract enum Shape ('Tuple | Single')\n"
NEGATIVE = "OverflowError: can't convert negative int to unsigned"


@pytest.mark.parametrize("shape, tuple_cause, single_cause", [
    (-1, "TypeError: 'int' object cannot be cast as 'Sequence'", NEGATIVE),
    ((2, -1), NEGATIVE, "TypeError: 'tuple' object cannot be interpreted as an integer"),
    (2**64, "TypeError: 'int' object cannot be cast as 'Sequence'", "OverflowError: int too big to convert"),
])
def test_shape_sizes_are_unsigned_64_bit_integers(model, shape, tuple_cause, single_cause):
    with pytest.raises(TypeError) as raised:
        model.add_variables("x", shape)
    assert str(raised.value) == (
        SHAPE_HEAD + f"- variant Tuple (Tuple): TypeError: failed to extract field Shape::Tuple.0, caused by {tuple_cause}"
        f"\n- variant Single (Single): TypeError: failed to extract field Shape::Single.0, caused by {single_cause}")
    assert model.environment.num_variables == 0


@pytest.mark.parametrize("shape, text", [
    (2**63, "(9223372036854775808,)"),
    ((1, 2**64 - 1), "(1, 18446744073709551615)"),
    ([2**32, 2**32], "(4294967296, 4294967296)"),
    ((0, 2**32, 2**32), "(0, 4294967296, 4294967296)"),  # no element, but no array of that shape either
    ((2**32, 2**31, 0), "(4294967296, 2147483648, 0)"),
])
def test_a_shape_of_too_many_elements_is_refused_before_anything_is_made(model, shape, text, capfd):
    model.add_variable("before")
    with pytest.raises(ValueError) as raised:
        model.add_variables("x", shape)
    assert type(raised.value) is ValueError
    assert str(raised.value) == f"shape {text} is too large: the product of its nonzero sizes exceeds {2**63 - 1}"
    assert names(model.environment.variables()) == ["before"]
    assert model.add_variable("after").id == 1
    assert capfd.readouterr().err == ""  # no fault report


def test_objective_members(model, xy):
    x, y = xy
    model.set_objective(5, MAX)
    assert (str(model.objective), model.sense) == ("5", MAX)
    model.set_objective(x)
    assert (str(model.objective), model.sense) == ("x", MAX)
    model.add_objective(x + y)
    assert str(model.objective) == "2 x + y"
    other = PyVariable("z", PyVtype.Binary, env=PyEnvironment())
    with pytest.raises(PyDifferentEnvsError, match="^different environments encountered$"):
        model.add_objective(other + 1)
    assert str(model.objective) == "2 x + y"
    with pytest.raises(PyDifferentEnvsError, match="^different environments encountered$"):
        model.set_objective(other + 1, sense=MIN)
    assert (str(model.objective), model.sense) == ("2 x + y", MAX)
    with pytest.raises(TypeError, match="^argument 'expression': 'PyVariable' object cannot be cast as 'PyExpression'$"):
        model.add_objective(x)


def test_nothing_of_another_environment_enters_a_model():
    """x (id 0) lives in environment a and y (id 0) in b: a model on b that took 2 x would read
    2 y. Every member that puts an expression or constraints into the model refuses them, before
    anything changes; a batch checks all its constraints before it adds the first."""
    a, b = PyEnvironment(), PyEnvironment()
    x = PyVariable("x", PyVtype.Binary, env=a)
    model = PyModel("m", MIN, b)
    y = model.add_variable("y")
    model.set_objective(y + 1)
    model.add_constraint(y <= 1, "own")
    foreign = 2 * x <= 1
    # A collection of its own may hold constraints of several environments.
    mixed = PyConstraintCollection()
    mixed.add_constraint(y >= 0, "near")
    mixed.add_constraint(foreign, "far")
    mixed["far"] = foreign
    assert len(mixed) == 2
    view = model.constraints

    def add_in_place(operand):
        v = model.constraints
        v += operand

    attempts = [
        lambda: model.set_objective(2 * x),
        lambda: model.set_objective(x, MAX),
        lambda: setattr(model, "objective", 2 * x),
        lambda: setattr(model, "objective", Holder(_v=x)),
        lambda: model.add_objective(2 * x),
        lambda: model.add_constraint(foreign),
        lambda: model.add_constraint(foreign, "k"),
        lambda: model.add_constraints([y >= 0, foreign], None),
        lambda: model.add_constraints([("p", y >= 0), (foreign, "q")], None),
        lambda: model.add_constraints(np.array([y >= 0, foreign], dtype=object), "a"),
        lambda: model.add_constraints(mixed, "p"),
        lambda: view.add_constraint(foreign, None),
        lambda: view.add_constraints([y >= 0, foreign], ["p", "q"]),
        lambda: view.add_constraints(mixed, None),
        lambda: add_in_place(foreign),
        lambda: add_in_place((foreign, "k")),
        lambda: add_in_place([y >= 0, foreign]),
        lambda: view.__setitem__("own", foreign),
        lambda: setattr(model, "constraints", mixed),
    ]
    before = (str(model), model.sense, model.num_constraints)
    for attempt in attempts:
        with pytest.raises(PyDifferentEnvsError, match="^different environments encountered$"):
            attempt()
        assert (str(model), model.sense, model.num_constraints) == before


def test_add_constraint(model, xy):
    x, y = xy
    c = x + y <= 1
    own_name = c.name
    model.add_constraint(c)
    model.add_constraint(constraint=c)
    model.add_constraint(c, "cap")
    assert [k for k, _ in model.constraints.items()] == ["c0", "c1", "cap"] and c.name == own_name
    with pytest.raises(PyDuplicateConstraintNameError, match="^duplicate constraint name: cap$"):
        model.add_constraint(c, "cap")
    with pytest.raises(PyIllegalConstraintNameError, match="^constraint name invalid: "):
        model.add_constraint(c, "9")
    assert model.num_constraints == 3


def test_add_constraints(model, xy):
    x, y = xy
    assert model.add_constraints([x <= 1, ("b", y <= 1)], "p") == ["p_0", "p_b"]
    with pytest.raises(PyDuplicateConstraintNameError):
        model.add_constraints([(x >= 0, "q"), (y >= 0, "p_0"), (x == 1, "r")], None)
    assert [k for k, _ in model.constraints.items()] == ["p_0", "p_b", "q"]
    with pytest.raises(TypeError, match="missing 1 required positional argument: 'name'"):
        model.add_constraints([])


# ---- queries ----------------------------------------------------------------------------------

def test_variables_in_order_of_first_use(model):
    a, b, c, d = (model.add_variable(n) for n in "abcd")
    model.objective = b + a * b
    model.add_constraint(c + b <= 1)
    model.add_constraint(a + c >= 0)
    model.add_variable("n", PyVtype.Integer)
    model.add_constraint(model.get_variable("n") + a <= 3)
    assert names(model.variables()) == ["b", "a", "c", "n"]
    assert model.vtypes() == [PyVtype.Binary, PyVtype.Integer]
    assert model.num_variables == 4


def test_inverted_binary_variables_are_left_out(model, xy):
    x, _ = xy
    model.objective = ~x
    assert model.variables() == [] and model.vtypes() == [] and model.num_variables == 0
    assert model.get_variable("~x").name == "~x"


def test_get_variable(model, xy):
    model.add_variable("unused")
    assert model.get_variable("unused").name == "unused"
    with pytest.raises(PyVariableNotExistingError, match="^variable does not exist: nothing$"):
        model.get_variable("nothing")
    with pytest.raises(TypeError, match="^argument 'name': 'int' object cannot be cast as 'str'$"):
        model.get_variable(1)


def test_specs(model, xy):
    x, y = xy
    empty = model.get_specs()
    assert (empty.max_degree, empty.max_constraint_degree, empty.max_num_variables) == (0, 0, 0)
    assert (empty.vtypes, empty.constraints, empty.sense) == ([], [], MIN)
    model.objective = x * y
    model.add_constraint(x + y == 1)
    model.add_constraint(x >= 0)
    specs = model.get_specs()
    model.add_constraint(x * y <= 1)  # a snapshot
    assert (specs.max_degree, specs.max_constraint_degree, specs.max_num_variables) == (2, 1, 2)
    assert str(specs) == ("ModelSpecs(sense=Minimize, vtype=Binary, constraints=Equality | GreaterEqual, "
                          "max_degree=2, max_constraint_degree=1, max_num_variables=2)")


@pytest.mark.parametrize("specs, met", [
    (PyModelSpecs(None, None, None, None, None, None), True),
    (PyModelSpecs(None, None, None, None, None, 1), False),
    (PyModelSpecs(None, None, None, None, None, 2), True),
    (PyModelSpecs(MAX, None, None, None, None, None), False),
    (PyModelSpecs(None, [PyVtype.Spin], None, None, None, None), False),
    (PyModelSpecs(None, None, [PyCtype.Inequality], None, None, None), True),
    (PyModelSpecs(None, None, [PyCtype.Equality], None, None, None), False),
    (PyModelSpecs(None, None, None, 1, None, None), False),
    (Holder(_sp=PyModelSpecs(MIN, [PyVtype.Binary], None, 2, 1, None)), True),
])
def test_satisfies(model, xy, specs, met):
    x, y = xy
    model.objective = x * y
    model.add_constraint(x + y <= 1)
    assert model.satisfies(specs) is met


def test_substitute(model, xy):
    x, y = xy
    model.objective = 2 * x + y
    model.add_constraint(x + y <= 1, "a")
    model.substitute(x, 2 * x + 1)
    assert "x" in model.environment and str(model.objective) == "4 x + y + 2"
    model.substitute(target=x, replacement=y)
    assert "x" not in model.environment
    assert (str(model.objective), str(model.constraints)) == ("5 y + 2", "{a: 3 y + 1 <= 1}")
    with pytest.raises(PyVariableNotExistingError):
        model.get_variable("x")


def test_a_failing_substitute_leaves_the_model_as_it_was(model, xy):
    x, y = xy
    z = model.add_variable("z")
    model.objective = x + y
    model.add_constraint(x + y <= 1, "a")
    model.add_constraint(x * z <= 1, "b")
    before = repr(model)
    other = PyVariable("w", PyVtype.Binary, env=PyEnvironment())
    with pytest.raises(PyDifferentEnvsError, match="^different environments encountered$"):
        model.substitute(x, other)
    assert repr(model) == before
    # Another model on the environment removes z: "b" fails after the objective and "a" would
    # have been substituted.
    elsewhere = PyModel("e", MIN, model.environment)
    elsewhere.objective = z
    elsewhere.substitute(z, y)
    with pytest.raises(PyVariableNotExistingError):
        model.substitute(x, y)
    assert (str(model.objective), str(model.constraints["a"])) == ("x + y", "x + y <= 1") and "x" in model.environment
    with pytest.raises(TypeError, match=r"^argument 'replacement': failed to extract enum Replacement \('Expr \| Var'\)"):
        model.substitute(x, 3)


def evaluated(model, samples):
    """{assignment: (objective value, feasible)} of the samples evaluated on `model`."""
    solution = PySolution.from_dicts(samples, None, model, None, None, None, None, None)
    return {tuple(sorted(view.sample.to_dict().items())): (view.obj_value, view.feasible) for view in solution}


def assignments(names_):
    return [dict(zip(names_, values)) for values in itertools.product((0, 1), repeat=len(names_))]


def partners(model):
    return [v.name for v in model.environment.variables() if v.vtype == PyVtype.InvertedBinary]


def columns(model):
    """The names of the variables a sample gives values (an inverted binary's is its partner's)."""
    return [v.name for v in model.environment.variables() if v.vtype != PyVtype.InvertedBinary]


def pipelines_reach(model, best):
    """Both ready-made pipelines take the model: the binary one keeps its values (negated for Max),
    the lowest energy of the unconstrained one is the best feasible value `best`."""
    sign = 1 if model.sense == MIN else -1
    binary = PyPassManager([PyToBinaryMinimizationPipeline()]).run(model).model
    assert partners(binary) == partners(model)  # no partner outlives its binary
    plain = evaluated(model, assignments(columns(model)))
    for sample, (value, _) in evaluated(binary, assignments(columns(binary))).items():
        assert value == sign * plain[sample][0]
    out = PyPassManager([PyToUnconstrainedBinaryPipeline(100.0)]).run(model).model
    assert partners(out) == partners(model)
    if any("~" in str(out.objective) for out in (out,)):
        return  # a partner in use: the QUBO takes one type
    qubo = PyQuboTranslator.from_ts(out)
    every = np.array(list(itertools.product((0.0, 1.0), repeat=len(qubo.variable_names))))
    energies = np.einsum("si,ij,sj->s", every, np.asarray(qubo.matrix), every) + qubo.offset
    assert energies.min() == pytest.approx(sign * best)


@pytest.mark.parametrize("sense", [MIN, MAX])
@pytest.mark.parametrize("product", [False, True], ids=["linear", "product"])
def test_substitute_a_binary_replaces_its_inverted_partner_too(sense, product):
    model = PyModel("m", sense, PyEnvironment())
    x, y, z = (model.add_variable(name) for name in "xyz")
    model.objective = 3 * ~y + z + (2 * ~y * z - x * ~y if product else 0)
    model.add_constraint(x + ~y <= 1, "row")
    model.add_constraint(z - ~y >= 0, "other")
    model.substitute(y, 1 - x)  # ~y = 1 - (1 - x) = x
    assert names(model.environment.variables()) == ["x", "z"]

    def objective(a):
        inv = 1 - (1 - a["x"])
        return 3 * inv + a["z"] + ((2 * inv * a["z"] - a["x"] * inv) if product else 0)

    def feasible(a):
        inv = 1 - (1 - a["x"])
        return a["x"] + inv <= 1 and a["z"] - inv >= 0

    every = assignments(["x", "z"])
    assert evaluated(model, every) == {tuple(sorted(a.items())): (objective(a), feasible(a)) for a in every}
    values = [objective(a) for a in every if feasible(a)]
    pipelines_reach(model, min(values) if sense == MIN else max(values))


@pytest.mark.parametrize("replacement, kept", [
    (lambda x, y: x, ["x"]),
    (lambda x, y: 1 - x, ["x"]),
    (lambda x, y: 2 * y - x, ["x", "y", "~y"]),  # y stays where its replacement holds it
    (lambda x, y: 1 - ~y, ["x", "y", "~y"]),  # and where it holds its partner
])
def test_substitute_a_binary_whose_unused_partner_was_made(replacement, kept):
    model = PyModel("m", MIN, PyEnvironment())
    x, y = model.add_variable("x"), model.add_variable("y")
    ~y  # made, not used
    model.objective = 2 * y - x
    model.add_constraint(x + y <= 1, "row")
    model.substitute(y, replacement(x, y))
    assert names(model.environment.variables()) == kept
    reduced = PyPassManager([PyReduceInvertedBinaryPass()]).run(model).model
    assert not any(v.vtype == PyVtype.InvertedBinary for v in reduced.environment.variables())
    every = assignments(columns(model))
    best = min(value for value, feasible in evaluated(model, every).values() if feasible)
    pipelines_reach(model, best)


def test_substitute_keeps_the_partner_where_the_replacement_holds_it(model, xy):
    x, y = xy
    model.objective = 3 * ~y + x
    model.substitute(y, 2 * ~y)  # both stay; ~y becomes 1 - 2 ~y: 3 (1 - 2 ~y) + x
    assert names(model.environment.variables()) == ["x", "y", "~y"]
    assert str(model.objective) == "x - 6 ~y + 3"
    # An expression's substitution keeps every variable; a partner substituted takes its binary
    # along (y := 1 - (1 - y)), and both stay since the replacement holds y.
    assert str((3 * ~y + x).substitute(y, x)) == "x + 3 ~y"
    model.substitute(~y, 1 - y)
    assert names(model.environment.variables()) == ["x", "y", "~y"] and str(model.objective) == "x + 6 y - 3"
    # The partner's terms get the replacement as it is, its binary's 1 - it: not 1 - (1 - 0.1).
    model.objective = ~y + 0 * y
    model.add_constraint(y + x <= 1, "both")
    model.substitute(~y, 0 * x + 0.1)
    assert names(model.environment.variables()) == ["x"] and model.objective.get_offset() == 0.1
    assert str(model.constraints["both"]) == "x + 0.9 <= 1"
    # A replacement of another environment is refused before anything changes.
    other = PyModel("o", MIN, PyEnvironment())
    u = other.add_variable("u")
    ~u
    other.objective = 3 * ~u
    with pytest.raises(PyDifferentEnvsError):
        other.substitute(u, x)
    assert names(other.environment.variables()) == ["u", "~u"] and str(other.objective) == "3 ~u"


def test_equal_contents(model, xy):
    x, y = xy
    a, b = PyModel("m", MIN, model.environment), PyModel("m", MIN, model.environment)
    a.objective, b.objective = x, x + y
    assert a.equal_contents(b) and not b.equal_contents(a)  # the objectives, in one direction
    b.objective = x
    assert a.equal_contents(Holder(_m=b))
    b.sense = MAX
    assert not a.equal_contents(b)
    with pytest.raises(TypeError, match=r"^argument 'other': Expected \(Py\)Model$"):
        a.equal_contents(5)


def test_deep_clone(model, xy):
    x, y = xy
    model.objective = x * y
    model.add_constraint(x <= 1, "a")
    model._metadata["k"] = 1
    copy = model.deep_clone()
    assert type(copy) is PyModel and copy.environment.id != model.environment.id
    assert copy.equal_contents(model) and model.equal_contents(copy) and len(copy._metadata) == 0
    copy.add_variable("new")
    copy.add_constraint(copy.get_variable("new") <= 1, "b")
    assert "new" not in model.environment and model.num_constraints == 1


# ---- text -------------------------------------------------------------------------------------

def small_model():
    m = PyModel("m", MIN, PyEnvironment())
    x, y, s = m.add_variable("x"), m.add_variable("y"), m.add_variable("s", PyVtype.Spin)
    z = m.add_variable("z", PyVtype.Integer, 0, 10)
    n = m.add_variable("n", PyVtype.Integer, lower=-5)
    r = m.add_variable("r", PyVtype.Real, lower=PyUnbounded)
    m.add_variable("w", PyVtype.Real, lower=PyUnbounded, upper=5)
    m.add_variable("k", PyVtype.Integer)
    m.objective = 3 * x * y + 2 * x - y + 5
    m.add_constraint(x + y <= 1)
    m.add_constraint(2 * x - z == 0, "eq")
    m.add_constraint(n + r >= -2.5, "ge")
    return m


SMALL_TEXT = """\
Model: m
Minimize
  3 * x * y + 2 * x - y + 5
Subject To
  c0: x + y <= 1
  eq: 2 * x - z == 0
  ge: n + r >= -2.5
Bounds
  0 <= z <= 10
  -5 <= n
  r unbounded
  w <= 5
  0 <= k
Binary
  x y
Spin
  s
Integer
  z n k
Real
  r w"""


def wide_model():
    m = PyModel("w", MAX, PyEnvironment())
    v = [m.add_variable(f"a{i:02}") for i in range(20)]
    m.objective = quicksum(1.5 * x for x in v)
    m.add_constraint(quicksum(v) <= 1)
    return m


WIDE_TEXT = """\
Model: w
Maximize
  1.5 * a00 + 1.5 * a01 + 1.5 * a02 + 1.5 * a03 + 1.5 * a04 + 1.5 * a05
  + 1.5 * a06 + 1.5 * a07 + 1.5 * a08 + 1.5 * a09 + 1.5 * a10 + 1.5 * a11
  + 1.5 * a12 + 1.5 * a13 + 1.5 * a14 + 1.5 * a15 + 1.5 * a16 + 1.5 * a17
  + 1.5 * a18 + 1.5 * a19
Subject To
  c0: a00 + a01 + a02 + a03 + a04 + a05 + a06 + a07 + a08 + a09 + a10 + a11
    + a12 + a13 + a14 + a15 + a16 + a17 + a18 + a19 <= 1
Binary
  a00 a01 a02 a03 a04 a05 a06 a07 a08 a09 a10 a11 a12 a13 a14 a15 a16 a17 a18
  a19"""


@pytest.mark.parametrize("make, text", [
    (small_model, SMALL_TEXT),
    (wide_model, WIDE_TEXT),
    (lambda: PyModel("e", MAX, None), "Model: e\nMaximize\n  "),
    (lambda: PyModel("n" * 80, MIN, None), "\nModel: " + "n" * 80 + "\nMinimize\n  "),
])
def test_model_text(make, text):
    assert str(make()) == text


@pytest.mark.parametrize("make, text", [
    (lambda: PyModel(None, MIN, None), "Model(name=unnamed, sense=Minimize, objective=0, constraints={})"),
    (small_model, "Model(name=m, sense=Minimize, objective=3 x y + 2 x - y + 5, constraints={\n"
                  "  c0: x + y <= 1,\n  eq: 2 x - z == 0,\n  ge: n + r >= -2.5,\n})"),
])
def test_model_debug_text(make, text):
    assert repr(make()) == text


def test_debug_text_of_a_model_with_one_variable(model, xy):
    x, _ = xy
    model.objective = x
    assert repr(model) == "Model(name=m, sense=Minimize, objective=x, constraints={})"


def test_reading_a_model_naming_a_removed_variable(model, xy):
    x, y = xy
    model.objective = x + y
    other = PyModel("o", MIN, model.environment)
    other.substitute(x, y)  # removes x from the shared environment
    before = model.hash()
    for read in (str, repr, PyModel.variables, PyModel.vtypes, PyModel.get_specs, lambda m: m.num_variables,
                 lambda m: m.satisfies(PyModelSpecs(None, None, None, None, None, None))):
        with pytest.raises(PyVariableNotExistingError, match="^variable does not exist: "):
            read(model)
    assert model.hash() == before


# ---- hash -------------------------------------------------------------------------------------

def signed(value):
    return value - 2**64 if value >= 2**63 else value


def test_hash_of_a_new_model():
    m = PyModel(None, MIN, None)
    assert m.hash() == 11681817232003527292 and hash(m) == signed(11681817232003527292)


def test_hash_forms(xy):
    for m in (small_model(), wide_model(), PyModel("x", MAX, None)):
        h = m.hash()
        assert 0 <= h < 2**64 and hash(m) == signed(h) and hash(m) != -1
        m._metadata["k"] = "v"
        assert m.hash() == h
        m.name = "renamed"
        assert m.hash() != h


def higher_order_model(order):
    m = PyModel("h", MIN, PyEnvironment())
    x, y, z, w = (m.add_variable(n) for n in "xyzw")
    terms = [x * y * z, 2 * y * z * w, 3 * x * z * w, 4 * x * y * w]
    m.objective = quicksum(terms[i] for i in order)
    return m


def test_hash_does_not_depend_on_the_order_of_building():
    first = higher_order_model([0, 1, 2, 3]).hash()
    assert all(higher_order_model(order).hash() == first for order in ([3, 2, 1, 0], [1, 3, 0, 2]))
    code = textwrap.dedent(f"""
        import sys
        sys.path[:0] = {sys.path!r}
        from test_model import higher_order_model
        print(higher_order_model([2, 0, 3, 1]).hash())
    """)
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                         cwd=os.path.dirname(__file__), env=dict(os.environ, PYTHONHASHSEED="123"))
    assert out.returncode == 0, out.stderr
    assert int(out.stdout) == first


def models_with_and_without_zero_entries(seed):
    """The same random model without higher-order terms built twice: once with entries cancelled
    to 0.0 or -0.0 and stores emptied by a zero factor in its objective and constraints, once
    without them."""
    rng = random.Random(seed)
    kinds = [(PyVtype.Binary, None, None), (PyVtype.Integer, 0, 5), (PyVtype.Real, -1.5, 2.0)]
    shape = [rng.choice(kinds) for _ in range(rng.randint(1, 6))]
    n = len(shape)
    plan = []  # (the part of the terms, the part of the zeros)
    for _ in range(1 + rng.randint(0, 3)):
        terms = [(rng.choice([-2.5, -1.0, 0.5, 3.0]), rng.sample(range(n), rng.randint(1, min(2, n))))
                 for _ in range(rng.randint(0, 4))]
        zeros = [(rng.choice(["cancel", "negated", "scaled"]), rng.sample(range(n), rng.randint(1, min(2, n))))
                 for _ in range(rng.randint(1, 3))]
        rng.shuffle(zeros)
        plan.append((rng.choice([0.0, 1.5]), terms, zeros, rng.choice([1.0, 2.0])))

    def build(with_zeros):
        model = PyModel("z", rng_sense, PyEnvironment())
        x = [model.add_variable(f"v{i}", kind, lower, upper) if kind != PyVtype.Binary
             else model.add_variable(f"v{i}") for i, (kind, lower, upper) in enumerate(shape)]
        expressions = []
        for offset, terms, zeros, _ in plan:
            e = PyExpression.const(offset, model.environment)
            for coefficient, ids in terms:
                term = coefficient * x[ids[0]]
                for i in ids[1:]:
                    term = term * x[i]
                e += term
            for how, ids in zeros if with_zeros else []:
                term = 1.0 * x[ids[0]]
                for i in ids[1:]:
                    term = term * x[i]
                if how == "cancel":
                    e += 3.0 * term
                    e -= 3.0 * term
                elif how == "negated":
                    e = -(-e + term - term)
                else:
                    e += term * 0.0
            expressions.append(e)
        model.objective = expressions[0]
        for k, (e, (_, _, _, rhs)) in enumerate(zip(expressions[1:], plan[1:])):
            model.add_constraint(e <= rhs, f"c{k}")
        return model

    rng_sense = rng.choice([MIN, MAX])
    return build(True), build(False)


def test_entries_of_bias_zero_leave_the_hash_as_a_save_and_load_does():
    for seed in range(300):
        model, clean = models_with_and_without_zero_entries(seed)
        decoded = PyModel.decode(model.encode())
        assert decoded.equal_contents(model) and str(decoded) == str(model) == str(clean)
        assert model.hash() == decoded.hash() == clean.hash(), seed
    # Stored zeros of each kind, where they change the arrays the hash covers.
    m = PyModel("m", MIN, PyEnvironment())
    x0, x1, x2 = (m.add_variable(f"x{i}") for i in range(3))
    for objective, without in [(2 * x0 - 2 * x0 + x1, 1 * x1), (x0 * x1 - x0 * x1 + x2, 1 * x2),
                               ((x0 * x1) * 0.0 + x2, 1 * x2), (x0 + x2 - x2, 1 * x0),
                               (-(x0 * x2 - x0 * x2) + x1, 1 * x1)]:
        m.objective = objective
        h = m.hash()
        assert PyModel.decode(m.encode()).hash() == h
        m.objective = without
        assert m.hash() == h


# ---- capsules ---------------------------------------------------------------------------------

def test_capsule_pair_shares_the_model_and_the_metadata(model, xy):
    x, _ = xy
    pair = model._to_capsule()
    assert type(pair) is tuple and [capsule_name(c) for c in pair] == ["builtins.capsule.PyModelMetadata",
                                                                      "builtins.capsule.PyModel"]
    twin = PyModel._from_capsule(pair)
    assert type(twin) is PyModel and twin is not model
    twin.add_constraint(x <= 1, "a")
    twin._metadata["k"] = 1
    assert model.num_constraints == 1 and model._metadata["k"] == 1
    twin.name = "renamed"
    assert model.name == "renamed" and twin.hash() == model.hash()
    del model
    gc.collect()
    assert PyModel._from_capsule(capsule=pair).num_constraints == 1


def test_capsule_pair_errors(model):
    metadata, cell = model._to_capsule()
    with pytest.raises(ValueError):
        PyModel._from_capsule((cell, metadata))  # the second item is read first
    with pytest.raises(ValueError, match="^expected tuple of length 2, but got tuple of length 3$"):
        PyModel._from_capsule((metadata, cell, cell))
    with pytest.raises(TypeError, match="^argument 'capsule': 'list' object cannot be cast as 'tuple'$"):
        PyModel._from_capsule([metadata, cell])
    with pytest.raises(TypeError, match="^argument 'capsule': 'int' object cannot be cast as 'PyCapsule'$"):
        PyModel._from_capsule((metadata, 5))
    with pytest.raises(ValueError):
        PyModel._from_capsule((metadata, model.constraints._to_capsule()))
