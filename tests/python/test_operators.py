"""The operators of expressions and variables: arithmetic with its NotImplemented cases, the
in-place forms, powers, and the comparisons that build constraints."""
import operator

import pytest
import tessaro_testhooks as th

from tessaro._ts import (PyComparator, PyConstraint, PyDifferentEnvsError, PyEnvironment, PyExpression,
                         PyIllegalConstraintNameError, PyTessaroError, PyVariable, PyVariableNotExistingError,
                         PyVtype, quicksum)

MODULO = "^the 'modulo' parameter is not supported.$"
TWO_VARIABLES = r"^cannot use '__eq__' on two PyVariables directly. Use '.is_equal'$"


class Holder:
    def __init__(self, **attributes):
        vars(self).update(attributes)


@pytest.fixture
def v():
    """Variables of one environment: binary x, y; spin s; integer n, m; the expression e = 2 x + 1."""
    env = PyEnvironment()
    names = dict(x=PyVtype.Binary, y=PyVtype.Binary, s=PyVtype.Spin, n=PyVtype.Integer, m=PyVtype.Integer)
    out = {name: PyVariable(name, vtype, env=env) for name, vtype in names.items()}
    out["e"] = 2 * out["x"] + 1
    out["env"] = env
    return Holder(**out)


def dead_variable(name="d"):
    env = PyEnvironment()
    var = PyVariable(name, PyVtype.Binary, env=env)
    th.remove_variable(var)
    return var


# ---- arithmetic -------------------------------------------------------------------------------

ARITHMETIC = [
    (lambda v: v.e + 3, "2 x + 4"),
    (lambda v: 3 + v.e, "2 x + 4"),
    (lambda v: v.e - 3, "2 x - 2"),
    (lambda v: 3 - v.e, "-2 x + 2"),
    (lambda v: v.e * 3, "6 x + 3"),
    (lambda v: 3 * v.e, "6 x + 3"),
    (lambda v: v.e + True, "2 x + 2"),
    (lambda v: v.e + v.y, "2 x + y + 1"),
    (lambda v: v.y + v.e, "2 x + y + 1"),
    (lambda v: v.e - v.y, "2 x - y + 1"),
    (lambda v: v.y - v.e, "-2 x + y - 1"),
    (lambda v: v.e * v.y, "2 x y + y"),
    (lambda v: v.y * v.e, "2 x y + y"),
    (lambda v: v.e * v.e, "8 x + 1"),  # x * x = x
    (lambda v: v.e + v.e, "4 x + 2"),
    (lambda v: v.e - v.e, "0"),
    (lambda v: -v.e, "-2 x - 1"),
    (lambda v: v.e * Holder(_expr=v.e), "8 x + 1"),
    (lambda v: v.e + Holder(_v=v.n), "2 x + n + 1"),
    (lambda v: v.x + 1, "x + 1"),
    (lambda v: 1 + v.x, "x + 1"),
    (lambda v: v.x - 1, "x - 1"),
    (lambda v: 1 - v.x, "-x + 1"),
    (lambda v: 2 * v.x, "2 x"),
    (lambda v: v.x * 2, "2 x"),
    (lambda v: v.x * 0, "0"),
    (lambda v: -v.x, "-x"),
    (lambda v: v.x + v.y, "x + y"),
    (lambda v: v.x - v.y, "x - y"),
    (lambda v: v.x * v.y, "x y"),
    (lambda v: v.x * v.x, "x"),
    (lambda v: v.x * ~v.x, "0"),
    (lambda v: v.s * v.s, "1"),
    (lambda v: v.n * v.n, "n^2"),
    (lambda v: v.n * v.n * v.m, "n^2 m"),
    (lambda v: v.x - v.e, "-x - 1"),
    (lambda v: v.e ** 0, "1"),
    (lambda v: PyExpression(v.env) ** 0, "1"),
    (lambda v: v.e ** 1, "2 x + 1"),
    (lambda v: (v.x + 0) ** 2, "x"),
    (lambda v: (v.n + 1) ** 2, "n^2 + 2 n + 1"),
    (lambda v: v.x ** 0, "1"),
    (lambda v: v.x ** 1, "x"),
    (lambda v: v.x ** 2, "x"),
    (lambda v: v.s ** 2, "1"),
    (lambda v: v.s ** 3, "s"),
    (lambda v: v.n ** 2, "n^2"),
    (lambda v: v.n ** 3, "n^3"),
]


@pytest.mark.parametrize("op, text", ARITHMETIC, ids=[t for _, t in ARITHMETIC])
def test_arithmetic(v, op, text):
    before = str(v.e)
    result = op(v)
    assert type(result) is PyExpression and result is not v.e
    assert str(result) == text
    assert str(v.e) == before and result.environment.id == v.env.id


UNSUPPORTED = [
    lambda v: v.e / 2, lambda v: v.e // 2, lambda v: v.e % 2, lambda v: +v.e, lambda v: abs(v.e),
    lambda v: v.e + "a", lambda v: "a" * v.e, lambda v: v.e * None, lambda v: v.e + [1],
    lambda v: v.e ** 2.0, lambda v: 2 ** v.e, lambda v: v.e ** v.e, lambda v: v.e ** v.x, lambda v: pow(v.e, 2.5, 3),
    lambda v: v.x / 2, lambda v: v.x // 2, lambda v: v.x % 2, lambda v: +v.x, lambda v: abs(v.x), lambda v: 2 ** v.x,
    lambda v: v.x + "a", lambda v: v.x * None, lambda v: pow(v.x, 2, 2.5), lambda v: v.x ** 2.5,
    lambda v: v.x ** v.e,
]


@pytest.mark.parametrize("op", UNSUPPORTED)
def test_unsupported_operands_raise_the_interpreters_type_error(v, op):
    with pytest.raises(TypeError):
        op(v)


@pytest.mark.parametrize("op, error, text", [
    (lambda v: v.e ** -1, ValueError, "^Expected a non-negative number, received: -1$"),
    (lambda v: v.x ** -1, ValueError, "^Expected a non-negative number, received: -1$"),
    (lambda v: pow(v.e, 2, 5), PyTessaroError, MODULO),
    (lambda v: pow(v.e, -1, 5), PyTessaroError, MODULO),
    (lambda v: pow(v.e, 2, 0), PyTessaroError, MODULO),
    (lambda v: pow(v.x, 2, 3), PyTessaroError, MODULO),
    # A variable refuses the modulo before it converts the exponent.
    (lambda v: pow(v.x, 2.5, 3), PyTessaroError, MODULO),
    (lambda v: v.x ** 2**70, OverflowError, None),
    (lambda v: v.e + PyVariable("z", PyVtype.Binary, env=PyEnvironment()), PyDifferentEnvsError,
     "^different environments encountered$"),
    (lambda v: PyVariable("z", PyVtype.Binary, env=PyEnvironment()) * v.e, PyDifferentEnvsError, None),
    (lambda v: v.x + PyVariable("z", PyVtype.Binary, env=PyEnvironment()), PyDifferentEnvsError, None),
    (lambda v: v.e + dead_variable(), PyDifferentEnvsError, None),  # environments first
])
def test_operator_errors(v, op, error, text):
    with pytest.raises(error, match=text):
        op(v)


def test_removed_variables():
    env = PyEnvironment()
    x = PyVariable("x", PyVtype.Binary, env=env)
    e = x + 1
    dead = PyVariable("d", PyVtype.Binary, env=env)
    th.remove_variable(dead)
    live_elsewhere = PyVariable("y", PyVtype.Binary, env=PyEnvironment())
    for op in (lambda: e + dead, lambda: dead + e, lambda: dead * 2, lambda: -dead, lambda: dead ** 2,
               lambda: 1 - dead, lambda: dead - x):
        with pytest.raises(PyVariableNotExistingError, match="^variable does not exist: 1$"):
            op()
    # `+` checks the receiver first; `-` leaves the order to the library, which compares environments first.
    with pytest.raises(PyVariableNotExistingError):
        dead + live_elsewhere
    with pytest.raises(PyDifferentEnvsError):
        dead - live_elsewhere


VNE, DIFF = PyVariableNotExistingError, PyDifferentEnvsError
PRODUCT_OPERATIONS = {
    "x * y": lambda x, y, e: x * y,
    "y * x": lambda x, y, e: y * x,
    "c * y": lambda x, y, e: 3 * y,
    "e * y": lambda x, y, e: e * y,
    "y * e": lambda x, y, e: y * e,
    "quicksum([e, y])": lambda x, y, e: quicksum([e, y]),
}
# The outcome of each operation above, in its order: the result's text or the exception class. A
# variable's own `*` checks that its receiver lives first; then the environments are compared, and
# then the operand's liveness is checked.
PRODUCT_ORDER = {
    "y live in A": ("x y", "x y", "3 y", "2 x y + y", "2 x y + y", "2 x + y + 1"),
    "y dead in A": (VNE, VNE, VNE, VNE, VNE, VNE),
    "y live in B": (DIFF, DIFF, "3 y", DIFF, DIFF, DIFF),
    "y dead in B": (DIFF, VNE, VNE, DIFF, VNE, DIFF),
    "x dead in A, y live in B": (VNE, DIFF, "3 y", DIFF, DIFF, DIFF),
}


def check_in_order(case, op, outcome):
    """x and e = 2 x + 1 live in environment A; y, the case says where."""
    a = PyEnvironment()
    x = PyVariable("x", PyVtype.Binary, env=a)
    e = 2 * x + 1
    y = PyVariable("y", PyVtype.Binary, env=a if case.endswith("in A") else PyEnvironment())
    if "y dead" in case:
        th.remove_variable(y)
    if "x dead" in case:
        th.remove_variable(x)
    if isinstance(outcome, str):
        assert str(op(x, y, e)) == outcome
    else:
        with pytest.raises(outcome):
            op(x, y, e)
    assert e.get_offset() == 1.0 and e.degree() == 1  # unchanged


@pytest.mark.parametrize("case, operation", [(case, name) for case in PRODUCT_ORDER for name in PRODUCT_OPERATIONS])
def test_the_checks_of_a_product_come_in_order(case, operation):
    check_in_order(case, PRODUCT_OPERATIONS[operation],
                   PRODUCT_ORDER[case][list(PRODUCT_OPERATIONS).index(operation)])


SUM_OPERATIONS = {
    "y + x": lambda x, y, e: y + x,
    "y - x": lambda x, y, e: y - x,
    "x + y": lambda x, y, e: x + y,
    "x - y": lambda x, y, e: x - y,
    "y + e": lambda x, y, e: y + e,
    "y - e": lambda x, y, e: y - e,
    "e + y": lambda x, y, e: e + y,
    "e - y": lambda x, y, e: e - y,
    "y + 1": lambda x, y, e: y + 1,
    "1 + y": lambda x, y, e: 1 + y,
    "y - 1": lambda x, y, e: y - 1,
    "1 - y": lambda x, y, e: 1 - y,
    "y + 3 x": lambda x, y, e: y + 3 * x,
    "y * 3 x": lambda x, y, e: y * (3 * x),
}
# As PRODUCT_ORDER: a variable's own `+` (and `*`) checks that its receiver lives first, then the
# environments, then the operand; its `-` compares the environments first; an expression's
# operators compare the environments first.
SUM_ORDER = {
    "y live in A": ("x + y", "-x + y", "x + y", "x - y", "2 x + y + 1", "-2 x + y - 1", "2 x + y + 1",
                    "2 x - y + 1", "y + 1", "y + 1", "y - 1", "-y + 1", "3 x + y", "3 x y"),
    "y dead in A": (VNE,) * 14,
    "y live in B": (DIFF,) * 8 + ("y + 1", "y + 1", "y - 1", "-y + 1", DIFF, DIFF),
    "y dead in B": (VNE, DIFF, DIFF, DIFF, VNE, DIFF, DIFF, DIFF, VNE, VNE, VNE, VNE, VNE, VNE),
    "x dead in A, y live in B": (DIFF, DIFF, VNE, DIFF, DIFF, DIFF, DIFF, DIFF, "y + 1", "y + 1", "y - 1", "-y + 1",
                                 VNE, VNE),
    "x dead in A, y dead in B": (VNE, DIFF, VNE, DIFF, VNE, DIFF, DIFF, DIFF, VNE, VNE, VNE, VNE, VNE, VNE),
}


@pytest.mark.parametrize("case, operation", [(case, name) for case in SUM_ORDER for name in SUM_OPERATIONS])
def test_the_checks_of_a_sum_come_in_order(case, operation):
    check_in_order(case, SUM_OPERATIONS[operation], SUM_ORDER[case][list(SUM_OPERATIONS).index(operation)])


def test_products_see_partners_and_removals_made_after_earlier_products():
    env = PyEnvironment()
    x, y, z = (PyVariable(name, PyVtype.Binary, env=env) for name in "xyz")
    e = 2 * x
    assert str(x * y) == "x y" and str(e * y) == "2 x y" and str(y * e) == "2 x y"
    nx = ~x  # the first partner of the environment
    for product in (x * nx, nx * x, e * nx, nx * e, quicksum([3 * x * nx])):
        assert str(product) == "0"
    assert str(e * y) == "2 x y"
    th.remove_variable(z)  # the first gap
    assert str(e * y) == "2 x y"
    for op in (lambda: x * z, lambda: z * x, lambda: 2 * z, lambda: e * z, lambda: z * e):
        with pytest.raises(PyVariableNotExistingError, match="^variable does not exist: 2$"):
            op()
    th.remove_variable(x)
    with pytest.raises(PyVariableNotExistingError, match="^variable does not exist: 0$"):
        e * y  # a stored term over a removed variable


def test_in_place_operators_change_the_object(v):
    e = v.x + 1
    holder = [e]
    same = e
    e += 1
    e -= v.y
    e *= 3
    assert e is same and str(holder[0]) == "3 x - 3 y + 6"
    e **= 2
    assert e is same and str(e) == "-18 x y + 45 x - 27 y + 36"
    e **= 0
    assert e is same and str(e) == "1"
    failed = v.x + 1
    with pytest.raises(PyDifferentEnvsError):
        failed += PyVariable("z", PyVtype.Binary, env=PyEnvironment())
    assert str(failed) == "x + 1"


@pytest.mark.parametrize("op, text", [(operator.iadd, "2 x + 2"), (operator.isub, "0"), (operator.imul, "3 x + 1")])
def test_in_place_with_itself_makes_a_new_object(v, op, text):
    # The receiver is held exclusively, so it does not fit as its own operand: `e + e` is bound.
    e = v.x + 1
    result = op(e, e)
    assert result is not e and str(e) == "x + 1"
    assert str(result) == text
    with pytest.raises(TypeError):
        e **= e


def test_variables_have_no_in_place_operators(v):
    x = v.x
    x += 1
    assert type(x) is PyExpression and type(v.x) is PyVariable and v.x.name == "x"


# ---- comparisons ------------------------------------------------------------------------------

COMPARISONS = [
    (lambda v: v.e <= 3, "2 x <= 2", "Le"),
    (lambda v: 3 >= v.e, "2 x <= 2", "Le"),
    (lambda v: 3 == v.e, "2 x == 2", "Eq"),
    (lambda v: v.e >= v.y, "2 x - y >= -1", "Ge"),
    (lambda v: v.e == v.e, "0 == 0", "Eq"),
    (lambda v: v.e == Holder(_expr=v.n + 0), "2 x - n == -1", "Eq"),
    (lambda v: v.x == v.e, "-x == 1", "Eq"),
    (lambda v: v.e == v.x, "x == -1", "Eq"),
    (lambda v: v.x == 3, "x == 3", "Eq"),
    (lambda v: 3 == v.x, "x == 3", "Eq"),
    (lambda v: 5 <= v.x, "x >= 5", "Ge"),
    (lambda v: v.x <= v.y, "x - y <= 0", "Le"),
    (lambda v: v.x >= Holder(_v=v.y), "x - y >= 0", "Ge"),
]


@pytest.mark.parametrize("op, text, comparator", COMPARISONS, ids=[t for _, t, _ in COMPARISONS])
def test_comparisons_build_constraints(v, op, text, comparator):
    constraint = op(v)
    assert type(constraint) is PyConstraint
    assert str(constraint) == text and constraint.comparator == getattr(PyComparator, comparator)
    assert str(v.e) == "2 x + 1"


@pytest.mark.parametrize("op, name", [
    (lambda v: v.e == (v.y, "cap"), "cap"),
    (lambda v: v.e <= (4, "cap"), "cap"),
    (lambda v: v.x <= (5, "room"), "room"),
    (lambda v: v.x >= (v.e, "low"), "low"),
])
def test_a_tuple_operand_names_the_constraint(v, op, name):
    assert op(v).name == name


@pytest.mark.parametrize("operand", [
    lambda v: (v.y, None), lambda v: ("cap", v.y), lambda v: [v.y, "cap"], lambda v: (v.y, "cap", 1),
    lambda v: (1, 2), lambda v: None, lambda v: "e",
])
def test_operands_that_fit_nothing_compare_by_identity(v, operand):
    assert (v.e == operand(v)) is False and (v.e != operand(v)) is True
    assert (v.x == operand(v)) is False
    with pytest.raises(TypeError):
        v.e <= operand(v)


def test_not_equal_and_orderings(v):
    assert (v.e != v.y) is False and (v.e != 3) is False and (v.x != 3) is False
    assert v.x in [3] and (v.x != "a") is True
    for op in (operator.lt, operator.gt):
        for a, b in ((v.e, 1), (1, v.e), (v.x, 3), (v.x, v.y), (v.e, v.e)):
            with pytest.raises(TypeError):
                op(a, b)


def test_equality_of_two_variables_is_refused(v):
    for op in (lambda: v.x == v.y, lambda: v.x == v.x, lambda: v.x == (v.y, "c"), lambda: v.x != v.y,
               lambda: v.x == Holder(_v=v.y)):
        with pytest.raises(PyTessaroError, match=TWO_VARIABLES):
            op()


def test_comparison_errors(v):
    elsewhere = PyVariable("z", PyVtype.Binary, env=PyEnvironment())
    with pytest.raises(PyDifferentEnvsError):
        v.e != elsewhere
    with pytest.raises(PyDifferentEnvsError):  # the sides are combined before the name is checked
        v.e == (elsewhere, "1bad")
    with pytest.raises(PyIllegalConstraintNameError,
                       match="^constraint name invalid: constraint names must start with an alphabetical "
                             "character, is 1$"):
        v.e == (v.y, "1bad")
    with pytest.raises(PyIllegalConstraintNameError, match="^constraint name invalid: constraint names cannot be "
                                                           "empty strings$"):
        v.x <= (1, "")


def test_is_equal_and_equal_contents(v):
    other = PyEnvironment()
    ox = PyVariable("x", PyVtype.Binary, env=other)
    oy = PyVariable("y", PyVtype.Binary, env=other)
    a = 3 * v.x + 2 * v.y
    assert a.is_equal(a) and a.is_equal(Holder(_expr=3 * v.x + 2 * v.y))
    assert (v.x + 1).is_equal(v.x + 2) and not (v.x + 1).equal_contents(v.x + 2)  # offsets
    assert not a.is_equal(3 * ox + 2 * oy) and a.equal_contents(3 * ox + 2 * oy)
    assert (v.x + 0).equal_contents(v.x + v.y) and not (v.x + v.y).equal_contents(v.x + 0)  # one-sided
    assert not (v.x + 5).equal_contents(v.x + 0) and (v.x + 0).equal_contents(v.x + 5)
    nan = v.x * float("nan")
    assert not nan.is_equal(nan)
    for method in (a.is_equal, a.equal_contents):
        with pytest.raises(TypeError, match=r"^argument 'other': Expected \(Py\)Expression$"):
            method(v.x)


def test_products_of_linear_expressions_round_in_pair_order():
    env = PyEnvironment()
    v = [PyVariable(f"v{i}", PyVtype.Integer if i % 2 else PyVtype.Real, env=env) for i in range(6)]
    b = PyVariable("b", PyVtype.Binary, env=env)
    e = 1e16 * v[0] + 1.0 * v[1] + 3 * v[3] - 2.5 * v[5] + v[2] - v[2] + 0.5  # v2 stored as 0.0
    f = 1.0 * v[0] + 1e16 * v[1] - 7 * v[4] + 0.0 * v[5] + 2 * v[3] - 1.0
    # A coefficient off the diagonal sums the pieces of its two pairs; the diagonal has one pair.
    assert (e * f).get_quadratic(v[0], v[1]) == (0.0 + 1e16 * 1e16) + 1.0 * 1.0
    assert (f * e).get_quadratic(v[0], v[1]) == (0.0 + 1.0 * 1.0) + 1e16 * 1e16
    assert (e * e).get_quadratic(v[0], v[0]) == 1e16 * 1e16
    # A binary term of bias 0.0 sends the product down the walk of every variable type: same bytes.
    for left, right in ((e, f), (f, e), (e, e), (f, f), (e, v[3] + 0), (v[1] * 1.0, v[1] * 2.0)):
        assert (left * right).encode(None) == (left * (right + b - b)).encode(None)
    assert (e ** 2).encode(None) == (e * (e + b - b)).encode(None)


# ---- operands of the interpreter's exact number types and of their subclasses -------------------

class Float(float):
    pass


class Int(int):
    pass


# Each operand beside one that makes the same number: a subclass, a bool or an int against the
# interpreter's float or int (NaNs with either sign bit, whose bits the bytes keep).
SAME_NUMBER = [
    (Float(2.5), 2.5), (Float(-0.0), -0.0), (Float(float("nan")), float("nan")),
    (Float(-float("nan")), -float("nan")), (Int(3), 3), (3, 3.0), (Int(-(2**60) - 1), -(2**60) - 1),
    (2**53 + 1, float(2**53 + 1)), (10**308, 1e308), (True, 1), (False, 0.0), (True, 1.0),
]
USES = {
    "c * x": lambda c, x, y: c * x,
    "x * c": lambda c, x, y: x * c,
    "c * x * y": lambda c, x, y: c * x * y,
    "x * y * c": lambda c, x, y: x * y * c,
    "c * (x + y)": lambda c, x, y: c * (x + y),
    "(x + y) - c": lambda c, x, y: (x + y) - c,
    "c - (x * y)": lambda c, x, y: c - x * y,
    "c + x": lambda c, x, y: c + x,
    "x - c": lambda c, x, y: x - c,
    "c - x": lambda c, x, y: c - x,
    "e += c, e *= c": lambda c, x, y: _in_place(x + y, c),
    "quicksum": lambda c, x, y: quicksum([x, c, c * y, c]),
    "quicksum of generated items": lambda c, x, y: quicksum(item for item in (c * x, c, x * c * y)),
    "constraint": lambda c, x, y: PyConstraint(x * y, c, PyComparator.Le, "k").lhs,
    "comparison": lambda c, x, y: (x + y >= c).lhs,
}


def _in_place(e, c):
    e += c
    e *= c
    e -= c
    return e


@pytest.mark.parametrize("operand, exact", SAME_NUMBER, ids=[repr(pair) for pair in SAME_NUMBER])
def test_every_operand_of_one_number_makes_the_same_expression(operand, exact):
    env = PyEnvironment()
    x, y = PyVariable("x", PyVtype.Real, env=env), PyVariable("y", PyVtype.Integer, env=env)
    for name, use in USES.items():
        mine, theirs = use(operand, x, y), use(exact, x, y)
        assert (str(mine), mine.encode(None).hex()) == (str(theirs), theirs.encode(None).hex()), name


class Sub(PyExpression):
    pass


def _sub(e):
    s = Sub(e.environment)
    s += e
    return s


# Each operand beside the module's own object it stands for: a wrapper's private attribute, or an
# object of a subclass. The operators, the comparisons, quicksum and the constraint constructor
# recognise an operand alike.
SAME_OBJECT = {
    "wrapped variable": (lambda x, y: Holder(_v=y), lambda x, y: y),
    "wrapped expression": (lambda x, y: Holder(_expr=x * y + 1), lambda x, y: x * y + 1),
    "subclass": (lambda x, y: _sub(x * y + 1), lambda x, y: x * y + 1),
}
OBJECT_USES = {
    "x + o": lambda o, x: x + o,
    "o + x": lambda o, x: o + x if isinstance(o, PyExpression) else x + o,
    "(x + 1) * o": lambda o, x: (x + 1) * o,
    "x - o": lambda o, x: x - o,
    "e -= o": lambda o, x: operator.isub(x + 2, o),
    "quicksum": lambda o, x: quicksum([x, o, 2.5]),
    "constraint": lambda o, x: PyConstraint(x, o, PyComparator.Le, "k").lhs,
    "comparison": lambda o, x: (x >= o).lhs,
}


@pytest.mark.parametrize("operand, plain", SAME_OBJECT.values(), ids=SAME_OBJECT.keys())
def test_every_operand_of_one_object_makes_the_same_expression(operand, plain):
    env = PyEnvironment()
    x, y = PyVariable("x", PyVtype.Real, env=env), PyVariable("y", PyVtype.Integer, env=env)
    for name, use in OBJECT_USES.items():
        mine, theirs = use(operand(x, y), x), use(plain(x, y), x)
        assert (str(mine), mine.encode(None).hex()) == (str(theirs), theirs.encode(None).hex()), name


UNION_ERROR = ("failed to extract enum OpsOther ('Expr | Var | Num')\n"
               "- variant Expr (Expr): TypeError: failed to extract field OpsOther::Expr.0, caused by TypeError: "
               "Expected (Py)Expression\n"
               "- variant Var (Var): TypeError: failed to extract field OpsOther::Var.0, caused by TypeError: "
               "Expected (Py)Variable\n"
               "- variant Num (Num): TypeError: failed to extract field OpsOther::Num.0, caused by OverflowError: "
               "int too large to convert to float")


@pytest.mark.parametrize("big", [10**400, Int(10**400)], ids=["int", "subclass"])
def test_an_int_too_large_for_a_float_fits_no_operand(v, big):
    """The operators answer NotImplemented, so the interpreter raises; the functions say why."""
    name = type(big).__name__
    for op, text in [
        (lambda: big * v.x, f"unsupported operand type(s) for *: '{name}' and 'builtins.PyVariable'"),
        (lambda: v.x * big, f"unsupported operand type(s) for *: 'builtins.PyVariable' and '{name}'"),
        (lambda: v.x * v.y * big, f"unsupported operand type(s) for *: 'builtins.PyExpression' and '{name}'"),
        (lambda: big - v.e, f"unsupported operand type(s) for -: '{name}' and 'builtins.PyExpression'"),
        (lambda: operator.iadd(v.e, big), f"unsupported operand type(s) for +=: 'builtins.PyExpression' and '{name}'"),
        (lambda: v.e <= big, f"'<=' not supported between instances of 'builtins.PyExpression' and '{name}'"),
        (lambda: quicksum([v.x, big]), UNION_ERROR),
        (lambda: PyConstraint(v.x, big, PyComparator.Le, "k"), "argument 'rhs': " + UNION_ERROR),
    ]:
        with pytest.raises(TypeError) as raised:
            op()
        assert str(raised.value) == text
    assert str(v.e) == "2 x + 1"
