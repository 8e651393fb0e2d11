"""Constraint collections: keys and naming modes, batches, `+=`, assignment and removal, reading,
iteration, the two equalities, the text, live views of a model's constraints and capsules."""
import re

import numpy as np
import pytest
import tessaro_testhooks as th

from tessaro._ts import (PyComparator, PyConstraint, PyConstraintCollection, PyConstraintCollectionIterator,
                         PyDuplicateConstraintNameError, PyEnvironment, PyExpression, PyIllegalConstraintNameError,
                         PyModel, PyNoConstraintForKeyError, PySampleColCreationError, PySense, PyTessaroError,
                         PyVariable, PyVtype)

LE, EQ, GE = PyComparator.Le, PyComparator.Eq, PyComparator.Ge
NAMES_REFUSED = ("internal Tessaro error: 'names sequence is not allowed when constraints are provided as "
                 "ConstraintCollection or as a sequence of (name, constraint)/(constraint, name) \n'")


class Holder:
    def __init__(self, **attributes):
        vars(self).update(attributes)


def capsule_name(capsule):
    return re.fullmatch(r'<capsule object "([^"]*)" at 0x[0-9a-f]+>', repr(capsule)).group(1)


@pytest.fixture
def env():
    return PyEnvironment()


@pytest.fixture
def xy(env):
    return PyVariable("x", PyVtype.Binary, env=env), PyVariable("y", PyVtype.Binary, env=env)


def unnamed(xy, k=1):
    """A new constraint made without a name (its key is worked out when it is added)."""
    x, y = xy
    return x + k * y <= k


def named(xy, name):
    x, y = xy
    return PyConstraint(x - y, 0, GE, name)


def keys(collection):
    return [key for key, _ in collection.items()]


def filled(xy, *entries):
    c = PyConstraintCollection()
    for entry in entries:
        c.add_constraint(named(xy, entry), None)
    return c


# ---- keys and naming modes --------------------------------------------------------------------

def test_automatic_keys_count_the_constraints_present(xy):
    c = PyConstraintCollection()
    assert [c.add_constraint(unnamed(xy), None), c.add_constraint(unnamed(xy), None)] == ["c0", "c1"]
    c.remove("c0")
    with pytest.raises(PyDuplicateConstraintNameError, match="^duplicate constraint name: c1$"):
        c.add_constraint(unnamed(xy), None)  # one constraint present: "c1" again
    assert keys(c) == ["c1"]


@pytest.mark.parametrize("made_as, added_as, key", [
    (None, None, "c0"),
    (None, "b", "b"),
    ("a", None, "a"),
    ("a", "b", "b"),
])
def test_the_key_names_the_stored_copy(xy, made_as, added_as, key):
    x, y = xy
    constraint = PyConstraint(x + y, 1, LE, made_as)
    own_name = constraint.name
    c = PyConstraintCollection()
    assert c.add_constraint(constraint, added_as) == key
    assert c[key].name == key and constraint.name == own_name
    constraint.name = "renamed"  # the collection holds a copy
    assert keys(c) == [key] and c[key].name == key


@pytest.mark.parametrize("name", ["", "1a", "_a", "inf_a", "INFa", "nanx", "NaN"])
def test_illegal_keys(xy, name):
    c = filled(xy, "kept")
    with pytest.raises(PyIllegalConstraintNameError, match="^constraint name invalid: "):
        c.add_constraint(unnamed(xy), name)
    assert keys(c) == ["kept"]


def test_duplicate_key_leaves_the_collection_unchanged(xy):
    c = filled(xy, "a")
    with pytest.raises(PyDuplicateConstraintNameError, match="^duplicate constraint name: a$"):
        c.add_constraint(unnamed(xy, 5), "a")
    assert str(c) == "{a: x - y >= 0}"


def test_add_constraint_arguments(xy):
    c = PyConstraintCollection()
    with pytest.raises(TypeError, match="^argument 'constr': Expected \\(Py\\)Constraint$"):
        c.add_constraint(xy[0], None)
    with pytest.raises(TypeError, match="^argument 'name': 'int' object cannot be cast as 'str'$"):
        c.add_constraint(unnamed(xy), 3)
    with pytest.raises(TypeError, match="missing 1 required positional argument: 'name'"):
        c.add_constraint(unnamed(xy))
    assert c.add_constraint(Holder(_c=named(xy, "h")), name=None) == "h"
    assert PyConstraintCollection.add_constraint.__doc__.startswith("Add a constraint to the collection.\n\n")


# ---- batches ----------------------------------------------------------------------------------

def array(*items):
    out = np.empty(len(items), dtype=object)
    out[:] = list(items)
    return out


@pytest.mark.parametrize("make, name, expected", [
    (lambda xy: [unnamed(xy), unnamed(xy)], None, ["c0", "c1"]),
    (lambda xy: [unnamed(xy), unnamed(xy)], "x", ["x_0", "x_1"]),
    (lambda xy: [unnamed(xy), named(xy, "n")], ["p", "q"], ["p", "q"]),
    (lambda xy: (named(xy, "a"), unnamed(xy)), None, ["a", "c1"]),
    (lambda xy: filled(xy, "c0", "k"), "p", ["pc0", "pk"]),
    (lambda xy: filled(xy, "c0", "k"), None, ["c0", "k"]),
    (lambda xy: [("a", unnamed(xy)), unnamed(xy)], "x", ["x_a", "x_1"]),
    (lambda xy: [("a", unnamed(xy)), (unnamed(xy), "b"), unnamed(xy)], None, ["a", "b", "c2"]),
    (lambda xy: [(unnamed(xy), "b"), Holder(_c=named(xy, "h"))], "s", ["s_b", "s_1"]),
    (lambda xy: array(unnamed(xy), named(xy, "n")), None, ["c0", "n"]),
    (lambda xy: array(unnamed(xy), unnamed(xy)), "x", ["x_0", "x_1"]),
    (lambda xy: array(unnamed(xy), Holder(_c=unnamed(xy))), ["p", "q"], ["p", "q"]),
    (lambda xy: array(unnamed(xy), unnamed(xy), unnamed(xy))[::2], None, ["c0", "c1"]),  # any stride
    (lambda xy: [], None, []),
    (lambda xy: [], ["p"] * 0, []),
    (lambda xy: array(), "x", []),
    (lambda xy: PyConstraintCollection(), "p", []),
])
def test_add_constraints(xy, make, name, expected):
    c = PyConstraintCollection()
    assert c.add_constraints(make(xy), name) == expected
    assert keys(c) == expected and all(c[key].name == key for key in expected)


@pytest.mark.parametrize("make, name, error, message", [
    (lambda xy: filled(xy, "a"), ["p"], PyTessaroError, NAMES_REFUSED),
    (lambda xy: [("a", unnamed(xy))], ["p"], PyTessaroError, NAMES_REFUSED),
    (lambda xy: [unnamed(xy), unnamed(xy)], ["p"], PyTessaroError,
     "internal Tessaro error: 'names and constraints must have the same length (got 1, expected 2)'"),
    (lambda xy: array(unnamed(xy)), ["p", "q", "r"], PyTessaroError,
     "internal Tessaro error: 'names and constraints must have the same length (got 3, expected 1)'"),
    (lambda xy: [unnamed(xy)], "", PyIllegalConstraintNameError, "constraint name invalid: "),
    (lambda xy: array(unnamed(xy), xy[0]), None, PySampleColCreationError,
     "invalid data type: TypeError: Expected (Py)Constraint"),
])
def test_refused_batches_change_nothing(xy, make, name, error, message):
    c = filled(xy, "kept")
    with pytest.raises(error) as raised:
        c.add_constraints(make(xy), name)
    assert str(raised.value).startswith(message)
    assert keys(c) == ["kept"]


def test_array_element_error_has_its_type_error_as_cause(xy):
    with pytest.raises(PySampleColCreationError) as raised:
        PyConstraintCollection().add_constraints(array(unnamed(xy), 5), None)
    cause = raised.value.__cause__
    assert type(cause) is TypeError and str(cause) == "Expected (Py)Constraint"


@pytest.mark.parametrize("bad", [
    5, "c0", np.array([1.0, 2.0]), np.empty((1, 1), dtype=object), [1], [("a", "b")],
    Holder(_cc=PyConstraintCollection()),  # the collection form takes the object itself only
])
def test_constraints_that_fit_no_form(xy, bad):
    with pytest.raises(TypeError, match=re.escape("argument 'constraints': failed to extract enum ConstraintsIn "
                                                  "('CA | CC | CV | NCV')")):
        PyConstraintCollection().add_constraints(bad, None)


def test_name_that_fits_no_form(xy):
    with pytest.raises(TypeError, match=re.escape("argument 'name': failed to extract enum NameIn ('S | SV')")):
        PyConstraintCollection().add_constraints([unnamed(xy)], 3)


@pytest.mark.parametrize("add", [
    lambda c, batch: c.add_constraints(batch, None),
    lambda c, batch: c.__iadd__(batch),
])
def test_a_failing_batch_keeps_what_it_added_before(xy, add):
    c = filled(xy, "b")
    with pytest.raises(PyDuplicateConstraintNameError, match="^duplicate constraint name: b$"):
        add(c, [named(xy, "a"), named(xy, "b"), named(xy, "z")])
    assert keys(c) == ["b", "a"]


# ---- += ---------------------------------------------------------------------------------------

@pytest.mark.parametrize("operand, expected", [
    (lambda xy: unnamed(xy), ["k", "c1"]),
    (lambda xy: (unnamed(xy), "n"), ["k", "n"]),
    (lambda xy: Holder(_c=named(xy, "h")), ["k", "h"]),
    (lambda xy: [unnamed(xy), ("m", unnamed(xy))], ["k", "c1", "m"]),
    (lambda xy: (unnamed(xy), unnamed(xy)), ["k", "c1", "c2"]),
    (lambda xy: filled(xy, "p", "q"), ["k", "p", "q"]),
    (lambda xy: array(named(xy, "a")), ["k", "a"]),
])
def test_in_place_add(xy, operand, expected):
    c = start = filled(xy, "k")
    c += operand(xy)
    assert c is start and keys(c) == expected


@pytest.mark.parametrize("operand", [
    lambda xy, c: ("n", unnamed(xy)),  # (name, constraint) fits no form of `+=`
    lambda xy, c: c,  # the collection itself cannot be borrowed while it changes
    lambda xy, c: 5,
    lambda xy, c: xy[0],
])
def test_in_place_add_refused(xy, operand):
    c = filled(xy, "k")
    with pytest.raises(TypeError, match="unsupported operand type"):
        c += operand(xy, c)
    assert keys(c) == ["k"]


# ---- assignment and removal -------------------------------------------------------------------

def test_assignment_replaces_in_place_and_keeps_the_constraint_name(xy):
    x, y = xy
    c = filled(xy, "a", "b", "c")
    c["b"] = PyConstraint(x, 1, EQ, "own")
    assert keys(c) == ["a", "b", "c"]
    assert (str(c["b"]), c["b"].name) == ("x == 1", "own")


@pytest.mark.parametrize("key, value, error, message", [
    ("zz", lambda xy: unnamed(xy), PyNoConstraintForKeyError, "^no constraint for key: zz$"),
    (0, lambda xy: unnamed(xy), TypeError, "^argument 'key': 'int' object cannot be cast as 'str'$"),
    ("a", lambda xy: 5, TypeError, "^argument 'constr': Expected \\(Py\\)Constraint$"),
])
def test_assignment_errors(xy, key, value, error, message):
    c = filled(xy, "a")
    with pytest.raises(error, match=message):
        c[key] = value(xy)
    assert str(c) == "{a: x - y >= 0}"


def test_removal_keeps_the_order(xy):
    c = filled(xy, "a", "b", "c", "d")
    with pytest.raises(NotImplementedError, match="^can't delete item$"):
        del c["b"]
    c.remove("b")
    c.remove(key="d")
    assert keys(c) == ["a", "c"]
    c.add_constraint(named(xy, "b"), None)
    assert keys(c) == ["a", "c", "b"]
    with pytest.raises(PyNoConstraintForKeyError, match="^no constraint for key: b2$"):
        c.remove("b2")


# ---- reading ----------------------------------------------------------------------------------

def test_lookup_gives_copies(xy):
    c = filled(xy, "a")
    first, second = c.get("a"), c["a"]
    assert first is not second and str(first) == str(second) == "x - y >= 0"
    first.name = "renamed"
    assert second.name == "a" and c["a"].name == "a"
    with pytest.raises(PyNoConstraintForKeyError, match="^no constraint for key: b$"):
        c.get("b")
    with pytest.raises(PyNoConstraintForKeyError, match="^no constraint for key: b$"):
        c["b"]
    with pytest.raises(TypeError, match="^argument 'key': 'int' object cannot be cast as 'str'$"):
        c[0]


def test_length_and_truth(xy):
    c = PyConstraintCollection()
    assert len(c) == 0 and not c
    c += unnamed(xy)
    assert len(c) == 1 and c


@pytest.mark.parametrize("view", [False, True], ids=["own", "view"])
def test_membership(model, xy, view):
    c = model.constraints if view else PyConstraintCollection()
    c.add_constraint(named(xy, "a"), None)
    c.add_constraint(unnamed(xy), None)
    assert "a" in c and "c1" in c and "b" not in c and "" not in c and "A" not in c
    assert type("Key", (str,), {})("a") in c
    # Any other operand is compared with the (key, constraint) pairs, as the iteration gives them.
    pair = next(iter(c))
    calls = []

    class Equal:
        def __eq__(self, other):
            calls.append((other[0], len(c)))  # reading the collection meanwhile
            return other[0] == "c1"

    for operand in [pair, ("a", c["a"]), ("a", c["c1"]), ("a",), 0, None, 1.5, Equal()]:
        assert (operand in c) == any(item == operand for item in c.items()), operand
    assert pair in c and ("a", c["c1"]) not in c and 0 not in c and None not in c
    assert calls == [("a", 2), ("c1", 2)] * 2

    class Raising:
        def __eq__(self, other):
            raise ValueError("compared")

    with pytest.raises(ValueError, match="^compared$"):
        Raising() in c
    c.remove("a")
    assert "a" not in c and "c1" in c


def test_iteration_is_a_snapshot(xy):
    c = filled(xy, "a", "b")
    before = iter(c)
    c.add_constraint(named(xy, "c"), None)
    after = c.items()
    assert type(before) is PyConstraintCollectionIterator and iter(before) is before
    assert [k for k, _ in before] == ["a", "b"] and [k for k, _ in after] == ["a", "b", "c"]
    with pytest.raises(StopIteration):
        next(before)
    with pytest.raises(StopIteration):
        next(before)  # an ended iterator stays ended
    key, constraint = next(c.items())
    constraint.name = "renamed"
    assert key == "a" and c["a"].name == "a"


def test_ctypes_in_order_of_first_appearance(xy):
    x, y = xy
    c = PyConstraintCollection()
    assert c.ctypes() == []
    c.add_constraints([x <= 1, x - y == 0, y <= 0], None)
    kinds = c.ctypes()
    assert kinds == [LE, EQ] and all(type(k) is PyComparator for k in kinds)


def test_equalities(env, xy):
    x, y = xy
    a, b = PyConstraintCollection(), PyConstraintCollection()
    a.add_constraints([(x <= 1, "p"), (x + y == 1, "q")], None)
    b.add_constraints([(x + y == 1, "q"), (x <= 1, "p")], None)
    assert a == b and not a != b and a.equal_contents(b) and b.equal_contents(Holder(_cc=a))
    b.add_constraint(y >= 0, "r")
    for left, right in ((a, b), (b, a)):
        assert left != right and not left.equal_contents(right)
    other_env = PyEnvironment()
    u, v = PyVariable("x", PyVtype.Binary, env=other_env), PyVariable("y", PyVtype.Binary, env=other_env)
    c = PyConstraintCollection()
    c.add_constraints([(u <= 1, "p"), (u + v == 1, "q")], None)
    assert a.equal_contents(c) and a != c  # structural equality needs the same environment
    renamed = PyConstraintCollection()
    renamed.add_constraint(PyConstraint(x, 1, LE, "other"), "p")
    renamed.add_constraint(x + y == 1, "q")
    renamed["p"] = PyConstraint(x, 1, LE, "other")
    assert a.equal_contents(renamed) and a != renamed  # stored names count for == only


@pytest.mark.parametrize("other", [5, "x", None, Holder(_c=1)])
def test_equality_with_other_kinds_falls_back_to_identity(xy, other):
    c = filled(xy, "a")
    assert (c == other, c != other) == (False, True)
    with pytest.raises(TypeError):
        c < other
    with pytest.raises(TypeError, match="^argument 'other': Expected \\(Py\\)ConstraintCollection$"):
        c.equal_contents(other)


def test_class_shape():
    with pytest.raises(TypeError, match="unhashable"):
        hash(PyConstraintCollection())
    with pytest.raises(TypeError):
        class Sub(PyConstraintCollection):
            pass
    with pytest.raises(TypeError):
        PyConstraintCollectionIterator()
    assert PyConstraintCollection.__text_signature__ == "()"
    assert "__repr__" not in vars(PyConstraintCollection)


@pytest.mark.parametrize("entries, text", [
    ((), "{}"),
    (("a",), "{a: x - y >= 0}"),
    (("a", "b"), "{\n  a: x - y >= 0,\n  b: x - y >= 0,\n}"),
])
def test_text(xy, entries, text):
    assert str(filled(xy, *entries)) == text


# ---- views of a model's constraints -----------------------------------------------------------

@pytest.fixture
def model(env):
    return PyModel("m", PySense.Min, env)


def test_view_reads_and_writes_the_model(model, xy):
    view = model.constraints
    assert view.add_constraint(unnamed(xy), None) == "c0" and model.num_constraints == 1
    model.add_constraint(named(xy, "b"))
    assert keys(view) == ["c0", "b"] and len(model.constraints) == 2
    items = list(model.constraints)
    items[0][1].name = "renamed"  # the pairs are copies
    assert keys(view) == ["c0", "b"] and model.constraints["c0"].name == "c0"
    view.remove("c0")
    assert model.num_constraints == 1 and str(model.constraints) == "{b: x - y >= 0}"


def test_view_follows_an_assignment_of_the_constraints(model, xy):
    view = model.constraints
    model.constraints = filled(xy, "p", "q")
    assert keys(view) == ["p", "q"]
    model.constraints = Holder(_cc=filled(xy, "r"))
    assert keys(view) == ["r"]


def test_in_place_add_on_the_attribute_adds_once(model, xy):
    model.constraints += unnamed(xy)
    assert keys(model.constraints) == ["c0"]


def test_operands_behind_the_receivers_own_lock(model, xy):
    model.constraints += model.constraints  # two view objects of an empty model
    model.add_constraints(model.constraints, None)
    assert model.num_constraints == 0
    model.add_constraint(named(xy, "a"))
    assert model.add_constraints(model.constraints, "p") == ["pa"]
    view = model.constraints
    assert view.add_constraints(model.constraints, "q") == ["qa", "qpa"]
    other_view = model.constraints
    with pytest.raises(PyDuplicateConstraintNameError, match="^duplicate constraint name: a$"):
        view += other_view
    assert keys(model.constraints) == ["a", "pa", "qa", "qpa"]
    copy = PyConstraintCollection._from_capsule(view._to_capsule())
    copy.add_constraints(view, "r")
    assert model.num_constraints == 8
    assert view == other_view and view.equal_contents(copy) and view == view


# ---- capsules ---------------------------------------------------------------------------------

def test_capsule_of_an_own_collection_shares_its_cell(xy):
    c = filled(xy, "a")
    capsule = c._to_capsule()
    assert capsule_name(capsule) == "builtins.capsule.PyConstraintCollectionContent.Cc"
    twin = PyConstraintCollection._from_capsule(capsule)
    assert type(twin) is PyConstraintCollection and twin is not c and twin == c
    twin += named(xy, "b")
    assert keys(c) == ["a", "b"]
    # Two objects on one cell: the operand is read before the write lock is taken.
    assert c.add_constraints(twin, "p") == ["pa", "pb"]
    assert len(PyConstraintCollection._from_capsule(capsule=capsule)) == 4


def test_capsule_of_a_view_gives_a_view(model, xy):
    capsule = model.constraints._to_capsule()
    assert capsule_name(capsule) == "builtins.capsule.PyConstraintCollectionContent.Model"
    view = PyConstraintCollection._from_capsule(capsule)
    view += unnamed(xy)
    assert model.num_constraints == 1
    del model
    assert len(view) == 1  # the view keeps the model alive


def test_capsule_errors(env, xy):
    with pytest.raises(ValueError, match="^input is an unexpected capsule type.$"):
        PyConstraintCollection._from_capsule(env._to_capsule())
    with pytest.raises(ValueError, match="^input is an unexpected capsule type.$"):
        PyConstraintCollection._from_capsule(PyExpression(env)._to_capsule())
    with pytest.raises(TypeError, match="^argument 'capsule': 'int' object cannot be cast as 'PyCapsule'$"):
        PyConstraintCollection._from_capsule(5)


def test_removal_in_any_order_against_a_dict():
    """remove, automatic names (which count the constraints present), named adds and replacement in
    random order on a model's constraints against a dict, which keeps insertion order: keys, order,
    texts and the store's own checks after every step, the model's bytes read back alike."""
    rng = np.random.default_rng(71)
    for trial in range(20):
        model = PyModel("m", PySense.Min, PyEnvironment())
        x = model.add_variable("x", PyVtype.Integer, 0, 100)
        reference = {}
        for step in range(int(rng.integers(20, 200))):
            pick, k = rng.random(), int(rng.integers(0, 50))
            if pick < 0.4 and reference:
                key = list(reference)[int(rng.integers(len(reference)))]
                model.constraints.remove(key)
                del reference[key]
            elif pick < 0.7:
                key = f"c{len(reference)}"
                if key in reference:
                    with pytest.raises(PyDuplicateConstraintNameError):
                        model.add_constraint(x <= k)
                else:
                    model.add_constraint(x <= k)
                    reference[key] = f"x <= {k}"
            elif pick < 0.8:
                key = f"n{k}"
                if key in reference:
                    with pytest.raises(PyDuplicateConstraintNameError):
                        model.add_constraint(x >= k, key)
                else:
                    model.add_constraint(x >= k, key)
                    reference[key] = f"x >= {k}"
            elif pick < 0.9 and reference:
                key = list(reference)[int(rng.integers(len(reference)))]
                model.constraints[key] = x == k
                reference[key] = f"x == {k}"
            else:
                with pytest.raises(PyNoConstraintForKeyError):
                    model.constraints.remove("absent")
            th.check_invariants(model.constraints)
            assert [key for key, _ in model.constraints.items()] == list(reference), (trial, step)
            assert [str(c) for _, c in model.constraints.items()] == list(reference.values()), (trial, step)
        assert PyModel.decode(model.encode()).equal_contents(model)
