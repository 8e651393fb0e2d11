"""PySolution: its constructor from per-sample dicts, and what it reads back (len, counts, values,
timing, sense, names). Values are checked through aggregation: two samples fold into one exactly
when their stored values are equal."""
import re
import sys

import numpy as np
import pytest
import tessaro_testhooks as th
from hypothesis import given, settings
from hypothesis import strategies as st

from tessaro._ts import (PyEnvironment, PyNoActiveEnvironmentFoundError, PySampleIncompatibleVtypeError,
                         PySampleIncorrectLengthError, PySampleUnexpectedVariableError, PySense, PySolution,
                         PyTessaroError, PyTimer, PyVariable, PyVariableNotExistingError, PyVtype)
from test_module import run_python

B, IB, S, I, R = PyVtype.Binary, PyVtype.InvertedBinary, PyVtype.Spin, PyVtype.Integer, PyVtype.Real
PARAMETERS = ["samples", "counts", "raw_energies", "obj_values", "feasible", "constraints", "variables_bounds",
              "timing", "sense", "env", "vtypes", "tol"]


def solution(samples, **given):
    """The constructor with every argument not given passed as None."""
    return PySolution(samples, *(given.get(name) for name in PARAMETERS[1:]))


@pytest.fixture
def env():
    """x Binary, y Real, ~x InvertedBinary, k Integer, s Spin, in this order."""
    env = PyEnvironment()
    x = PyVariable("x", B, env=env)
    PyVariable("y", R, env=env)
    ~x
    PyVariable("k", I, env=env)
    PyVariable("s", S, env=env)
    return env


def test_signature_and_required_parameters():
    assert PySolution.__text_signature__ == "(" + ", ".join(PARAMETERS) + ")"
    with pytest.raises(TypeError, match="missing 1 required positional argument: 'tol'"):
        PySolution([], *[None] * 10)
    made = PySolution(**{name: [] if name == "samples" else None for name in PARAMETERS})
    assert len(made) == 0
    with pytest.raises(TypeError):
        class Derived(PySolution):
            pass


def test_numpy_stays_unimported():
    out = run_python("""
        import sys
        from tessaro._ts import PySolution, PyVtype, PySense
        s = PySolution([{"a": 1, "b": 0.5}], [3], [1.0], None, [True], [{"c": True}], {"a": [True]}, None,
                       PySense.Max, None, [PyVtype.Binary, PyVtype.Real], None)
        print(len(s), s.variable_names, s.sense, 'numpy' in sys.modules)
    """)
    assert out.returncode == 0, out.stderr
    assert out.stdout.strip() == "1 ['a', 'b'] PySense.Max False"


# ---- the constructor's steps ------------------------------------------------------------------

def test_empty_samples_ignore_the_rest():
    made = solution([], counts=[1, 2, 3], raw_energies=[1.0], vtypes=[B], tol=5.0, feasible=[True],
                    constraints=[{"c": True}], variables_bounds={"v": []}, sense=PySense.Max)
    assert len(made) == 0 and made.variable_names == [] and made.sense == PySense.Max
    timing = PyTimer.start().stop()
    assert solution([], timing=timing).runtime == timing


def test_types_given_without_environment():
    made = solution([{"a": 1, "b": 0.5}], vtypes=[B, R])
    assert made.variable_names == ["a", "b"] and len(made) == 1 and made.counts.tolist() == [1]
    with pytest.raises(PyNoActiveEnvironmentFoundError, match=r"^no active environment found\.$"):
        solution([{"a": 1, "b": 0.5}])


def test_keys_in_any_order_fold_together(env):
    x = env.get_variable("x")
    made = solution([{"x": 1, "y": 0.25}, {"y": 0.25, x: 1}], counts=[2, 3], env=env)
    assert len(made) == 1 and made.counts.tolist() == [5]
    assert made.variable_names == ["x", "y"]  # no column for ~x, k, s, which no sample names


def test_the_active_environment(env):
    with env:
        made = solution([{"x": 0, "k": 7}, {"x": 1, "k": 7}])
    assert made.variable_names == ["x", "k"] and len(made) == 2


def test_keys_match_by_name():
    mine, other = PyEnvironment(), PyEnvironment()
    PyVariable("x", B, env=mine)
    foreign = PyVariable("x", R, env=other)
    made = solution([{foreign: 1.0}], env=mine)
    assert made.variable_names == ["x"]
    with pytest.raises(PySampleIncompatibleVtypeError):
        solution([{foreign: 0.5}], env=mine)  # the type is the environment's: Binary


def test_inverted_binary_values_are_dropped(env):
    made = solution([{"x": 1, "~x": 0}, {"x": 1, "~x": 1}], env=env)
    assert made.variable_names == ["x"] and made.counts.tolist() == [2]
    only = solution([{"~x": 1}, {"~x": 0}], env=env, feasible=[True])  # no column: nothing compared
    assert len(only) == 2 and only.counts.tolist() == [1, 1]  # a row per count


def test_a_removed_variable_key(env):
    dead = PyVariable("d", B, env=env)
    th.remove_variable(dead)
    with pytest.raises(PyVariableNotExistingError, match="^variable does not exist: 5$"):
        solution([{dead: 1}], vtypes=[B])


@pytest.mark.parametrize("samples, given, error, message", [
    # argument conversion comes first
    ("ab", {}, TypeError, "argument 'samples': Can't extract `str` to `Vec`"),
    ([{5: 1}], {}, TypeError, "argument 'samples': keys have to be 'str' or 'Variable'"),
    ([[("x", 1)]], {}, TypeError, "argument 'samples': 'list' object cannot be cast as 'Mapping'"),
    ([{"x": "1"}], {}, TypeError, "argument 'samples': must be real number, not str"),
    ([{"x": 1}], {"counts": [-1]}, OverflowError, "can't convert negative int to unsigned"),
    ([{"x": 1}], {"counts": [1.0]}, TypeError, "argument 'counts': 'float' object cannot be interpreted as an integer"),
    ([{"x": 1}], {"feasible": [1]}, TypeError, "argument 'feasible': 'int' object cannot be cast as 'PyBool'"),
    ([{"x": 1}], {"constraints": [{"c": 0}]}, TypeError, "argument 'constraints': 'int' object cannot be cast as 'PyBool'"),
    ([{"x": 1}], {"sense": 1}, TypeError, "argument 'sense': 'int' object cannot be cast as 'PySense'"),
    ([{"x": 1}], {"timing": 1}, TypeError, "argument 'timing': 'int' object cannot be cast as 'PyTiming'"),
    ([{"x": 1}], {"env": 1}, TypeError, "argument 'env': Expected (Py)Environment"),
    # then the body, step by step
    ([{"x": 1}], {"vtypes": [B, R], "counts": [1, 2]}, ValueError,
     "The number of variables does not match the number of variable types."),
    ([{"x": 1}, {"z": 1}], {"counts": [1]}, ValueError, "counts length does not match number of samples."),
    ([{"x": 1}], {"raw_energies": [], "obj_values": []}, ValueError, "energies length does not match number of samples."),
    ([{"x": 1}], {"obj_values": [1.0, 2.0]}, ValueError, "obj_values length does not match number of samples."),
    ([{"x": 1}, {"x": 1, "y": 2}], {}, ValueError, "samples have different lengths."),
    ([{"x": 1}, {"z": 1}], {}, PyVariableNotExistingError, "variable does not exist: z"),
    ([{"x": 1, "y": 0.5}], {"vtypes": [B, R]}, ValueError,
     "The number of variables does not match the number of variable types."),
    ([{"x": 0.5}], {"tol": 1.0}, PyTessaroError, "internal Tessaro error: 'tol must be in [0.0, 1.0).'"),
    ([{"x": 1}, {"x": 0}], {"constraints": [{"c": True}]}, ValueError,
     "constraints length does not match number of samples."),
    ([{"x": 1}, {"x": 0}], {"variables_bounds": {"x": [True, True], "y": [True]}}, ValueError,
     "variables_bounds at index '1' length does not match number of samples."),
    # rows stay consistent
    ([{"x": 1, "y": 0.5}, {"x": 0, "k": 1}], {}, PySampleIncorrectLengthError,
     "sample incorrect length: column 'y' has 1 values, the solution has 2 rows"),
    ([{"x": 1}, {"x": 0}], {"feasible": [True]}, PySampleIncorrectLengthError,
     "sample incorrect length: feasible has 1 values, the solution has 2 rows"),
    ([{"x": 1}, {"x": 0}], {"constraints": [{"c": True}, {"d": False}]}, PySampleIncorrectLengthError,
     "sample incorrect length: constraint result 'c' has 1 values, the solution has 2 rows"),
])
def test_refusals(env, samples, given, error, message):
    given.setdefault("env", env)
    with pytest.raises(error) as raised:
        solution(samples, **given)
    assert str(raised.value) == message
    assert type(raised.value) is error


def test_rows_are_compared_after_the_length_checks(env):
    # Flags of another length than the columns are refused when they are stored, before folding:
    # after the checks of constraints and variables_bounds.
    with pytest.raises(ValueError, match="^constraints length does not match number of samples\\.$"):
        solution([{"x": 1}, {"x": 0}], env=env, feasible=[True], constraints=[{"c": True}])
    with pytest.raises(ValueError, match="^variables_bounds at index '0' length"):
        solution([{"x": 1}, {"x": 0}], env=env, constraints=[{"c": True}, {"d": True}], variables_bounds={"x": []})


def test_a_variable_named_twice_in_one_sample(env):
    x = env.get_variable("x")
    with pytest.raises(PySampleUnexpectedVariableError, match="^sample contains unexpected variable: x$"):
        solution([{"x": 1, x: 1}], env=env)
    with pytest.raises(PySampleUnexpectedVariableError, match="^sample contains unexpected variable: x$"):
        solution([{x: 1, "x": 1}], vtypes=[B, B])  # the first sample's keys are the variables


def test_an_environment_variable_no_sample_names_gets_no_column(env):
    made = solution([{"k": 3}, {"k": 4}], env=env, feasible=[True, False])
    assert made.variable_names == ["k"] and len(made) == 2


# ---- typed values -------------------------------------------------------------------------------

@pytest.mark.parametrize("vtype, values, tol, folds", [
    (B, [0.9999995, 1], None, True),
    (B, [-0.0, 0], None, True),
    (B, [1e-7, 0], None, True),
    (B, [0.5, 1], 0.6, True),
    (S, [-0.5, -1], 0.6, True),
    (S, [-1.0000001, -1], None, True),
    (I, [3.0000000001, 3], None, True),
    (I, [3.4, 3], 0.5, True),
    (I, [-2.0**63, -2**63], None, True),
    (I, [2.0**53 + 2, 2**53 + 2], 0.0, True),
    (R, [-0.0, 0.0], 1.0, False),       # Real values stay as given, under any tolerance
    (R, [1.0, 1.0000000001], None, False),  # no rounding either
    (R, [float("nan"), float("nan")], -3.0, True),
])
def test_values_enter_their_columns(vtype, values, tol, folds):
    made = solution([{"v": values[0]}, {"v": values[1]}], vtypes=[vtype], tol=tol)
    assert len(made) == (1 if folds else 2)
    assert made.counts.tolist() == ([2] if folds else [1, 1])


@pytest.mark.parametrize("vtype, value, tol", [
    (B, 1.000002, None), (B, 0.5, None), (B, 2, None), (B, 256, None), (B, -1, None),
    (S, 0, None), (I, 3.4, None), (I, 2.0**63, None), (I, float("nan"), None), (B, float("inf"), 0.5),
    (I, 3.0000001, 0.0),
])
def test_values_refused_by_their_columns(vtype, value, tol):
    with pytest.raises(PySampleIncompatibleVtypeError, match="^sample contains incompatible variable assignments\nrow "):
        solution([{"v": value}], vtypes=[vtype], tol=tol)


@pytest.mark.parametrize("tol", [1.0, -0.1, float("nan")])
def test_the_tolerance_is_tested_when_a_whole_number_column_gets_a_value(tol):
    with pytest.raises(PyTessaroError, match=re.escape("internal Tessaro error: 'tol must be in [0.0, 1.0).'")):
        solution([{"r": 0.5, "v": 1}], vtypes=[R, I], tol=tol)
    assert len(solution([{"r": 0.5, "n": 1}], vtypes=[R, IB], tol=tol)) == 1


# ---- getters ------------------------------------------------------------------------------------

def test_getters_copy(env):
    timing = PyTimer.start().stop()
    made = solution([{"x": 1}, {"x": 0}], env=env, counts=np.array([4, 2**64 - 1], dtype=np.uint64),
                    raw_energies=np.array([0.5, -1.5]), obj_values=(2.0, 3), timing=timing, sense=PySense.Max)
    counts = made.counts
    assert counts.dtype == np.uint64 and counts.tolist() == [4, 2**64 - 1] and counts.flags.owndata
    counts[0] = 7
    assert made.counts.tolist() == [4, 2**64 - 1] and made.counts is not made.counts
    values = made.obj_values
    assert values.dtype == np.float64 and values.flags.owndata and values.flags.writeable
    assert values.tolist() == [2.0, 3.0] and made.raw_energies.tolist() == [0.5, -1.5]
    assert made.sense == PySense.Max and made.variable_names == ["x"]
    runtime = made.runtime
    assert runtime == timing and runtime is not timing
    timing.add_qpu(1.0)
    runtime.add_qpu(2.0)
    assert made.runtime.qpu is None


def test_an_empty_solution_reads_empty():
    made = solution([])
    assert len(made) == 0 and made.variable_names == [] and made.sense == PySense.Min
    assert made.counts.dtype == np.uint64 and made.counts.shape == (0,)
    assert made.obj_values is None and made.raw_energies is None and made.runtime is None


def test_sequences_take_arrays_item_by_item(env):
    made = solution([{"x": 1, "k": 2}, {"x": 0, "k": 2}], env=env, feasible=np.array([True, False]),
                    counts=np.array([1, 2], dtype=np.int8), obj_values=np.array([1, 2], dtype=np.int32),
                    constraints=[{"c": np.True_}, {"c": False}], variables_bounds={"x": np.array([True, True])})
    assert made.counts.tolist() == [1, 2] and made.obj_values.tolist() == [1.0, 2.0]


def test_length_is_the_number_of_samples(env):
    made = solution([{"x": 1}, {"x": 0}], env=env, counts=[3, 4])
    assert len(made) == 2 and made.counts.sum() == 7


def test_aggregation_keeps_every_list_in_step(env):
    made = solution([{"x": 1}, {"x": 0}, {"x": 1}], env=env, counts=[1, 2, 3], raw_energies=[0.5, 1.5, 2.5],
                    obj_values=[5.0, 6.0, 7.0], feasible=[True, False, True],
                    constraints=[{"c": True}, {"c": False}, {"c": True}],
                    variables_bounds={"x": [True, True, False]})
    assert made.counts.tolist() == [4, 2]
    assert made.raw_energies.tolist() == [0.5, 1.5] and made.obj_values.tolist() == [5.0, 6.0]


@settings(max_examples=60, deadline=None)
@given(st.lists(st.tuples(st.integers(0, 1), st.integers(-2, 2), st.sampled_from([0.5, -0.0, 0.0, 2.5])),
                min_size=1, max_size=12),
       st.randoms())
def test_folding_matches_a_dict_of_rows(rows, random):
    """Against Python: rows equal in every column fold into their first occurrence, counts summed.
    Keys come in a shuffled order per sample and as str or variable objects."""
    env = PyEnvironment()
    variables = [PyVariable(name, vtype, env=env) for name, vtype in [("b", B), ("i", I), ("r", R)]]
    samples, counts = [], []
    for n, row in enumerate(rows):
        entries = [(random.choice([var, var.name]), value) for var, value in zip(variables, row)]
        random.shuffle(entries)
        samples.append(dict(entries))
        counts.append(n + 1)
    expected = {}
    for row, count in zip(rows, counts):
        key = (row[0], row[1], repr(row[2]))  # -0.0 and 0.0 stay apart in a Real column
        expected[key] = expected.get(key, 0) + count
    made = solution(samples, counts=counts, env=env)
    assert len(made) == len(expected) and made.counts.tolist() == list(expected.values())
    assert made.variable_names == ["b", "i", "r"]


class Holder:
    def __init__(self, **attributes):
        vars(self).update(attributes)


class Name(str):
    pass


def test_keys_and_values_that_run_python_code(env):
    """Values with a float conversion of their own, keys that are str subclasses or hold a variable
    in `_v`; a conversion that empties its dict does not disturb the entries being read."""
    class Clearing:
        def __init__(self, target, value):
            self.target, self.value = target, value

        def __float__(self):
            self.target.clear()
            return self.value

    first = {}
    first.update({Name("x"): Clearing(first, 1.0), Holder(_v=env.get_variable("k")): np.int64(3)})
    second = {"k": 3, "x": np.float64(1.0)}
    made = solution([first, second], env=env, counts=[1, 2])
    assert first == {} and made.variable_names == ["x", "k"] and made.counts.tolist() == [3]
    with pytest.raises(TypeError, match="^argument 'samples': keys have to be 'str' or 'Variable'$"):
        solution([{Holder(_v=5): 1}], env=env)


def test_the_solution_argument():
    made = solution([])
    assert th.PyHook.solution_shares(made, made) and th.PyHook.solution_shares(Holder(_s=made), made)
    assert not th.PyHook.solution_shares(solution([]), made)
    for other in (5, Holder(_s=5), Holder(_m=made)):
        with pytest.raises(TypeError, match=r"^argument 'solution': Expected \(Py\)Solution$"):
            th.PyHook.solution_shares(other, made)


class Claiming:
    """A sequence that claims far more items than it gives."""

    def __init__(self, items):
        self.items = items

    def __len__(self):
        return 2**62

    def __getitem__(self, i):
        return self.items[i]


def test_claimed_lengths_size_nothing(env):
    made = solution(Claiming([{"x": 1}, {"x": 0}]), env=env, counts=Claiming([5, 6]))
    assert made.counts.tolist() == [5, 6]
    # A first sample of many entries among empty ones: "different lengths", not a huge allocation.
    big = {f"v{i}": 0.5 for i in range(1000)}
    with pytest.raises(ValueError, match=r"^samples have different lengths\.$"):
        solution([big] + [{}] * 100000, vtypes=[R] * 1000)
