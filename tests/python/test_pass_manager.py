"""`PyPassManager`: construction from pass objects, text, `add`, `run` on a deep copy of the model, the
output's getters as independent copies, and `backwards` through an output's record."""
import numpy as np
import pytest

from tessaro._ts import (PyCompilationError, PyComputationError, PyEnvironment,
                         PyEqualityConstraintsToQuadraticPenaltyPass, PyLeToEqConstraintsPass, PyMaxBiasAnalysis,
                         PyMinValueForConstraintAnalysis, PyModel, PyPassManager, PySense, PySolution,
                         PyTransformationOutput, PyTransformationRecord)

GEAR = "\u2699\ufe0f "


def penalty_model():
    """Minimize 3x subject to x + y == 1 over binaries."""
    m = PyModel("m", PySense.Min, PyEnvironment())
    x, y = m.add_variable("x"), m.add_variable("y")
    m.objective = 3 * x
    m.add_constraint(x + y == 1, "c")
    return m


def solution(rows, env, obj_values=None):
    return PySolution(rows, None, None, obj_values, None, None, None, None, None, env, None, None)


@pytest.mark.parametrize("passes", [None, []])
def test_a_manager_without_steps_copies_the_model_onto_a_new_environment(passes):
    pm = PyPassManager(passes)
    assert str(pm) == repr(pm) == "PassManager\n"
    m = penalty_model()
    out = pm.run(m)
    assert type(out) is PyTransformationOutput
    model = out.model
    assert model.environment.id != m.environment.id and str(model.objective) == "3 x"
    assert len(model.constraints) == 1 and out.record.entries == [] and type(out.context).__name__ == "PyPassContext"
    with pytest.raises(PyCompilationError):
        out.context.require_analysis("tessaro::max-bias")


@pytest.mark.parametrize("passes, error, message", [
    ("abc", TypeError, "argument 'passes': Can't extract `str` to `Vec`"),
    ([PyMaxBiasAnalysis(), 42], TypeError,
     "Invalid pass object of type 'builtins.int'. Expected \nPass/AnalysisPass/TransformationPass/ControlFlowPass."),
])
def test_refused_pass_lists(passes, error, message):
    with pytest.raises(error) as raised:
        PyPassManager(passes)
    assert str(raised.value) == message


def test_add_appends_and_a_refused_pass_changes_nothing():
    pm = PyPassManager([PyMaxBiasAnalysis()])
    before = str(pm)
    with pytest.raises(TypeError):
        pm.add(42)
    assert str(pm) == before
    assert pm.add(PyEqualityConstraintsToQuadraticPenaltyPass(2)) is None
    assert str(pm) == before + "\n" + GEAR + "equality-constraints-to-quadratic-penalty"


def test_classes_without_constructor_and_subclassing():
    for cls in (PyTransformationOutput, PyTransformationRecord):
        with pytest.raises(TypeError):
            cls()
    for cls in (PyPassManager, PyTransformationOutput, PyTransformationRecord):
        with pytest.raises(TypeError):
            type("Sub", (cls,), {})


def test_runs_are_independent_and_leave_the_input_alone():
    m = penalty_model()
    pm = PyPassManager([PyMaxBiasAnalysis(), PyEqualityConstraintsToQuadraticPenaltyPass(2)])
    first, second = pm.run(m), pm.run(m)
    assert first.model.environment.id != second.model.environment.id
    assert str(m.objective) == "3 x" and len(m.constraints) == 1
    model = first.model
    assert str(model.objective) == "12 x y - 3 x - 6 y + 6" and len(model.constraints) == 0


def test_every_model_read_is_a_copy_over_the_one_environment():
    out = PyPassManager(None).run(penalty_model())
    a, b = out.model, out.model
    assert a is not b and a.environment.id == b.environment.id
    x = a.environment.get_variable("x")
    a.add_constraint(x <= 1, "extra")
    assert len(a.constraints) == 2 and len(b.constraints) == 1 and len(out.model.constraints) == 1
    z = a.add_variable("z")
    assert "z" in b.environment and z.name == "z"


def test_validation_failure_names_the_missing_analysis():
    with pytest.raises(PyCompilationError) as raised:
        PyPassManager([PyLeToEqConstraintsPass()]).run(penalty_model())
    assert str(raised.value) == ("compilation error: validation failed: pass 'le-to-eq-constraints' requires "
                                 "'tessaro::min-value-for-constraint' to be satisfied first")


def test_a_context_read_keeps_its_entries_after_later_runs():
    pm = PyPassManager([PyMaxBiasAnalysis()])
    ctx = pm.run(penalty_model()).context
    other = PyModel("o", PySense.Min, PyEnvironment())
    other.objective = 100 * other.add_variable("v")
    later = pm.run(other).context
    assert ctx.require_analysis("tessaro::max-bias").val == 3.0
    assert later.require_analysis("tessaro::max-bias").val == 100.0


@pytest.mark.parametrize("args, message", [
    ((1, None), "argument 'model': 'int' object cannot be cast as 'PyModel'"),
])
def test_run_takes_a_model(args, message):
    with pytest.raises(TypeError) as raised:
        PyPassManager(None).run(args[0])
    assert str(raised.value) == message


def test_a_backward_map_that_folds_counts_past_the_largest_count_raises_and_leaves_the_solution(capfd):
    # The slack variable goes: two samples that differ only in it become one, whose count no
    # 64-bit count holds.
    m = PyModel("m", PySense.Min, PyEnvironment())
    x, y = m.add_variable("x"), m.add_variable("y")
    m.add_constraint(x + y <= 1, "c")
    out = PyPassManager([PyMinValueForConstraintAnalysis(), PyLeToEqConstraintsPass()]).run(m)
    names = [v.name for v in out.model.environment.variables()]
    assert names == ["x", "y", "slack_c"]
    rows = np.array([[0.0, 0.0, 0.0], [0.0, 0.0, 1.0]])
    sol = PySolution.from_arrays(rows, names, out.model.environment, None, None, [2**63, 2**63], None, None, None)
    before = sol.encode()
    with pytest.raises(PyComputationError) as raised:
        out.record.backward(sol)
    assert str(raised.value) == ("error during computation: the counts of the sample at row 0 add past "
                                 "18446744073709551615: 9223372036854775808 + 9223372036854775808")
    assert sol.encode() == before and capfd.readouterr() == ("", "")
    sol = PySolution.from_arrays(rows, names, out.model.environment, None, None, [2**63, 2**63 - 1], None, None, None)
    assert out.record.backward(sol).counts.tolist() == [2**64 - 1]


def test_backwards_maps_through_the_record_and_leaves_the_solution():
    m = penalty_model()
    pm = PyPassManager([PyMaxBiasAnalysis(), PyEqualityConstraintsToQuadraticPenaltyPass(2)])
    out = pm.run(m)
    sol = solution([{"x": 1, "y": 0}, {"x": 0, "y": 1}], out.model.environment, [3.0, 0.0])
    before = sol.encode()
    back = PyPassManager(None).backwards(sol, out)
    assert type(back) is PySolution and back is not sol and sol.encode() == before
    assert back.encode() == out.record.backward(sol).encode()
    with pytest.raises(TypeError) as raised:
        pm.backwards(out, out)
    assert str(raised.value) == "argument 'solution': 'PyTransformationOutput' object cannot be cast as 'PySolution'"
    with pytest.raises(TypeError) as raised:
        pm.backwards(sol, sol)
    assert str(raised.value) == "argument 'ir': 'PySolution' object cannot be cast as 'PyTransformationOutput'"
