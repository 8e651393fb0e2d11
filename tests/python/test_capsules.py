"""Capsules: handing the objects of the fifteen classes that have them to other native modules without a
copy (all fifteen in one table; environments, variables and bounds in detail), and the enumeration
values and PyUnbounded as texts."""
import gc
import re

import pytest
import tessaro_testhooks as th

from tessaro._ts import (PyBounds, PyComparator, PyConstraint, PyConstraintCollection, PyCtype, PyEnvironment,
                         PyExpression, PyModel, PySense, PySolution, PyTessaroError, PyTranslationTarget, PyUnbounded,
                         PyValueSource, PyVariable, PyVariableNotExistingError, PyVtype)


def capsule_name(capsule):
    return re.fullmatch(r'<capsule object "([^"]*)" at 0x[0-9a-f]+>', repr(capsule)).group(1)


def cast_error(type_name, expected):
    return f"^argument 'capsule': '{type_name}' object cannot be cast as '{expected}'$"


# ---- every class with capsules ---------------------------------------------------------------

def solution():
    env = PyEnvironment()
    PyVariable("x", PyVtype.Binary, env=env)
    return PySolution.from_dicts([{"x": 1}, {"x": 0}], env, None, None, None, None, None, None)


# (class, a new object, the names of its capsule form (a text for the text forms), a change made
# through the object read back, and what that change shows through the first object: the two share
# one library object)
def sharing_cases():
    m = PyModel("m", PySense.Min, PyEnvironment())
    x = m.add_variable("x")
    m.objective = x + 1
    coll = PyConstraintCollection()
    coll.add_constraint(x <= 1, "a")

    def rename(back):
        back.name = "renamed"

    def extend(back):
        back += 1

    def set_metadata_and_constrain(back):
        back._metadata["k"] = 1
        back.add_constraint(x <= 1, "z")

    return [
        (PyBounds, PyBounds(lower=1.5), ["builtins.capsule.PyBounds"], None, None),
        (PyConstraint, x <= 1, ["builtins.capsule.PyConstraint"], rename, lambda obj: obj.name == "renamed"),
        (PyConstraintCollection, coll, ["builtins.capsule.PyConstraintCollectionContent.Cc"],
         lambda back: back.remove("a"), lambda obj: len(obj) == 0),
        (PyConstraintCollection, m.constraints, ["builtins.capsule.PyConstraintCollectionContent.Model"],
         lambda back: back.add_constraint(x >= 0, "b"), lambda obj: m.num_constraints == 1),
        (PyEnvironment, PyEnvironment(), ["builtins.capsule.PyEnvironment"],
         lambda back: PyVariable("v", PyVtype.Spin, env=back), lambda obj: "v" in obj),
        (PyExpression, x + 2, ["builtins.capsule.PyExprContent.Expr"], extend, lambda obj: obj.get_offset() == 3.0),
        (PyExpression, m.objective, ["builtins.capsule.PyExprContent.Model"], extend,
         lambda obj: m.objective.get_offset() == 2.0),
        (PyModel, m, ["builtins.capsule.PyModelMetadata", "builtins.capsule.PyModel"], set_metadata_and_constrain,
         lambda obj: obj._metadata["k"] == 1 and obj.num_constraints == 2),
        (PySolution, solution(), ["builtins.capsule.PySolution"], lambda back: back.remove_var("x"),
         lambda obj: obj.variable_names == []),
        (PyVariable, x, [None, "builtins.capsule.PyVar"], None, None),
        (PyUnbounded, PyUnbounded._from_capsule("builtins.capsule.unbounded"), "builtins.capsule.unbounded", None,
         None),
    ] + [(cls, value, f"builtins.capsule.{kind}.{texts[int(value)]}", None, None)
         for cls, (kind, texts) in TEXTS.items() for value in vars(cls).values() if isinstance(value, cls)]


def test_every_capsule_class_round_trips():
    cases = sharing_cases()
    assert {cls for cls, _, _, _, _ in cases} == {
        PyBounds, PyComparator, PyConstraint, PyConstraintCollection, PyCtype, PyEnvironment, PyExpression, PyModel,
        PySense, PySolution, PyTranslationTarget, PyUnbounded, PyValueSource, PyVariable, PyVtype}
    for cls, obj, names, change, shown in cases:
        form = obj._to_capsule()
        if isinstance(names, str):
            assert form == names, cls
        elif len(names) == 1:
            assert capsule_name(form) == names[0], cls
        else:
            assert type(form) is tuple and len(form) == 2, cls
            assert [None if n is None else capsule_name(c) for n, c in zip(names, form)] == names, cls
        back = cls._from_capsule(form)
        assert type(back) is cls and back is not obj, cls
        assert cls._from_capsule(capsule=obj._to_capsule()) is not back  # a new object every time
        if isinstance(obj, tuple(TEXTS)):
            assert int(back) == int(obj)
        if isinstance(obj, PyVariable):
            assert back.is_equal(obj)
        if change is not None:
            change(back)
            assert shown(obj), cls


# ---- capsule form -----------------------------------------------------------------------------

@pytest.mark.parametrize("bounds", [PyBounds(lower=1.5), PyBounds.integer(), PyBounds()], ids=repr)
def test_bounds_round_trip(bounds):
    capsule = bounds._to_capsule()
    assert capsule_name(capsule) == "builtins.capsule.PyBounds"
    back = PyBounds._from_capsule(capsule)
    assert type(back) is PyBounds and back is not bounds
    assert back == bounds and repr(back) == repr(bounds)  # the form carries over
    assert th.handle_count(bounds) == 3  # the object, the capsule, the object read back


def test_environment_shares_the_library_object():
    env = PyEnvironment()
    capsule = env._to_capsule()
    assert capsule_name(capsule) == "builtins.capsule.PyEnvironment"
    first, second = PyEnvironment._from_capsule(capsule), PyEnvironment._from_capsule(capsule=capsule)
    assert first is not second and first.id == second.id == env.id and first == env
    PyVariable("x", PyVtype.Binary, env=first)
    assert [v.name for v in env.variables()] == ["x"] and "x" in second


def test_capsule_keeps_the_environment_alive():
    env = PyEnvironment()
    PyVariable("x", PyVtype.Binary, env=env)
    env_id, capsule = env.id, env._to_capsule()
    del env
    gc.collect()
    back = PyEnvironment._from_capsule(capsule)
    assert (back.id, back.num_variables, th.handle_count(back)) == (env_id, 1, 2)
    del capsule
    gc.collect()
    assert th.handle_count(back) == 1 and back.get_variable("x").name == "x"


def test_variable_pair():
    env = PyEnvironment()
    PyVariable("a", PyVtype.Spin, env=env)
    x = PyVariable("x", PyVtype.Binary, env=env)
    pair = x._to_capsule()
    assert type(pair) is tuple and pair[0] == 1 and capsule_name(pair[1]) == "builtins.capsule.PyVar"
    back = PyVariable._from_capsule(pair)
    assert back.is_equal(x) and back.environment == env and back is not x

    class Pair(tuple):
        pass

    assert PyVariable._from_capsule(Pair(pair)).name == "x"
    # No check that the id names a variable: its first use does.
    dead = PyVariable._from_capsule((2**32 - 1, pair[1]))
    with pytest.raises(PyVariableNotExistingError, match="^variable does not exist: 4294967295$"):
        dead.name
    assert dead._to_capsule()[0] == 2**32 - 1


@pytest.mark.parametrize("argument, error, text", [
    (lambda pair: list(pair), TypeError, cast_error("list", "tuple")),
    (lambda pair: pair + (1,), ValueError, "^expected tuple of length 2, but got tuple of length 3$"),
    (lambda pair: (-1, pair[1]), OverflowError, "^out of range integral type conversion attempted$"),
    (lambda pair: (2**32, pair[1]), OverflowError, "^out of range integral type conversion attempted$"),
    (lambda pair: (2**64, pair[1]), OverflowError, "^int too big to convert$"),  # the interpreter's
    (lambda pair: ("0", pair[1]), TypeError, "^argument 'capsule': 'str' object cannot be interpreted as an integer$"),
    (lambda pair: (0, "capsule"), TypeError, cast_error("str", "PyCapsule")),
    (lambda pair: (0, PyEnvironment()._to_capsule()), ValueError, "incorrect name"),
])
def test_variable_pair_refusals(argument, error, text):
    pair = PyVariable("x", PyVtype.Binary, env=PyEnvironment())._to_capsule()
    with pytest.raises(error, match=text):
        PyVariable._from_capsule(argument(pair))


@pytest.mark.parametrize("cls, capsule", [
    (PyEnvironment, lambda: PyBounds()._to_capsule()),
    (PyEnvironment, lambda: PyVariable("x", PyVtype.Binary, env=PyEnvironment())._to_capsule()[1]),
    (PyBounds, lambda: PyEnvironment()._to_capsule()),
])
def test_capsule_of_another_name(cls, capsule):
    with pytest.raises(ValueError, match="incorrect name"):
        cls._from_capsule(capsule())


@pytest.mark.parametrize("cls", [PyEnvironment, PyBounds])
@pytest.mark.parametrize("argument", ["builtins.capsule.PyBounds", None, PyVtype.Binary._to_capsule()],
                         ids=["str", "None", "text form"])
def test_non_capsules(cls, argument):
    with pytest.raises(TypeError, match=cast_error(type(argument).__name__, "PyCapsule")):
        cls._from_capsule(argument)


# ---- text form --------------------------------------------------------------------------------

TEXTS = {
    PyVtype: ("vtype", ["binary", "inverted_binary", "spin", "integer", "real"]),
    PySense: ("sense", ["min", "max"]),
    PyCtype: ("ctype", ["unconstrained", "equality", "inequality", "less_equal", "greater_equal"]),
    PyComparator: ("comparator", ["eq", "le", "ge"]),
    PyValueSource: ("value_source", ["raw", "obj"]),
    PyTranslationTarget: ("translation_target", ["qubo", "lp", "mps", "bqm", "cqm"]),
}


@pytest.mark.parametrize("cls", TEXTS, ids=lambda cls: cls.__name__)
def test_enumeration_texts(cls):
    kind, values = TEXTS[cls]
    members = [value for name, value in vars(cls).items() if not name.startswith("_")]
    assert len(members) == len(values)
    for number, (member, value) in enumerate(zip(members, values)):
        text = member._to_capsule()
        assert type(text) is str and text == f"builtins.capsule.{kind}.{value}"
        back = cls._from_capsule(text)
        assert type(back) is cls and int(back) == number and back is not member
    refused = [f"builtins.capsule.{kind}.{values[0].capitalize()}", f"builtins.capsule.{kind}.{values[0]} ", "",
               "builtins.capsule.other.x", f"builtins.capsule.{kind}.{values[0]}\0"]
    for text in refused:
        with pytest.raises(PyTessaroError) as raised:
            cls._from_capsule(text)
        assert str(raised.value) == f"internal Tessaro error: 'unknown {kind} capsule: {text}'"
    with pytest.raises(TypeError, match=cast_error("PyCapsule", "str")):
        cls._from_capsule(PyBounds()._to_capsule())


def test_text_of_another_class_is_refused():
    with pytest.raises(PyTessaroError, match="unknown vtype capsule: builtins.capsule.sense.min"):
        PyVtype._from_capsule("builtins.capsule.sense.min")


def test_unbounded_text():
    class Sub(PyUnbounded):
        pass

    instance = Sub._from_capsule(capsule="builtins.capsule.unbounded")
    assert type(instance) is PyUnbounded
    assert instance._to_capsule() == "builtins.capsule.unbounded"
    assert PyBounds(upper=instance).upper is PyUnbounded
    with pytest.raises(TypeError):
        PyUnbounded._to_capsule(PyUnbounded)  # the class object is no instance
    with pytest.raises(PyTessaroError, match="^internal Tessaro error: 'unknown unbounded capsule: unbounded'$"):
        PyUnbounded._from_capsule("unbounded")
    with pytest.raises(TypeError, match=cast_error("int", "str")):
        PyUnbounded._from_capsule(1)
