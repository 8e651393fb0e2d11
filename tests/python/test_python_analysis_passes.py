"""Analysis, meta-analysis and control-flow passes written in Python: reading the pass object when
its step is made, their runs and results, the steps a meta-analysis pass receives, the plans of a
control-flow pass, their failures, and the way back from a step to the very object."""
import itertools
import sys

import pytest

from tessaro._ts import (PyAnalysisPass, PyCompilationError, PyCompositePass, PyControlFlowPass, PyControlFlowPlan,
                         PyEnvironment, PyGeToLeConstraintsPass, PyIfElsePass, PyMaxBiasAnalysis, PyMetaAnalysisPass,
                         PyModel, PyPassManager, PyPipeline, PySense, PySpecsAnalysis, PyTessaroError,
                         PyTransformationPass)

GLASS, SCOPE, ARROWS, DRUM = "\U0001f50e ", "\U0001f52d ", "\U0001f500 ", "\U0001f6e2\ufe0f "
NESTING = ("compilation error: nesting limit reached: pipelines and control-flow branches nest more than 100 levels "
           "deep")


def model():
    m = PyModel("m", PySense.Min, PyEnvironment())
    x, y = m.add_variable("x"), m.add_variable("y")
    m.objective = 3 * x - 5 * y
    m.add_constraint(x + y >= 1, "c")
    return m


class Analysis(PyAnalysisPass):
    def __init__(self, name="a", key="k", result=None, requires=()):
        self.n, self.key, self.result, self.req, self.seen = name, key, result, list(requires), []

    def name(self):
        return self.n

    def requires(self):
        return self.req

    def provides(self):
        return self.key

    def _run(self, model, ctx):
        self.seen.append((model, ctx))
        return self.result


class Meta(PyMetaAnalysisPass):
    def __init__(self, name="meta", key="mk"):
        self.n, self.key, self.received = name, key, []

    def name(self):
        return self.n

    def provides(self):
        return self.key

    def _run(self, passes):
        self.received.append(passes)
        return len(passes)


class Flow(PyControlFlowPass):
    def __init__(self, plan, name="cf", requires=(), invalidates=(), provides=()):
        self.plan, self.n, self.keys = plan, name, (list(requires), list(invalidates), list(provides))

    def name(self):
        return self.n

    def requires(self):
        return self.keys[0]

    def invalidates(self):
        return self.keys[1]

    def provides(self):
        return self.keys[2]

    def _run(self, model, ctx):
        return self.plan(self) if callable(self.plan) else self.plan


def fails_with(call, message, cause=None):
    """`call()` raises PyTessaroError `message`; `cause` the type (or the very object) of its cause."""
    with pytest.raises(PyTessaroError) as raised:
        call()
    assert str(raised.value) == message
    got = raised.value.__cause__
    assert (got is cause) if isinstance(cause, BaseException) else (type(got) is cause if cause else got is None)
    return got


# ---- analysis passes -------------------------------------------------------------------------------------

def test_analysis_results_are_stored_as_returned(entries):
    result = [1, 2]
    m = model()
    out = PyPassManager([Analysis("none", "n"), Analysis("list", "l", result)]).run(m)
    assert out.context.require_analysis("n") is None
    assert out.context.require_analysis("l") is result and out.context.require_analysis("l") is result
    [none_entry, list_entry] = out.record.entries
    assert str(none_entry) == "AnalysisEntry(none)" and entries(out.record) == [("Analysis", "none"),
                                                                                 ("Analysis", "list")]
    assert str(out.model) == str(m)


def test_the_later_result_under_one_key_wins_and_the_model_is_a_copy():
    first = Analysis("first", "k", "one")

    class Changing(Analysis):
        def _run(self, model, ctx):
            model.objective = 0 * model.get_variable("x")
            model.add_constraint(model.get_variable("x") <= 0, "added")
            return ctx.require_analysis("k") + "-two"

    out = PyPassManager([first, Changing("second", "k")]).run(model())
    assert out.context.require_analysis("k") == "one-two"
    assert str(out.model.objective) == "3 x - 5 y" and len(out.model.constraints) == 1
    [(seen_model, seen_ctx)] = first.seen
    assert type(seen_model) is PyModel and seen_model.environment.id == out.model.environment.id


def test_analysis_keys_in_validation(entries):
    needs = Analysis("needs", "n", requires=["k"])
    with pytest.raises(PyCompilationError) as raised:
        PyPassManager([needs, Analysis("gives", "k")]).run(model())
    assert str(raised.value) == "compilation error: validation failed: pass 'needs' requires 'k' to be satisfied first"
    assert entries(PyPassManager([Analysis("gives", "k"), needs]).run(model()).record) == [
        ("Analysis", "gives"), ("Analysis", "needs")]


# ---- reading a pass object ------------------------------------------------------------------------------------

def test_each_reading_method_is_called_once_in_order():
    calls = []

    class Counted(PyControlFlowPass):
        def __getattribute__(self, name):
            if not name.startswith("__"):
                calls.append(name)
            return object.__getattribute__(self, name)

        def name(self):
            return "c"

        def requires(self):
            return ("r",)

        def invalidates(self):
            return []

        def provides(self):
            return ["p"]

    p = PyPipeline("p", [Counted()])
    assert calls == ["name", "requires", "invalidates", "provides"]
    assert p.requires() == ["r"] and p.provides() == ["p"] and str(p) == f"{DRUM}p  \n  {ARROWS}c"
    assert calls == ["name", "requires", "invalidates", "provides"]


@pytest.mark.parametrize("make, cause, text", [
    (lambda: type("P", (Flow,), {"provides": lambda self: "k"})(None), TypeError, "Can't extract `str` to `Vec`"),
    (lambda: type("P", (Analysis,), {"provides": lambda self: ["k"]})(), TypeError,
     "'list' object cannot be cast as 'str'"),
    (lambda: type("P", (Analysis,), {"requires": lambda self: {"k"}})(), TypeError,
     "'set' object cannot be cast as 'Sequence'"),
    (lambda: type("P", (Meta,), {"name": lambda self: 3})(), TypeError, "'int' object cannot be cast as 'str'"),
    (lambda: PyMetaAnalysisPass(), AttributeError,
     "'builtins.PyMetaAnalysisPass' object has no attribute 'name'"),
    (lambda: type("P", (Analysis,), {"provides": lambda self: 1 / 0})(), ZeroDivisionError, "division by zero"),
])
def test_reading_failures(make, cause, text):
    kept = PyPassManager([PyMaxBiasAnalysis()])
    before = str(kept)
    for add in (lambda p: PyPassManager([p]), lambda p: PyPipeline("q", [p]), kept.add,
                lambda p: PyControlFlowPlan("q", [p]), lambda p: PyIfElsePass(None, [], [p], "q")):
        got = fails_with(lambda: add(make()), f"internal Tessaro error: '{cause.__name__}: {text}'", cause)
        assert str(got) == text
    assert str(kept) == before


# ---- meta-analysis passes ---------------------------------------------------------------------------------------

def test_a_meta_analysis_pass_receives_itself_and_the_steps_after_it(entries):
    first, last = Meta("first", "f"), Meta("last", "l")
    out = PyPassManager([first, PyMaxBiasAnalysis(), PyPipeline("inner", [PySpecsAnalysis()]), last]).run(model())
    [passes] = first.received
    assert type(passes) is list and len(passes) == 4 and passes[0] is first and passes[3] is last
    assert type(passes[1]) is PyMaxBiasAnalysis and type(passes[2]) is PyPipeline
    assert passes[2].name() == "inner" and [p.name() for p in passes[2].passes()] == ["specs"]
    assert last.received == [[last]]
    assert out.context.require_analysis("f") == 4 and out.context.require_analysis("l") == 1
    assert entries(out.record)[0] == ("MetaAnalysis", "first")
    assert str(PyPipeline("p", [first])) == f"{DRUM}p  \n  {SCOPE}first"


def test_a_meta_analysis_pass_inside_a_branch_sees_its_own_list():
    meta = Meta()
    p = PyIfElsePass(lambda m, c: True, [PySpecsAnalysis(), meta, PyGeToLeConstraintsPass()], [], "ie")
    PyPassManager([PyMaxBiasAnalysis(), p]).run(model())
    [[itself, after]] = meta.received
    assert itself is meta and type(after) is PyGeToLeConstraintsPass


def test_a_step_without_a_python_form_ends_a_meta_analysis_step():
    from tessaro_testhooks import PyHook

    meta = Meta()
    with pytest.raises(PyCompilationError) as raised:
        PyPassManager([PyHook.with_branch(PyPipeline("p", [meta]))]).run(model())
    assert str(raised.value) == "compilation error: cannot convert control-flow pass 'branch' to a python pass."
    assert raised.value.__cause__ is None and meta.received == []


# ---- control-flow passes ------------------------------------------------------------------------------------------

def test_a_plan_with_no_steps_leaves_an_empty_entry(entries):
    out = PyPassManager([Flow(PyControlFlowPlan("plan", []))]).run(model())
    assert entries(out.record) == [("ControlFlow", "cf", "plan", [])]
    assert str(out.record.entries[0]) == "ControlFlowEntry(cf)"


def test_the_plan_steps_run_next_with_the_same_cache(entries):
    analysis = Analysis("inner", "k", "r")
    kept = PyControlFlowPlan("kept", PyPipeline("dropped", [analysis, PyGeToLeConstraintsPass()]))
    flow = Flow(kept, provides=["k"])
    out = PyPassManager([flow, Analysis("after", "a", requires=["k"])]).run(model())
    assert entries(out.record) == [
        ("ControlFlow", "cf", "kept", [("Analysis", "inner"), ("Transform", "ge-to-le-constraints")]),
        ("Analysis", "after")]
    assert out.context.require_analysis("k") == "r" and "<=" in str(out.model.constraints)
    PyPassManager([flow]).run(model())
    assert len(analysis.seen) == 2  # a kept plan runs the same adapters again


def test_control_flow_keys_in_validation():
    flow = Flow(PyControlFlowPlan("p", []), requires=["r"], invalidates=["tessaro::max-bias"])
    with pytest.raises(PyCompilationError) as raised:
        PyPassManager([flow]).run(model())
    assert str(raised.value) == "compilation error: validation failed: pass 'cf' requires 'r' to be satisfied first"
    after = Analysis("after", "a", requires=["tessaro::max-bias"])
    with pytest.raises(PyCompilationError):
        PyPassManager([PyMaxBiasAnalysis(), Analysis("r", "r"), flow, after]).run(model())


def test_a_plan_must_be_returned():
    fails_with(lambda: PyPassManager([Flow(PyPipeline("p", []))]).run(model()),
               "internal Tessaro error: 'TypeError: 'PyPipeline' object cannot be cast as 'PyControlFlowPlan''",
               TypeError)


def test_a_plan_holding_its_own_pass_meets_the_nesting_limit():
    depth = []

    def again(flow):
        depth.append(1)
        return PyControlFlowPlan("again", [flow])

    m = model()
    before = str(m), m.hash()
    with pytest.raises(PyCompilationError) as raised:
        PyPassManager([Flow(again)]).run(m)
    assert str(raised.value) == NESTING and len(depth) == 101
    assert (str(m), m.hash()) == before


# ---- failures of `_run`, and the objects behind steps ----------------------------------------------------------

@pytest.mark.parametrize("make", [
    lambda e: type("P", (Analysis,), {"_run": lambda self, m, c: (_ for _ in ()).throw(e)})(),
    lambda e: type("P", (Meta,), {"_run": lambda self, passes: (_ for _ in ()).throw(e)})(),
    lambda e: Flow(lambda self: (_ for _ in ()).throw(e)),
])
def test_a_run_that_raises_changes_nothing(make):
    error = ValueError("boom")
    m = model()
    before = str(m), m.hash()
    manager = PyPassManager([PyMaxBiasAnalysis(), make(error)])
    text = str(manager)
    fails_with(lambda: manager.run(m), "internal Tessaro error: 'ValueError: boom'", error)
    assert (str(m), m.hash()) == before and str(manager) == text


def test_a_missing_run_fails_with_its_attribute_error():
    class NoRun(PyAnalysisPass):
        def name(self):
            return "n"

        def requires(self):
            return []

        def provides(self):
            return "k"

    fails_with(lambda: PyPassManager([NoRun()]).run(model()),
               "internal Tessaro error: 'AttributeError: 'NoRun' object has no attribute '_run''", AttributeError)


# The base classes in the order the pass union tries them, with the text prefix of their kind.
UNION_ORDER = [(PyControlFlowPass, ARROWS), (PyTransformationPass, "\u2699\ufe0f "), (PyAnalysisPass, GLASS),
               (PyMetaAnalysisPass, SCOPE), (PyCompositePass, "\U0001f9e9 ")]


@pytest.mark.parametrize("first, second", list(itertools.combinations(range(len(UNION_ORDER)), 2)))
def test_an_object_of_two_base_classes_is_a_pass_of_the_one_the_union_tries_first(first, second):
    (cls, prefix), (other, _) = UNION_ORDER[first], UNION_ORDER[second]
    keys = [] if cls is PyControlFlowPass else "k"
    methods = {"name": lambda self: "both", "requires": lambda self: [], "invalidates": lambda self: [],
               "provides": lambda self: keys}
    for bases in ((cls, other), (other, cls)):
        both = type("Both", bases, methods)()
        assert str(PyPipeline("p", [both])) == f"{DRUM}p  \n  {prefix}both"


def test_steps_give_back_the_very_objects_and_hold_one_reference():
    objects = [Analysis(), Meta(), Flow(PyControlFlowPlan("p", []))]
    counts = [sys.getrefcount(o) for o in objects]
    pipeline = PyPipeline("p", objects)
    assert all(a is b for a, b in zip(pipeline.passes(), objects))
    assert [sys.getrefcount(o) for o in objects] == [c + 1 for c in counts]
    del pipeline
    assert [sys.getrefcount(o) for o in objects] == counts
    result = object()
    analysis, manager = Analysis(result=result), PyPassManager(objects)
    manager.add(analysis)
    before = sys.getrefcount(analysis), sys.getrefcount(result)
    for _ in range(1000):
        manager.run(model())
    analysis.seen.clear(), objects[0].seen.clear(), objects[1].received.clear()  # what the passes kept
    assert (sys.getrefcount(analysis), sys.getrefcount(result)) == before
