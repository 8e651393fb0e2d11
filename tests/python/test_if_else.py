"""`PyIfElsePass` and `PyControlFlowPlan`: construction and its argument errors, the default names,
the key lists and validation, `run`, the condition's answers and failures, the pass inside a run,
the tree text, and steps back to objects."""
import os
import subprocess
import sys
import textwrap

import numpy as np
import pytest

from tessaro._ts import (PyCompilationError, PyControlFlowPlan, PyEnvironment, PyGeToLeConstraintsPass, PyIfElsePass,
                         PyLeToEqConstraintsPass, PyMaxBiasAnalysis, PyMinValueForConstraintAnalysis, PyModel,
                         PyPassContext, PyPassManager, PyPipeline, PySense, PySpecsAnalysis, PyTessaroError)

MAX_BIAS, MIN_VALUE, SPECS = "tessaro::max-bias", "tessaro::min-value-for-constraint", "tessaro::specs"


def model():
    m = PyModel("m", PySense.Min, PyEnvironment())
    x, y = m.add_variable("x"), m.add_variable("y")
    m.objective = 3 * x - 5 * y
    m.add_constraint(x + y <= 1, "c")
    return m


def always(answer):
    return lambda model, ctx: answer


# ---- construction ------------------------------------------------------------------------------------

def test_default_names_count_only_successful_unnamed_passes():
    code = textwrap.dedent(f"""
        import sys
        sys.path[:0] = {sys.path!r}
        from tessaro._ts import PyIfElsePass
        first = PyIfElsePass(None, [], [], None).name()
        PyIfElsePass(None, [], [], "named")
        for bad in ([42], "x"):
            try:
                PyIfElsePass(None, [], bad, None)
            except TypeError:
                pass
        second = PyIfElsePass(None, [], [], None).name()
        print(first, second)
    """)
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, cwd=os.path.dirname(__file__))
    assert out.returncode == 0, out.stderr
    assert out.stdout.split() == ["if-else-0", "if-else-1"]


@pytest.mark.parametrize("args, message", [
    ((None, 5, [], None), "argument 'then': "),
    ((None, [], "abc", None), "argument 'otherwise': "),
    ((None, [], [], 3), "argument 'name': "),
    ((None, [], []), "PyIfElsePass.__new__() missing 1 required positional argument: 'name'"),
    ((None, [], [PyMaxBiasAnalysis(), 42], None),
     "Invalid pass object of type 'builtins.int'. Expected \nPass/AnalysisPass/TransformationPass/ControlFlowPass."),
])
def test_construction_errors(args, message):
    with pytest.raises(TypeError) as raised:
        PyIfElsePass(*args)
    assert str(raised.value).startswith(message)


def test_keyword_arguments_subclass_and_no_members_of_its_own():
    class Sub(PyIfElsePass):
        pass

    p = Sub(name="s", otherwise=[], then=[PySpecsAnalysis()], condition=always(True))
    assert type(p) is Sub and p.name() == "s"
    assert repr(p).startswith("<builtins.PyIfElsePass object at ") or repr(p).startswith("<test_if_else.")
    assert p == p and p != Sub(always(True), [], [], "s") and hash(p) == hash(p)
    assert "__repr__" not in PyIfElsePass.__dict__ and "__eq__" not in PyIfElsePass.__dict__
    assert PyIfElsePass.__text_signature__ == "(condition, then, otherwise, name)"
    # As a pass, an object of a subclass is the if-else pass; it comes back as a `PyIfElsePass`.
    [back] = PyPipeline("q", [p]).passes()
    assert type(back) is PyIfElsePass and back.name() == "s" and str(back) == str(p)


# ---- key lists and validation -----------------------------------------------------------------------

def test_key_lists_are_unions_of_both_branches():
    p = PyIfElsePass(None, [PySpecsAnalysis()], [], "p")
    assert p.provides() == [SPECS] and p.requires() == p.invalidates() == []
    q = PyIfElsePass(None, [PyMinValueForConstraintAnalysis(), PyLeToEqConstraintsPass()], [PyMaxBiasAnalysis()],
                     "q")
    assert q.requires() == [MIN_VALUE] and q.provides() == [MAX_BIAS, MIN_VALUE] and q.invalidates() == []
    assert q.requires() is not q.requires()
    with pytest.raises(PyCompilationError) as raised:
        PyPassManager([q]).run(model())
    assert str(raised.value) == ("compilation error: validation failed: pass 'q' requires "
                                 "'tessaro::min-value-for-constraint' to be satisfied first")


def test_a_pipeline_given_as_a_branch_gives_its_steps_and_is_not_linked(entries):
    then = PyPipeline("dropped", [PyMaxBiasAnalysis(), PySpecsAnalysis()])
    p = PyIfElsePass(always(True), then, [], "p")
    then.clear()
    assert p.provides() == [MAX_BIAS, SPECS] and "dropped" not in str(p)
    out = PyPassManager([p]).run(model())
    assert entries(out.record) == [("ControlFlow", "p", "p-then", [("Analysis", "max-bias"), ("Analysis", "specs")])]


# ---- run and the condition ----------------------------------------------------------------------------

@pytest.mark.parametrize("answer, branch", [(True, "p-then"), (False, "p-else"), (np.bool_(True), "p-then"),
                                            (np.bool_(False), "p-else")])
def test_run_gives_the_plan_of_the_chosen_branch(answer, branch, entries):
    p = PyIfElsePass(always(answer), [PyMaxBiasAnalysis()], [], "p")
    plan = p.run(model(), PyPassContext())
    assert type(plan) is PyControlFlowPlan and plan.name == branch
    out = PyPassManager([p]).run(model())
    analyses = [("Analysis", "max-bias")] if branch == "p-then" else []
    assert entries(out.record) == [("ControlFlow", "p", branch, analyses)]


@pytest.mark.parametrize("answer, cause_text", [
    (1, "'int' object cannot be converted to 'PyBool'"),
    (None, "'NoneType' object cannot be converted to 'PyBool'"),
    ([True], "'list' object cannot be converted to 'PyBool'"),
    (np.int64(1), "'int64' object cannot be converted to 'PyBool'"),
])
def test_a_condition_answer_that_is_no_boolean_fails(answer, cause_text):
    p = PyIfElsePass(always(answer), [], [], "p")
    for call in (lambda: p.run(model(), PyPassContext()), lambda: PyPassManager([p]).run(model())):
        with pytest.raises(PyTessaroError) as raised:
            call()
        assert type(raised.value.__cause__) is TypeError and str(raised.value.__cause__) == cause_text
        assert str(raised.value) == f"internal Tessaro error: 'TypeError: {cause_text}'"


def test_a_condition_that_raises_or_cannot_be_called():
    boom = ValueError("boom")

    def condition(model, ctx):
        raise boom

    with pytest.raises(PyTessaroError) as raised:
        PyIfElsePass(condition, [], [], "p").run(model(), PyPassContext())
    assert str(raised.value) == "internal Tessaro error: 'ValueError: boom'" and raised.value.__cause__ is boom
    m = model()
    before = str(m), m.hash()
    with pytest.raises(PyTessaroError) as raised:
        PyPassManager([PyMaxBiasAnalysis(), PyIfElsePass(42, [PyGeToLeConstraintsPass()], [], "p")]).run(m)
    assert type(raised.value.__cause__) is TypeError and "'int' object is not callable" in str(raised.value)
    assert (str(m), m.hash()) == before


def test_the_condition_sees_its_own_copies_and_the_results_so_far(entries):
    seen = []

    def condition(model, ctx):
        seen.append((type(model), model.objective.get_linear(model.get_variable("y")),
                     ctx.require_analysis(MAX_BIAS).val))
        model.objective = 0 * model.get_variable("x")
        ctx_result = ctx.require_analysis(MAX_BIAS)
        return ctx_result.val > 4

    p = PyIfElsePass(condition, [PySpecsAnalysis()], [PyGeToLeConstraintsPass()], "p")
    m = model()
    out = PyPassManager([PyMaxBiasAnalysis(), p]).run(m)
    assert seen == [(PyModel, -5.0, 5.0)]
    assert entries(out.record)[1] == ("ControlFlow", "p", "p-then", [("Analysis", "specs")])
    assert str(out.model.objective) == str(m.objective)
    with pytest.raises(PyTessaroError) as raised:
        p.run(m, PyPassContext())
    assert type(raised.value.__cause__) is PyCompilationError


@pytest.mark.parametrize("args, message", [
    ((42, None), "argument 'model': 'int' object cannot be cast as 'PyModel'"),
    ((None, None), "argument 'model': 'NoneType' object cannot be cast as 'PyModel'"),
    (("model", 42), "argument 'ctx': 'int' object cannot be cast as 'PyPassContext'"),
])
def test_run_takes_a_model_and_a_context(args, message):
    p = PyIfElsePass(always(True), [], [], "p")
    args = tuple(model() if a == "model" else a for a in args)
    with pytest.raises(TypeError) as raised:
        p.run(*args)
    assert str(raised.value) == message


def test_steps_back_to_objects_share_the_condition():
    calls = []

    def condition(model, ctx):
        calls.append(1)
        return True

    p = PyIfElsePass(condition, [PyMaxBiasAnalysis()], [], None)
    [back] = PyPipeline("q", [p]).passes()
    assert back is not p and back.name() == p.name() and back.provides() == [MAX_BIAS]
    assert back.run(model(), PyPassContext()).name == p.name() + "-then" and calls == [1]


# ---- text ---------------------------------------------------------------------------------------------

def tree(name, then, otherwise):
    """The tree as the library lays it out (widths of these texts: 1 column per character except the
    two-column emoji)."""
    return str(PyIfElsePass(None, then, otherwise, name))


def test_text():
    assert tree("e", [], []) == "\u2754 e (empty)"
    text = tree("p", [PyMaxBiasAnalysis(), PySpecsAnalysis()], [PyGeToLeConstraintsPass()])
    w = len("\U0001f50e max-bias".encode())
    assert text.split("\n") == [
        "\u2754 p " + "\u2500" * (w - 1 + 6) + "\u2510",
        "   \u2514 \u2714" + " " * (w - 2) + "     \u274c" + " " * (w - 2),
        "        \u251c \U0001f50e max-bias" + " " * (w - 11) + "  \u2514 \u2699\ufe0f ge-to-le-constraints",
        "        \u2514 \U0001f50e specs" + " " * (w - 8) + "   ",
    ]


def test_text_of_a_python_transformation():
    from tessaro._ts import PyTransformationPass

    class A(PyTransformationPass):
        def name(self):
            return "a"

        def requires(self):
            return []

        def invalidates(self):
            return []

    assert tree("ie", [A()], []).split("\n")[0] == "\u2754 ie " + "\u2500" * 12 + "\u2510"


def test_text_where_a_width_would_be_negative():
    # An empty then-branch beside a non-empty otherwise-branch, and a name far longer than the widest
    # then-line: the widths count as zero.
    text = tree("p", [], [PySpecsAnalysis()])
    assert text.split("\n")[:2] == ["\u2754 p " + "\u2500" * 5 + "\u2510", "   \u2514 \u2714     \u274c"]
    long_name = "n" * 40
    assert tree(long_name, [PySpecsAnalysis()], []).split("\n")[0] == "\u2754 " + long_name + " \u2510"


# ---- PyControlFlowPlan ---------------------------------------------------------------------------------

@pytest.mark.parametrize("args, kwargs, message", [
    (("p",), {}, "PyControlFlowPlan.__new__() missing 1 required positional argument: 'steps'"),
    ((), {}, "PyControlFlowPlan.__new__() missing 2 required positional arguments: 'name' and 'steps'"),
    (("p", [], 3), {}, "PyControlFlowPlan.__new__() takes 2 positional arguments but 3 were given"),
    (("p",), {"steps": [], "name": "q"}, "PyControlFlowPlan.__new__() got multiple values for argument 'name'"),
    ((), {"name": "p", "steps": [], "other": 1}, "PyControlFlowPlan.__new__() got an unexpected keyword argument 'other'"),
    ((1, []), {}, "argument 'name': "),
    (("p", "abc"), {}, "argument 'steps': "),
    (("p", [42]), {}, "Invalid pass object of type 'builtins.int'. Expected \n"),
])
def test_plan_argument_errors(args, kwargs, message):
    with pytest.raises(TypeError) as raised:
        PyControlFlowPlan(*args, **kwargs)
    assert str(raised.value).startswith(message)


def test_plan():
    assert PyControlFlowPlan("p", []).name == "p"
    pipeline = PyPipeline("q", [PyMaxBiasAnalysis()])
    plan = PyControlFlowPlan(steps=pipeline, name="r")
    assert plan.name == "r" and pipeline.passes()[0].name() == "max-bias"
    assert PyControlFlowPlan.__text_signature__ == "(name, steps)"
    with pytest.raises(AttributeError):
        plan.name = "s"
    with pytest.raises(TypeError):
        type("Sub", (PyControlFlowPlan,), {})
