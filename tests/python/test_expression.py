"""Expressions: creation and copies onto a new environment, term access, term iteration and the
term views, evaluation on a sample, substitution and separation, the text, capsules, views of a
model's objective and expressions that still name a removed variable."""
import math
import re

import pytest
import tessaro_testhooks as th

from tessaro._ts import (PyConstant, PyDifferentEnvsError, PyEnvironment, PyExpression, PyExpressionIterator,
                         PyHigherOrder, PyLinear, PyNoActiveEnvironmentFoundError, PyQuadratic, PyVariable,
                         PyVariableNotExistingError, PyVtype)


class Holder:
    def __init__(self, **attributes):
        vars(self).update(attributes)


def variables(env, *names, vtype=PyVtype.Binary):
    return [PyVariable(name, vtype, env=env) for name in names]


def capsule_name(capsule):
    return re.fullmatch(r'<capsule object "([^"]*)" at 0x[0-9a-f]+>', repr(capsule)).group(1)


def terms(expression):
    """The terms of `items()` as (kind, names, bias)."""
    out = []
    for view, bias in expression.items():
        match view:
            case PyLinear(var):
                out.append(("linear", [var.name], bias))
            case PyQuadratic(a, b):
                out.append(("quadratic", [a.name, b.name], bias))
            case PyHigherOrder(vs):
                out.append(("higher", [v.name for v in vs], bias))
            case PyConstant():
                out.append(("constant", [], bias))
    return out


# ---- creation ---------------------------------------------------------------------------------

def test_constructor_and_const():
    env, other = PyEnvironment(), PyEnvironment()
    with pytest.raises(PyNoActiveEnvironmentFoundError, match="^no active environment found.$"):
        PyExpression()
    with env:
        assert PyExpression().environment.id == env.id
        assert PyExpression(other).environment.id == other.id
        assert PyExpression(env=Holder(_env=other)).environment.id == other.id
        c = PyExpression.const(3)
    assert (c.get_offset(), c.degree(), str(c)) == (3.0, 0, "3")
    assert PyExpression.const(True, env).get_offset() == 1.0
    with pytest.raises(TypeError, match="^argument 'val': must be real number, not str$"):
        PyExpression.const("3")  # before the environment is looked for
    with pytest.raises(OverflowError):
        PyExpression.const(2**2000, env)
    with pytest.raises(TypeError, match=r"^argument 'env': Expected \(Py\)Environment$"):
        PyExpression(5)


def test_results_are_of_the_class_itself():
    env = PyEnvironment()
    (x,) = variables(env, "x")

    class Sub(PyExpression):
        pass

    s = Sub(env)
    assert type(s) is Sub
    for made in (Sub.const(1, env), Sub.deep_clone_many([s])[0], s + 1, 1 - s, s * x, -s, s ** 2):
        assert type(made) is PyExpression
    before = s
    s += x
    assert s is before and str(s) == "x"


def test_deep_clone_many():
    env, other = PyEnvironment(), PyEnvironment()
    x, y = variables(env, "x", "y")
    (z,) = variables(other, "z")
    a, b = 2 * x + 1, x * y
    copies = PyExpression.deep_clone_many((a, Holder(_expr=b)))
    assert [str(c) for c in copies] == ["2 x + 1", "x y"]
    copy_env = copies[0].environment
    assert copy_env.id != env.id and copies[1].environment.id == copy_env.id
    assert [(v.name, v.id) for v in copy_env.variables()] == [("x", 0), ("y", 1)]
    copies[0] += copies[1]
    assert str(a) == "2 x + 1" and copies[0].equal_contents(a + b)
    assert PyExpression.deep_clone_many([]) == []
    with pytest.raises(PyDifferentEnvsError, match="^different environments encountered$"):
        PyExpression.deep_clone_many([a, z + 1])
    with pytest.raises(TypeError, match="^argument 'exprs': Can't extract `str` to `Vec`$"):
        PyExpression.deep_clone_many("ab")
    with pytest.raises(TypeError, match=r"^argument 'exprs': Expected \(Py\)Expression$"):
        PyExpression.deep_clone_many([a, x])


def test_deep_clone_many_uses_one_environment_id_also_when_it_fails():
    env, other = PyEnvironment(), PyEnvironment()
    (x,) = variables(env, "x")
    (z,) = variables(other, "z")
    a, c = x + 1, z + 1
    before = PyEnvironment().id
    with pytest.raises(PyDifferentEnvsError):
        PyExpression.deep_clone_many([a, c])
    assert PyEnvironment().id == before + 2
    PyExpression.deep_clone_many([])
    assert PyEnvironment().id == before + 3


# ---- term access ------------------------------------------------------------------------------

def test_empty_expression():
    e = PyExpression(PyEnvironment())
    assert (e.get_offset(), e.degree(), e.is_constant(), e.has_quadratic(), e.has_higher_order()) == (
        0.0, 0, True, False, False)
    assert (e.variables(), e.linear_items(), e.quadratic_items(), e.higher_order_items(), e.num_variables) == (
        [], [], [], [], 0)
    assert list(e.items()) == []


def test_cancelled_terms_stay_in_the_stores():
    env = PyEnvironment()
    x, y, z = variables(env, "x", "y", "z", vtype=PyVtype.Integer)
    e = x - x
    [(var, bias)] = e.linear_items()
    assert var.is_equal(x) and bias == 0.0
    assert [v.name for v in e.variables()] == ["x"] and e.num_variables == 1
    # The entries stay, but count for no degree (as for the hash and the bytes).
    assert (e.degree(), e.is_constant(), list(e.items())) == (0, True, [])
    q = x * y - y * x
    assert [(u.name, v.name, b) for u, v, b in q.quadratic_items()] == [("x", "y", 0.0)]
    assert (q.degree(), q.has_quadratic(), terms(q)) == (0, False, [])
    # The zero rule of the stores: higher-order terms count while not every bias is zero.
    h = x * y * z - x * x * y
    assert (h.degree(), h.has_higher_order(), h.is_constant()) == (3, True, False)
    gone = x * y * z - z * y * x
    assert (gone.degree(), gone.has_higher_order(), gone.higher_order_items()[0][1]) == (0, False, 0.0)


def test_coefficients():
    env, other = PyEnvironment(), PyEnvironment()
    x, y = variables(env, "x", "y")
    n, b = variables(env, "n", "b2", vtype=PyVtype.Integer)
    (stranger,) = variables(other, "s")  # id 0 here, x's id there
    e = 3 * x * y + 2 * x + n * n * b + 0.5
    assert (e.get_offset(), e.get_linear(x), e.get_linear(stranger), e.get_linear(Holder(_v=y))) == (0.5, 2.0, 2.0, 0.0)
    assert e.get_quadratic(x, y) == e.get_quadratic(y, x) == 3.0
    assert e.get_quadratic(x, x) == 0.0 and (n * n).get_quadratic(n, n) == 1.0
    assert e.get_higher_order([b, n, n]) == e.get_higher_order((n, b, n)) == 1.0
    assert e.get_higher_order([n, b]) == e.get_higher_order([]) == 0.0
    assert (x + 1).get_quadratic(x, y) == (x + 1).get_higher_order([x, y, n]) == 0.0
    for call, name, text in [
        (lambda: e.get_linear(1), "var", r"Expected \(Py\)Variable"),
        (lambda: e.get_quadratic(1, 2), "u", r"Expected \(Py\)Variable"),
        (lambda: e.get_quadratic(x, 2), "v", r"Expected \(Py\)Variable"),
        (lambda: e.get_higher_order("xy"), "vars", "Can't extract `str` to `Vec`"),
        (lambda: e.get_higher_order(5), "vars", "'int' object cannot be cast as 'Sequence'"),
        (lambda: e.get_higher_order([x, 5]), "vars", r"Expected \(Py\)Variable"),
    ]:
        with pytest.raises(TypeError, match=f"^argument '{name}': {text}$"):
            call()


def test_term_lists_and_variables():
    env = PyEnvironment()
    x, y = variables(env, "x", "y")
    n, m = variables(env, "n", "m", vtype=PyVtype.Integer)
    e = 2 * m + x + 5 * n * n * m + 3 * y * x + 4 * (~x) * y
    assert [(v.name, b) for v, b in e.linear_items()] == [("x", 1.0), ("m", 2.0)]
    assert [(u.name, v.name, b) for u, v, b in e.quadratic_items()] == [("x", "y", 3.0), ("y", "~x", 4.0)]
    assert [([v.name for v in vs], b) for vs, b in e.higher_order_items()] == [(["n", "n", "m"], 5.0)]
    # Linear ids, then the quadratic entries, then the higher-order keys; inverted binaries left out.
    assert [v.name for v in e.variables()] == ["x", "m", "y", "n"] and e.num_variables == 4
    assert ((~x) + 0).variables() == [] and [v.name for v in (x + ~x).variables()] == ["x"]
    assert e.environment.id == env.id and e.environment is not e.environment


def test_items_and_term_views():
    env = PyEnvironment()
    x, y = variables(env, "x", "y")
    n, m = variables(env, "n", "m", vtype=PyVtype.Integer)
    e = n * n * n + 3 * y * x + 2 * x + 2.5
    it = e.items()
    assert type(it) is PyExpressionIterator and iter(it) is it
    assert terms(e) == [("linear", ["x"], 2.0), ("quadratic", ["x", "y"], 3.0), ("higher", ["n", "n", "n"], 1.0),
                        ("constant", [], 2.5)]
    views = [view for view, _ in e.items()]
    assert [str(v) for v in views] == ["Linear(x)", "Quadratic(x, y)", "HigherOrder(n, n, n)", "Constant()"]
    assert views[0].var.is_equal(x) and views[1].var_a.is_equal(x) and views[1].var_b.is_equal(y)
    assert [v.name for v in views[2].vars] == ["n", "n", "n"] and views[2].vars is not views[2].vars
    assert str((n * n).items().__next__()[0]) == "Quadratic(n, n)"
    assert (PyLinear.__match_args__, PyQuadratic.__match_args__, PyHigherOrder.__match_args__) == (
        ("var",), ("var_a", "var_b"), ("vars",))
    assert not hasattr(PyConstant, "__match_args__")
    assert list(it) and list(it) == [] and next(e.items())
    with pytest.raises(StopIteration):
        next(it)
    # A snapshot: later changes are not seen.
    snapshot = e.items()
    e += 7 * m
    assert len(list(snapshot)) == 4 and len(list(e.items())) == 5
    for cls in (PyConstant, PyLinear, PyQuadratic, PyHigherOrder, PyExpressionIterator):
        with pytest.raises(TypeError):
            cls()
    type("Sub", (PyLinear,), {})
    with pytest.raises(TypeError):
        type("Sub", (PyExpressionIterator,), {})


@pytest.mark.parametrize("offset, expected", [(0.0, []), (-0.0, []), (2.5, [2.5])])
def test_offset_in_items(offset, expected):
    e = PyExpression.const(offset, PyEnvironment())
    assert [b for _, b in e.items()] == expected
    assert math.isnan(list(PyExpression.const(math.nan, PyEnvironment()).items())[0][1])


# ---- evaluation, substitution, separation -----------------------------------------------------

def test_evaluate_sample():
    env = PyEnvironment()
    x, y = variables(env, "x", "y")
    (z,) = variables(env, "z", vtype=PyVtype.Integer)
    e = x + 2 * y * z + 1
    assert e.evaluate_sample({"x": 1, "y": 1, "z": 3}) == 8.0
    assert e.evaluate_sample({x: 1, y: True, Holder(_v=z): 3.5, "unknown": 9}) == 9.0
    other = PyEnvironment()
    assert e.evaluate_sample({v: 1 for v in variables(other, "x", "y", "z")}) == 4.0  # by name
    assert e.evaluate_sample({x: 1.0, "x": 0.0, "y": 0, "z": 0}) == 1.0  # the later entry
    with pytest.raises(PyVariableNotExistingError, match="^variable does not exist: z$"):
        (x + 2 * y).evaluate_sample({"x": 1, "y": 2})  # every variable of the environment
    assert PyExpression.const(4, PyEnvironment()).evaluate_sample({}) == 4.0


def test_evaluate_inverted_binary():
    env = PyEnvironment()
    (x,) = variables(env, "x")
    e = (~x) + 0
    assert e.evaluate_sample({"x": 1.0}) == 0.0
    assert e.evaluate_sample({"x": 0.0, "~x": 0.0}) == 1.0  # the partner decides
    with pytest.raises(PyVariableNotExistingError, match="^variable does not exist: x$"):
        e.evaluate_sample({"~x": 1.0})


@pytest.mark.parametrize("sample, reason", [
    ({1: 3.0}, "keys have to be 'str' or 'Variable'"),
    ({"x": "a"}, "must be real number, not str"),
])
def test_evaluate_sample_refusals(sample, reason):
    (x,) = variables(PyEnvironment(), "x")
    with pytest.raises(TypeError) as raised:
        (x + 0).evaluate_sample(sample)
    assert str(raised.value) == (
        "argument 'sample': failed to extract enum SampleIn ('Sample | Dict')\n"
        "- variant Sample (Sample): TypeError: failed to extract field SampleIn::Sample.0, caused by TypeError: "
        "'dict' object cannot be cast as 'PySampleView'\n"
        f"- variant Dict (Dict): TypeError: failed to extract field SampleIn::Dict.0, caused by TypeError: {reason}")


def test_substitute():
    env, other = PyEnvironment(), PyEnvironment()
    x, y = variables(env, "x", "y")
    (n,) = variables(env, "n", vtype=PyVtype.Integer)
    (z,) = variables(other, "z")
    e = 3 * x * y + 2 * x + 1
    assert str(e.substitute(x, n)) == "3 y n + 2 n + 1"
    assert str(e.substitute(target=x, replacement=Holder(_expr=y + 1))) == "8 y + 3"  # y * y = y
    assert str(e.substitute(n, x)) == str(e)  # the target does not occur
    assert str(e) == "3 x y + 2 x + 1"
    with pytest.raises(TypeError, match=r"^argument 'replacement': failed to extract enum Replacement \('Var \| Expr'\)"):
        e.substitute(x, 5)
    with pytest.raises(TypeError, match=r"^argument 'target': Expected \(Py\)Variable$"):
        e.substitute(5, x)
    for target, replacement in ((x, z), (z, x)):
        with pytest.raises(PyDifferentEnvsError):
            e.substitute(target, replacement)


def test_separate():
    env = PyEnvironment()
    x, y, w = variables(env, "x", "y", "w")
    e = 3 + 2 * x + 4 * x * y + 5 * y + (w - w)
    touched, rest = e.separate([x])
    assert (str(touched), str(rest)) == ("4 x y + 2 x", "5 y + 3")
    assert touched.linear_items()[0][0].is_equal(x) and len(rest.linear_items()) == 1  # zero terms go nowhere
    none, everything = e.separate(())
    assert (str(none), none.get_offset(), str(everything)) == ("0", 0.0, str(e))
    with pytest.raises(TypeError, match="^argument 'variables': Can't extract `str` to `Vec`$"):
        e.separate("x")
    with pytest.raises(PyDifferentEnvsError):
        e.separate([x, variables(PyEnvironment(), "q")[0]])


# ---- text -------------------------------------------------------------------------------------

def text_cases():
    env = PyEnvironment()
    x, y, z = variables(env, "x", "y", "z", vtype=PyVtype.Integer)
    (b,) = variables(env, "b")
    return [
        (x + 2 * y - 3, "x + 2 y - 3"),
        (-x - y, "-x - y"),
        (x * x + 2 * x * y - 3 * z + 0.5, "x^2 + 2 x y - 3 z + 0.5"),
        (x * y - 3 * z, "x y - 3 z"),
        (PyExpression.const(2.5, env), "2.5"),
        (PyExpression.const(-4, env), "-4"),
        (PyExpression(env), "0"),
        (-2 * x * x * y + z, "-2 x^2 y + z"),
        (x * x * y, "x^2 y"),
        (x * x * x + y, "x^3 + y"),
        ((math.nan * x).separate([x])[0], "NaN x"),
        (math.nan * x, "NaN x + NaN"),
        (PyExpression.const(math.nan, env), "NaN"),
        (PyExpression.const(math.inf, env), "inf"),
        (PyExpression.const(-math.inf, env), "-inf"),
        (0.1 * x + 1e6, "0.1 x + 1000000"),
        (x - y + z - 1, "x - y + z - 1"),
        (z + x * y, "x y + z"),
        (x - x + 0 * y, "0"),
        ((~b) * 2 + b, "b + 2 ~b"),
    ]


@pytest.mark.parametrize("expression, text", text_cases(), ids=[t for _, t in text_cases()])
def test_text(expression, text):
    assert str(expression) == text
    assert repr(expression).startswith("<builtins.PyExpression object at 0x")


# ---- capsules and views -----------------------------------------------------------------------

def test_capsule_shares_the_cell():
    env = PyEnvironment()
    (x,) = variables(env, "x")
    e = x + 1
    capsule = e._to_capsule()
    assert capsule_name(capsule) == "builtins.capsule.PyExprContent.Expr"
    twin = PyExpression._from_capsule(capsule)
    assert type(twin) is PyExpression and twin is not e and th.handle_count(e) == 3
    twin += x
    assert str(e) == "2 x + 1"
    # One cell, one lock: the twin as operand of the other, in every form.
    assert str(e + twin) == "4 x + 2" and e.is_equal(twin) and e.equal_contents(twin)
    e += twin
    assert str(twin) == "4 x + 2"
    assert PyExpression._from_capsule(capsule=capsule).is_equal(e)
    with pytest.raises(ValueError, match="^input is an unexpected capsule type.$"):
        PyExpression._from_capsule(env._to_capsule())
    with pytest.raises(TypeError, match="^argument 'capsule': 'int' object cannot be cast as 'PyCapsule'$"):
        PyExpression._from_capsule(5)


def test_view_of_a_model_objective():
    env = PyEnvironment()
    x, y = variables(env, "x", "y")
    view = th.objective_view(2 * x + 1)
    second = PyExpression._from_capsule(view._to_capsule())
    assert capsule_name(view._to_capsule()) == "builtins.capsule.PyExprContent.Model"
    assert str(second) == "2 x + 1" and view.environment.id == env.id
    view += y  # changes the model's objective, seen through every view
    assert str(second) == "2 x + y + 1" and type(view) is PyExpression
    square = view ** 2
    assert str(view) == "2 x + y + 1" and square.is_equal(view * view)
    # Two views of one objective share one lock.
    assert view.is_equal(second) and view.equal_contents(second) and str(view + second) == "4 x + 2 y + 2"
    view += second
    assert str(second) == "4 x + 2 y + 2"
    same = view
    same += same  # the same object: a new expression, the model unchanged
    assert str(view) == "4 x + 2 y + 2" and str(same) == "8 x + 4 y + 4"
    th.set_objective(view, x * y)
    assert str(second) == "x y" and (2 * x * y).equal_contents(view) is False
    # With one view, its objective is checked against the other side, whichever side it is on.
    assert second.equal_contents(x * y + x) and (x * y + x).equal_contents(second)
    assert not (x * y + x).equal_contents(x * y)
    copy = PyExpression.deep_clone_many([second])[0]
    view **= 0
    assert (str(second), str(copy)) == ("1", "x y") and copy.environment.id != env.id


# ---- removed variables ------------------------------------------------------------------------

def test_expression_naming_a_removed_variable():
    env = PyEnvironment()
    (a,) = variables(env, "a")
    (b,) = variables(env, "b", vtype=PyVtype.Integer)
    e = 3 * a + b * b + 1
    th.remove_variable(a)
    for read in (str, lambda e: e.variables(), lambda e: e.num_variables, lambda e: str(next(e.items())[0])):
        with pytest.raises(PyVariableNotExistingError, match="^variable does not exist: 0$"):
            read(e)
    view, _ = next(e.items())  # the views hold the handle: only naming it fails
    assert type(view.var) is PyVariable and view.var.is_equal(a)
    assert (e.degree(), e.get_linear(a)) == (2, 3.0)
    assert e.evaluate_sample({"b": 2}) == 5.0  # a removed variable counts as 0.0
    with pytest.raises(PyVariableNotExistingError):
        e + a


def test_inverted_binary_without_its_partner():
    env = PyEnvironment()
    x, y = variables(env, "x", "y")
    inverted = ~x
    e, plain = 2 * inverted + y, 3 * y
    th.remove_variable(x)  # a substitution removes x and leaves ~x
    assert math.isnan(e.evaluate_sample({"y": 1})) and plain.evaluate_sample({"y": 1}) == 3.0
    other = PyEnvironment()
    (p,) = variables(other, "p")
    unlinked = ~p
    th.unlink_partner(unlinked)  # as a hand-built environment can hold one
    assert math.isnan((unlinked + 1).evaluate_sample({"p": 1})) and (p + 1).evaluate_sample({"p": 1}) == 2.0
