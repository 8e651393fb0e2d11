"""Terms added in any order read as if each addition had been placed in its store at once: ids
ascending (quadratic rows by row id, entries by column id), the biases of one id summed in the
order they came, an entry whose sum is 0.0 kept in the store and left out of texts. Checked against reference
vectors of the 9db1df1 build (tests/fixtures/gen_term_order_vectors.py) and a fold of Python floats
in arrival order. The builds that add one term at a time check the stores' invariants after every
addition (Expression::check_invariants, through the test hooks)."""
import hashlib
import json
import math
import os
import random
import struct

import pytest

import tessaro._ts as ts
import tessaro_testhooks as th

_FIXTURE = os.path.join(os.path.dirname(__file__), "..", "fixtures", "term_order_vectors.json")
with open(_FIXTURE) as _file:
    _DATA = json.load(_file)
_TABLE = [struct.unpack(">d", bytes.fromhex(bits))[0] for bits in _DATA["biases"]]


def additions(case):
    flat = case["additions"]
    return [(flat[n], None if flat[n + 1] < 0 else flat[n + 1], _TABLE[flat[n + 2]]) for n in range(0, len(flat), 3)]


def variables(size):
    env = ts.PyEnvironment()
    return env, [ts.PyVariable(f"x{i}", ts.PyVtype.Real, env=env) for i in range(size)]


def term(x, addition):
    i, j, b = addition
    return b * x[i] if j is None else b * x[i] * x[j]


def by_id(addition):
    """The store and the ids of an addition: the stable sort by it keeps each id's own order."""
    i, j, _ = addition
    return (0, i, 0) if j is None else (1, min(i, j), max(i, j))


def in_place(env, x, adds):
    e = ts.PyExpression(env)
    for a in adds:
        e += term(x, a)
        th.check_invariants(e)
    return e


def summed(env, x, adds):
    """`total = total + term` from an empty expression, as sum() with it as the start adds."""
    total = ts.PyExpression(env)
    for a in adds:
        total = total + term(x, a)
        th.check_invariants(total)
    return total


BUILDS = {
    "+= in arrival order": in_place,
    "+= ascending": lambda env, x, adds: in_place(env, x, sorted(adds, key=by_id)),
    "+= descending": lambda env, x, adds: in_place(env, x, sorted(adds, key=lambda a: tuple(-k for k in by_id(a)))),
    "quicksum of a generator": lambda env, x, adds: ts.quicksum(term(x, a) for a in adds),
    "quicksum of a list": lambda env, x, adds: ts.quicksum([term(x, a) for a in adds]),
    "sum()": lambda env, x, adds: sum(term(x, a) for a in adds),
    "total = total + term": summed,
}


def digest(data):
    return hashlib.sha256(data).hexdigest()


def sample(size):
    return {f"x{i}": 1.0 + (i % 7) / 8 for i in range(size)}


# The builds that add in another order than the additions came. Where NaNs of both signs meet in
# one sum (an offset gathers one from every product with a NaN), which one it keeps follows the
# order of the sum: those cases are compared in the order of arrival only.
REORDERED = {"+= ascending", "+= descending"}


def signed_nans(case):
    return len(_TABLE) - 1 in case["additions"][2::3] and math.copysign(1.0, _TABLE[-1]) < 0


@pytest.mark.parametrize("index, build", [(index, build) for index, case in enumerate(_DATA["cases"]) for build in BUILDS
                                          if not (build in REORDERED and signed_nans(case))])
def test_any_order_gives_the_reference_expression(index, build):
    case = _DATA["cases"][index]
    env, x = variables(case["size"])
    e = BUILDS[build](env, x, additions(case))
    assert digest(str(e).encode()) == case["text"]
    assert digest(e.encode()) == case["bytes"]
    assert e.evaluate_sample(sample(case["size"])).hex() == case["value"]
    model = ts.PyModel("m", ts.PySense.Min, env)
    model.objective = e
    # The entries that summed to 0.0 count for nothing in the hash, as in the bytes.
    assert model.hash() == case["hash"] == ts.PyModel.decode(model.encode()).hash()


def folded(adds):
    """Each store as a dict folded in arrival order: a zero addend makes no entry, a new entry starts
    from its first addend, later ones are added to it."""
    linear, quadratic = {}, {}
    for i, j, b in adds:
        if b == 0.0:
            continue
        if j is not None and 0.0 * b != 0.0:
            # b * x[i] holds the offset 0.0 * b, a NaN for b infinite or NaN: times x[j] a linear term.
            linear[j] = linear[j] + 0.0 * b if j in linear else 0.0 * b
        store, key = (linear, i) if j is None else (quadratic, (min(i, j), max(i, j)))
        store[key] = store[key] + b if key in store else b
    return linear, quadratic


def same(a, b):
    return a == b or (math.isnan(a) and math.isnan(b))


@pytest.mark.parametrize("build", ["+= in arrival order", "quicksum of a generator", "sum()"])
@pytest.mark.parametrize("seed", range(4))
def test_items_are_the_fold_in_arrival_order(seed, build):
    rng = random.Random(seed)
    values = [1.0, -1.0, 0.5, 0.1, -0.3, 0.0, -0.0, 7.0, float("nan")]
    n = 500
    adds = []
    for _ in range(3000):
        b = values[rng.randrange(len(values) - (0 if seed == 3 else 1))]
        adds.append((rng.randrange(n), None, b) if rng.random() < 0.6 else (rng.randrange(60), rng.randrange(60), b))
    env, x = variables(n)
    e = BUILDS[build](env, x, adds)
    linear, quadratic = folded(adds)
    want_linear = sorted(linear.items())  # the stores: entries that summed to 0.0 included
    got_linear = [(int(v.name[1:]), b) for v, b in e.linear_items()]
    assert [i for i, _ in got_linear] == [i for i, _ in want_linear]
    assert all(same(a, b) for (_, a), (_, b) in zip(got_linear, want_linear))
    want_quadratic = sorted(quadratic.items())
    got_quadratic = [((int(u.name[1:]), int(v.name[1:])), b) for u, v, b in e.quadratic_items()]
    assert [k for k, _ in got_quadratic] == [k for k, _ in want_quadratic]
    assert all(same(a, b) for (_, a), (_, b) in zip(got_quadratic, want_quadratic))
    shown = [b for _, b in want_linear + want_quadratic if b != 0.0] + ([e.get_offset()] if e.get_offset() != 0 else [])
    assert [b for _, b in e.items()] == pytest.approx(shown, nan_ok=True)


def test_reads_between_additions_see_every_addition():
    """A read in the middle of an out-of-order run merges what is pending, and the additions after it
    go on from there."""
    env, x = variables(400)
    order = list(range(400))
    random.Random(9).shuffle(order)
    e = ts.PyExpression(env)
    for step, k in enumerate(order, 1):
        e += (k + 1) * x[k]
        if step % 97 == 0:
            assert len(e.linear_items()) == step
            assert e.get_linear(x[k]) == k + 1
    assert [(int(v.name[1:]), b) for v, b in e.linear_items()] == [(k, k + 1.0) for k in range(400)]
