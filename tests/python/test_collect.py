"""Cycle collection of the classes that hold Python objects: a cycle through a model's metadata, a
pipeline's or manager's steps (the passes written in Python behind them), an if-else pass's
condition or branches, a control-flow plan, an analysis result or a Python artifact is freed; an
object behind a handle held twice is visited by neither holder and stays alive.
`gc.get_referents` calls the traversal itself, so it shows exactly what the collector is told."""
import gc
import weakref

import pytest
from tessaro._ts import (PyAnalysisPass, PyCompositePass, PyControlFlowPass, PyControlFlowPlan, PyIfElsePass,
                         PyMetaAnalysisPass, PyModel, PyModelMetadata, PyPassContext, PyPassManager, PyPipeline,
                         PySense, PyTransformationPass)
from tessaro_testhooks import PyHook


class Box:
    """A weakly referenceable object that a cycle can run through."""


class Held:
    """What the five pass kinds read when a step is made; `box` is whatever the test gives."""

    def __init__(self, box=None):
        self.box = box

    def name(self):
        return "holding"

    def requires(self):
        return []

    def invalidates(self):
        return []

    def provides(self):
        return "k"


class Transformation(Held, PyTransformationPass):
    def _forward(self, model, ctx):
        return model, Artifact()


class Composite(Held, PyCompositePass):
    pass


class Analysis(Held, PyAnalysisPass):
    def _run(self, model, ctx):
        return Box()


class MetaAnalysis(Held, PyMetaAnalysisPass):
    pass


class ControlFlow(Held, PyControlFlowPass):
    def provides(self):
        return []


PASS_KINDS = (Transformation, Composite, Analysis, MetaAnalysis, ControlFlow)


class Artifact:
    """The artifact of `Transformation`; each restored one is kept in `restored`."""
    restored = []

    def serialize(self):
        return b""

    @classmethod
    def deserialize(cls, data):
        made = cls()
        cls.restored.append(made)
        return made


class Condition:
    """An if-else condition that always holds."""

    def __init__(self, box=None):
        self.box = box

    def __call__(self, model, ctx):
        return True


def new_model():
    return PyModel("m", PySense.Min, None)


def holding_pipeline(box=None):
    return PyPipeline("holding", [Analysis(box)])


def dies_with_cycle(build):
    """Builds a cycle through `build(box)` (which returns the objects it made), drops every
    reference and collects: True when the box was freed."""
    box = Box()
    made = build(box)
    box.made = made
    ref = weakref.ref(box)
    del box, made
    gc.collect()
    return ref() is None


def model_self_cycle(box):
    m = new_model()
    m._metadata["self"] = m
    m._metadata["box"] = box
    return None


class SubMetadata(PyModelMetadata):
    pass


def metadata_subclass_cycle(box):
    md = SubMetadata()
    md.own = md  # through the instance dict
    md["box"] = box
    return md


def metadata_object_cycle(box):
    md = PyModelMetadata()
    md["box"] = box
    return md


def pass_keeping_its_manager(kind):
    def build(box):
        made = kind(box)
        made.manager = PyPassManager([made])
        return None
    return build


def pass_in_its_pipeline(box):
    made = Analysis(box)
    made.pipeline = PyPipeline("holding", [made])
    return None


def condition_of_its_pass(box):
    condition = Condition(box)
    condition.owner = PyIfElsePass(condition, [], [], "branch")
    return None


def result_of_its_output(box):
    out = PyPassManager([Analysis()]).run(new_model())
    result = out.context.require_analysis("k")  # the very object `_run` returned
    result.output, result.box = out, box
    return None


def artifact_of_itself(box):
    (entry,) = PyPassManager([Transformation()]).run(new_model()).record.entries
    restored = entry.artifact.restore()
    held = Artifact.restored.pop()  # the object the artifact holds
    held.artifact, held.box = restored, box
    return None


CYCLES = {
    "model metadata": model_self_cycle,
    "metadata object": metadata_object_cycle,
    "metadata subclass": metadata_subclass_cycle,
    **{f"{kind.__name__} pass keeping its manager": pass_keeping_its_manager(kind) for kind in PASS_KINDS},
    "pass in its pipeline": pass_in_its_pipeline,
    "manager step": lambda box: PyPassManager([holding_pipeline(box)]),
    "pipeline nested deeper than a run": lambda box: nest(holding_pipeline(box), 300),
    "condition of its if-else pass": condition_of_its_pass,
    "if-else branch": lambda box: PyIfElsePass(Condition(), [Analysis(box)], [], "branch"),
    "if-else step's condition": lambda box: PyPipeline("p", [PyIfElsePass(Condition(box), [], [], "branch")]),
    "control-flow plan": lambda box: PyControlFlowPlan("b", [Analysis(box)]),
    "context result": lambda box: PyHook.analysis_context(new_model(), {"k": box}, {}),
    "context meta result": lambda box: PyHook.analysis_context(new_model(), {}, {"k": box}),
    "analysis result of its output": result_of_its_output,
    "artifact object": artifact_of_itself,
}


def nest(pipeline, depth):
    for _ in range(depth):
        pipeline = PyPipeline("n", [pipeline])
    return pipeline


@pytest.mark.parametrize("build", CYCLES.values(), ids=CYCLES.keys())
def test_cycles_are_collected(build):
    assert dies_with_cycle(build)


def test_metadata_holding_itself_is_collected():
    md = PyModelMetadata()
    md["self"] = md
    box = Box()
    md["box"] = box
    ref = weakref.ref(box)
    del md, box
    gc.collect()
    assert ref() is None


def test_traversal_visits_sole_holders_only():
    box = Box()
    m = new_model()
    m._metadata["box"] = box
    assert gc.get_referents(m) == [PyModel, box]
    md = m._metadata  # a second handle of the map: neither holder visits its values
    assert gc.get_referents(m) == [PyModel]
    assert gc.get_referents(md) == [PyModelMetadata]
    del md
    assert gc.get_referents(m) == [PyModel, box]

    held = Analysis()
    p = PyPipeline("holding", [held])
    assert gc.get_referents(p) == [PyPipeline, held]
    pm = PyPassManager([p])  # shares the holding step
    assert gc.get_referents(p) == [PyPipeline]
    assert gc.get_referents(pm) == [PyPassManager]
    del p
    assert gc.get_referents(pm) == [PyPassManager, held]
    assert gc.get_referents(PyPassManager([held, held])) == [PyPassManager, held, held]  # two adapters

    condition, then = Condition(), Analysis()
    branching = PyIfElsePass(condition, [then], [], "branch")
    assert gc.get_referents(branching) == [PyIfElsePass, condition, then]
    in_pipeline = PyPipeline("p", [branching])  # the step shares the condition and the branch
    assert gc.get_referents(branching) == [PyIfElsePass]
    assert gc.get_referents(in_pipeline) == [PyPipeline]
    del branching
    assert gc.get_referents(in_pipeline) == [PyPipeline, condition, then]
    plan = PyControlFlowPlan("b", in_pipeline)  # shares the if-else step
    assert gc.get_referents(plan) == [PyControlFlowPlan]
    del in_pipeline
    assert gc.get_referents(plan) == [PyControlFlowPlan, condition, then]

    ctx = PyHook.analysis_context(new_model(), {"k": box}, {})
    assert box in gc.get_referents(ctx)
    out = PyPassManager([Analysis()]).run(new_model())
    result = out.context.require_analysis("k")
    assert result in gc.get_referents(out)
    copy = out.context  # shares the result
    assert result not in gc.get_referents(out) and result not in gc.get_referents(copy)

    (entry,) = PyPassManager([Transformation()]).run(new_model()).record.entries
    restored = entry.artifact.restore()
    assert gc.get_referents(restored) == [type(restored), Artifact.restored.pop()]


def test_subclass_traversal_visits_type_once():
    md = SubMetadata()
    md.x = 1
    box = Box()
    md["box"] = box
    referents = gc.get_referents(md)
    assert referents.count(SubMetadata) == 1 and box in referents and md.__dict__ in referents


def test_cycle_through_shared_handle_stays():
    box = Box()
    m = new_model()
    md = m._metadata
    md["self"] = m
    md["box"] = box
    ref = weakref.ref(box)
    del m, box
    gc.collect()
    assert ref() is not None and md["box"] is ref()  # alive and intact
    del md  # the map's last handle is now in the cycle
    gc.collect()
    assert ref() is None


def test_shared_steps_survive_repeated_collection():
    box = Box()
    pipeline = holding_pipeline(box)
    box.pipeline = pipeline
    managers = [PyPassManager([pipeline]) for _ in range(1000)]
    box.managers = managers  # a cycle through steps held many times: it stays
    ref = weakref.ref(box)
    del box, pipeline
    for _ in range(3):
        gc.collect()
    assert ref() is not None
    model = new_model()
    for manager in managers[::100]:
        assert type(manager.run(model).context.require_analysis("k")) is Box
        assert "holding" in str(manager)
    del managers, manager
    gc.collect()
    assert ref() is not None  # the box still holds the managers, which share the steps
    ref().managers = None
    gc.collect()
    assert ref() is None


def test_collection_while_locked_or_borrowed_skips_the_content():
    box = Box()
    md = PyModelMetadata()
    md["self"] = md
    md["box"] = box
    # A traversal that waited for the lock this thread holds would never end (or fault).
    assert PyHook.collect_while_locked(md) == [PyModelMetadata]
    assert gc.get_referents(md) == [PyModelMetadata, md, box] and md["box"] is box

    held = Analysis()
    p = PyPipeline("holding", [held])
    assert PyHook.collect_while_borrowed(p) == [PyPipeline]
    assert gc.get_referents(p) == [PyPipeline, held] and p.name() == "holding"


def test_cleared_objects_stay_usable_and_keep_shared_values():
    box = Box()
    m = new_model()
    m._metadata["box"] = box
    md = m._metadata
    PyHook.clear(m)
    assert m._metadata.to_dict() == {} and md["box"] is box
    m._metadata["again"] = 1
    assert str(m) and md.to_dict() == {"box": box}

    p = holding_pipeline(box)
    pm = PyPassManager([p])
    PyHook.clear(p)
    assert p.name() == "holding" and p.passes() == [] and "holding" in str(pm)
    PyHook.clear(pm)
    assert pm.run(new_model()).record.entries == []

    out = PyPassManager([Analysis()]).run(new_model())
    ctx = out.context
    result = ctx.require_analysis("k")
    PyHook.clear(out)
    assert out.model is not None and ctx.require_analysis("k") is result
    with pytest.raises(Exception, match="missing analysis pass 'k'"):
        out.context.require_analysis("k")
    PyHook.clear(ctx)
    with pytest.raises(Exception, match="missing analysis pass 'k'"):
        ctx.require_analysis("k")
    assert isinstance(ctx, PyPassContext)

    condition = Condition()
    branching = PyIfElsePass(condition, [Analysis()], [Analysis()], "branch")
    in_pipeline = PyPipeline("p", [branching])
    PyHook.clear(branching)
    assert branching.name() == "branch" and str(branching) == "\u2754 branch (empty)"
    with pytest.raises(Exception, match="NoneType"):  # the condition is gone
        branching.run(new_model(), PyPassContext())
    assert condition in gc.get_referents(in_pipeline)  # the step keeps its handles, now the only ones
    assert PyPassManager([in_pipeline]).run(new_model()).record.entries

    plan = PyControlFlowPlan("b", [Analysis()])
    PyHook.clear(plan)
    assert plan.name == "b" and gc.get_referents(plan) == [PyControlFlowPlan]

    (entry,) = PyPassManager([Transformation()]).run(new_model()).record.entries
    restored = entry.artifact.restore()
    Artifact.restored.pop()
    PyHook.clear(restored)
    assert gc.get_referents(restored) == [type(restored), None]
