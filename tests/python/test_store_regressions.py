"""Sums that once read wrong without a word: rows added to a store emptied by a scale by zero,
`start` among quicksum's items while it holds additions back, and the NaN a higher-order term keeps
where two meet."""
import math

import numpy as np
import pytest

from tessaro._ts import PyEnvironment, PyModel, PySense, PyVariable, PyVtype, quicksum


@pytest.fixture
def x():
    env = PyEnvironment()
    return [PyVariable(f"x{i}", PyVtype.Binary, env=env) for i in range(80)]


def ones(expr):
    return expr.evaluate_sample({f"x{i}": 1 for i in range(80)})


def chain(x, n):
    return quicksum(x[i] * x[i + 1] for i in range(n))


# A present, empty quadratic store (every road to a scale by zero), then sums bringing 16 or more
# new rows at once: each pair is held once and found again.
ZEROED = [
    ("times float zero", lambda a: 0.0 * a),
    ("times int zero", lambda a: 0 * a),
    ("times minus zero", lambda a: a * -0.0),
    ("scaled in place", lambda a: _scaled(a, 0)),
]


def _scaled(a, factor):
    a *= factor
    return a


@pytest.mark.parametrize("make", [m for _, m in ZEROED], ids=[t for t, _ in ZEROED])
@pytest.mark.parametrize("n", [15, 16, 17, 32, 39, 40, 70])
def test_sums_into_a_store_scaled_by_zero_hold_each_pair_once(x, make, n):
    t = chain(x, n)
    z = make(x[0] * x[1] + x[2] * x[3])
    z += t
    z += t
    assert ones(z) == 2 * n
    assert z.is_equal(2.0 * t)
    assert len(z.quadratic_items()) == n
    assert all(z.get_quadratic(x[i], x[i + 1]) == 2.0 for i in range(n))
    assert str(z) == str(2.0 * t)


def test_weighted_sums_with_a_zero_weight(x):
    a = x[0] * x[1] + x[2] * x[3]
    t = chain(x, 16)
    assert ones(np.dot([0.0, 1.0, 1.0], [a, t, t])) == 32
    m = PyModel("m", PySense.Min, a.environment)
    m.objective = 0 * a + t + t
    assert ones(m.objective) == 32
    b = t + 0
    d = 0 * a + t - b
    assert len(d.quadratic_items()) == 16 and all(c == 0.0 for *_, c in d.quadratic_items())


def test_start_among_the_items_while_it_holds_additions_back(x):
    for settled_first in (False, True):
        e = x[2] * x[3] + x[0] * x[1]
        if settled_first:
            str(e)
        assert str(quicksum([1.0, e], start=e)) == "2 x0 x1 + 2 x2 x3 + 2"
    e = x[2] * x[3] + x[0] * x[1]
    assert str(quicksum([e, e], start=e)) == "4 x0 x1 + 4 x2 x3"
    # The same expression met twice in one operation.
    e = x[2] * x[3] + x[0] * x[1]
    e += e
    assert str(e) == "2 x0 x1 + 2 x2 x3"
    e = x[2] * x[3] + x[0] * x[1]
    e -= e
    assert str(e) == "0"


def test_a_higher_order_nan_keeps_its_own_sign_where_two_meet(x):
    nan = float("nan")
    term = [x[1], x[2], x[3]]
    a = nan * x[1] * x[2] * x[3]
    got = (a - nan * x[1] * x[2] * x[3]).get_higher_order(term)
    assert math.isnan(got) and math.copysign(1.0, got) == 1.0
    e = nan * x[1] * x[2] * x[3]
    e -= e
    got = e.get_higher_order(term)
    assert math.isnan(got) and math.copysign(1.0, got) == 1.0
    # Linear and quadratic terms keep the negated one.
    q = nan * x[1] * x[2]
    q -= q
    assert math.copysign(1.0, q.get_quadratic(x[1], x[2])) == -1.0
