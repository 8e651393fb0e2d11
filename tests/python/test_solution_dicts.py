"""PySolution.from_dict and PySolution.from_dicts: columns only for the variables the data names,
in environment order; the env/model/sense rule; values by the tolerant rule; the evaluation against
a model; and the refusals, each of its own kind."""
import pytest
import tessaro_testhooks as th

from tessaro._ts import (PyEnvironment, PyEvaluationError, PyNoActiveEnvironmentFoundError,
                         PySampleIncompatibleVtypeError, PySampleIncorrectLengthError,
                         PySampleUnexpectedVariableError, PySense, PySolution, PyTessaroError, PyTimer, PyVariable,
                         PyVtype)

B, S, R = PyVtype.Binary, PyVtype.Spin, PyVtype.Real
DICT = ["data", "env", "model", "timing", "counts", "sense", "energy", "tol"]
DICTS = ["data", "env", "model", "timing", "counts", "sense", "energies", "tol"]


def from_dict(data, **given):
    return PySolution.from_dict(data, *(given.get(name) for name in DICT[1:]))


def from_dicts(data, **given):
    return PySolution.from_dicts(data, *(given.get(name) for name in DICTS[1:]))


@pytest.fixture
def env():
    """x Binary, y Spin, r Real, ~x InvertedBinary, in this order."""
    env = PyEnvironment()
    x = PyVariable("x", B, env=env)
    PyVariable("y", S, env=env)
    PyVariable("r", R, env=env)
    ~x
    return env


@pytest.fixture
def model(binary_model):
    return binary_model


def test_signatures_and_required_parameters():
    assert PySolution.from_dict.__text_signature__ == "(" + ", ".join(DICT) + ")"
    assert PySolution.from_dicts.__text_signature__ == "(" + ", ".join(DICTS) + ")"
    with pytest.raises(TypeError, match="missing 1 required positional argument: 'tol'"):
        PySolution.from_dicts([], None, None, None, None, None, None)


def test_from_dict_makes_columns_only_for_named_variables(env):
    made = from_dict({"x": 1}, env=env)
    assert made.variable_names == ["x"] and made.counts.tolist() == [1] and made.raw_energies is None
    made = from_dict({"r": 0.25, "x": 1.0}, env=env, counts=7, energy=3.5)
    assert made.variable_names == ["x", "r"]  # environment order, not the dict's
    assert made.counts.tolist() == [7] and made.raw_energies.tolist() == [3.5]
    assert made.samples.tolist() == [[1, 0.25]]
    assert len(from_dict({}, env=env)) == 1  # a row of no values, counted once


def test_sense_timing_and_active_environment(env):
    timing = PyTimer.start().stop()
    made = from_dicts([{"x": 1}], env=env, sense=PySense.Max, timing=timing)
    assert made.sense == PySense.Max and made.runtime == timing
    assert from_dicts([{"x": 1}], env=env).sense == PySense.Min
    with env:
        assert from_dict({"y": -1}, tol=None).variable_names == ["y"]
    with pytest.raises(PyNoActiveEnvironmentFoundError, match=r"^no active environment found\.$"):
        from_dict({"x": 1})


@pytest.mark.parametrize("given, message", [
    ({"env": True, "sense": PySense.Max}, "either `env` or `model` has to be `None`"),
    ({"sense": PySense.Max}, "either `sense` or `model` has to be `None`"),
])
def test_env_and_sense_beside_a_model(env, model, given, message):
    given = {key: env if key == "env" else value for key, value in given.items()}
    for build in (from_dict, from_dicts):
        with pytest.raises(ValueError, match=f"^{message}$"):
            build({"x": 1} if build is from_dict else [], model=model, **given)


def test_evaluated_against_the_model(model):
    made = from_dicts([{"x": 1, "y": 0}, {"y": 1, "x": 1}, {"x": 1, "y": 0}], model=model, counts=[1, 2, 3])
    assert made.sense == PySense.Max and made.variable_names == ["x", "y"]
    assert made.counts.tolist() == [4, 2]
    assert made.obj_values.tolist() == [1.0, 3.0]
    assert [r.feasible for r in made] == [True, False]
    assert [r.constraints for r in made] == [{"c": True}, {"c": False}]
    assert [r.variable_bounds for r in made] == [{"x": True, "y": True}, {"x": True, "y": True}]
    with pytest.raises(PyEvaluationError, match="^error in evaluation: \nvariable 'y' is not contained in sample$"):
        from_dict({"x": 1}, model=model)
    assert model.objective.evaluate_sample({"x": 1, "y": 1}) == 3.0  # the model is unchanged


def test_empty_list_checks_nothing(model):
    timing = PyTimer.start().stop()
    made = from_dicts([], model=model, counts=[1, 2, 3], timing=timing, energies=[1.0], tol=7.0)
    assert len(made) == 0 and made.sense == PySense.Max and made.runtime == timing
    assert made.counts.tolist() == [] and made.obj_values is None and made.variable_names == []


def test_equal_dicts_fold_and_tolerance(env):
    made = from_dicts([{"x": 1, "r": 0.5}, {"r": 0.5, "x": 1.0}], env=env, counts=[2, 3], energies=[1.0, 2.0])
    assert made.counts.tolist() == [5] and made.raw_energies.tolist() == [1.0]
    with pytest.raises(PySampleIncompatibleVtypeError, match="^sample contains incompatible variable assignments\nrow "):
        from_dict({"x": 0.5}, env=env)
    assert from_dict({"x": 0.5}, env=env, tol=0.6).samples[0][0] == 1
    assert from_dict({"y": -0.5}, env=env, tol=0.6).samples[0][0] == -1
    with pytest.raises(PyTessaroError, match=r"^internal Tessaro error: 'tol must be in \[0.0, 1.0\).'$"):
        from_dict({"x": 1}, env=env, tol=1.0)


def test_keys_by_variable_and_by_name_of_another_environment(env):
    x = env.get_variable("x")
    other = PyVariable("y", S, env=PyEnvironment())
    made = from_dicts([{x: 1, "y": 1}, {"x": 0, other: -1}], env=env)
    assert made.samples.tolist() == [[1, 1], [0, -1]]


UNEXPECTED = "sample contains unexpected variable: "


@pytest.mark.parametrize("data, error, message", [
    ([{"x": 1, "~x": 0}], PySampleUnexpectedVariableError,
     "cannot set values for inverted binary variables directly. Value is determined based on it's counterpart '~x'"),
    ([{"x": 1, "z": 1}], PySampleUnexpectedVariableError, "z"),
    ([{"x": 1, "y": 1}, {"x": 1}], PySampleIncorrectLengthError, "expected 2, is 1"),
    ([{"x": 1}, {"y": 1}], PySampleUnexpectedVariableError, "y"),
    ([{"x": 1}, {"x": 0}, {"y": 1, "x": 1}], PySampleIncorrectLengthError, "expected 1, is 2"),
    # the entries before a refused one are converted first, in order
    ([{"x": 1, "y": 1}, {"y": 2, "z": 1}], PySampleIncompatibleVtypeError, None),
    ([{"x": 1}, {"x": 2}, {"y": 1}], PySampleIncompatibleVtypeError, None),
    ([{"z": 1, "~x": 1}], PySampleUnexpectedVariableError, "cannot set values for inverted binary variables "
     "directly. Value is determined based on it's counterpart '~x'"),
])
def test_refusals(env, data, error, message):
    with pytest.raises(error) as raised:
        from_dicts(data, env=env)
    if error is PySampleIncompatibleVtypeError:
        assert str(raised.value) == "sample contains incompatible variable assignments"
    elif error is PySampleIncorrectLengthError:
        assert str(raised.value) == "sample incorrect length: " + message
    else:
        assert str(raised.value) == UNEXPECTED + message


def test_one_variable_named_twice_in_a_dict(env):
    x = env.get_variable("x")
    for data in ({"x": 1, x: 0}, {x: 1, "r": 0.5, "x": 1}):
        with pytest.raises(PySampleUnexpectedVariableError, match=f"^{UNEXPECTED}x$"):
            from_dict(data, env=env)
    with pytest.raises(PySampleUnexpectedVariableError, match=f"^{UNEXPECTED}x$"):
        from_dicts([{"x": 1, "r": 0.5}, {"x": 1, x: 1}], env=env)


def test_removed_variable_key(env):
    z = PyVariable("z", B, env=env)
    data = {"x": 1, z: 1}  # hashed while z has a name
    th.remove_variable(z)
    for build, given in ((from_dict, data), (from_dicts, [{"x": 0, "r": 1.0}, data])):
        with pytest.raises(PySampleUnexpectedVariableError, match=f"^{UNEXPECTED}" + r"\d+$"):
            build(given, env=env)


@pytest.mark.parametrize("given, what", [
    ({"counts": [1]}, "counts has 1 values, the solution has 2 rows"),
    ({"counts": [1, 1, 1]}, "counts has 3 values, the solution has 2 rows"),
    ({"energies": [1.0]}, "raw_energies has 1 values, the solution has 2 rows"),
])
def test_counts_and_energies_of_another_length(env, given, what):
    with pytest.raises(PySampleIncorrectLengthError, match=f"^sample incorrect length: {what}$"):
        from_dicts([{"x": 1}, {"x": 0}], env=env, **given)
    # a value refused comes first
    with pytest.raises(PySampleIncompatibleVtypeError):
        from_dicts([{"x": 1}, {"x": 3}], env=env, **given)


@pytest.mark.parametrize("arguments, message", [
    (([{"x": 1}], "env"), "argument 'env': Expected (Py)Environment"),
    (({"x": 1},), "argument 'data': 'dict' object cannot be cast as 'Sequence'"),
    (([{1: 1}],), "argument 'data': keys have to be 'str' or 'Variable'"),
    (("x",), "argument 'data': Can't extract `str` to `Vec`"),
])
def test_argument_errors(arguments, message):
    given = dict(zip(DICTS, arguments))
    with pytest.raises(TypeError) as raised:
        PySolution.from_dicts(*(given.get(name) for name in DICTS))
    assert str(raised.value) == message
