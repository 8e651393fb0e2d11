"""Notes that name the cause where an error's text cannot: the variable, value and row of a sample
value a variable does not take, the variable or constraint that breaks a pipeline's requirement,
the missing column of a way back, the path of a file that cannot be read or written. The class and
the text of each error stay as they are."""
import os
import pathlib

import numpy as np
import pytest

from tessaro._ts import (PyAnalysisPassError, PyCompressionError, PyEnvironment, PyLpTranslator, PyModel,
                         PyMpsTranslator, PyPassManager, PySampleIncompatibleVtypeError, PySense, PySolution,
                         PyTessaroError, PyToUnconstrainedBinaryPipeline, PyTranslationError, PyVtype)

B, S, I, R = PyVtype.Binary, PyVtype.Spin, PyVtype.Integer, PyVtype.Real


def raised(call, cls):
    """The text and the notes of what `call` raises, which must be of class `cls` exactly."""
    with pytest.raises(cls) as caught:
        call()
    assert type(caught.value) is cls
    return str(caught.value), getattr(caught.value, "__notes__", None)


def sample_env():
    model = PyModel("m", PySense.Min, PyEnvironment())
    model.add_variable("x"), model.add_variable("s", S), model.add_variable("n", I, -5, 5)
    return model.environment


def from_arrays(data, names, env, tol=None):
    return PySolution.from_arrays(np.array(data, dtype=np.float64), names, env, None, None, None, None, None, tol)


def from_dicts(rows, env):
    return PySolution.from_dicts(rows, env, None, None, None, None, None, None)


def tall(rows, at, value):
    """`rows` rows of x, s, n, all taken, but `value` for s at row `at`: past the first tile of rows."""
    data = np.tile([1.0, -1.0, 2.0], (rows, 1))
    data[at, 1] = value
    return data


def takes(row, kind, name, value, what, tol="0.000001"):
    return f"row {row} gives the {kind} variable '{name}' the value {value}, which it does not take: {what}, " \
           f"within the tolerance {tol}"


@pytest.mark.parametrize("build, note", [
    (lambda env: from_arrays([[1, -1, 0], [0.5, 1, 0]], ["x", "s", "n"], env), takes(1, "binary", "x", "0.5", "0 or 1")),
    (lambda env: from_arrays([[1, 0, 0]], ["x", "s", "n"], env), takes(0, "spin", "s", "0", "-1 or 1")),
    (lambda env: from_arrays([[1, 1, 2.25]], ["x", "s", "n"], env, 0.1),
     takes(0, "integer", "n", "2.25", "a whole number from -2^63 to below 2^63", "0.1")),
    (lambda env: from_arrays([[1, 1, float("nan")]], ["x", "s", "n"], env),
     takes(0, "integer", "n", "NaN", "a whole number from -2^63 to below 2^63")),
    (lambda env: from_arrays(tall(300, 257, 3.0), ["x", "s", "n"], env), takes(257, "spin", "s", "3", "-1 or 1")),
    (lambda env: from_dicts([{"x": 1, "n": 2}, {"x": 1, "n": 0.5}], env),
     takes(1, "integer", "n", "0.5", "a whole number from -2^63 to below 2^63")),
    (lambda env: from_arrays([[1, 1, 0]], ["x", "s", "n"], env).add_var("y", [1, 2], B),
     takes(1, "binary", "y", "2", "0 or 1")),
])
def test_a_value_a_variable_does_not_take_is_named_with_its_row(build, note):
    assert raised(lambda: build(sample_env()), PySampleIncompatibleVtypeError) == (
        "sample contains incompatible variable assignments", [note])


def pipeline_model(change):
    model = PyModel("m", PySense.Max, PyEnvironment())
    x, y = model.add_variable("x"), model.add_variable("y")
    model.objective = x + y
    model.add_constraint(x + y <= 1, "cap")
    change(model, x, y)
    return model


@pytest.mark.parametrize("change, note", [
    (lambda m, x, y: setattr(m, "objective", m.objective + m.add_variable("r", R, 0, 2)),
     "the variable 'r' is of type Real, which the requirement leaves out"),
    (lambda m, x, y: m.add_constraint(x * y <= 0, "pair"),
     "the constraint 'pair' has degree 2, above the required most of 1"),
])
def test_the_pipelines_check_names_what_breaks_its_requirement(change, note):
    model = pipeline_model(change)
    text, notes = raised(lambda: PyPassManager([PyToUnconstrainedBinaryPipeline(2.0)]).run(model),
                         PyAnalysisPassError)
    assert (text, notes) == ("error in Analysis pass 'check-specs': model specs do not match the requirements.",
                             [note])


def test_a_way_back_without_a_binary_column_names_it():
    model = PyModel("m", PySense.Max, PyEnvironment())
    n = model.add_variable("n", I, 0, 3)
    model.objective = 1 * n
    out = PyPassManager([PyToUnconstrainedBinaryPipeline(2.0)]).run(model)
    # A solution over the first model, not over the pipeline's output.
    given = from_arrays([[2]], ["n"], model.environment)
    text, notes = raised(lambda: out.record.backward(given), PyTessaroError)
    assert text == "internal Tessaro error: 'No entry for variable '{binary_name}' in solution.'"
    assert notes == ["the solution has no column for the binary variable 'n_b0' of the integer 'n': the solution "
                     "must be over the pass's output model"]


@pytest.mark.parametrize("cls", [PyLpTranslator, PyMpsTranslator])
def test_a_file_that_cannot_be_read_or_written_is_named(tmp_path, cls):
    missing = tmp_path / "missing.txt"
    assert raised(lambda: cls.to_ts(missing), PyCompressionError) == (
        "compression failed: No such file or directory (os error 2)",
        [f"could not read the file '{missing}': No such file or directory (os error 2)"])
    model = PyModel("m", PySense.Min, PyEnvironment())
    model.objective = 1 * model.add_variable("x")
    target = tmp_path / "no folder" / "out.txt"
    text, notes = raised(lambda: cls.from_ts(model, str(target)), PyTranslationError)
    assert notes == [f"could not write the file '{target}': " + text.removeprefix("translation error: ")]
    # A path that is no UTF-8 is shown with U+FFFD for each ill-formed byte.
    odd = pathlib.Path(os.fsdecode(bytes(tmp_path) + b"/\xe9t\xe9"))
    assert raised(lambda: cls.to_ts(odd), PyCompressionError)[1] == [
        f"could not read the file '{tmp_path}/\ufffdt\ufffd': No such file or directory (os error 2)"]
