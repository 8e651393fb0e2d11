"""Pass contexts and the built-in analysis classes: reads by key and kind, the result classes, the
analyses run directly on a model, and their argument errors.

Contexts holding results come from a hook of the test-only module until runs fill them."""
import math

import pytest
from tessaro_testhooks import PyHook

from tessaro._ts import (PyAnalysisPassError, PyCheckModelSpecsAnalysis, PyCompilationError, PyEnvironment,
                         PyMaxBias, PyMaxBiasAnalysis, PyMinConstraintValues, PyMinValueForConstraintAnalysis, PyModel,
                         PyModelSpecs, PyPassContext, PySense, PySpecsAnalysis, PyVtype)

ANALYSES = [  # (class, name, key, constructor arguments)
    (PyCheckModelSpecsAnalysis, "check-specs", "tessaro::check-specs", lambda: (no_specs(),)),
    (PyMaxBiasAnalysis, "max-bias", "tessaro::max-bias", tuple),
    (PyMinValueForConstraintAnalysis, "min-value-for-constraint", "tessaro::min-value-for-constraint", tuple),
    (PySpecsAnalysis, "specs", "tessaro::specs", tuple),
]
BUILTIN_KEYS = [key for _, _, key, _ in ANALYSES]


def no_specs(**fields):
    names = ("sense", "vtypes", "constraints", "max_degree", "max_constraint_degree", "max_num_variables")
    return PyModelSpecs(*(fields.get(name) for name in names))


def missing(key):
    return f"compilation error: missing analysis pass '{key}'"


def model_of(build):
    """A minimising model on a new environment with binaries x, y, z, built by `build(m, x, y, z)`."""
    m = PyModel("m", PySense.Min, PyEnvironment())
    x, y, z = (m.add_variable(name) for name in "xyz")
    build(m, x, y, z)
    return m


@pytest.fixture
def model():
    def build(m, x, y, z):
        m.objective = 3 * x - 5 * y + 2 * x * y
        m.add_constraint(x + y <= 1, "c")
    return model_of(build)


# ---- the context ------------------------------------------------------------------------------

@pytest.mark.parametrize("key", BUILTIN_KEYS + ["", "my-key", "Tessaro::specs", "tessaro::max-bias "])
def test_empty_context_misses_every_key(key):
    with pytest.raises(PyCompilationError) as raised:
        PyPassContext().require_analysis(key)
    assert type(raised.value) is PyCompilationError and str(raised.value) == missing(key)


@pytest.mark.parametrize("call, message", [
    (lambda: PyPassContext().require_analysis(5), "argument 'key': "),
    (lambda: PyPassContext().require_analysis(b"tessaro::specs"), "argument 'key': "),
    (lambda: PyPassContext().require_analysis(), "require_analysis() missing 1 required positional argument"),
    (lambda: PyPassContext(1), ""),
    (lambda: PyPassContext(key=1), ""),
    (lambda: PyMaxBias(), "cannot create 'builtins.PyMaxBias' instances"),
    (lambda: PyMinConstraintValues(), "cannot create 'builtins.PyMinConstraintValues' instances"),
])
def test_argument_and_construction_errors(call, message):
    with pytest.raises(TypeError) as raised:
        call()
    assert str(raised.value).startswith(message) or message in str(raised.value)


def test_subclasses():
    class Context(PyPassContext):
        pass

    ctx = Context()
    assert type(ctx) is Context and isinstance(ctx, PyPassContext)
    with pytest.raises(PyCompilationError):
        ctx.require_analysis("tessaro::specs")
    for cls in (PyMaxBias, PyMinConstraintValues):
        with pytest.raises(TypeError):
            type("Sub", (cls,), {})
    assert PyPassContext.__text_signature__ == "()"


def test_every_kind_of_result(model):
    held, meta = [1, 2], {"meta": True}
    ctx = PyHook.analysis_context(model, {"my-key": held, "shared": "analysis"},
                                  {"meta-key": meta, "shared-meta": 7})
    specs = ctx.require_analysis("tessaro::specs")
    assert type(specs) is PyModelSpecs
    assert (specs.sense, specs.vtypes, specs.max_degree, specs.max_constraint_degree, specs.max_num_variables) == (
        PySense.Min, [PyVtype.Binary], 2, 1, 2)
    bias = ctx.require_analysis("tessaro::max-bias")
    assert type(bias) is PyMaxBias and bias.val == 5.0
    assert ctx.require_analysis("tessaro::check-specs") is None
    values = ctx.require_analysis("tessaro::min-value-for-constraint")
    assert type(values) is PyMinConstraintValues and values.vals == {"c": 0.0}
    # Python results: the very objects, changes seen by later reads.
    assert ctx.require_analysis("my-key") is held
    held.append(3)
    assert ctx.require_analysis("my-key") == [1, 2, 3] and ctx.require_analysis("my-key") is held
    assert ctx.require_analysis("meta-key") is meta and ctx.require_analysis("shared-meta") == 7
    # Built-in objects are new on every read, their contents copies.
    assert ctx.require_analysis("tessaro::max-bias") is not bias
    vals = values.vals
    vals["c"] = 9.0
    assert values.vals == {"c": 0.0} and values.vals is not values.vals
    for key in ("Tessaro::specs", "tessaro::specs ", "my-key2"):
        with pytest.raises(PyCompilationError, match=f"^{missing(key)}$"):
            ctx.require_analysis(key)


def test_python_result_under_a_builtin_key_cannot_be_read(model):
    ctx = PyHook.analysis_context(model, {}, {})
    for key, value in (("tessaro::max-bias", 1.5), ("tessaro::check-specs", None), ("tessaro::specs", "s")):
        PyHook.copy_then_store(ctx, key, value)  # ctx now holds a Python value under the key
        with pytest.raises(PyCompilationError, match=f"^{missing(key)}$"):
            ctx.require_analysis(key)
    # A built-in result under another key is no Python result either.
    assert ctx.require_analysis("tessaro::min-value-for-constraint").vals == {"c": 0.0}


def test_copies_share_values_and_keep_their_own_keys(model):
    held = object()
    ctx = PyHook.analysis_context(model, {"k": held}, {})
    copy = PyHook.copy_then_store(ctx, "k", "new")
    assert ctx.require_analysis("k") == "new"
    assert copy.require_analysis("k") is held
    copy_of_copy = PyHook.copy_then_store(copy, "tessaro::specs", None)
    assert copy_of_copy.require_analysis("tessaro::specs").max_num_variables == 2
    assert copy_of_copy.require_analysis("k") is held


def test_case_differing_builtin_keys_are_python_keys(model):
    held = object()
    ctx = PyHook.analysis_context(model, {"Tessaro::specs": held}, {"TESSARO::MAX-BIAS": 3})
    assert ctx.require_analysis("Tessaro::specs") is held
    assert ctx.require_analysis("TESSARO::MAX-BIAS") == 3
    assert type(ctx.require_analysis("tessaro::specs")) is PyModelSpecs


def test_traversal_visits_only_results_no_other_map_shares(model):
    a, b = object(), object()
    ctx = PyHook.analysis_context(model, {"a": a}, {"b": b})
    assert {id(o) for o in PyHook.visited_results(ctx)} == {id(a), id(b)}
    copy = PyHook.copy_then_store(ctx, "a", "replaced")  # ctx and copy now share b only
    assert [o for o in PyHook.visited_results(ctx)] == ["replaced"]
    assert [o for o in PyHook.visited_results(copy)] == [a]
    assert PyHook.visited_results(PyPassContext()) == []


def test_python_results_are_released_with_the_last_map(model):
    import weakref

    class Result:
        pass

    result = Result()
    watch = weakref.ref(result)
    ctx = PyHook.analysis_context(model, {"k": result}, {})
    copy = PyHook.copy_then_store(ctx, "other", 1)
    del result
    del ctx
    assert watch() is not None  # the copy still holds it
    del copy
    assert watch() is None


# ---- the analysis classes ----------------------------------------------------------------------

@pytest.mark.parametrize("cls, name, key, args", ANALYSES)
def test_analysis_members(cls, name, key, args):
    analysis = cls(*args())
    assert analysis.name() == name
    assert cls.provides() == key and analysis.provides() == key and type(cls.provides()) is str
    first = analysis.requires()
    assert first == [] and analysis.requires() is not first
    assert str(analysis) == f"\U0001F50E {name}"
    assert repr(analysis).startswith(f"<builtins.{cls.__name__} object at ")

    class Sub(cls):
        pass

    assert type(Sub(*args())) is Sub and str(Sub(*args())) == f"\U0001F50E {name}"


def test_check_specs_text_ignores_the_specification():
    for specs in (no_specs(), no_specs(vtypes=[PyVtype.Binary], max_degree=1, sense=PySense.Max)):
        assert str(PyCheckModelSpecsAnalysis(specs)) == "\U0001F50E check-specs"


def build_3x_5y_2xy(m, x, y, z):
    m.objective = 3 * x - 5 * y + 2 * x * y


def build_constant(m, x, y, z):
    m.objective = 0 * x + 4


def build_cubic(m, x, y, z):
    m.objective = -9 * x * y * z + x


def build_nothing(m, x, y, z):
    pass


@pytest.mark.parametrize("build, expected", [
    (build_3x_5y_2xy, 5.0), (build_constant, 0.0), (build_cubic, 9.0), (build_nothing, 0.0),
])
def test_max_bias_run(build, expected):
    m = model_of(build)
    ctx = PyPassContext()
    before = str(m)
    result = PyMaxBiasAnalysis().run(m, ctx)
    assert type(result) is PyMaxBias and result.val == expected and type(result.val) is float
    assert str(m) == before
    with pytest.raises(PyCompilationError):
        ctx.require_analysis("tessaro::max-bias")


def constraint(lhs_of):
    def build(m, x, y, z):
        m.add_constraint(lhs_of(x, y, z) <= 1, "c")
    return build


@pytest.mark.parametrize("build, expected", [
    (constraint(lambda x, y, z: x - 2 * y + 3 * x * y - 4 * x * y * z), {"c": -6.0}),
    (constraint(lambda x, y, z: x + y), {"c": -0.0}),
    (build_nothing, {}),
])
def test_min_value_run(build, expected):
    result = PyMinValueForConstraintAnalysis().run(model_of(build), PyPassContext())
    assert type(result) is PyMinConstraintValues and result.vals == expected
    for key, value in expected.items():
        assert math.copysign(1.0, result.vals[key]) == math.copysign(1.0, value)


def test_specs_run(model):
    result = PySpecsAnalysis().run(model, PyPassContext())
    assert type(result) is PyModelSpecs and result.max_num_variables == 2 and result.sense == PySense.Min


def test_check_specs_run():
    def build(m, x, y, z):
        r = m.add_variable("r", PyVtype.Real)
        m.objective = x + r
    m = model_of(build)
    with pytest.raises(PyAnalysisPassError) as raised:
        PyCheckModelSpecsAnalysis(no_specs(vtypes=[PyVtype.Binary])).run(m, PyPassContext())
    assert type(raised.value) is PyAnalysisPassError
    assert str(raised.value) == "error in Analysis pass 'check-specs': model specs do not match the requirements."
    assert PyCheckModelSpecsAnalysis(no_specs()).run(m, PyPassContext()) is None
    assert PyCheckModelSpecsAnalysis(no_specs(vtypes=[PyVtype.Binary, PyVtype.Real])).run(m, PyPassContext()) is None


class Holder:
    def __init__(self, **attributes):
        self.__dict__.update(attributes)


@pytest.mark.parametrize("call, message", [
    (lambda m: PyMaxBiasAnalysis().run(m, None), "argument 'ctx': 'NoneType' object cannot be cast as 'PyPassContext'"),
    (lambda m: PyMaxBiasAnalysis().run(None, PyPassContext()),
     "argument 'model': 'NoneType' object cannot be cast as 'PyModel'"),
    (lambda m: PySpecsAnalysis().run(Holder(_m=m), PyPassContext()),
     "argument 'model': 'Holder' object cannot be cast as 'PyModel'"),
    (lambda m: PySpecsAnalysis().run(None, None), "argument 'model': "),  # model is taken first
    (lambda m: PySpecsAnalysis().run(m), "run() missing 1 required positional argument: 'ctx'"),
    (lambda m: PyCheckModelSpecsAnalysis(Holder(_sp=no_specs())),
     "argument 'specs': 'Holder' object cannot be cast as 'PyModelSpecs'"),
    (lambda m: PyCheckModelSpecsAnalysis(), "missing 1 required positional argument: 'specs'"),
    (lambda m: PyMaxBiasAnalysis(1), "takes 0 positional arguments but 1 was given"),
])
def test_run_argument_errors(model, call, message):
    with pytest.raises(TypeError) as raised:
        call(model)
    assert message in str(raised.value)
    assert str(raised.value).startswith(message) or not message.startswith("argument")


def test_run_takes_a_context_subclass(model):
    class Context(PyPassContext):
        pass

    assert PyMaxBiasAnalysis().run(model, Context()).val == 5.0
