"""Cycle collection of the classes that hold Python objects: a cycle through a model's metadata, a
pipeline's or manager's steps, an if-else condition, or an analysis result is freed; an object
behind a handle held twice is visited by neither holder and stays alive. `gc.get_referents` calls
the traversal itself, so it shows exactly what the collector is told."""
import gc
import weakref

import pytest
from tessaro._ts import PyModel, PyModelMetadata, PyPassContext, PyPassManager, PyPipeline, PySense
from tessaro_testhooks import PyHook


class Box:
    """A weakly referenceable object that a cycle can run through."""


def new_model():
    return PyModel("m", PySense.Min, None)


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


CYCLES = {
    "model metadata": model_self_cycle,
    "metadata object": metadata_object_cycle,
    "metadata subclass": metadata_subclass_cycle,
    "pipeline step": lambda box: PyHook.holding_pipeline(box),
    "manager step": lambda box: PyPassManager([PyHook.holding_pipeline(box)]),
    "pipeline nested deeper than a run": lambda box: nest(PyHook.holding_pipeline(box), 300),
    "if-else condition": lambda box: PyHook.if_else_pipeline(box, None),
    "if-else branch": lambda box: PyHook.if_else_pipeline(None, box),
    "context result": lambda box: PyHook.analysis_context(new_model(), {"k": box}, {}),
    "context meta result": lambda box: PyHook.analysis_context(new_model(), {}, {"k": box}),
    "output result": lambda box: PyHook.output_with_result(new_model(), "k", box),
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

    p = PyHook.holding_pipeline(box)
    assert gc.get_referents(p) == [PyPipeline, box]
    pm = PyPassManager([p])  # shares the holding step
    assert gc.get_referents(p) == [PyPipeline]
    assert gc.get_referents(pm) == [PyPassManager]
    del p
    assert gc.get_referents(pm) == [PyPassManager, box]

    condition, then = Box(), Box()
    assert gc.get_referents(PyHook.if_else_pipeline(condition, then)) in (
        [PyPipeline, condition, then], [PyPipeline, then, condition])

    assert PyHook.if_else_visits(condition, then, False) == [condition, then]
    assert PyHook.if_else_visits(condition, then, True) == [then]

    ctx = PyHook.analysis_context(new_model(), {"k": box}, {})
    assert box in gc.get_referents(ctx)
    out = PyHook.output_with_result(new_model(), "k", box)
    assert box in gc.get_referents(out)
    copy = out.context  # shares the result
    assert box not in gc.get_referents(out) and box not in gc.get_referents(copy)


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
    pipeline = PyHook.holding_pipeline(box)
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
        assert manager.run(model).record.entries is not None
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

    p = PyHook.holding_pipeline(box)
    assert PyHook.collect_while_borrowed(p) == [PyPipeline]
    assert gc.get_referents(p) == [PyPipeline, box] and p.name() == "holding"


def test_cleared_objects_stay_usable_and_keep_shared_values():
    box = Box()
    m = new_model()
    m._metadata["box"] = box
    md = m._metadata
    PyHook.clear(m)
    assert m._metadata.to_dict() == {} and md["box"] is box
    m._metadata["again"] = 1
    assert str(m) and md.to_dict() == {"box": box}

    p = PyHook.holding_pipeline(box)
    pm = PyPassManager([p])
    PyHook.clear(p)
    assert p.name() == "holding" and p.passes() == [] and "holding" in str(pm)
    PyHook.clear(pm)
    assert pm.run(new_model()).record.entries == []

    out = PyHook.output_with_result(new_model(), "k", box)
    ctx = out.context
    PyHook.clear(out)
    assert out.model is not None and ctx.require_analysis("k") is box
    with pytest.raises(Exception, match="missing analysis pass 'k'"):
        out.context.require_analysis("k")
    PyHook.clear(ctx)
    with pytest.raises(Exception, match="missing analysis pass 'k'"):
        ctx.require_analysis("k")
    assert isinstance(ctx, PyPassContext)
