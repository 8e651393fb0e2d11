"""The module's whole Python surface against its data (surface.py): `__all__`, every class's settings,
and every class's members with their kinds, text signatures and docstrings, read by introspection."""
import weakref

import pytest
import tessaro_testhooks as th

import tessaro._ts as ts
from surface import ALL, CLASSES, DOCSTRINGS, MEMBERS, entries, members, slots

# Classes whose content is built apart from the rest; their rows are expected to fail until it lands.

ROWS = {number: (name, position, signature, subclassable, base) for number, name, position, signature, subclassable,
        base in CLASSES}

# ---- the data, parsed -------------------------------------------------------------------------

METHOD_KINDS = {"method": "method_descriptor", "class method": "classmethod_descriptor",
                "static method": "staticmethod"}
RECEIVER = {"method": "$self", "class method": "$cls", "static method": None}


def text_signature(kind, params):
    receiver = RECEIVER[kind]
    listed = [receiver] if receiver else []
    if params:
        listed.append(params)
    return "(" + ", ".join(listed) + ")"


def rows(numbers=ROWS):
    return [pytest.param(number, id=f"{number}-{ROWS[number][0]}") for number in numbers]


def test_the_data_is_complete():
    assert len(ALL) == 96 and len(set(ALL)) == 96
    assert sorted(ROWS) == list(range(1, 79)) and sorted(MEMBERS) == list(range(1, 79))
    assert [ROWS[number][0] for number in ROWS if ROWS[number][1]] == ALL[2:59]
    assert [ROWS[number][1] for number in ROWS if ROWS[number][1]] == list(range(1, 58))
    assert sum(signature is not None for _, _, signature, _, _ in ROWS.values()) == 40
    assert sum(subclassable for _, _, _, subclassable, _ in ROWS.values()) == 30
    methods = [params for number in ROWS for kind, _, params, _, _ in entries(number) if kind in METHOD_KINDS]
    assert (len(methods), sum(not params for params in methods)) == (235, 101)
    marked = {(ROWS[number][0], name) for number in ROWS for name, (_, _, _, doc) in members(number).items() if doc}
    assert {(cls, member) for cls, member, _, _ in DOCSTRINGS} == marked and len(DOCSTRINGS) == 24


# ---- one object of every class ----------------------------------------------------------------

class NoOp(getattr(ts, "PyTransformationPass", object)):
    """A Python transformation pass that leaves the model as it is."""

    def name(self):
        return "no-op"

    def requires(self):
        return []

    def invalidates(self):
        return []

    def _forward(self, model, ctx):
        return model, NoOpArtifact()

    @staticmethod
    def _backward(artifact, solution):
        return solution


class NoOpArtifact:
    def serialize(self):
        return b""

    @classmethod
    def deserialize(cls, data):
        return cls()


def model_of_three():
    """Maximise 3x + 2y + n over binaries x, y and n in [0, 3], subject to cap: x + y + n <= 3 and
    pair: x - y == 0."""
    m = ts.PyModel("three", ts.PySense.Max, ts.PyEnvironment())
    x, y = m.add_variable("x"), m.add_variable("y")
    n = m.add_variable("n", ts.PyVtype.Integer, lower=0, upper=3)
    m.objective = 3 * x + 2 * y + n
    m.add_constraint(x + y + n <= 3, "cap")
    m.add_constraint(x - y == 0, "pair")
    return m


def artifacts_of(record):
    """The erased artifacts of a record's transformation entries, nested records included."""
    for entry in record.entries:
        if hasattr(entry, "artifact"):
            yield entry.artifact
        if hasattr(entry, "record"):
            yield from artifacts_of(entry.record)


def make_objects():
    """number -> an object of that class, for every class of which Python can get one."""
    m = model_of_three()
    env = m.environment
    x, y, n = (m.get_variable(name) for name in "xyn")
    expr = 2 * x * y + x * y * n + x + 1
    sol = ts.PySolution.from_dicts([{"x": 1, "y": 0, "n": 2}], None, m, None, None, None, None, None)
    out = ts.PyPassManager([ts.PyToUnconstrainedBinaryPipeline(10.0)]).run(m)
    ctx = ts.PyPassContext()
    analysed = ts.PyPassManager([ts.PyMinValueForConstraintAnalysis(), ts.PyMaxBiasAnalysis()]).run(m).context
    equalities = m.deep_clone()
    equalities.constraints.remove("cap")
    artifacts = {number: make.forward(model, analysed)[1] for number, make, model in (
        (66, ts.PyBinarySpinPass(ts.PyVtype.Spin), m), (67, ts.PyChangeSensePass(ts.PySense.Min), m),
        (68, ts.PyEqualityConstraintsToQuadraticPenaltyPass(2.0), equalities), (69, ts.PyGeToLeConstraintsPass(), m),
        (70, ts.PyLeToEqConstraintsPass(), m), (71, ts.PyIntegerToBinaryPass(), m),
        (72, ts.PyReduceInvertedBinaryPass(), m))}
    terms = {type(term).__name__: term for term, _ in expr.items()}
    objects = {
        1: ts.PyValueSource.Raw, 2: ts.PyVtype.Binary, 3: ts.PySense.Min, 4: ts.PyCtype.Equality,
        5: ts.PyComparator.Le, 6: ts.PyTranslationTarget.Lp,
        7: ts.PyUnbounded._from_capsule("builtins.capsule.unbounded"), 8: expr, 9: x, 10: env, 11: ts.PyBounds(),
        12: m, 13: ts.PyModelMetadata(), 14: x + y <= 1, 15: m.get_specs(), 16: ts.PyConstraintCollection(), 17: sol,
        18: ts.PyTimer.start(), 19: iter(m.constraints), 20: expr.items(), 21: terms["PyConstant"],
        22: terms["PyLinear"], 23: terms["PyQuadratic"], 24: terms["PyHigherOrder"],
        29: ts.PyQuboTranslator.from_ts(out.model), 30: ts.PyPassManager([]), 31: out, 32: out.record, 33: ctx,
        38: ts.PyPipeline("p", []), 42: ts.PyCheckModelSpecsAnalysis(m.get_specs()), 43: ts.PyMaxBiasAnalysis(),
        44: ts.PyMaxBiasAnalysis().run(m, ctx), 45: ts.PyMinValueForConstraintAnalysis(),
        46: ts.PyMinValueForConstraintAnalysis().run(m, ctx), 47: ts.PySpecsAnalysis(), 48: ts.PyIntegerToBinaryPass(),
        49: ts.PyBinarySpinPass(ts.PyVtype.Spin), 50: ts.PyChangeSensePass(ts.PySense.Min),
        51: ts.PyEqualityConstraintsToQuadraticPenaltyPass(2.0), 52: ts.PyGeToLeConstraintsPass(),
        53: ts.PyLeToEqConstraintsPass(), 54: ts.PyReduceInvertedBinaryPass(),
        56: ts.PyToUnconstrainedBinaryPipeline(10.0), 57: ts.PyToBinaryMinimizationPipeline(),
        58: ts.PyPassEntry.Transform("tessaro::t", "t", next(artifacts_of(out.record))),
        59: ts.PyPassEntry.Analysis("a"), 60: ts.PyPassEntry.MetaAnalysis("m"),
        61: ts.PyPassEntry.Pipeline("p", out.record), 62: ts.PyPassEntry.ControlFlow("c", "p", out.record),
        63: ts.PyPassEntry.Composite("tessaro::c", "c", next(artifacts_of(out.record))),
        64: next(artifacts_of(out.record)), **artifacts, 73: sol[0], 74: sol.results, 75: sol.samples,
        76: sol.samples[0], 77: iter(sol.samples[0]), 78: ts.PyTimer.start().stop(),
        34: ts.PyTransformationPass(1, 2, x=3), 35: ts.PyAnalysisPass(),
        36: ts.PyControlFlowPass(), 37: ts.PyControlFlowPlan("plan", []),
        40: ts.PyCompositePass(), 41: ts.PyMetaAnalysisPass(),
        55: ts.PyIfElsePass(lambda model, ctx: True, ts.PyPipeline("a", []), ts.PyPipeline("b", []), "if"),
        65: next(artifacts_of(ts.PyPassManager([NoOp()]).run(m).record)).restore(),
    }
    return objects


@pytest.fixture(scope="module")
def objects():
    return make_objects()


def class_object(number, objects):
    name, position, _, _, base = ROWS[number]
    if position:
        return getattr(ts, name)
    if base:
        return getattr(ts.PyPassEntry, name.removeprefix("PyPassEntry_"))
    return type(objects[number])


# ---- `__all__` and the classes ----------------------------------------------------------------

def test_all_and_nothing_else():
    expected = ALL
    assert ts.__all__ == expected
    assert sorted(name for name in vars(ts) if not name.startswith("__")) == sorted(expected[1:])


IMMUTABLE, BASETYPE, SEQUENCE, MAPPING = 1 << 8, 1 << 10, 1 << 5, 1 << 6


@pytest.mark.parametrize("number", rows())
def test_class(number, objects):
    name, position, signature, subclassable, base = ROWS[number]
    cls = class_object(number, objects)
    assert (cls.__name__, cls.__qualname__, cls.__module__) == (name, name, "builtins")
    assert cls.__bases__ == ((getattr(ts, base),) if base else (object,))
    assert (name in vars(ts)) == bool(position) and (getattr(ts, name, None) is cls) == bool(position)
    if signature:
        assert cls.__text_signature__ == signature[len(name):] and cls.__doc__ == ""
    else:
        assert cls.__text_signature__ is None and cls.__doc__ is None
        with pytest.raises(TypeError, match=f"^cannot create 'builtins.{name}' instances$"):
            cls()
    assert bool(cls.__flags__ & BASETYPE) == subclassable
    assert not cls.__flags__ & (IMMUTABLE | SEQUENCE | MAPPING)
    assert cls.__dictoffset__ == 0 and cls.__weakrefoffset__ == 0
    if subclassable:
        sub = type("Sub", (cls,), {})
        assert sub.__dictoffset__ != 0
    else:
        with pytest.raises(TypeError, match="is not an acceptable base type"):
            type("Sub", (cls,), {})
    if number in objects:
        obj = objects[number]
        assert type(obj) is cls
        with pytest.raises(AttributeError):
            obj.surely_no_attribute = 1
        with pytest.raises(TypeError, match="cannot create weak reference"):
            weakref.ref(obj)


def test_the_class_table_of_the_build():
    # The settings every class is built from, the classes built separately included.
    expected = [(name, signature + "\n--\n\n" if signature else "", signature is not None, subclassable, base,
                 position, "start-up" if position else "with PyPassEntry" if base else "first use")
                for name, position, signature, subclassable, base in ROWS.values()]
    assert th.class_table() == expected


def test_every_class_is_reachable(objects):
    without_objects = {25, 26, 27, 28, 39}  # translators (static methods only) and the entry base class
    missing = [ROWS[number][0] for number in ROWS if number not in objects and number not in without_objects]
    assert missing == []
    artifacts = [type(objects[number]) for number in (69, 70, 71)]
    assert [cls.__name__ for cls in artifacts] == ["PyArtifact"] * 3 and len(set(artifacts)) == 3
    assert not hasattr(ts, "PyArtifact")


# ---- the members ------------------------------------------------------------------------------

SLOT_NAMES = {
    "Py_tp_repr": ["__repr__"], "Py_tp_str": ["__str__"], "Py_nb_int": ["__int__"], "Py_tp_new": ["__new__"],
    "Py_tp_richcompare": ["__lt__", "__le__", "__eq__", "__ne__", "__gt__", "__ge__"], "Py_tp_hash": ["__hash__"],
    "Py_mp_length": ["__len__"], "Py_sq_contains": ["__contains__"], "Py_mp_subscript": ["__getitem__"],
    "Py_mp_ass_subscript": ["__setitem__", "__delitem__"], "Py_tp_iter": ["__iter__"], "Py_tp_iternext": ["__next__"],
    "Py_nb_add": ["__add__", "__radd__"], "Py_nb_subtract": ["__sub__", "__rsub__"],
    "Py_nb_multiply": ["__mul__", "__rmul__"], "Py_nb_power": ["__pow__", "__rpow__"], "Py_nb_negative": ["__neg__"],
    "Py_nb_invert": ["__invert__"], "Py_nb_inplace_add": ["__iadd__"], "Py_nb_inplace_subtract": ["__isub__"],
    "Py_nb_inplace_multiply": ["__imul__"], "Py_nb_inplace_power": ["__ipow__"],
}
ALWAYS = {"__module__", "__doc__"}
DOCS = {}
for _cls, _member, _kind, _text in DOCSTRINGS:
    DOCS.setdefault((_cls, _member), _text)  # a property shows its getter's text


@pytest.mark.parametrize("number", rows())
def test_members(number, objects):
    name = ROWS[number][0]
    cls = class_object(number, objects)
    listed = members(number)
    listed_slots = slots(number)
    for slot in listed_slots:
        assert slot in SLOT_NAMES, slot
    expected = set(listed) | ALWAYS | {dunder for slot in listed_slots for dunder in SLOT_NAMES[slot]}
    if "Py_tp_richcompare" in listed_slots and "Py_tp_hash" not in listed_slots:
        expected.add("__hash__")  # the interpreter's None: comparable objects without a hash are unhashable
    assert sorted(vars(cls)) == sorted(expected)

    obj = objects.get(number)
    for member, (kind, params, halves, _) in listed.items():
        descriptor = vars(cls)[member]
        doc = DOCS.get((name, member))
        if kind in METHOD_KINDS:
            assert type(descriptor).__name__ == METHOD_KINDS[kind], member
            function = getattr(cls, member)
            assert function.__text_signature__ == text_signature(kind, params), member
            assert function.__doc__ == doc, member
            target = getattr(obj if kind == "method" else cls, member, None)
            if not params and target is not None:  # the interpreter's no-argument convention refuses one
                with pytest.raises(TypeError, match=rf"^{name}.{member}\(\) takes no arguments \(1 given\)$"):
                    target(1)
        elif kind == "property":
            assert type(descriptor).__name__ == "getset_descriptor", member
            assert descriptor.__doc__ == (doc or ""), member
            if obj is not None:
                with pytest.raises(AttributeError) as deleted:
                    delattr(obj, member)
                writable = str(deleted.value) == "can't delete attribute"
                assert writable == ("set" in halves), member
                assert "not writable" in str(deleted.value) or writable, member
        else:
            assert kind == "class attribute"
            assert type(descriptor).__name__ not in ("getset_descriptor", "staticmethod", *METHOD_KINDS.values())
    if "Py_tp_hash" not in listed_slots and "Py_tp_richcompare" in listed_slots:
        assert vars(cls)["__hash__"] is None


def test_class_attributes(objects):
    for number in (1, 2, 3, 4, 5, 6):
        cls = class_object(number, objects)
        for member in members(number):
            if members(number)[member][0] == "class attribute":
                assert type(vars(cls)[member]) is cls and getattr(cls, member) is getattr(cls, member)
    for variant in ("Transform", "Analysis", "MetaAnalysis", "Pipeline", "ControlFlow", "Composite"):
        cls = getattr(ts.PyPassEntry, variant)
        assert cls.__name__ == f"PyPassEntry_{variant}" and issubclass(cls, ts.PyPassEntry)
        number = next(number for number in ROWS if ROWS[number][0] == cls.__name__)
        fields = ROWS[number][2][len(cls.__name__) + 1:-1].split(", ")
        assert cls.__match_args__ == tuple(fields)
    assert [ts.PyLinear.__match_args__, ts.PyQuadratic.__match_args__, ts.PyHigherOrder.__match_args__] == [
        ("var",), ("var_a", "var_b"), ("vars",)]


def test_signatures_named_in_the_surface():
    assert ts.PyModel.__text_signature__ == "(name, sense, env)"
    assert ts.PyModel.add_constraint.__text_signature__ == "($self, constraint, name=None)"
    assert ts.PyBounds.binary.__text_signature__ == "()"
    assert ts.PyModel.decode.__text_signature__ == "($cls, data)"
    assert ts.PySolution.from_arrays.__text_signature__ == "(data, variables, env, model, timing, counts, sense, " \
                                                           "energies, tol)"
    assert ts.quicksum.__text_signature__ == "(iterable, start=None)"
    assert "(0–9)" in ts.PyModel.encode.__doc__ and "(0–9)" in ts.PyExpression.encode.__doc__
    assert ts.PyEnvironment.decode.__doc__ is None and ts.PyConstraintCollection.decode.__doc__ is None


# ---- conversions into Python ------------------------------------------------------------------

def test_conversions_make_new_objects():
    m = model_of_three()
    pair = m.constraints["pair"]
    first, second = pair.comparator, pair.comparator
    assert first is not second and type(first) is ts.PyComparator
    assert first is not ts.PyComparator.Eq and second is not ts.PyComparator.Eq
    assert first == second == ts.PyComparator.Eq
    renamed = m.constraints["pair"]
    renamed.name = "other"  # a copy out of the collection
    assert m.constraints["pair"].name == "pair"
    # A record of a transformation, an analysis and a nested pipeline, in that order.
    out = ts.PyPassManager([ts.PyChangeSensePass(ts.PySense.Min), ts.PyMaxBiasAnalysis(),
                            ts.PyPipeline("inner", [ts.PyGeToLeConstraintsPass()])]).run(m)
    entries = out.record.entries
    assert [type(entry) for entry in entries] == [ts.PyPassEntry.Transform, ts.PyPassEntry.Analysis,
                                                   ts.PyPassEntry.Pipeline]
    assert all(isinstance(entry, ts.PyPassEntry) for entry in entries)
    assert entries[0].pass_name == "change-sense" and entries[2].record.entries[0].pass_name == "ge-to-le-constraints"
