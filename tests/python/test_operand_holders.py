"""No operator changes an expression that something still holds: a name, a list, a NumPy array
(np.add.accumulate and np.cumsum pass the running sum borrowed from their output), a capsule, a
constraint or a model. Results of large operands share their terms until either side changes, so
each holder is checked after the results have been changed in place and after the held expression
has."""
import numpy as np
import pytest

import tessaro._ts as ts

N = 40  # past the size from which results share the terms of their left operand


@pytest.fixture
def setting():
    env = ts.PyEnvironment()
    x = [ts.PyVariable(f"x{i}", ts.PyVtype.Real, env=env) for i in range(N)]
    return env, x


def large(x, shift=0):
    """An expression of linear and quadratic terms, rebuilt alike at each call: itself a sum of
    large expressions, whose terms it may share."""
    linear = ts.quicksum((i + 1 + shift) * x[i] for i in range(N))
    return linear + ts.quicksum((i - 3.5) * x[i] * x[(i * 7 + 1) % N] for i in range(N)) + 0.5


def fingerprint(e):
    return str(e), e.encode()


def operations(x):
    """(title, operation on a held expression a): each makes a new expression from a."""
    t = 3 * x[1] * x[2] - x[5]
    return [
        ("a + t", lambda a: a + t), ("a - t", lambda a: a - t), ("t + a", lambda a: t + a),
        ("t - a", lambda a: t - a), ("a + x", lambda a: a + x[3]), ("a - x", lambda a: a - x[3]),
        ("x + a", lambda a: x[3] + a), ("x - a", lambda a: x[3] - a), ("a + 2", lambda a: a + 2),
        ("0 + a", lambda a: 0 + a), ("2 - a", lambda a: 2 - a), ("a * 2", lambda a: a * 2),
        ("2 * a", lambda a: 2 * a), ("-a", lambda a: -a), ("a * x", lambda a: a * x[4]),
        ("a + a", lambda a: a + a), ("a - a", lambda a: a - a), ("sum", lambda a: sum([t, x[2]], a)),
    ]


def exercise(x, get_held, change_held=None, reference=None):
    """Each operation on the held expression, its result changed in place and added to after, and
    the held expression unchanged throughout; then the held expression changed in place (when the
    holder allows it), the results unchanged."""
    before = fingerprint(get_held())
    reference = large(x) if reference is None else reference
    results = []
    for title, op in operations(x):
        r = op(get_held())
        want = fingerprint(op(reference))
        assert fingerprint(r) == want, title
        chained = r + x[7]
        r += 4 * x[6]
        assert fingerprint(get_held()) == before, title
        assert fingerprint(chained) == fingerprint(op(reference) + x[7]), title
        results.append((title, r, fingerprint(r)))
    if change_held is not None:
        change_held()
        assert fingerprint(get_held()) != before
    for title, r, seen in results:
        assert fingerprint(r) == seen, title


def test_a_name(setting):
    env, x = setting
    a = large(x)

    def change():
        nonlocal a
        a += 100 * x[9]

    exercise(x, lambda: a, change)


def test_a_list(setting):
    env, x = setting
    held = [large(x)]

    def change():
        held[0] += 100 * x[9]

    exercise(x, lambda: held[0], change)


def test_a_capsule(setting):
    """A capsule's object shares the content: a change through either shows in both, and in no
    result made before."""
    env, x = setting
    a = large(x)
    other = ts.PyExpression._from_capsule(a._to_capsule())

    def change():
        other_local = other
        other_local += 100 * x[9]

    exercise(x, lambda: a, change)
    assert fingerprint(a) == fingerprint(other)


def test_a_constraint(setting):
    env, x = setting
    constraint = large(x) <= 5
    before = fingerprint(constraint.lhs)
    exercise(x, lambda: constraint.lhs, reference=(large(x) <= 5).lhs)
    assert fingerprint(constraint.lhs) == before


def test_a_model(setting):
    """The objective is a view: operators on it make new expressions; `+=` on it changes the model,
    and no result made before."""
    env, x = setting
    model = ts.PyModel("m", ts.PySense.Min, env)
    model.objective = large(x)
    model.add_constraint(large(x) == 1, "c")

    def change():
        objective = model.objective
        objective += 100 * x[9]

    exercise(x, lambda: model.objective, change)
    assert fingerprint(model.constraints["c"].lhs) == fingerprint((large(x) == 1).lhs)


@pytest.mark.parametrize("reduce", [np.add.accumulate, np.cumsum])
def test_a_numpy_array(setting, reduce):
    """Each prefix of a running sum keeps its own value, though the left operand of every step is
    borrowed from the output array."""
    env, x = setting
    items = np.empty(6, dtype=object)
    for k in range(6):
        items[k] = large(x, shift=k)
    held = [fingerprint(e) for e in items]
    prefixes = reduce(items)
    for k in range(6):
        assert fingerprint(prefixes[k]) == fingerprint(ts.quicksum(large(x, shift=j) for j in range(k + 1))), k
    assert [fingerprint(e) for e in items] == held
    prefixes[2] += 100 * x[9]
    assert fingerprint(prefixes[3]) == fingerprint(ts.quicksum(large(x, shift=j) for j in range(4)))


def test_the_reductions_of_numpy(setting):
    """`c @ x`, `x.sum()` and `np.sum(x)` over an object array: the sums quicksum gives."""
    env, x = setting
    arr = np.empty(N, dtype=object)
    arr[:] = x
    c = np.arange(N) * 0.25 - 3.0
    assert fingerprint(c @ arr) == fingerprint(ts.quicksum(ci * xi for ci, xi in zip(c.tolist(), x)))
    assert fingerprint(arr.sum()) == fingerprint(ts.quicksum(x))
    assert fingerprint(np.sum(arr)) == fingerprint(ts.quicksum(x))


def test_a_failing_sum_changes_nothing(setting):
    env, x = setting
    a = large(x)
    before = fingerprint(a)
    other = ts.PyVariable("y", ts.PyVtype.Real, env=ts.PyEnvironment())
    for op in (lambda: a + other, lambda: a - other, lambda: a + 2 * other, lambda: a - 2 * other):
        with pytest.raises(ts.PyDifferentEnvsError):
            op()
        assert fingerprint(a) == before


def test_subclasses_keep_their_results(setting):
    """A subclass's operators give the class's own expressions, as before, and leave it alone."""
    env, x = setting

    class Mine(ts.PyExpression):
        pass

    a = Mine(env)
    a += large(x)
    before = fingerprint(a)
    r = a + x[1]
    assert type(r) is ts.PyExpression
    r += x[2]
    assert fingerprint(a) == before
