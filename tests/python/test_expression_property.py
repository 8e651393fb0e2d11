"""Random polynomials over binary, spin, integer and real variables, built with the operators and
quicksum, evaluate on random samples to what a plain-Python model of the same polynomial gives
under the variable-type rules: x*x = x for binary variables, s*s = 1 for spin variables. Samples
put any value on every variable (not only 0/1 and -1/1), so that only the rules, not the values,
make the products collapse."""
import math
from collections import defaultdict

from hypothesis import assume, given, settings
from hypothesis import strategies as st

from tessaro._ts import PyEnvironment, PyExpression, PyVariable, PyVtype, quicksum

VTYPES = {"b0": PyVtype.Binary, "b1": PyVtype.Binary, "s0": PyVtype.Spin, "s1": PyVtype.Spin,
          "n0": PyVtype.Integer, "n1": PyVtype.Integer, "r0": PyVtype.Real, "r1": PyVtype.Real}
NAMES = list(VTYPES)

# Quarters as coefficients and halves as values, with the size of every term bounded (see
# `exact`), keep every sum and product exact: the two sides then agree whatever the order of their
# sums, and a difference is a fault of the algebra.
coefficients = st.integers(-16, 16).map(lambda k: k / 4)
values = st.integers(-4, 4).map(lambda k: k / 2)


# ---- the plain-Python model: a polynomial as {monomial: coefficient} --------------------------

def normalise(powers):
    """The monomial under the type rules."""
    out = []
    for name, power in sorted(powers.items()):
        kind = VTYPES[name]
        if kind == PyVtype.Binary:
            power = min(power, 1)
        elif kind == PyVtype.Spin:
            power %= 2
        if power:
            out.append((name, power))
    return tuple(out)


def constant(value):
    return {(): value}


def variable(name):
    return {((name, 1),): 1.0}


def add(p, q, sign=1.0):
    out = defaultdict(float, p)
    for monomial, coefficient in q.items():
        out[monomial] += sign * coefficient
    return dict(out)


def mul(p, q):
    out = defaultdict(float)
    for m1, c1 in p.items():
        for m2, c2 in q.items():
            powers = defaultdict(int, m1)
            for name, power in m2:
                powers[name] += power
            out[normalise(powers)] += c1 * c2
    return dict(out)


def power(p, k):
    out = constant(1.0)
    for _ in range(k):
        out = mul(out, p)
    return out


def exact(p):
    """Whether every term stays well within the 53 bits of a float for values of at most 2 in size:
    a term of degree d is a multiple of 2**-(2 + d)."""
    return all(sum(power for _, power in m) <= 12 and abs(c) * 2.0 ** sum(power for _, power in m) < 2.0 ** 30
               for m, c in p.items())


def value_of(p, sample):
    return sum(c * math.prod(sample[name] ** power for name, power in monomial) for monomial, c in p.items())


# ---- trees of operations ----------------------------------------------------------------------

variables = st.sampled_from(NAMES).map(lambda name: ("var", name))
leaves = st.one_of(variables, variables, coefficients.map(lambda c: ("num", c)))


def extend(children):
    # Products first: they are where the type rules act.
    binary = st.sampled_from(["mul", "imul", "mul", "add", "sub", "iadd", "isub"])
    return st.one_of(
        st.tuples(binary, children, children),
        st.tuples(binary, children, children),
        st.tuples(st.sampled_from(["pow", "ipow"]), children, st.integers(0, 3)),
        st.tuples(st.just("neg"), children),
        st.tuples(st.just("quicksum"), st.lists(children, max_size=3)),
    )


trees = st.recursive(leaves, extend, max_leaves=8)


def build(tree, objects, env):
    """(the object the operators make, the model polynomial)."""
    kind = tree[0]
    if kind == "var":
        return objects[tree[1]], variable(tree[1])
    if kind == "num":
        return tree[1], constant(tree[1])
    if kind == "neg":
        a, p = build(tree[1], objects, env)
        return -a, add({}, p, -1.0)
    if kind in ("pow", "ipow"):
        a, p = build(tree[1], objects, env)
        k = tree[2]
        if kind == "ipow":
            a **= k
        else:
            a = a ** k
        return a, power(p, k)
    if kind == "quicksum":
        built = [build(child, objects, env) for child in tree[1]]
        total = {}
        for _, p in built:
            total = add(total, p)
        return quicksum([a for a, _ in built], start=PyExpression(env)), total
    a, p = build(tree[1], objects, env)
    b, q = build(tree[2], objects, env)
    if kind in ("add", "iadd"):
        model = add(p, q)
    elif kind in ("sub", "isub"):
        model = add(p, q, -1.0)
    else:
        model = mul(p, q)
    if kind == "add":
        return a + b, model
    if kind == "sub":
        return a - b, model
    if kind == "mul":
        return a * b, model
    if kind == "iadd":
        a += b
    elif kind == "isub":
        a -= b
    else:
        a *= b
    return a, model


samples = st.fixed_dictionaries({name: values for name in VTYPES})


@settings(max_examples=300, deadline=None)
@given(trees, st.lists(samples, min_size=1, max_size=3))
def test_evaluation_agrees_with_the_model(tree, sample_list):
    env = PyEnvironment()
    objects = {name: PyVariable(name, vtype, env=env) for name, vtype in VTYPES.items()}
    built, model = build(tree, objects, env)
    assume(exact(model))
    expression = quicksum([built], start=PyExpression(env))
    for sample in sample_list:
        got = expression.evaluate_sample(sample)
        want = value_of(model, sample)
        assert math.isclose(got, want, rel_tol=1e-9, abs_tol=1e-9), (str(expression), sample, got, want)
