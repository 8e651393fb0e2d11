"""The views of a solution: PyResultView, PyResultIterator, PySamplesIterator, PySampleView and
PySampleIterator, which read the live solution at every access; solution[i] and iter(solution); and
an expression evaluated on a sample view."""
import re

import pytest
import tessaro_testhooks as th

from tessaro import _ts
from tessaro._ts import (PyEnvironment, PyModel, PySense, PySolution, PyVariable, PyVariableNotExistingError,
                         PyVtype)

B, S, I, R = PyVtype.Binary, PyVtype.Spin, PyVtype.Integer, PyVtype.Real


class Holder:
    def __init__(self, **attributes):
        vars(self).update(attributes)


def from_dicts(data, env, counts=None, energies=None, model=None):
    return PySolution.from_dicts(data, env, model, None, counts, None, energies, None)


@pytest.fixture
def env():
    """x Binary, s Spin, n Integer, r Real."""
    env = PyEnvironment()
    for name, vtype in (("x", B), ("s", S), ("n", I), ("r", R)):
        PyVariable(name, vtype, env=env)
    return env


@pytest.fixture
def two(env):
    """Samples (1, -1, 3, 0.5) with count 3 and (0, 1, 2, 2.0) with count 1."""
    return from_dicts([{"x": 1, "s": -1, "n": 3, "r": 0.5}, {"x": 0, "s": 1, "n": 2, "r": 2.0}], env, counts=[3, 1])


def test_classes_are_made_on_first_use_and_cannot_be_called(two):
    made = [two.samples, two.samples[0], iter(two.samples[0]), two.results, two[0]]
    names = ["PySamplesIterator", "PySampleView", "PySampleIterator", "PyResultIterator", "PyResultView"]
    for obj, name in zip(made, names):
        cls = type(obj)
        assert cls.__name__ == name and cls.__module__ == "builtins" and not hasattr(_ts, name)
        with pytest.raises(TypeError, match=f"cannot create '{re.escape(cls.__module__)}.{name}' instances"):
            cls()
        assert cls.__doc__ is None and repr(obj).startswith(f"<builtins.{name} object at 0x")
    assert type(two.samples).tolist.__text_signature__ == "($self)"
    assert type(two.samples[0]).to_dict.__text_signature__ == "($self)"


# ---- samples ----------------------------------------------------------------------------------

def test_values_by_position_name_and_variable(env, two):
    first = two.samples[0]
    x = env.get_variable("x")
    cases = [
        (lambda: first[0], 1, int), (lambda: first[1], -1, int), (lambda: first[2], 3, int),
        (lambda: first["r"], 0.5, float), (lambda: two.samples[0, 0], 1.0, float),
        (lambda: two.samples[1, 2], 2.0, float), (lambda: first[x], 1, int), (lambda: first[Holder(_v=x)], 1, int),
        (lambda: first[True], -1, int),
        # only the name counts: a variable of another environment
        (lambda: two.samples[1][PyVariable("r", R, env=PyEnvironment())], 2.0, float),
    ]
    for read, value, kind in cases:
        got = read()
        assert got == value and type(got) is kind
    assert first.to_dict() == {"x": 1, "s": -1, "n": 3, "r": 0.5}
    assert list(first.to_dict()) == ["x", "s", "n", "r"]
    assert [type(v) for v in two.samples[1].to_dict().values()] == [int, int, int, float]
    assert two.samples.tolist() == [[1, -1, 3, 0.5], [0, 1, 2, 2.0]]
    assert [type(v) for v in two.samples.tolist()[1]] == [int, int, int, float]


def test_texts(two):
    assert str(two.samples[0]) == "[1, -1, 3, 0.5]"
    assert str(two.samples[1]) == "[0, 1, 2, 2.0]"
    assert str(two.samples) == "{\n  [1, -1, 3, 0.5]: 3,\n  [0, 1, 2, 2.0]: 1\n}"


def test_samples_text_lists_all_from_the_first():
    made = PySolution([{"a": 0, "b": 1}, {"a": 1, "b": 0}], [3, 1], None, None, None, None, None, None, None, None,
                      [B, B], None)
    samples = made.samples
    next(samples)
    assert str(samples) == "{\n  [0, 1]: 3,\n  [1, 0]: 1\n}"


@pytest.mark.parametrize("index, error, message", [
    (5, IndexError, "index '5' out of bounds for '2' num samples"),
    ((1, 9), IndexError, "index '(1, 9)' out of bounds for '(2, 4)' (num samples, sample len)"),
    ((2, 0), IndexError, "index '(2, 0)' out of bounds for '(2, 4)' (num samples, sample len)"),
    (-1, ValueError, "Expected a non-negative number, received: -1"),
    ((0, -2), ValueError, "Expected a non-negative number, received: -2"),
    ((0, 1, 2), ValueError, "expected tuple of length 2, but got tuple of length 3"),
    ("a", TypeError, "argument 'index': 'str' object cannot be cast as 'tuple'"),
    (1.0, TypeError, "argument 'index': 'float' object cannot be cast as 'tuple'"),
    ((0, 1.0), TypeError, "argument 'index': 'float' object cannot be interpreted as an integer"),
])
def test_samples_index_errors(two, index, error, message):
    with pytest.raises(error) as raised:
        two.samples[index]
    assert str(raised.value) == message


def test_sample_view_item_errors(env, two):
    first = two.samples[0]
    for item in (-1, 1.5, 2**64, None, Holder()):
        with pytest.raises(AttributeError, match="object has no attribute '_v'"):
            first[item]
    with pytest.raises(TypeError, match="cannot be cast as 'PyVariable'"):
        first[Holder(_v=5)]
    with pytest.raises(IndexError, match="^index out of bounds: 4, sample length is 4$"):
        first[4]
    with pytest.raises(PyVariableNotExistingError, match="^variable does not exist: zz$"):
        first["zz"]
    gone = PyVariable("gone", B, env=env)
    th.remove_variable(gone)
    with pytest.raises(PyVariableNotExistingError, match=r"^variable does not exist: \d+$"):
        first[gone]


def test_iteration(two):
    assert [list(view) for view in two.samples] == [[1, -1, 3, 0.5], [0, 1, 2, 2.0]]
    samples = two.samples
    assert iter(samples) is samples and len(samples) == 2
    assert [view.to_dict()["n"] for view in samples] == [3, 2]
    assert list(samples) == []  # ended, and stays so
    values = iter(two.samples[1])
    assert iter(values) is values and len(values) == 4
    assert next(values) == 0 and len(values) == 4
    assert list(values) == [1, 2, 2.0] and list(values) == []


def test_solution_without_columns(env):
    made = PySolution.from_dict({}, env, None, None, 4, None, None, None)
    # One row per count, of no values.
    assert len(made) == 1 and made.counts.tolist() == [4]
    assert len(made.samples) == 1 and made.samples.tolist() == [[]] and made.samples[0].to_dict() == {}
    assert [view.counts for view in made] == [4]
    assert str(made.samples) == "{\n  []: 4\n}"
    with pytest.raises(IndexError, match="^index '1' out of bounds for '1' num samples$"):
        made.samples[1]


# ---- results ----------------------------------------------------------------------------------

def test_result_views(two):
    views = iter(two)
    first, second = next(views), next(views)
    with pytest.raises(StopIteration):
        next(views)
    with pytest.raises(StopIteration):
        next(views)
    assert (first.counts, second.counts) == (3, 1)
    assert (first.obj_value, first.raw_energy, first.feasible, first.constraints, first.variable_bounds) == \
           (None,) * 5
    assert str(first) == str(first.sample) == "[1, -1, 3, 0.5]"
    assert first.sample[3] == 0.5 and second.sample.to_dict()["x"] == 0
    assert [v.counts for v in two.results] == [3, 1]


def test_result_text_of_mixed_kinds():
    env = PyEnvironment()
    for name, vtype in (("b", B), ("s", S), ("r", R)):
        PyVariable(name, vtype, env=env)
    made = from_dicts([{"b": 1, "s": -1, "r": 2.5}], env, energies=[-1.5])
    view = made[0]
    assert str(view) == "[1, -1, 2.5]" and view.raw_energy == -1.5


def test_evaluated_results():
    model = PyModel("m", PySense.Min, PyEnvironment())
    x, y = model.add_variable("x"), model.add_variable("y")
    model.objective = 2 * x + y
    model.add_constraint(x + y <= 1, "c")
    model.add_constraint(x >= 1, "d")
    made = PySolution.from_dicts([{"x": 1, "y": 1}, {"x": 1, "y": 0}], None, model, None, None, None, None, None)
    assert [(v.obj_value, v.feasible) for v in made] == [(3.0, False), (2.0, True)]
    assert made[0].constraints == {"c": False, "d": True} and list(made[1].constraints) == ["c", "d"]
    assert made[1].variable_bounds == {"x": True, "y": True}
    plain = PyModel("p", PySense.Min, PyEnvironment())
    plain.add_variable("x")
    made = PySolution.from_dict({"x": 1}, None, plain, None, None, None, None, None)
    assert made[0].constraints is None and made[0].feasible is True


@pytest.mark.parametrize("key, error, message", [
    (-1, ValueError, "Expected a non-negative number, received: -1"),
    (2, IndexError, "Index 2 out of bounds"),
    (1.0, TypeError, "unsupported type for indexing"),
    ("0", TypeError, "unsupported type for indexing"),
    (slice(0, 1), TypeError, "unsupported type for indexing"),
    (2**63, TypeError, "unsupported type for indexing"),
    (-2**63, ValueError, f"Expected a non-negative number, received: {-2**63}"),
])
def test_solution_index_errors(two, key, error, message):
    with pytest.raises(error) as raised:
        two[key]
    assert str(raised.value) == message


def test_solution_index(two):
    assert two[0].counts == 3 and two[True].counts == 1 and two[False].counts == 3


# ---- live views -------------------------------------------------------------------------------

def test_views_follow_the_solution(two):
    view, sample, result_iter = two[1], two.samples[1], iter(two)
    values = iter(sample)
    samples = two.samples
    th.PyHook.remove_column(two, "s")
    assert len(sample) == 3 and str(view) == "[0, 2, 2.0]" and list(values) == [0, 2, 2.0]
    assert len(samples) == 2 and "s" not in sample.to_dict()
    th.PyHook.keep_rows(two, [True, False])
    # past the end of every list now: each access says which list
    for read in (lambda: view.counts, lambda: str(view), lambda: sample.to_dict(), lambda: str(sample)):
        with pytest.raises(IndexError, match="^index out of bounds: 1, is 1$"):
            read()
    with pytest.raises(IndexError, match="^index out of bounds: 1, number of samples is 1$"):
        sample[0]
    with pytest.raises(IndexError, match="^index out of bounds: 1, is 1$"):
        sample["x"]
    assert list(iter(sample)) == []
    assert [v.counts for v in result_iter] == [3]
    assert str(samples) == "{\n  [1, 3, 0.5]: 3\n}" and samples.tolist() == [[1, 3, 0.5]]


def test_views_keep_the_solution_alive(env):
    made = from_dicts([{"x": 1}], env)
    view, samples = made[0], made.samples
    del made
    assert view.counts == 1 and samples.tolist() == [[1]]


# ---- evaluate_sample on a view ----------------------------------------------------------------

def test_evaluate_sample_on_a_view():
    env = PyEnvironment()
    x, y = PyVariable("x", B, env=env), PyVariable("y", B, env=env)
    made = from_dicts([{"x": 1, "y": 1}, {"x": 1, "y": 0}], env)
    e = x + 2 * y
    assert e.evaluate_sample(made.samples[0]) == 3.0
    assert e.evaluate_sample(sample=made[1].sample) == 1.0
    assert (~x + 0).evaluate_sample(made.samples[1]) == 0.0  # 1 - x
    z = PyVariable("z", B, env=env)
    with pytest.raises(PyVariableNotExistingError, match="^variable does not exist: z$"):
        e.evaluate_sample(made.samples[0])
    th.remove_variable(z)
    view = made.samples[1]
    th.PyHook.keep_rows(made, [True, False])
    with pytest.raises(IndexError, match="^index out of bounds: 1, number of samples is 1$"):
        e.evaluate_sample(view)
    with pytest.raises(TypeError) as raised:
        e.evaluate_sample(made)
    assert str(raised.value) == (
        "argument 'sample': failed to extract enum SampleIn ('Sample | Dict')\n"
        "- variant Sample (Sample): TypeError: failed to extract field SampleIn::Sample.0, caused by TypeError: "
        "'PySolution' object cannot be cast as 'PySampleView'\n"
        "- variant Dict (Dict): TypeError: failed to extract field SampleIn::Dict.0, caused by TypeError: "
        "'PySolution' object cannot be cast as 'Mapping'")


def test_evaluate_sample_on_a_models_objective():
    model = PyModel("m", PySense.Min, PyEnvironment())
    x, y = model.add_variable("x"), model.add_variable("y")
    model.objective = 3 * x * y + x
    made = PySolution.from_dict({"x": 1, "y": 1}, None, model, None, None, None, None, None)
    assert model.objective.evaluate_sample(made.samples[0]) == 4.0 == made[0].obj_value


def test_tolist_over_many_rows_of_every_kind(env):
    # More rows than a block of the fill, integers beyond 2^53 and past the cached small ints.
    rows = [{"x": i % 2, "s": 1 - 2 * (i % 3 == 0), "n": (i - 150) * 10**14 if i % 7 else 300 + i, "r": i / 7}
            for i in range(700)]
    samples = from_dicts(rows, env).samples
    listed = samples.tolist()
    assert listed == [[int(samples[i, j]) for j in range(3)] + [samples[i, 3]] for i in range(700)]
    assert [[type(v) for v in row] for row in listed] == [[int, int, int, float]] * 700
    assert [row[:2] for row in listed] == [[i % 2, 1 - 2 * (i % 3 == 0)] for i in range(700)]
