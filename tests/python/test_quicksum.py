"""quicksum(iterable, start=None): the start it infers, accumulation into `start`, array-likes,
wrapper objects, and errors of the items and of the iterator."""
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
    with pytest.raises(TypeError, match=r"^failed to extract enum OpsOther \('Expr \| Var \| Num'\)"):
        quicksum([x, Raising()])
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

    # Adding meets the bad item before the error's place; inferring a start walks to the error.
    with pytest.raises(TypeError):
        quicksum(bad_then_raising(), start=start)
    with pytest.raises(ValueError, match="^stop$"):
        quicksum(bad_then_raising())


def test_a_constraint_item_names_the_union(env):
    (x,) = names(env, "x")
    with pytest.raises(TypeError) as raised:
        quicksum([x, x <= 1])
    assert str(raised.value).startswith("failed to extract enum OpsOther ('Expr | Var | Num')")
    assert "caused by TypeError: must be real number, not builtins.PyConstraint" in str(raised.value)
    assert isinstance(x <= 1, PyConstraint)
