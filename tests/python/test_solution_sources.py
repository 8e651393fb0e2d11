"""PySolution.from_arrays, from_counts, from_random and from_many: columns in environment order,
the env/model/sense rule, lengths checked against the rows, the draws against an independent model
of the random generator, and merges of solutions without changing them."""
import os
import subprocess
import sys

import numpy as np
import pytest
import tessaro_testhooks as th
from tessaro_testhooks import PyHook

from tessaro._ts import (PyBounds, PyComputationError, PyEnvironment, PyEvaluationError,
                         PyModel, PyPassManager, PyRandomSamplingError, PySampleColCreationError,
                         PySampleIncompatibleVtypeError, PySampleIncorrectLengthError,
                         PySampleUnexpectedVariableError, PySense, PySolution, PyToUnconstrainedBinaryPipeline,
                         PyTranslationError, PyUnsupportedOperationError, PyVariable, PyVariableNotExistingError,
                         PyVtype)

B, S, I, R = PyVtype.Binary, PyVtype.Spin, PyVtype.Integer, PyVtype.Real
ARRAYS = ["data", "variables", "env", "model", "timing", "counts", "sense", "energies", "tol"]
COUNTS = ["data", "env", "model", "timing", "sense", "bit_order", "energies", "var_order"]
ROWS = [[1.0, -1.0, 3.0], [0.0, 1.0, -2.0]]


def from_arrays(data, **given):
    return PySolution.from_arrays(data, *(given.get(name) for name in ARRAYS[1:]))


def from_counts(data, bit_order="LTR", **given):
    given["bit_order"] = bit_order
    return PySolution.from_counts(data, *(given.get(name) for name in COUNTS[1:]))


def environment(*variables):
    env = PyEnvironment()
    made = [PyVariable(name, vtype, env=env) for name, vtype in variables]
    return env, made


def listed(values):
    return None if values is None else values.tolist()


def state(solution):
    """What the getters and views show of a solution."""
    return (solution.variable_names, solution.samples.tolist(), solution.counts.tolist(), solution.sense,
            listed(solution.raw_energies), listed(solution.obj_values))


def feasible(solution):
    return [result.feasible for result in solution.results]


@pytest.fixture
def xsn():
    """x Binary, s Spin, n Integer."""
    return environment(("x", B), ("s", S), ("n", I))[0]


@pytest.fixture
def model(binary_model):
    return binary_model


def test_signatures_and_required_parameters():
    for name, params in (("from_arrays", ARRAYS), ("from_counts", COUNTS),
                         ("from_random", ["n_samples", "seed", "env", "model", "sense"]),
                         ("from_many", ["solutions", "model"])):
        assert getattr(PySolution, name).__text_signature__ == "(" + ", ".join(params) + ")"
    with pytest.raises(TypeError, match="missing 1 required positional argument: 'model'"):
        PySolution.from_many([])


# ---- from_arrays ----------------------------------------------------------------------------------

def test_from_arrays_reads_a_matrix(xsn):
    made = from_arrays(np.array(ROWS), env=xsn)
    assert state(made) == (["x", "s", "n"], [[1, -1, 3], [0, 1, -2]], [1, 1], PySense.Min, None, None)
    assert [type(v) for v in made.samples.tolist()[0]] == [int, int, int]


def layouts():
    """The same matrix, columns x, s, n, held in other ways: (matrix, variables)."""
    x = np.array(ROWS)
    gapped = np.full((4, 7), np.nan)
    gapped[::2, 1::2] = x
    return {
        "reordered": (x[:, [2, 0, 1]].copy(), ["n", "x", "s"]),
        "fortran": (np.asfortranarray(x), None),
        "reversed rows": (x[::-1].copy()[::-1], None),
        "reversed columns": (x[:, ::-1], ["n", "s", "x"]),
        "gapped": (gapped[::2, 1::2], None),
        "transposed": (x.T.copy().T, None),
    }


@pytest.mark.parametrize("layout", list(layouts()))
def test_from_arrays_reads_any_layout(xsn, layout):
    data, variables = layouts()[layout]
    before = data.copy()
    made = from_arrays(data, variables=variables, env=xsn)
    assert state(made) == state(from_arrays(np.array(ROWS), env=xsn))
    assert np.array_equal(data, before, equal_nan=True)


# Values each kind of column draws from (some need the tolerance rule), and many columns, so that
# the rows' bits fill more than one word.
DRAWN = {"B": [0.0, 1.0, -0.0, 0.9999995, 1e-7], "S": [-1.0, 1.0, -1.0000001, 0.9999999],
         "I": [0.0, -0.0, 3.0, -2.0, 7.0000001, 2.9999999], "R": [0.0, -0.0, 1.5, np.nan, -np.nan, np.inf, -np.inf]}
VTYPES = {"B": B, "S": S, "I": I, "R": R}
WIDE_KINDS = "BBSBIBRB" * 10


def sameness_key(value):
    """A value as rows are compared: every NaN alike, 0.0 and -0.0 apart."""
    return "nan" if isinstance(value, float) and np.isnan(value) else (value, np.copysign(1.0, value))


def numpy_oracle(data, kinds, energies):
    """The rows `from_arrays` keeps (stored values as `samples.tolist()` gives them), their counts and
    energies: each kind's value rounded to its whole number (-0.0 stored as 0.0), real values as
    given; equal rows folded into their first occurrence."""
    rows, counts, kept_energies, first = [], [], [], {}
    for i, raw in enumerate(data.tolist()):
        row = [v if kind == "R" else int(np.rint(v)) for v, kind in zip(raw, kinds)]
        key = tuple(sameness_key(v) for v in row)
        if key in first:
            counts[first[key]] += 1
        else:
            first[key] = len(rows)
            rows.append(row)
            counts.append(1)
            kept_energies.append(energies[i])
    return rows, counts, kept_energies


def wide_matrix(rows, rng):
    """Rows drawn from a few patterns, now and then changed in a value, so that some rows repeat."""
    patterns = [[rng.choice(DRAWN[kind]) for kind in WIDE_KINDS] for _ in range(5)]
    data = np.array([patterns[rng.integers(len(patterns))] for _ in range(rows)], dtype=np.float64)
    changed = rng.random(data.shape) < 0.02
    for i, k in zip(*np.nonzero(changed)):
        data[i, k] = rng.choice(DRAWN[WIDE_KINDS[k]])
    return data


WIDE_LAYOUTS = {
    "rows in order": lambda x: x,
    "fortran": np.asfortranarray,
    "rows reversed": lambda x: x[::-1].copy()[::-1],
    "rows apart": lambda x: np.pad(x, ((0, 0), (0, 3)), constant_values=np.nan)[:, :x.shape[1]],
    "every other row and column": lambda x: np.repeat(np.repeat(x, 2, axis=0), 2, axis=1)[::2, ::2],
}


@pytest.mark.parametrize("layout", list(WIDE_LAYOUTS))
@pytest.mark.parametrize("rows", [1, 127, 128, 129, 300])
def test_from_arrays_matches_numpy_in_any_layout_and_tile(layout, rows):
    env, variables = environment(*((f"v{k}", VTYPES[kind]) for k, kind in enumerate(WIDE_KINDS)))
    rng = np.random.default_rng(rows)
    data = wide_matrix(rows, rng)
    held = WIDE_LAYOUTS[layout](data)
    assert np.array_equal(held, data, equal_nan=True)
    energies = [float(i) for i in range(rows)]
    made = from_arrays(held, variables=variables, env=env, energies=energies)
    expected_rows, expected_counts, expected_energies = numpy_oracle(data, WIDE_KINDS, energies)
    assert [[sameness_key(v) for v in row] for row in made.samples.tolist()] == \
        [[sameness_key(v) for v in row] for row in expected_rows]
    assert made.counts.tolist() == expected_counts and made.raw_energies.tolist() == expected_energies


def test_from_arrays_folds_by_the_sameness_of_rows():
    """NaNs alike, 0.0 and -0.0 apart in a real column; -0.0 of a binary or integer column is 0."""
    env, _ = environment(("b", B), ("n", I), ("r", R))
    nan_with_payload = np.frombuffer(np.uint64(0x7FF8000000000123).tobytes(), dtype=np.float64)[0]
    data = np.array([[-0.0, -0.0, np.nan], [0.0, 0.0, nan_with_payload], [0.0, 0.0, -np.nan],
                     [0.0, 0.0, 0.0], [0.0, 0.0, -0.0], [-0.0, 0.0, 0.0]])
    made = from_arrays(data, env=env)
    assert made.counts.tolist() == [3, 2, 1]
    values = made.samples.tolist()
    assert np.isnan(values[0][2]) and values[1][2] == 0.0 and np.copysign(1.0, values[2][2]) == -1.0
    assert [np.copysign(1.0, float(v)) for row in values for v in row[:2]] == [1.0] * 6


def test_from_arrays_keys_rows_and_counts(xsn):
    x, s, n = xsn.get_variable("x"), xsn.get_variable("s"), xsn.get_variable("n")
    made = from_arrays(np.array([ROWS[0], ROWS[0]]), variables=[x, "s", n], env=xsn)
    assert made.samples.tolist() == [[1, -1, 3]] and made.counts.tolist() == [2]
    made = from_arrays(np.array([ROWS[0], ROWS[0]]), env=xsn, counts=[2, 3], energies=[0.5, 0.5])
    assert made.counts.tolist() == [5] and made.raw_energies.tolist() == [0.5]
    # Extra matrix columns are ignored; a variable of another environment counts by its name.
    other = PyVariable("x", I, env=PyEnvironment())
    made = from_arrays(np.array([[1.0, 9.5, 9.5]]), variables=[other], env=xsn)
    assert made.variable_names == ["x"] and made.samples.tolist() == [[1]]
    made = from_arrays(np.zeros((0, 3)), env=xsn)
    assert made.variable_names == ["x", "s", "n"] and len(made) == 0 and made.counts.tolist() == []
    # Without variables, the rows are only counted.
    made = from_arrays(np.zeros((3, 2)), env=PyEnvironment())
    assert made.variable_names == [] and made.counts.tolist() == [1, 1, 1]


def test_from_arrays_takes_names_of_every_form(xsn):
    class Name(str):
        pass

    x, s, n = xsn.get_variable("x"), xsn.get_variable("s"), xsn.get_variable("n")
    expected = state(from_arrays(np.array(ROWS), variables=["x", "s", "n"], env=xsn))
    for keys in ([x, Name("s"), "n"], [Name("x"), s, n], ("x", Name("s"), n)):
        assert state(from_arrays(np.array(ROWS), variables=keys, env=xsn)) == expected
    # Names out of the environment's order, and a name repeated in another form.
    assert state(from_arrays(np.array([ROWS[0][::-1]]), variables=[n, "s", Name("x")], env=xsn))[:2] == \
        (["x", "s", "n"], [[1, -1, 3]])
    with pytest.raises(PySampleUnexpectedVariableError, match="^sample contains unexpected variable: x$"):
        from_arrays(np.array(ROWS), variables=["x", "s", Name("x")], env=xsn)


def test_from_arrays_columns_only_for_listed_variables():
    env, (x, y) = environment(("x", B), ("y", R))
    ~x
    made = from_arrays(np.array([[0.25, 1.0]]), variables=["y", "x"], env=env)
    assert made.variable_names == ["x", "y"] and made.samples.tolist() == [[1, 0.25]]
    assert from_arrays(np.array([[0.25]]), variables=["y"], env=env).variable_names == ["y"]
    # None lists every variable but the inverted one.
    assert from_arrays(np.array([[1.0, 0.25]]), env=env).variable_names == ["x", "y"]


@pytest.mark.parametrize("data", [np.zeros((2, 3), dtype=np.int64), np.zeros(3), np.zeros((2, 3), dtype=np.float32),
                                  [[1.0, 0.0, 1.0]]])
def test_from_arrays_takes_float64_matrices_only(xsn, data):
    with pytest.raises(TypeError, match=r"^argument 'data': '(ndarray|list)' object cannot be converted to 'ndarray\[float64, ndim=2\]'$"):
        from_arrays(data, env=xsn)


@pytest.mark.parametrize("given, error, text", [
    ({"variables": "xsn"}, TypeError, "^argument 'variables': Can't extract `str` to `Vec`$"),
    ({"variables": ["x", 1]}, TypeError, "^argument 'variables': keys have to be 'str' or 'Variable'$"),
    ({"counts": [1, -1]}, OverflowError, "^can't convert negative int to unsigned$"),
    ({"tol": "0.5"}, TypeError, "^argument 'tol': "),
])
def test_from_arrays_argument_refusals(xsn, given, error, text):
    with pytest.raises(error, match=text):
        from_arrays(np.array(ROWS), env=xsn, **given)


def test_from_arrays_values_by_tolerance(xsn):
    data = np.array([[0.5, 1.0, 2.0]])
    with pytest.raises(PySampleIncompatibleVtypeError, match="^sample contains incompatible variable assignments\nrow "):
        from_arrays(data, env=xsn)
    assert from_arrays(data, env=xsn, tol=0.6).samples.tolist() == [[1, 1, 2]]


@pytest.mark.parametrize("variables, data, error, text", [
    (["x", "z"], [[1.0, 1.0]], PySampleUnexpectedVariableError, "sample contains unexpected variable: z"),
    (["z"], [[9.5]], PySampleUnexpectedVariableError, "sample contains unexpected variable: z"),
    # The first failure in matrix-column order: a value before a name, a name before a value.
    (["x", "z"], [[1.0, 1.0], [0.5, 1.0]], PySampleIncompatibleVtypeError, "incompatible"),
    (["x", "z", "s"], [[1.0, 1.0, 0.5]], PySampleUnexpectedVariableError, "unexpected variable: z"),
    # A name given twice is refused before any value is read.
    (["x", "s", "x"], [[0.5, 1.0, 1.0]], PySampleUnexpectedVariableError, "sample contains unexpected variable: x"),
    (["x", "s"], [[1.0]], PySampleIncorrectLengthError,
     "sample incorrect length: column 's' has 0 values, the solution has 1 rows"),
])
def test_from_arrays_refusals(xsn, variables, data, error, text):
    with pytest.raises(error, match=text):
        from_arrays(np.array(data), variables=variables, env=xsn)


def test_a_missing_column_of_a_variable_that_no_term_uses_has_a_note():
    """The pipeline's binary `b_s` of a spin that no term uses: a sampler given the BQM's variables
    returns no column for it. Class and text stay; a note says what is missing."""
    model = PyModel("m", PySense.Min, PyEnvironment())
    x, _ = model.add_variable("x"), model.add_variable("s", S)
    model.objective = 2 * x
    out = PyPassManager([PyToUnconstrainedBinaryPipeline(2.0)]).run(model)
    note = ("the model's variable 'b_s' has no column in the sample: every variable of the model's environment "
            "needs one, also those that no term of the model uses")
    data, env = np.array([[1.0]]), out.model.environment
    for call, cls, text in [
        (lambda: from_arrays(data, variables=["x"], model=out.model), PySampleUnexpectedVariableError,
         "sample contains unexpected variable: b_s"),
        (lambda: PySolution.from_dicts([{"x": 1}], None, out.model, None, None, None, None, None),
         PySampleUnexpectedVariableError, "sample contains unexpected variable: b_s"),
        (lambda: out.model.evaluate(from_arrays(data, variables=["x"], env=env)), PyVariableNotExistingError,
         "variable does not exist: b_s"),
        (lambda: out.model.evaluate_sample(from_arrays(data, variables=["x"], env=env)[0].sample),
         PyVariableNotExistingError, "variable does not exist: b_s"),
    ]:
        with pytest.raises(cls) as caught:
            call()
        assert (str(caught.value), caught.value.__notes__) == (text, [note])
    # No note where the column is there and names no variable, or where a used variable lacks one.
    with pytest.raises(PySampleUnexpectedVariableError) as caught:
        from_arrays(np.array([[1.0, 0.0, 1.0]]), variables=["x", "b_s", "v"], model=out.model)
    assert not hasattr(caught.value, "__notes__")
    with pytest.raises(PyEvaluationError) as caught:
        out.model.evaluate(from_arrays(data, variables=["b_s"], env=env))
    assert not hasattr(caught.value, "__notes__")
    padded = from_arrays(np.array([[1.0, 0.0]]), variables=["x", "b_s"], model=out.model)
    assert padded.obj_values.tolist() == [2.0]


def test_from_arrays_refuses_removed_and_inverted_variables():
    env, (x, y) = environment(("x", B), ("y", B))
    ~x
    with pytest.raises(PySampleUnexpectedVariableError,
                       match=r"^sample contains unexpected variable: cannot set values for inverted binary variables "
                             r"directly\. Value is determined based on it's counterpart '~x'$"):
        from_arrays(np.array([[1.0, 0.0]]), variables=["x", "~x"], env=env)
    removed = y.id
    th.remove_variable(y)
    with pytest.raises(PySampleUnexpectedVariableError, match=rf"^sample contains unexpected variable: {removed}$"):
        from_arrays(np.array([[1.0, 0.0]]), variables=["x", y], env=env)


@pytest.mark.parametrize("given, text", [
    ({"counts": [1]}, "counts has 1 values, the solution has 2 rows"),
    ({"energies": [1.0, 2.0, 3.0]}, "raw_energies has 3 values, the solution has 2 rows"),
])
def test_from_arrays_lengths_against_the_rows(xsn, given, text):
    with pytest.raises(PySampleIncorrectLengthError, match=f"^sample incorrect length: {text}$"):
        from_arrays(np.array(ROWS), env=xsn, **given)


def test_from_arrays_on_a_model(model):
    made = from_arrays(np.array([[1.0, 0.0], [1.0, 1.0]]), model=model)
    assert made.sense == PySense.Max and made.obj_values.tolist() == [1.0, 3.0]
    assert feasible(made) == [True, False]
    with pytest.raises(PyEvaluationError, match="^error in evaluation: \nvariable 'y' is not contained in sample$"):
        from_arrays(np.array([[1.0, 0.0]]), variables=["x"], model=model)


@pytest.mark.parametrize("build", [
    lambda env, model: from_arrays(np.array([[1.0, 0.0]]), env=env, model=model, sense=PySense.Max),
    lambda env, model: from_counts({"10": 1}, env=env, model=model, sense=PySense.Max),
    lambda env, model: PySolution.from_random(1, 1, env, model, PySense.Max),
])
def test_env_and_sense_beside_a_model(model, build):
    with pytest.raises(ValueError, match="^either `env` or `model` has to be `None`$"):
        build(model.environment, model)
    with pytest.raises(ValueError, match="^either `sense` or `model` has to be `None`$"):
        build(None, model)


# ---- from_counts ----------------------------------------------------------------------------------

@pytest.fixture
def abc():
    return environment(("a", B), ("b", B), ("c", B))[0]


@pytest.mark.parametrize("bit_order, samples", [("LTR", [[1, 1, 0], [0, 0, 1]]), ("RTL", [[0, 1, 1], [1, 0, 0]])])
def test_from_counts_bit_orders(abc, bit_order, samples):
    made = from_counts({"110": 5, "001": 2}, bit_order, env=abc, energies=[1.5, 2.5])
    assert state(made) == (["a", "b", "c"], samples, [5, 2], PySense.Min, [1.5, 2.5], None)


def test_from_counts_variable_order_and_spins(abc):
    made = from_counts({"100": 1, "010": 2}, env=abc, var_order=["c", "a", "b"])
    assert made.variable_names == ["a", "b", "c"] and made.samples.tolist() == [[0, 0, 1], [1, 0, 0]]
    env = environment(("s", S), ("x", B))[0]
    assert from_counts({"00": 1, "11": 1}, env=env).samples.tolist() == [[1, 0], [-1, 1]]
    made = from_counts({"0": 1, "1": 2}, "RTL", env=env, var_order=["s"], sense=PySense.Max)
    assert made.samples.tolist() == [[1], [-1]] and made.sense == PySense.Max
    # No names: no columns, the counts as given.
    assert state(from_counts({"": 4}, env=abc, var_order=[]))[:3] == ([], [[]], [4])
    assert state(from_counts({}, env=abc))[:3] == (["a", "b", "c"], [], [])


@pytest.mark.parametrize("data, bit_order, var_order, error, text", [
    ({"110": 1}, "ltr", None, PyTranslationError, r"^translation error: `bit_order` must be 'RTL' or 'LTR'\.$"),
    ({"110": 1}, "LR", None, PyTranslationError, r"`bit_order` must be 'RTL' or 'LTR'\.$"),
    ({"110": 1, "10": 1}, "LTR", None, PySampleIncorrectLengthError,
     r"^sample incorrect length: sample at index '1' has an unexpected length$"),
    ({"é00": 1}, "LTR", None, PySampleIncorrectLengthError, "at index '0' has an unexpected length"),
    ({"1x0": 1}, "LTR", None, PyTranslationError, r"^translation error: unexpected char in bitstring\.$"),
    ({"1x": 1, "1": 1}, "LTR", ["a", "b"], PyTranslationError, r"unexpected char in bitstring\.$"),
    ({"10": 1}, "LTR", ["a", "z"], PySampleUnexpectedVariableError, "^sample contains unexpected variable: z$"),
    ({"1": 1}, "bad", ["z"], PySampleUnexpectedVariableError, "^sample contains unexpected variable: z$"),
    ({"10": 1}, "LTR", ["a", "a"], PySampleUnexpectedVariableError, "^sample contains unexpected variable: a$"),
])
def test_from_counts_refusals(abc, data, bit_order, var_order, error, text):
    with pytest.raises(error, match=text):
        from_counts(data, bit_order, env=abc, var_order=var_order)


def test_from_counts_non_binary_variables():
    non_binary = "^translation error: solution contains reference to non-binary or non-spin variables\\.$"
    env, (x, n) = environment(("x", B), ("n", I))
    with pytest.raises(PyTranslationError, match=non_binary):
        from_counts({"10": 1}, "ltr", env=env)
    assert from_counts({"1": 1}, env=env, var_order=["x"]).samples.tolist() == [[1]]
    ~x
    with pytest.raises(PyTranslationError, match=non_binary):
        from_counts({"1": 1}, env=env, var_order=["~x"])


@pytest.mark.parametrize("given, text", [
    ({"energies": [1.0]}, "raw_energies has 1 values, the solution has 2 rows"),
])
def test_from_counts_lengths_against_the_rows(abc, given, text):
    with pytest.raises(PySampleIncorrectLengthError, match=f"^sample incorrect length: {text}$"):
        from_counts({"110": 1, "011": 1}, env=abc, **given)


def test_from_counts_argument_refusals(abc):
    with pytest.raises(OverflowError):
        from_counts({"110": -1}, env=abc)
    with pytest.raises(TypeError, match="^argument 'bit_order': "):
        from_counts({"110": 1}, None, env=abc)
    with pytest.raises(TypeError, match="^argument 'var_order': "):
        from_counts({"110": 1}, env=abc, var_order="abc")


def test_from_counts_on_a_model(model):
    made = from_counts({"10": 2, "11": 1}, model=model)
    assert made.sense == PySense.Max and made.obj_values.tolist() == [1.0, 3.0]
    assert feasible(made) == [True, False]


# ---- from_random ----------------------------------------------------------------------------------

MASK32, MASK64 = 2**32 - 1, 2**64 - 1


def chacha12_words(seed):
    """The generator's stream of 32-bit words: ChaCha with 12 rounds, 64-bit counter, zero nonce,
    the key expanded from the seed."""
    key, s = [], seed
    for _ in range(8):
        s = (s * 0x5851F42D4C957F2D + 0xA17654E46FBE17F3) & MASK64
        x, r = ((s >> 45) ^ (s >> 27)) & MASK32, s >> 59
        key.append(((x >> r) | (x << (32 - r))) & MASK32)

    def rotl(v, n):
        return ((v << n) | (v >> (32 - n))) & MASK32

    def quarter(x, a, b, c, d):
        x[a] = (x[a] + x[b]) & MASK32; x[d] = rotl(x[d] ^ x[a], 16)
        x[c] = (x[c] + x[d]) & MASK32; x[b] = rotl(x[b] ^ x[c], 12)
        x[a] = (x[a] + x[b]) & MASK32; x[d] = rotl(x[d] ^ x[a], 8)
        x[c] = (x[c] + x[d]) & MASK32; x[b] = rotl(x[b] ^ x[c], 7)

    counter = 0
    while True:
        state = [0x61707865, 0x3320646E, 0x79622D32, 0x6B206574, *key, counter & MASK32, counter >> 32, 0, 0]
        x = list(state)
        for _ in range(6):
            for a, b, c, d in ((0, 4, 8, 12), (1, 5, 9, 13), (2, 6, 10, 14), (3, 7, 11, 15),
                               (0, 5, 10, 15), (1, 6, 11, 12), (2, 7, 8, 13), (3, 4, 9, 14)):
                quarter(x, a, b, c, d)
        yield from ((x[i] + state[i]) & MASK32 for i in range(16))
        counter += 1


def random_model(seed, n, variables):
    """The draws of `variables` ((vtype, lower, upper) in creation order) with the counts of the
    folded rows, first occurrences in order."""
    words = chacha12_words(seed)

    def u64():
        low = next(words)
        return low | next(words) << 32

    columns = []
    for vtype, lower, upper in variables:
        if vtype in (B, S):
            bits = [next(words) >> 31 for _ in range(n)]
            columns.append(bits if vtype == B else [2 * b - 1 for b in bits])
            continue
        span = (upper - lower + 1) % 2**64
        threshold = (2**64 - span) % span
        values = []
        for _ in range(n):
            while True:
                product = u64() * span
                if product & MASK64 >= threshold:
                    values.append(int(float(lower + (product >> 64))))  # held as the nearest double
                    break
        columns.append(values)
    rows, counts = {}, []
    for row in zip(*columns):
        if row in rows:
            counts[rows[row]] += 1
        else:
            rows[row] = len(counts)
            counts.append(1)
    return [list(row) for row in rows], counts


def test_from_random_matches_the_generator_model():
    env = PyEnvironment()
    PyVariable("x", B, env=env)
    PyVariable("s", S, env=env)
    PyVariable("n", I, bounds=PyBounds(2, 4), env=env)
    made = PySolution.from_random(200, 42, env, None, None)
    assert made.variable_names == ["x", "s", "n"] and made.sense == PySense.Min
    assert (made.samples.tolist(), made.counts.tolist()) == random_model(42, 200, [(B, 0, 1), (S, -1, 1), (I, 2, 4)])
    assert sorted({row[2] for row in made.samples.tolist()}) == [2, 3, 4]
    wide = PyEnvironment()
    PyVariable("w", I, bounds=PyBounds(-2**62, 2**62), env=wide)
    assert PySolution.from_random(20, 7, wide, None, None).samples.tolist() == \
        random_model(7, 20, [(I, -2**62, 2**62)])[0]


def test_from_random_is_reproducible_across_processes():
    script = ("from tessaro._ts import *\n"
              "env = PyEnvironment()\n"
              "[PyVariable(f'x{i}', PyVtype.Binary, env=env) for i in range(8)]\n"
              "made = PySolution.from_random(50, 42, env, None, None)\n"
              "print(made.samples.tolist(), made.counts.tolist())\n")
    env = PyEnvironment()
    for i in range(8):
        PyVariable(f"x{i}", B, env=env)
    first, second = (PySolution.from_random(50, 42, env, None, None) for _ in range(2))
    assert state(first) == state(second)
    out = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, check=True, cwd="/",
                         env={**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)})
    assert out.stdout.strip() == f"{first.samples.tolist()} {first.counts.tolist()}"


def test_from_random_shapes():
    env, (x,) = environment(("x", B))
    made = PySolution.from_random(100, 1, env, None, PySense.Max)
    assert len(made) <= 2 and sum(made.counts.tolist()) == 100 and made.sense == PySense.Max
    ~x
    assert PySolution.from_random(5, 1, env, None, None).variable_names == ["x"]
    made = PySolution.from_random(0, 1, env, None, None)
    assert made.variable_names == ["x"] and len(made) == 0 and made.counts.tolist() == []
    assert PySolution.from_random(3, 1, PyEnvironment(), None, None).counts.tolist() == [1, 1, 1]
    assert sum(PySolution.from_random(30, None, env, None, None).counts.tolist()) == 30
    with env:
        assert PySolution.from_random(4, 1, None, None, None).variable_names == ["x"]


def test_from_random_on_a_model(model):
    made = PySolution.from_random(40, 3, None, model, None)
    assert made.sense == PySense.Max and len(made.obj_values) == len(made) == len(feasible(made))
    for row, value in zip(made.samples.tolist(), made.obj_values.tolist()):
        assert value == row[0] + 2 * row[1]


@pytest.mark.parametrize("bounds, text", [
    (None, "Non-finite range in uniform distribution"),
    (PyBounds(5.0, 3.0), r"low > high \(or equal if exclusive\) in uniform distribution"),
])
def test_from_random_without_a_range(bounds, text):
    env = PyEnvironment()
    PyVariable("r", R, bounds=bounds, env=env)
    with pytest.raises(PyRandomSamplingError, match=f"^random sampling failed due to: {text}$"):
        PySolution.from_random(3, 1, env, None, None)


@pytest.mark.parametrize("n, seed, error", [(-1, 1, OverflowError), (1, -1, OverflowError), (1, 2**64, OverflowError),
                                            (None, 1, TypeError), (2**62, 1, MemoryError)])
def test_from_random_argument_refusals(n, seed, error):
    with pytest.raises(error):
        PySolution.from_random(n, seed, PyEnvironment(), None, None)


# ---- from_many ------------------------------------------------------------------------------------

def solution(rows, names=("x", "y"), vtypes=(B, B), sense=PySense.Min, timing=None, energies=None):
    samples = [dict(zip(names, row)) for row in rows]
    return PySolution(samples, None, energies, None, None, None, None, timing, sense, None, list(vtypes), None)


def test_from_many_merges_and_leaves_the_inputs(model):
    empty = PySolution.from_many([], model)
    assert state(empty) == ([], [], [], PySense.Min, None, None) and empty.runtime is None
    a = solution([[1, 0], [0, 1]], energies=[1.0, 2.0])
    before = state(a)
    made = PySolution.from_many([a, a], None)
    assert made.samples.tolist() == [[1, 0], [0, 1]] and made.counts.tolist() == [2, 2]
    assert made.raw_energies.tolist() == [1.0, 2.0] and state(a) == before
    made = PySolution.from_many([a, solution([[0, 0], [1, 0]], names=("y", "x"), energies=[5.0, 6.0])], None)
    assert made.variable_names == ["x", "y"] and made.samples.tolist() == [[1, 0], [0, 1], [0, 0]]
    assert made.counts.tolist() == [1, 2, 1] and made.raw_energies.tolist() == [1.0, 2.0, 5.0]
    made = PySolution.from_many([a, solution([[1, 1]])], model)  # evaluated: the model's sense
    assert made.sense == PySense.Max and made.obj_values.tolist() == [1.0, 2.0, 3.0]


@pytest.mark.parametrize("other, error, text", [
    (solution([[1, 0]], sense=PySense.Max), PyUnsupportedOperationError,
     r"^unsupported operation: solutions with different sense cannot be merged\.$"),
    (solution([[1, 0]], names=("x", "z")), PyUnsupportedOperationError,
     r"^unsupported operation: solutions with different variables cannot be merged\.$"),
    (solution([[1, 0]], vtypes=(I, B)), PySampleColCreationError, "^invalid data type: integer$"),
    ("xy", TypeError, "^argument 'solutions': "),
    ([None], TypeError, r"^argument 'solutions': Expected \(Py\)Solution$"),
])
def test_from_many_refusals(other, error, text):
    a = solution([[1, 0]])
    with pytest.raises(error, match=text):
        PySolution.from_many(other if isinstance(other, (str, list)) else [a, other], None)


def test_from_many_timings():
    early = PyHook.timing(100, 0, 400, 0)
    early.add_qpu(2.0)
    late = PyHook.timing(200, 0, 500, 5)
    merged = PySolution.from_many([solution([[1, 0]], timing=early), solution([[0, 0]], timing=late)], None)
    assert (merged.runtime.start, merged.runtime.end, merged.runtime.qpu) == (early.start, late.end, 2.0)
    late.add_qpu(0.5)
    merged = PySolution.from_many([solution([[1, 0]], timing=late), solution([[0, 0]], timing=early)], None)
    assert (merged.runtime.start, merged.runtime.end, merged.runtime.qpu) == (early.start, late.end, 2.5)
    assert PySolution.from_many([solution([[1, 0]], timing=early), solution([[0, 0]])], None).runtime is None


def test_counts_that_add_past_the_largest_count_refuse_to_fold(model, capfd):
    """Equal rows fold by adding their counts; a sum past 2^64 - 1 is no count, an input error that
    names the counts, and nothing is folded. Counts of rows that stay apart may add up past it: their
    total and the feasibility ratio are exact."""
    most = 2**64 - 1
    overflow = r"^error during computation: the counts of the sample at row {} add past 18446744073709551615: {}$"
    with pytest.raises(PyComputationError, match=overflow.format(0, rf"{most} \+ 2")):
        from_arrays(np.zeros((2, 2)), env=model.environment, counts=[most, 2])
    with pytest.raises(PyComputationError, match=overflow.format(1, rf"{2**63} \+ {2**63}")):
        PySolution.from_dicts([{"x": 1, "y": 0}] + [{"x": 0, "y": 0}] * 3, model.environment, None, None,
                              [1, 2**63 - 5, 5, 2**63], None, None, None)
    whole = from_arrays(np.zeros((1, 2)), env=model.environment, counts=[most])
    before = state(whole)
    with pytest.raises(PyComputationError, match=overflow.format(0, rf"{most} \+ {most}")):
        PySolution.from_many([whole, whole], None)
    assert state(whole) == before
    assert capfd.readouterr() == ("", "")  # no fault report
    # Up to the largest count exactly, they add up.
    assert from_arrays(np.zeros((2, 2)), env=model.environment, counts=[most - 1, 1]).counts.tolist() == [most]
    # x + y <= 1: the row (1, 1) is infeasible; a feasible share of (2^64 - 1) / (2^64 + 2).
    apart = from_arrays(np.array([[0.0, 0.0], [1.0, 1.0]]), model=model, counts=[most, 3])
    assert feasible(apart) == [True, False]
    assert f", n_samples={most + 3}, " in repr(apart)
    assert f"\nTotal samples: {most + 3}\n" in str(apart)
    halves = from_arrays(np.array([[0.0, 0.0], [1.0, 0.0]]), env=model.environment, counts=[2**63, 2**63])
    assert f", n_samples={2**64}, " in repr(halves) and halves.counts.tolist() == [2**63, 2**63]
    assert apart.feasibility_ratio() == most / (most + 3)
