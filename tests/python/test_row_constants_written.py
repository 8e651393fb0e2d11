"""Rows whose left-hand side holds a constant (left by substitute, the integer-to-binary and
reduce-inverted passes and the pipeline that runs them) are written whole: the constant c goes to the
right-hand side as rhs - c. Every file is read by this module and by HiGHS, SCIP, Gurobi, CPLEX,
Xpress, CBC and GLPK as the model, judged by every assignment of its binaries against the model's
own terms, or refused by the reader. Coefficients, constants and right-hand sides are multiples of
1/8, so rhs - c is exact. Beside them: a NaN constant is refused, no two signs stand side by side in
an LP text, infinite bounds are written as none, and the MPS vectors take names no row or column
has."""
import itertools
import math
import random

import pytest

from tessaro._ts import (PyEnvironment, PyIntegerToBinaryPass, PyLpTranslator, PyModel, PyMpsTranslator,
                         PyPassManager, PyReduceInvertedBinaryPass, PySense, PyToBinaryMinimizationPipeline,
                         PyTranslationError, PyVtype)

import test_files_read_as_written as files

FORMATS = {"lp": PyLpTranslator, "mps": PyMpsTranslator}
MODELS = 40  # random models of each kind


def value(expression, sample):
    offset, terms = expression
    return offset + sum(c * math.prod(sample[n] for n in names) for names, c in terms.items())


def holds(comparator, lhs, rhs):
    return {"PyComparator.Le": lhs <= rhs, "PyComparator.Ge": lhs >= rhs, "PyComparator.Eq": lhs == rhs}[comparator]


def evaluations(model_content):
    """For every assignment of the binaries: the objective's value and which rows hold; with the
    variables, their types and bounds."""
    names = sorted(model_content["vars"])
    assert len(names) <= 12
    table = []
    for bits in itertools.product((0, 1), repeat=len(names)):
        sample = dict(zip(names, bits))
        table.append((value(model_content["obj"], sample),
                      {key: holds(c, value(lhs, sample), rhs) for key, (c, rhs, lhs) in model_content["rows"].items()}))
    return model_content["vars"], model_content["sense"], table


def read_as_the_model(model, tmp_path):
    """Writes the model both ways; each reader reads each file as the model or refuses it."""
    expected = files.content(model)
    ours = evaluations(files.comparable(expected, with_name=False))
    for form, translator in FORMATS.items():
        text = translator.from_ts(model)
        assert "+ +" not in text and "+\n -" not in text
        readings = {"tessaro": files.comparable(files.content(translator.to_ts(text)), with_name=False)}
        path = tmp_path / f"m.{form}"
        path.write_text(text)
        readings.update(files.peer_readings(path, form, expected)[0])
        wrong = {peer: theirs for peer, theirs in readings.items()
                 if theirs is not None and (isinstance(theirs, str) or evaluations(theirs) != ours)}
        assert not wrong, (form, text, wrong)
    return readings


def eighths(rng, low, high):
    return rng.randrange(low * 8, high * 8 + 1) / 8


def binaries_model(rng, count):
    model = PyModel("m", rng.choice([PySense.Min, PySense.Max]), PyEnvironment())
    variables = [model.add_variable(f"b{k}") for k in range(count)]
    model.objective = sum(eighths(rng, -4, 4) * v for v in variables) + eighths(rng, -2, 2)
    for k in range(rng.randrange(1, 4)):
        members = rng.sample(variables, rng.randrange(1, count + 1))
        lhs = sum(eighths(rng, -3, 3) * v for v in members)
        rhs = eighths(rng, -2, 3)
        model.add_constraint(rng.choice([lhs <= rhs, lhs >= rhs, lhs == rhs]), f"r{k}")
    return model, variables


def substituted(seed):
    rng = random.Random(seed)
    model, variables = binaries_model(rng, 5)
    x, y = rng.sample(variables, 2)
    model.substitute(x, rng.choice([1 - y, 1 * y + eighths(rng, -2, 2), 0.5 * y + 0.25]))
    return model


def with_integers(seed):
    """Binaries and integers of lower bounds other than 0, which the integer-to-binary pass encodes."""
    rng = random.Random(seed)
    model = PyModel("m", rng.choice([PySense.Min, PySense.Max]), PyEnvironment())
    variables = [model.add_variable(f"b{k}") for k in range(2)]
    for k in range(2):
        low = rng.randrange(-2, 3)
        variables.append(model.add_variable(f"i{k}", PyVtype.Integer, low, low + rng.randrange(1, 4)))
    model.objective = sum(eighths(rng, -4, 4) * v for v in variables)
    for k in range(rng.randrange(1, 4)):
        lhs = sum(eighths(rng, -3, 3) * v for v in rng.sample(variables, rng.randrange(1, 5)))
        rhs = eighths(rng, -3, 6)
        model.add_constraint(rng.choice([lhs <= rhs, lhs >= rhs, lhs == rhs]), f"r{k}")
    return model


def with_inverted(seed):
    rng = random.Random(seed)
    model, variables = binaries_model(rng, 4)
    for k in range(rng.randrange(1, 3)):
        lhs = eighths(rng, -3, 3) * ~variables[k] + eighths(rng, -3, 3) * variables[-1]
        model.add_constraint(lhs <= eighths(rng, -1, 3), f"inv{k}")
    model.objective += eighths(rng, -2, 2) * ~variables[0]
    return model


def run(passes, model):
    return PyPassManager(passes).run(model).model


KINDS = {
    "substitute": substituted,
    "integer to binary": lambda seed: run([PyIntegerToBinaryPass()], with_integers(seed)),
    "reduce inverted": lambda seed: run([PyReduceInvertedBinaryPass()], with_inverted(seed)),
    "pipeline": lambda seed: run([PyToBinaryMinimizationPipeline()], with_integers(seed)),
}


def test_the_pipelines_rows_keep_their_constant(tmp_path):
    """min -2x - i, x + i <= 3, i in [1, 3]: the optimum -4 (x = 1, i = 2); the MPS file once read
    x + i_b0 + i_b1 <= 3 without the constant 1 of i = 1 + i_b0 + i_b1, whose optimum is -5."""
    files.peers()
    model = PyModel("m", PySense.Min, PyEnvironment())
    x = model.add_variable("x")
    i = model.add_variable("i", PyVtype.Integer, 1, 3)
    model.objective = -2 * x - 1 * i
    model.add_constraint(1 * x + 1 * i <= 3, "c0")
    binary = run([PyToBinaryMinimizationPipeline()], model)
    assert binary.constraints["c0"].lhs.get_offset() == 1.0
    assert " c0: 1 x + 1 i_b0 + 1 i_b1 <= 2\n" in PyLpTranslator.from_ts(binary)
    assert "    RHS1      c0  2.0\n" in PyMpsTranslator.from_ts(binary)
    read_as_the_model(binary, tmp_path)
    _, _, table = evaluations(files.comparable(files.content(binary), with_name=False))
    assert min(objective for objective, rows in table if all(rows.values())) == -4.0


@pytest.mark.parametrize("kind", KINDS)
def test_rows_with_constants_read_as_the_model(tmp_path, kind):
    files.peers()
    constants = 0
    for seed in range(MODELS):
        model = KINDS[kind](seed)
        constants += any(c.lhs.get_offset() != 0 for _, c in model.constraints.items())
        read_as_the_model(model, tmp_path)
    assert constants > MODELS // 4


def test_a_nan_constant_is_refused():
    model = PyModel("m", PySense.Min, PyEnvironment())
    x, y, z = (model.add_variable(n) for n in "xyz")
    model.objective = 1 * x
    model.add_constraint(1 * x + 1 * y - 1 * z <= 1, "c0")
    model.substitute(z, 1 * y + math.nan)
    for form, translator in FORMATS.items():
        with pytest.raises(PyTranslationError) as caught:
            translator.from_ts(model)
        assert str(caught.value) == f"translation error: cannot write the non-finite coefficient NaN to an {form.upper()} file"


def test_a_constant_that_takes_the_right_hand_side_beyond_the_finite_is_refused():
    model = PyModel("m", PySense.Min, PyEnvironment())
    x, y = (model.add_variable(n) for n in "xy")
    model.objective = 1 * x
    model.add_constraint(1 * x + 1 * y <= 1.5e308, "c0")
    model.substitute(y, 1 * x - 1.5e308)
    for form, translator in FORMATS.items():
        with pytest.raises(PyTranslationError) as caught:
            translator.from_ts(model)
        assert str(caught.value) == (f"translation error: cannot write the constraint 'c0' to an {form.upper()} file: "
                                     "its right-hand side 1.5e308 less its constant -1.5e308 is not finite")


def objective_of_products_and_fillers(linear):
    """A quadratic objective, a negative first linear term on a new line, or none, and a variable the
    rows alone use, written "+ 0 c"."""
    model = PyModel("m", PySense.Min, PyEnvironment())
    a, b, c = (model.add_variable(n, PyVtype.Real, 0, 2) for n in "abc")
    wide = model.add_variable("w" * 60, PyVtype.Real, 0, 2)
    model.objective = -3 * a * b + 1 * wide * a - (4 * b if linear else 0)
    model.add_constraint(1 * a + 1 * c + 1 * wide <= 3, "r")
    return model


def bounded_by_infinities():
    model = PyModel("m", PySense.Max, PyEnvironment())
    low = model.add_variable("low", PyVtype.Real, -math.inf, 5)
    up = model.add_variable("up", PyVtype.Real, 1, math.inf)
    free = model.add_variable("free_", PyVtype.Real, -math.inf, math.inf)
    model.objective = 1 * low - 1 * up + 1 * free
    model.add_constraint(1 * free + 1 * up <= 4, "r")
    return model


def named_as_vectors():
    model = PyModel("m", PySense.Max, PyEnvironment())
    bnd = model.add_variable("BND1", PyVtype.Real, 0, 3)
    rhs2 = model.add_variable("RHS2", PyVtype.Real, 0, 2)
    model.objective = 1 * bnd + 1 * rhs2 + 2
    model.add_constraint(1 * bnd + 1 * rhs2 <= 4, "RHS1")
    return model


@pytest.mark.parametrize("model, form, parts", [
    (objective_of_products_and_fillers(True), "lp", [" ] / 2\n - 4 b + 0 c\n"]),
    (objective_of_products_and_fillers(False), "lp", [" ] / 2\n + 0 c\n"]),
    (bounded_by_infinities(), "lp", [" -inf <= low <= 5\n", " up >= 1\n", " free_ free\n"]),
    (bounded_by_infinities(), "mps", [" MI BND1      low\n UP BND1      low  5.0\n", " LO BND1      up  1.0\n",
                                      " FR BND1      free_\n"]),
    (named_as_vectors(), "mps", ["    RHS3      RHS1  4.0\n", "    RHS3      OBJ  -2.0\n", " UP BND2      BND1  3.0\n"]),
])
def test_written_in_forms_every_reader_takes(tmp_path, model, form, parts):
    text = FORMATS[form].from_ts(model)
    assert all(part in text for part in parts), text
    files.peers()
    path = tmp_path / f"m.{form}"
    path.write_text(text)
    readings, _ = files.peer_readings(path, form, files.content(model))
    expected = files.comparable(files.content(model), with_name=False)
    assert all(theirs in (None, expected) for theirs in readings.values()), readings
    assert readings["HiGHS"] == expected and readings["CPLEX"] == expected
