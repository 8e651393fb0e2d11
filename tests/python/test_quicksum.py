"""quicksum(iterable, start=None): the start it infers, accumulation into `start`, array-likes,
wrapper objects, and errors of the items and of the iterator."""
import contextlib

import numpy as np
import pytest
import tessaro_testhooks as th

from tessaro._ts import (PyConstraint, PyDifferentEnvsError, PyEnvironment, PyExpression,
                         PyStartCannotBeInferredError, PyVariable, PyVtype, quicksum)

NO_START = "^start cannot be inferred and no active environment found.$"


class Holder:
    def __init__(self, **attributes):
        vars(self).update(attributes)


class Raising:
    """Every private attribute raises when read."""

    def __getattr__(self, name):
        if name.startswith("__"):
            raise AttributeError(name)
        raise KeyError(name)


@pytest.fixture
def env():
    return PyEnvironment()


def names(env, *names):
    return [PyVariable(name, PyVtype.Binary, env=env) for name in names]


def test_signature_and_module():
    assert quicksum.__text_signature__ == "(iterable, start=None)" and quicksum.__doc__ is None
    with pytest.raises(TypeError, match=r"^quicksum\(\) missing 1 required positional argument: 'iterable'$"):
        quicksum()
    with pytest.raises(TypeError, match=r"^quicksum\(\) got an unexpected keyword argument 'begin'$"):
        quicksum([], begin=None)


def test_start_from_the_active_environment_or_the_items(env):
    x, y = names(env, "x", "y")
    for items in ([], [1, 2, 3], (i for i in range(3))):
        with pytest.raises(PyStartCannotBeInferredError, match=NO_START):
            quicksum(items)
    with env:
        assert str(quicksum([])) == "0" and quicksum([]).environment.id == env.id
        six = quicksum(iterable=[1, 2, 3.0])
        assert (six.get_offset(), six.degree()) == (6.0, 0)
        with pytest.raises(PyDifferentEnvsError, match="^different environments encountered$"):
            quicksum([PyVariable("z", PyVtype.Binary, env=PyEnvironment())])  # the active one wins
    total = quicksum([x, 2, y])
    assert str(total) == "x + y + 2" and total.environment.id == env.id
    # The last item with an environment decides.
    other = PyEnvironment()
    (z,) = names(other, "z")
    with pytest.raises(PyDifferentEnvsError):
        quicksum([x, z])
    assert quicksum([Holder(_v=x), 1, Holder(_expr=2 * y)]).environment.id == env.id


def test_start_is_added_into(env):
    x, y, z = names(env, "x", "y", "z")
    s = 1 + z
    result = quicksum([x, y], start=s)
    assert result is not s and type(result) is PyExpression
    assert str(s) == str(result) == "x + y + z + 1"
    result += 5
    assert s.get_offset() == 6.0 and th.handle_count(s) == 2
    # The start among the items: its value as it was when added.
    assert str(quicksum([s, s], start=s)) == "4 x + 4 y + 4 z + 24"
    for start in (0, y, "s"):
        with pytest.raises(TypeError, match=r"^argument 'start': Expected \(Py\)Expression$"):
            quicksum([x], start=start)
    assert str(quicksum([x], start=None)) == "x"


def test_start_through_a_view_changes_the_model(env):
    x, y = names(env, "x", "y")
    view = th.objective_view(x + 0)
    twin = PyExpression._from_capsule(view._to_capsule())
    quicksum([y, twin, 1], start=view)
    assert str(twin) == "2 x + 2 y + 1"


def test_array_likes_are_flattened(env):
    x, y, z, w = names(env, "x", "y", "z", "w")
    grid = np.array([[x, 2 * y], [z, 3]], dtype=object)
    assert str(quicksum(grid)) == "x + 2 y + z + 3"
    assert str(quicksum(np.array([1.5, 2.5]), start=PyExpression(env))) == "4"

    class MyArrayList(list):
        def flatten(self):
            return [w, w]

    assert str(quicksum(MyArrayList([x]))) == "2 w"

    class NoFlattenARRAY(list):
        pass

    with pytest.raises(AttributeError):
        quicksum(NoFlattenARRAY([x]))
    with pytest.raises(TypeError, match="object is not iterable"):
        quicksum(5)


def test_wrapper_lookups_that_raise_are_dropped(env):
    x, y = names(env, "x", "y")
    with pytest.raises(TypeError, match=r"^quicksum\(\) items must be numbers, variables or expressions, not Raising$"):
        quicksum([x, Raising()])
    with pytest.raises(TypeError, match=r"^failed to extract enum OpsOther \('Expr \| Var \| Num'\)"):
        quicksum([x, Raising()], start=PyExpression(env))
    assert str(quicksum([Holder(_expr=x + 1), Holder(_v=y), True])) == "x + y + 2"


@pytest.mark.parametrize("item, error, text", [
    (lambda x: x <= 1, TypeError, r"^failed to extract enum OpsOther \('Expr \| Var \| Num'\)\n- variant Expr"),
    (lambda x: "a", TypeError, r"^failed to extract enum OpsOther"),
    (lambda x: Holder(_expr=x), TypeError, r"^Expected \(Py\)Expression$"),
    (lambda x: Holder(_v=x + 1), TypeError, r"^Expected \(Py\)Variable$"),
])
def test_item_errors_while_adding(env, item, error, text):
    (x,) = names(env, "x")
    start = PyExpression(env)
    with pytest.raises(error, match=text):
        quicksum([x, item(x), x], start=start)
    assert str(start) == "x"  # the items before the failing one stay added


@pytest.mark.parametrize("item, text", [
    (lambda x: Holder(_expr=x), "^'PyVariable' object cannot be cast as 'PyExpression'$"),
    (lambda x: Holder(_v=3), "^'int' object cannot be cast as 'PyVariable'$"),
])
def test_item_errors_while_inferring(env, item, text):
    (x,) = names(env, "x")
    with pytest.raises(TypeError, match=text):
        quicksum([x, item(x)])


def test_iterator_errors(env):
    x, y = names(env, "x", "y")
    pulled = []

    def generator():
        yield x
        pulled.append(1)
        raise ValueError("stop")

    start = PyExpression(env)
    with pytest.raises(ValueError, match="^stop$"):
        quicksum(generator(), start=start)
    assert str(start) == "x"
    with pytest.raises(ValueError, match="^stop$"):
        quicksum(generator())  # raised where the inference reaches it
    # Gathering ends at the iterator's error: its later items are never asked for.

    class Stubborn:
        calls = 0

        def __iter__(self):
            return self

        def __next__(self):
            Stubborn.calls += 1
            raise RuntimeError("again")

    with pytest.raises(RuntimeError, match="^again$"):
        quicksum(Stubborn(), start=start)
    assert Stubborn.calls == 1

    def bad_then_raising():
        yield x
        yield "a"
        raise ValueError("stop")

    # Adding meets the bad item before the error's place, and so does the check of the items that
    # comes before a start is inferred.
    with pytest.raises(TypeError):
        quicksum(bad_then_raising(), start=start)
    with pytest.raises(TypeError, match="not str$"):
        quicksum(bad_then_raising())


def test_a_constraint_item_names_the_union(env):
    (x,) = names(env, "x")
    with pytest.raises(TypeError) as raised:
        quicksum([x, x <= 1], start=PyExpression(env))
    assert str(raised.value).startswith("failed to extract enum OpsOther ('Expr | Var | Num')")
    assert "caused by TypeError: must be real number, not builtins.PyConstraint" in str(raised.value)
    assert isinstance(x <= 1, PyConstraint)


NOT_AN_OPERAND = "quicksum() items must be numbers, variables or expressions, not {}"


@pytest.mark.parametrize("items, kind, note", [
    (lambda x: {"a": x}, "str", ["a dict gives its keys: quicksum(d.values()) adds its values"]),
    (lambda x: [x, "a", 2], "str", None),
    (lambda x: ["a", x <= 1], "str", None),  # the first such item
    (lambda x: [2 * x, x <= 1, "a"], "PyConstraint", None),
    (lambda x: iter([1.5, None]), "NoneType", None),
])
def test_an_item_that_is_no_operand_is_named_before_a_start_is_inferred(env, items, kind, note):
    (x,) = names(env, "x")
    for active in (False, True):  # the start would come from the items, or from the environment
        with env if active else contextlib.nullcontext():
            with pytest.raises(TypeError) as raised:
                quicksum(items(x))
        assert type(raised.value) is TypeError and str(raised.value) == NOT_AN_OPERAND.format(kind)
        assert getattr(raised.value, "__notes__", None) == note
    # Without any item the start still cannot be inferred; numbers and big ints are operands.
    with pytest.raises(PyStartCannotBeInferredError, match=NO_START):
        quicksum({})
    assert str(quicksum([x, True, np.float64(0.5)])) == "x + 1.5"
    with pytest.raises(TypeError, match=r"^failed to extract enum OpsOther"):
        quicksum([x, 10**400])


# ---- items that nothing else can reach are added from what was taken of them while gathering ----

def added_one_by_one(start, items):
    for item in items:
        start += item
    return start


def test_fresh_items_sum_bit_for_bit_as_in_place_additions(env):
    x, y, z = names(env, "x", "y", "z")
    n = PyVariable("n", PyVtype.Integer, env=env)
    # Each case makes its items afresh, so that only the generator hands them over.
    cases = [
        [lambda c=c: c * x * y for c in (1e16, 1.0, 1.0, -1e16)],  # rounds in item order
        [lambda v=v: v for v in (1e16, 1.0, 1.0, 2**70, -0.0, 0.0)],
        [lambda: x + y - x, lambda: -0.0 * x, lambda: 0.5 * x * n + 0.25, lambda: x * y * z,
         lambda: PyExpression(env), lambda: 3 * z],
        [lambda: 1.5 * x * y, lambda: 0.0 * x * y + 0, lambda: 1.0 * y, lambda: PyExpression(env) + 0.0],
    ]
    starts = [lambda: None, lambda: -1.0 * (PyExpression(env) + 0.0), lambda: 1e16 * x * y + 1e16]
    for case in cases:
        for start in starts:
            expected = PyExpression(env) if start() is None else start()
            for make in case:
                expected += make()
            with env:
                result = quicksum((make() for make in case), start=start())
            assert result.encode(None) == expected.encode(None), (str(result), str(expected))
    # The float oracle for rounding in item order.
    s = 1e16 * x * y + 1e16
    quicksum((c * x * y + 1.0 for c in (1.0, 1.0, 1.0)), start=s)
    assert s.get_quadratic(x, y) == s.get_offset() == ((1e16 + 1.0) + 1.0) + 1.0 == 1e16


def test_fresh_items_that_come_first_are_summed_while_gathering(env):
    # Without `start`, the sum of a leading run of fresh items is made while the generator runs;
    # it is the same to the bit, and a sum on another environment refuses it after the generator
    # has run to its end, as before.
    x, y = names(env, "x", "y")
    kept = 2.0 * y  # still reachable: kept, and added at its turn
    makes = [lambda: 1e16 * x * y, lambda: 1.0 * x * y, lambda: -0.0, lambda: 1.0 * x * y, lambda: kept,
             lambda: 0.5, lambda: -1e16 * x * y, lambda: 3.0 * x]
    expected = PyExpression(env)
    for make in makes:
        expected += make()
    assert quicksum(make() for make in makes).encode(None) == expected.encode(None)
    with env:
        assert quicksum(make() for make in makes).encode(None) == expected.encode(None)
    made = []
    with PyEnvironment():
        with pytest.raises(PyDifferentEnvsError):
            quicksum(made.append(make) or make() for make in makes)
    assert len(made) == len(makes)
    # A kept item ends the leading run: the fresh items after it are added after it, not into the
    # leading sum ((1e16 + 1) + 1) - 1e16 rounds to 0; (1e16 + 1 - 1e16) + 1 would be 1.
    reachable = 1.0 * x * y

    def fresh(number):
        yield 1e16 * x * y
        yield reachable
        yield 1.0 * x * y
        if number:
            yield 2.0
        yield -1e16 * x * y

    for number in (False, True):
        assert quicksum(fresh(number)).get_quadratic(x, y) == 0.0


def test_items_still_reachable_are_read_at_their_turn(env):
    x, y = names(env, "x", "y")

    def mutating():
        e = x + 0  # the generator keeps a reference
        yield e
        e += y
        yield 1.0

    assert str(quicksum(mutating())) == "x + y + 1"

    def sharing_a_cell():
        s = PyExpression(env)
        yield quicksum([x], start=s)  # an object of its own, on the cell of s
        s += y

    assert str(quicksum(sharing_a_cell())) == "x + y"


def test_an_item_of_another_environment_in_the_middle(env):
    x, y, z = names(env, "x", "y", "z")
    (w,) = names(PyEnvironment(), "w")
    s = 1 + z
    with pytest.raises(PyDifferentEnvsError, match="^different environments encountered$"):
        quicksum((2.0 * v for v in (x, w, y)), start=s)
    assert str(s) == "2 x + z + 1"  # the items before it are in `start`, the later ones not
    s = 1 + z
    with pytest.raises(PyDifferentEnvsError):
        quicksum((item for item in (3.0, 2.0 * x, 4, w * 1.0, 5.0, y * 1.0)), start=s)
    assert str(s) == "2 x + z + 8"


def test_inference_across_fresh_and_kept_items_of_two_environments(env):
    x, y = names(env, "x", "y")
    other = PyEnvironment()
    (w,) = names(other, "w")
    # The last item with an environment decides, whether it was kept or taken while gathering.
    for items in ([1.0 * x, w], [w, 1.0 * x], [1.0 * w, 2, 1.0 * x, 3]):
        with pytest.raises(PyDifferentEnvsError, match="^different environments encountered$"):
            quicksum(item for item in items)
    total = quicksum(v * 1.0 for v in (x, y))
    assert str(total) == "x + y" and total.environment.id == env.id
    assert quicksum(1.0 * v for v in (w,)).environment.id == other.id


def test_a_generator_raising_after_fresh_items(env):
    x, y = names(env, "x", "y")

    def generator():
        yield 2.0 * x
        yield 3.0
        yield x * y * 1.5
        raise ValueError("stop")

    s = PyExpression(env)
    with pytest.raises(ValueError, match="^stop$"):
        quicksum(generator(), start=s)
    assert str(s) == "1.5 x y + 2 x + 3"
    with pytest.raises(ValueError, match="^stop$"):
        quicksum(generator())  # raised where the inference reaches it


def test_fresh_items_of_other_kinds_are_kept(env):
    x, y = names(env, "x", "y")

    class Sub(PyExpression):
        @property
        def _expr(self):
            return 10 * y

    def sub(v):
        s = Sub(env)
        s += v
        return s

    assert str(quicksum(sub(v) for v in (x, x))) == "20 y"  # each through its `_expr`

    class Number(float):
        pass

    s = PyExpression(env)
    with pytest.raises(TypeError, match=r"^failed to extract enum OpsOther"):
        quicksum((item for item in (Number(2.5), x, 10**400, 1.0)), start=s)
    assert str(s) == "x + 2.5"  # a number too large for a float is refused at its turn
