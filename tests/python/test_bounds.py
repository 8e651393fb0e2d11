"""Bounds and PyUnbounded: the sides as given, the ready-made bounds, equality whatever the form, the
texts of both forms, and what a bound side accepts."""
import math
import operator

import pytest

from tessaro._ts import PyBounds, PyTessaroError, PyUnbounded

EXPECTED_SIDE = "^Expected float, None, or 'Unbounded'$"
INF, NAN = float("inf"), float("nan")


class Floatable:
    def __float__(self):
        return 2.5


class Indexable:
    def __index__(self):
        return 4


class SubUnbounded(PyUnbounded):
    pass


def unbounded_instance():
    return PyUnbounded._from_capsule("builtins.capsule.unbounded")


# (bounds, lower, upper, str, repr)
FORMS = [
    (lambda: PyBounds(), None, None, "Bounds(lower=None, upper=None)", "LazyBounds(lower=None, upper=None)"),
    (lambda: PyBounds(lower=1.5), 1.5, None, "Bounds(lower=1.5, upper=None)", "LazyBounds(lower=1.5, upper=None)"),
    (lambda: PyBounds(0, 1), 0.0, 1.0, "Bounds(lower=0, upper=1)", "LazyBounds(lower=0, upper=1)"),
    (lambda: PyBounds(upper=PyUnbounded), None, PyUnbounded, "Bounds(lower=None, upper=Unbounded)",
     "LazyBounds(lower=None, upper=Unbounded)"),
    (lambda: PyBounds(lower=-0.0), -0.0, None, "Bounds(lower=-0, upper=None)", "LazyBounds(lower=-0, upper=None)"),
    (lambda: PyBounds(5, 1), 5.0, 1.0, "Bounds(lower=5, upper=1)", "LazyBounds(lower=5, upper=1)"),
    (lambda: PyBounds(upper=INF), None, INF, "Bounds(lower=None, upper=inf)", "LazyBounds(lower=None, upper=inf)"),
    (lambda: PyBounds(upper=unbounded_instance()), None, PyUnbounded, "Bounds(lower=None, upper=Unbounded)",
     "LazyBounds(lower=None, upper=Unbounded)"),
    (lambda: PyBounds.binary(), 0.0, 1.0, "Bounds(lower=0, upper=1)", "Bounds(lower=0, upper=1)"),
    (lambda: PyBounds.spin(), -1.0, 1.0, "Bounds(lower=-1, upper=1)", "Bounds(lower=-1, upper=1)"),
    (lambda: PyBounds.integer(), 0.0, PyUnbounded, "Bounds(lower=0, upper=Unbounded)",
     "Bounds(lower=0, upper=Unbounded)"),
    (lambda: PyBounds.real(), 0.0, PyUnbounded, "Bounds(lower=0, upper=Unbounded)",
     "Bounds(lower=0, upper=Unbounded)"),
]


@pytest.mark.parametrize("make, lower, upper, text, debug", FORMS)
def test_sides_and_texts(make, lower, upper, text, debug):
    bounds = make()
    for side, expected in ((bounds.lower, lower), (bounds.upper, upper)):
        if isinstance(expected, float):
            assert type(side) is float and side == expected and math.copysign(1, side) == math.copysign(1, expected)
        else:
            assert side is expected
    assert (str(bounds), repr(bounds)) == (text, debug)


@pytest.mark.parametrize("value, side", [
    (3, 3.0), (True, 1.0), (Floatable(), 2.5), (Indexable(), 4.0), (-INF, -INF), (None, None),
    (PyUnbounded, PyUnbounded),
])
def test_accepted_side_values(value, side):
    assert PyBounds(lower=value).lower == side
    assert PyBounds(upper=value).upper == side


@pytest.mark.parametrize("value", ["0", [], SubUnbounded, object(), 2**2000])
def test_refused_side_values(value):
    for call in (lambda: PyBounds(value), lambda: PyBounds(upper=value)):
        with pytest.raises(PyTessaroError, match=EXPECTED_SIDE) as raised:
            call()
        assert type(raised.value) is PyTessaroError  # no "argument" prefix, and not a TypeError


def test_argument_errors():
    for call in (lambda: PyBounds(1, 2, 3), lambda: PyBounds(side=1), lambda: PyBounds(1, lower=2)):
        with pytest.raises(TypeError):
            call()
    with pytest.raises(TypeError):
        type("Sub", (PyBounds,), {})


class Holder:
    def __init__(self, bounds):
        self._b = bounds


@pytest.mark.parametrize("a, b, equal", [
    (PyBounds(0, 1), PyBounds.binary(), True),
    (PyBounds.integer(), PyBounds.real(), True),
    (PyBounds.integer(), PyBounds(lower=0), False),  # Unbounded is not "not given"
    (PyBounds(upper=INF), PyBounds(upper=PyUnbounded), False),
    (PyBounds(lower=-0.0), PyBounds(lower=0.0), True),
    (PyBounds(), PyBounds(None, None), True),
    (PyBounds(), PyBounds(0), False),
    (PyBounds.binary(), Holder(PyBounds(0, 1)), True),
    (PyBounds.binary(), Holder(Holder(PyBounds(0, 1))), False),
    (PyBounds.binary(), 3, False),
    (PyBounds.binary(), None, False),
])
def test_equality(a, b, equal):
    assert (a == b) is equal and (a != b) is (not equal)
    assert (b == a) is equal


def test_nan_side_is_not_equal_to_itself():
    bounds = PyBounds(upper=NAN)
    assert math.isnan(bounds.upper)
    assert (bounds == bounds, bounds != bounds) == (False, True)


def test_no_order_and_no_hash():
    a, b = PyBounds.binary(), PyBounds.binary()
    assert a == b and a is not b
    for compare in (operator.lt, operator.le, operator.gt, operator.ge):
        with pytest.raises(TypeError):
            compare(a, b)
    with pytest.raises(TypeError):
        hash(PyBounds())


# ---- PyUnbounded ------------------------------------------------------------------------------

def test_unbounded_cannot_be_called():
    text = "^Unbounded cannot be instantiated directly. Use the `Unbounded` type.$"
    for cls in (PyUnbounded, SubUnbounded):
        with pytest.raises(PyTessaroError, match=text):
            cls()
    with pytest.raises(TypeError):
        PyUnbounded(1)


def test_unbounded_instances():
    a, b = unbounded_instance(), unbounded_instance()
    assert type(a) is PyUnbounded
    assert str(a) == repr(a) == "Unbounded"
    assert a != b and a == a
    assert hash(a) != hash(b)
