"""Pipelines and the pass objects they take: the order and class checks of the pass union, the
refusal of anything else, steps back to objects, the key lists, the text, and the two ready-made
pipelines."""
import pytest

from tessaro._ts import (PyBinarySpinPass, PyChangeSensePass, PyCheckModelSpecsAnalysis,
                         PyEqualityConstraintsToQuadraticPenaltyPass, PyGeToLeConstraintsPass, PyIntegerToBinaryPass,
                         PyLeToEqConstraintsPass, PyMaxBiasAnalysis, PyMinValueForConstraintAnalysis, PyModelSpecs,
                         PyPipeline, PyReduceInvertedBinaryPass, PySense, PySpecsAnalysis,
                         PyToBinaryMinimizationPipeline, PyToUnconstrainedBinaryPipeline, PyVtype)

DRUM, GEAR, GLASS = "\U0001f6e2\ufe0f ", "\u2699\ufe0f ", "\U0001f50e "
MAX_BIAS, MIN_VALUE, SPECS, CHECK = ("tessaro::max-bias", "tessaro::min-value-for-constraint", "tessaro::specs",
                                     "tessaro::check-specs")


def invalid(module, name):
    return f"Invalid pass object of type '{module}.{name}'. Expected \nPass/AnalysisPass/TransformationPass/ControlFlowPass."


def specs(**fields):
    names = ("sense", "vtypes", "constraints", "max_degree", "max_constraint_degree", "max_num_variables")
    return PyModelSpecs(*(fields.get(name) for name in names))


def settings(p):
    """What tells two built-in pass objects apart: class, name and getters."""
    return (type(p), p.name(), *(getattr(p, g) for g in ("vtype", "prefix", "sense", "penalty_scaling")
                                 if hasattr(p, g)))


# ---- the empty pipeline, keys and text -----------------------------------------------------------

def test_empty_pipeline():
    p = PyPipeline("p", [])
    assert type(p) is PyPipeline and p.name() == "p"
    assert p.passes() == p.requires() == p.provides() == p.invalidates() == []
    assert str(p) == repr(p) == DRUM + "p  \n"


def test_two_analyses():
    p = PyPipeline("p", (PyMaxBiasAnalysis(), PySpecsAnalysis()))
    assert p.provides() == [MAX_BIAS, SPECS] and p.requires() == p.invalidates() == []
    assert str(p) == repr(p) == f"{DRUM}p  \n  {GLASS}max-bias\n  {GLASS}specs"
    assert p.provides() is not p.provides() and p.name() is not None


def test_keys_are_plain_unions_in_byte_order():
    p = PyPipeline("p", [PyEqualityConstraintsToQuadraticPenaltyPass(1.0), PyChangeSensePass(PySense.Min),
                         PySpecsAnalysis(), PyLeToEqConstraintsPass(), PyMaxBiasAnalysis()])
    assert p.requires() == [MAX_BIAS, MIN_VALUE] and p.provides() == [MAX_BIAS, SPECS]
    assert p.invalidates() == [SPECS]


def test_nested_pipelines_print_indented():
    inner = PyPipeline("inner", [PyGeToLeConstraintsPass()])
    outer = PyPipeline("outer", [PyMaxBiasAnalysis(), inner, PyPipeline("empty", [])])
    assert str(outer) == (f"{DRUM}outer  \n  {GLASS}max-bias\n  {DRUM}inner  \n    {GEAR}ge-to-le-constraints\n"
                          f"  {DRUM}empty  \n")


def test_unconstrained_pipeline_as_a_step():
    p = PyPipeline("p", [PyToUnconstrainedBinaryPipeline(1.0)])
    assert p.requires() == [MAX_BIAS, MIN_VALUE]
    assert p.provides() == [CHECK, MAX_BIAS, MIN_VALUE, SPECS] and p.invalidates() == [SPECS]
    (inner,) = p.passes()
    assert type(inner) is PyPipeline and inner.name() == "constrained-to-unconstrained"
    steps = inner.passes()
    assert [settings(s) for s in steps if not isinstance(s, PyCheckModelSpecsAnalysis)] == [
        (PyBinarySpinPass, "binary-spin", PyVtype.Binary, "b"),
        (PyChangeSensePass, "change-sense", PySense.Min),
        (PySpecsAnalysis, "specs"),
        (PyGeToLeConstraintsPass, "ge-to-le-constraints"),
        (PyMinValueForConstraintAnalysis, "min-value-for-constraint"),
        (PyLeToEqConstraintsPass, "le-to-eq-constraints"),
        (PyIntegerToBinaryPass, "integer-to-binary"),
        (PyMaxBiasAnalysis, "max-bias"),
        (PyEqualityConstraintsToQuadraticPenaltyPass, "equality-constraints-to-quadratic-penalty", 1.0),
    ]
    assert type(steps[0]) is PyCheckModelSpecsAnalysis and len(steps) == 10


READY_MADE = [
    (lambda: PyToBinaryMinimizationPipeline(),
     f"{DRUM}to-binary-minimization  \n  {GLASS}check-specs\n  {GEAR}change-sense\n  {GEAR}binary-spin\n"
     f"  {GEAR}integer-to-binary"),
    (lambda: PyToUnconstrainedBinaryPipeline(2),
     f"{DRUM}constrained-to-unconstrained  \n  {GLASS}check-specs\n  {GEAR}binary-spin\n  {GEAR}change-sense\n"
     f"  {GLASS}specs\n  {GEAR}ge-to-le-constraints\n  {GLASS}min-value-for-constraint\n"
     f"  {GEAR}le-to-eq-constraints\n  {GEAR}integer-to-binary\n  {GLASS}max-bias\n"
     f"  {GEAR}equality-constraints-to-quadratic-penalty"),
]


@pytest.mark.parametrize("make, text", READY_MADE)
def test_ready_made_pipelines(make, text):
    ready = make()
    cls = type(ready)
    assert str(ready) == text and repr(ready).startswith(f"<builtins.{cls.__name__} object at ")
    assert not any(hasattr(ready, m) for m in ("name", "passes", "requires", "add"))
    # As a step it is a copy of its pipeline; it comes back as a plain PyPipeline.
    (back,) = PyPipeline("p", [ready]).passes()
    assert type(back) is PyPipeline and str(back) == text

    class Sub(cls):
        pass

    assert str(Sub(*([1.0] if cls is PyToUnconstrainedBinaryPipeline else []))) == text


def test_ready_made_arguments():
    with pytest.raises(TypeError, match="^argument 'penalty_scaling': "):
        PyToUnconstrainedBinaryPipeline("x")
    with pytest.raises(TypeError):
        PyToUnconstrainedBinaryPipeline()
    with pytest.raises(TypeError):
        PyToBinaryMinimizationPipeline(1)
    (inner,) = PyPipeline("p", [PyToUnconstrainedBinaryPipeline(2)]).passes()
    assert inner.passes()[-1].penalty_scaling == 2.0


# ---- the pass union ------------------------------------------------------------------------------

BUILTINS = [PyCheckModelSpecsAnalysis(specs(sense=PySense.Max)), PyMaxBiasAnalysis(),
            PyMinValueForConstraintAnalysis(), PySpecsAnalysis(), PyBinarySpinPass(PyVtype.Spin, "q"),
            PyChangeSensePass(PySense.Max), PyEqualityConstraintsToQuadraticPenaltyPass(-2.5),
            PyGeToLeConstraintsPass(), PyIntegerToBinaryPass(), PyLeToEqConstraintsPass(),
            PyReduceInvertedBinaryPass()]


def test_passes_come_back_as_new_objects_with_the_same_settings():
    p = PyPipeline("p", BUILTINS)
    back = p.passes()
    assert [settings(b) for b in back] == [settings(b) for b in BUILTINS]
    assert all(b is not given for b, given in zip(back, BUILTINS)) and p.passes()[0] is not back[0]
    assert str(back[0]) == str(BUILTINS[0]) and type(back[4].vtype) is PyVtype
    # The check-specs copy holds the required specification (maximising): a minimising model fails it.
    from tessaro._ts import PyAnalysisPassError, PyEnvironment, PyModel, PyPassContext
    with pytest.raises(PyAnalysisPassError):
        back[0].run(PyModel("m", PySense.Min, PyEnvironment()), PyPassContext())
    assert back[0].run(PyModel("m", PySense.Max, PyEnvironment()), PyPassContext()) is None


def test_a_subclass_of_a_builtin_is_the_builtin():
    class Named(PyBinarySpinPass):
        def name(self):
            return "mine"

        def __str__(self):
            return "mine"

    p = PyPipeline("p", [Named(PyVtype.Binary)])
    assert str(p) == f"{DRUM}p  \n  {GEAR}binary-spin"
    (back,) = p.passes()
    assert type(back) is PyBinarySpinPass and back.vtype == PyVtype.Binary


def test_a_subclass_of_pypipeline_is_a_nested_pipeline():
    class Named(PyPipeline):
        def name(self):
            return "other"

        def passes(self):
            return []

    q = PyPipeline("q", [Named("sub", [PySpecsAnalysis()])])
    (inner,) = q.passes()
    assert type(inner) is PyPipeline and inner.name() == "sub" and settings(inner.passes()[0])[0] is PySpecsAnalysis
    assert type(Named("n", [])) is Named


class Spy:
    """An object of no pass kind that records the reading of its `__class__`."""
    read = []

    def __init__(self, tag):
        self.tag = tag

    @property
    def __class__(self):
        Spy.read.append(self.tag)
        return type(self)


@pytest.mark.parametrize("steps, message", [
    ([PyMaxBiasAnalysis(), 42], invalid("builtins", "int")),
    (["text"], invalid("builtins", "str")),
    ([None, 1], invalid("builtins", "NoneType")),
    ([PyMaxBiasAnalysis, 1], invalid("builtins", "type")),
    ([Spy("a"), Spy("b")], invalid(__name__, "Spy")),
])
def test_invalid_pass_objects(steps, message):
    Spy.read.clear()
    with pytest.raises(TypeError) as raised:
        PyPipeline("p", steps)
    assert type(raised.value) is TypeError and str(raised.value) == message
    # The conversion stopped at the first failure.
    assert Spy.read in ([], ["a"])


def test_a_module_that_is_no_str_is_unknown():
    Odd = type("Odd", (), {})
    Odd.__module__ = 5
    with pytest.raises(TypeError) as raised:
        PyPipeline("p", [Odd()])
    assert str(raised.value) == invalid("<unknown>", "Odd")


@pytest.mark.parametrize("steps, message", [
    ("abc", "argument 'steps': Can't extract `str` to `Vec`"),
    ("", "argument 'steps': Can't extract `str` to `Vec`"),
    (5, "argument 'steps': 'int' object cannot be cast as 'Sequence'"),
    (None, "argument 'steps': 'NoneType' object cannot be cast as 'Sequence'"),
])
def test_steps_must_be_a_sequence(steps, message):
    with pytest.raises(TypeError) as raised:
        PyPipeline("p", steps)
    assert str(raised.value) == message


def test_name_must_be_a_str():
    with pytest.raises(TypeError, match="^argument 'name': "):
        PyPipeline(1, [])
    with pytest.raises(TypeError):
        PyPipeline("p")


# ---- add and clear -------------------------------------------------------------------------------

def test_add_and_clear():
    p = PyPipeline("p", [PyMaxBiasAnalysis()])
    assert p.add(PyGeToLeConstraintsPass()) is None
    assert [s.name() for s in p.passes()] == ["max-bias", "ge-to-le-constraints"]
    with pytest.raises(TypeError) as raised:
        p.add(3.5)
    assert str(raised.value) == invalid("builtins", "float")
    with pytest.raises(TypeError):
        p.add()
    with pytest.raises(TypeError, match="^Invalid pass object of type 'builtins.list'"):
        p.add(**{"pass": [PySpecsAnalysis()]})
    assert [s.name() for s in p.passes()] == ["max-bias", "ge-to-le-constraints"]
    assert p.clear() is None and p.passes() == [] and p.name() == "p" and str(p) == DRUM + "p  \n"


def test_a_pipeline_cannot_add_itself():
    p = PyPipeline("p", [PySpecsAnalysis()])
    before = str(p)
    with pytest.raises(TypeError) as raised:
        p.add(p)
    assert str(raised.value) == invalid("builtins", "PyPipeline") and str(p) == before
    p.add(PyPipeline("p", [PySpecsAnalysis()]))
    assert str(p) == f"{before}\n  {DRUM}p  \n    {GLASS}specs"


def test_a_pipeline_step_is_a_copy_taken_when_added():
    p = PyPipeline("p", [PyMaxBiasAnalysis(), PyChangeSensePass(PySense.Min)])
    q = PyPipeline("q", [p])
    r = PyPipeline("r", [])
    r.add(p)
    p.clear()
    p.add(PySpecsAnalysis())
    for holder in (q, r):
        (inner,) = holder.passes()
        assert [s.name() for s in inner.passes()] == ["max-bias", "change-sense"]


# ---- the step-list argument of control-flow plans and if-else branches; steps without a form ------

def branch_entries(then, entries):
    """The entries that the then-branch `then` of an if-else pass leaves in a run."""
    from tessaro._ts import PyEnvironment, PyIfElsePass, PyModel, PyPassManager

    out = PyPassManager([PyIfElsePass(lambda m, c: True, then, [], "s")]).run(PyModel("m", PySense.Min, PyEnvironment()))
    [(_, _, _, branch)] = entries(out.record)
    return branch


def test_a_pipeline_gives_its_own_steps(entries):
    p = PyPipeline("named", [PyMaxBiasAnalysis(), PyPipeline("inner", [])])
    assert branch_entries(p, entries) == [("Analysis", "max-bias"), ("Pipeline", "inner", [])]
    assert branch_entries([p, PySpecsAnalysis()], entries) == [
        ("Pipeline", "named", [("Analysis", "max-bias"), ("Pipeline", "inner", [])]), ("Analysis", "specs")]
    assert branch_entries((), entries) == []
    with pytest.raises(TypeError) as raised:
        branch_entries([PySpecsAnalysis(), 7], entries)
    assert str(raised.value) == invalid("builtins", "int")


def test_a_step_list_argument_refuses_a_str():
    from tessaro._ts import PyControlFlowPlan

    with pytest.raises(TypeError) as raised:
        PyControlFlowPlan("p", "abc")
    assert str(raised.value) == (
        "argument 'steps': failed to extract enum PipelineOrPassVec ('Pipeline | PassVec')\n"
        "- variant Pipeline (Pipeline): TypeError: failed to extract field PipelineOrPassVec::Pipeline.0, caused by "
        "TypeError: 'str' object cannot be cast as 'PyPipeline'\n"
        "- variant PassVec (PassVec): TypeError: failed to extract field PipelineOrPassVec::PassVec.0, caused by "
        "TypeError: Can't extract `str` to `Vec`")


def test_a_step_without_a_python_form():
    from tessaro._ts import PyCompilationError
    from tessaro_testhooks import PyHook

    p = PyHook.with_branch(PyPipeline("p", [PySpecsAnalysis()]))
    assert str(p).startswith(f"{DRUM}p  \n  {GLASS}specs\n  ")
    for holder in (p, PyPipeline("q", [p])):
        with pytest.raises(PyCompilationError) as raised:
            holder.passes()[0].passes() if holder is not p else holder.passes()
        assert str(raised.value) == "compilation error: cannot convert control-flow pass 'branch' to a python pass."
