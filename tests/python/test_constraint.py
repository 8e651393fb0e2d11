"""Constraints: construction from two sides and a comparator, automatic names, the name setter,
structural and content equality, the text and the capsule."""
import re

import pytest
import tessaro_testhooks as th

from tessaro._ts import (PyComparator, PyConstraint, PyDifferentEnvsError, PyEnvironment, PyExpression,
                         PyIllegalConstraintNameError, PyTessaroError, PyVariable, PyVariableNotExistingError,
                         PyVtype)

LE, EQ, GE = PyComparator.Le, PyComparator.Eq, PyComparator.Ge
TWO_NUMBERS = "^cannot create a constraint from two numerical values.$"


class Holder:
    def __init__(self, **attributes):
        vars(self).update(attributes)


@pytest.fixture
def xy():
    env = PyEnvironment()
    return PyVariable("x", PyVtype.Binary, env=env), PyVariable("y", PyVtype.Binary, env=env)


def auto_number(constraint):
    match = re.fullmatch(r"c(\d+)", constraint.name)
    assert match, constraint.name
    return int(match.group(1))


@pytest.mark.parametrize("lhs, rhs, cmp, text, rhs_value", [
    (lambda x, y: x + 3, lambda x, y: 5, LE, "x <= 2", 2.0),
    (lambda x, y: 5, lambda x, y: x, LE, "-x <= -5", -5.0),  # the comparator is never flipped
    (lambda x, y: x, lambda x, y: y, GE, "x - y >= 0", 0.0),
    (lambda x, y: x, lambda x, y: 2 * y + 1, EQ, "x - 2 y == 1", 1.0),
    (lambda x, y: x, lambda x, y: 4, EQ, "x == 4", 4.0),
    (lambda x, y: 2 * x - 1, lambda x, y: y, GE, "2 x - y >= 1", 1.0),
    (lambda x, y: 2 * x - 1, lambda x, y: 1.5, LE, "2 x <= 2.5", 2.5),
    (lambda x, y: 3, lambda x, y: 2 * y, GE, "-2 y >= -3", -3.0),
    (lambda x, y: 3, lambda x, y: y, GE, "-y >= -3", -3.0),
    (lambda x, y: Holder(_expr=x + 1), lambda x, y: Holder(_v=y), LE, "x - y <= -1", -1.0),
    (lambda x, y: x - x, lambda x, y: -0.0, EQ, "0 == 0", 0.0),
])
def test_construction(xy, lhs, rhs, cmp, text, rhs_value):
    c = PyConstraint(lhs(*xy), rhs(*xy), cmp)
    assert (str(c), repr(c), c.rhs, c.comparator) == (text, text, rhs_value, cmp)
    assert c.lhs.get_offset() == 0.0 and type(c.lhs) is PyExpression


def test_argument_errors_in_parameter_order(xy):
    x, _ = xy
    with pytest.raises(TypeError) as raised:
        PyConstraint("a", 1, LE)
    assert str(raised.value) == (
        "argument 'lhs': failed to extract enum OpsOther ('Expr | Var | Num')\n"
        "- variant Expr (Expr): TypeError: failed to extract field OpsOther::Expr.0, caused by TypeError: "
        "Expected (Py)Expression\n"
        "- variant Var (Var): TypeError: failed to extract field OpsOther::Var.0, caused by TypeError: "
        "Expected (Py)Variable\n"
        "- variant Num (Num): TypeError: failed to extract field OpsOther::Num.0, caused by TypeError: "
        "must be real number, not str")
    with pytest.raises(TypeError, match=r"^argument 'rhs': failed to extract enum OpsOther \('Expr \| Var \| Num'\)"):
        PyConstraint(1, None, "<=", 5)
    with pytest.raises(TypeError, match="^argument 'cmp': 'str' object cannot be cast as 'PyComparator'$"):
        PyConstraint(1, 2, "<=", 5)
    with pytest.raises(TypeError, match="^argument 'name': 'int' object cannot be cast as 'str'$"):
        PyConstraint(1, 2, LE, 5)
    with pytest.raises(PyTessaroError, match=TWO_NUMBERS):
        PyConstraint(1, 2, LE, "fine")
    with pytest.raises(PyTessaroError, match=TWO_NUMBERS):
        PyConstraint(1, 2, LE, "1bad")  # before the name is checked
    with pytest.raises(TypeError, match=r"PyConstraint.__new__\(\) missing 1 required positional argument: 'cmp'"):
        PyConstraint(x, 1)


def test_library_errors(xy):
    x, _ = xy
    elsewhere = PyVariable("z", PyVtype.Binary, env=PyEnvironment())
    with pytest.raises(PyDifferentEnvsError):
        PyConstraint(x, elsewhere, LE, "1bad")  # the sides before the name
    with pytest.raises(PyIllegalConstraintNameError, match="^constraint name invalid: constraint names cannot start "
                                                           "with one of 'inf, nan', is NaNa$"):
        PyConstraint(x, 1, LE, "NaNa")
    dead = PyVariable("d", PyVtype.Binary, env=x.environment)
    th.remove_variable(dead)
    with pytest.raises(PyVariableNotExistingError, match="^variable does not exist: 2$"):
        PyConstraint(dead, 1, LE)


def test_automatic_names_count_up_whatever_made_them(xy):
    x, y = xy
    first = auto_number(PyConstraint(x, 1, LE))
    assert auto_number(x <= y) == first + 1
    with pytest.raises(PyIllegalConstraintNameError):
        PyConstraint(x, 1, LE, "")  # a refused name draws no number
    assert PyConstraint(x, 1, LE, "named").name == "named"
    assert auto_number(x + 1 == 2) == first + 2


def test_name_setter(xy):
    x, _ = xy
    c = x <= 1
    c.name = "cap"
    assert c.name == "cap"
    for bad, reason in (("", "constraint names cannot be empty strings"),
                        ("Inferior", "constraint names cannot start with one of 'inf, nan', is Inferior"),
                        ("_a", "constraint names must start with an alphabetical character, is _")):
        with pytest.raises(PyIllegalConstraintNameError, match=f"^constraint name invalid: {reason}$"):
            c.name = bad
    assert c.name == "cap"
    c.name = "été"
    assert c.name == "été"
    with pytest.raises(TypeError, match="^argument 'name': 'NoneType' object cannot be cast as 'str'$"):
        c.name = None
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        del c.name
    for attribute in ("lhs", "rhs", "comparator"):
        with pytest.raises(AttributeError):
            setattr(c, attribute, 1)


def test_lhs_is_a_copy(xy):
    x, y = xy
    c = x + y <= 1
    lhs = c.lhs
    assert lhs is not c.lhs and lhs.environment.id == x.environment.id
    lhs += x
    assert str(c) == "x + y <= 1"
    assert c.comparator is not c.comparator and c.comparator is not PyComparator.Le


def test_equality(xy):
    x, y = xy
    other = PyEnvironment()
    ox, oy = PyVariable("x", PyVtype.Binary, env=other), PyVariable("y", PyVtype.Binary, env=other)
    a, b = x + y <= 1, x + y <= 1
    assert a != b and a.equal_contents(b)  # different automatic names
    b.name = a.name
    assert a == b and a == a and not (a != b)
    assert PyConstraint(x, 1, LE, "k").equal_contents(PyConstraint(ox, 1, LE, "other"))
    assert PyConstraint(x, 1, LE, "k") != PyConstraint(ox, 1, LE, "k")  # another environment
    assert not (x <= 1).equal_contents(x >= 1) and not (x <= 1).equal_contents(x <= 2)
    assert (x + y <= 1).equal_contents(Holder(_c=ox + oy <= 1))
    assert (a == 1) is False and (a != 1) is True
    with pytest.raises(TypeError, match=r"^argument 'other': Expected \(Py\)Constraint$"):
        a.equal_contents(x)
    with pytest.raises(TypeError):
        a < b
    with pytest.raises(TypeError):
        hash(a)


def test_subclasses_and_capsules(xy):
    x, _ = xy

    class Sub(PyConstraint):
        pass

    s = Sub(x, 1, GE, "s")
    assert type(s) is Sub and type(x >= 1) is PyConstraint
    capsule = s._to_capsule()
    assert re.search(r'"builtins\.capsule\.PyConstraint"', repr(capsule))
    twin = PyConstraint._from_capsule(capsule)
    assert type(twin) is PyConstraint and th.handle_count(s) == 3
    twin.name = "renamed"
    assert s.name == "renamed" and s == twin and s.equal_contents(twin)
    with pytest.raises(ValueError):
        PyConstraint._from_capsule(x._to_capsule()[1])
