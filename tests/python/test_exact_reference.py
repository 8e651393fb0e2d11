"""Random programs (reference_programs.py) checked after every step against the exact reference the
test keeps beside them: every lookup, the listed items, the degree, structural equality with the
reference rebuilt in id order, evaluation at random samples, and the kept operands left as they were.

The programs cross every threshold of the term stores: a few and many linear entries (the shift
at once below 32 entries after the place, the tail merged once it outnumbers a prefix of at least
64), quadratic rows looked up by a scan and through the row index (from 16 rows) as the index grows,
additions straight into the rows (below 64 rows) and held for a walk along them (past 64Ki held
additions, in the large store), expressions small and large enough to share a box (16 entries).

After every step, and before any read settles what they hold back, the stores of every expression
the program keeps check their own invariants (Expression::check_invariants, through the test
hooks).

TESSARO_REFERENCE_PROGRAMS=N runs N programs, and N/10 large stores, in place of the fixed seeds."""
import os
import random
from fractions import Fraction

import pytest

import tessaro._ts as ts
import tessaro_testhooks as th
from reference_programs import Poly, Program, finite, is_zero, same, value

SANITIZED = "libasan" in os.environ.get("LD_PRELOAD", "")
LONGER = int(os.environ.get("TESSARO_REFERENCE_PROGRAMS", "0"))
SMALL_SEEDS = range(1000, 1000 + (LONGER or (4 if SANITIZED else 16)))
STEPS = 30


class Mismatch(AssertionError):
    pass


def ids(variables):
    return tuple(sorted(v.id for v in variables))


def expect(condition, where, what):
    if not condition:
        raise Mismatch(f"{where}: {what}")


def listed(e, where):
    """The entries the expression lists, by key, each key checked to come once."""
    out = {}
    lists = [((v.id,), b) for v, b in e.linear_items()]
    lists += [((min(u.id, v.id), max(u.id, v.id)), b) for u, v, b in e.quadratic_items()]
    lists += [(ids(vs), b) for vs, b in e.higher_order_items()]
    for key, bias in lists:
        if key in out:
            raise Mismatch(f"{where}: the entry {key} is listed twice ({out[key]!r} and {bias!r})")
        out[key] = bias
    return out


def rebuilt(program, ref, keys, quadratic_store, higher_store):
    """The reference built again, term by term in id order, on the program's environment; `keys`
    gives the entries the expression lists (those of value zero are made as `x - x` makes them).
    A store that the reference cannot tell present or absent is made present when asked."""
    x = program.x
    e = ts.PyExpression(program.env)
    if quadratic_store:
        empty = x[0] * x[0]
        empty *= 0
        e += empty
    if higher_store:
        empty = x[0] * x[0] * x[0]
        empty *= 0
        e += empty
    for key in sorted(keys, key=lambda k: (len(k) > 2, len(k), k)):
        term = x[key[0]]
        for i in key[1:]:
            term = term * x[i]
        v = ref.terms.get(key, Fraction(0))
        if is_zero(v):
            e += term
            e -= term
        else:
            e += float(v) * term
    return e


def check_expression(program, e, ref, where, rng, samples=2):
    x = program.x
    where = f"{where} [{e}]" if len(ref.terms) < 12 else where
    expect(same(ref.offset, e.get_offset()), where, f"offset {e.get_offset()!r}, reference {ref.offset}")
    got = listed(e, where)
    for key, bias in got.items():
        expect(same(ref.terms.get(key, Fraction(0)), bias), where,
               f"{key} listed as {bias!r}, reference {ref.terms.get(key, 0)}")
    for key, v in ref.nonzero().items():
        expect(key in got, where, f"{key} = {v} is not listed")
    # Every lookup, of every entry and of pairs absent from both.
    absent = [tuple(sorted(rng.randrange(program.n) for _ in range(k))) for k in (1, 2, 2, 2, 3) * 4]
    for key in list(ref.terms) + absent:
        v = ref.terms.get(key, Fraction(0))
        if len(key) == 1:
            bias = e.get_linear(x[key[0]])
        elif len(key) == 2:
            first, second = (key[1], key[0]) if rng.random() < 0.5 else key  # either order
            bias = e.get_quadratic(x[first], x[second])
        else:
            bias = e.get_higher_order([x[i] for i in reversed(key)])
        expect(same(v, bias), where, f"lookup of {key} gives {bias!r}, reference {v}")
    # The degree, from the entries listed whose bias is not zero (of either sign; NaN is not zero):
    # a zero entry stays listed but counts for no degree, as for the hash.
    degree = max((len(key) for key in got if not is_zero(ref.terms.get(key, Fraction(0)))), default=0)
    expect(e.degree() == degree, where, f"degree {e.degree()}, reference {degree}")
    # Structural equality with the reference rebuilt in id order (a NaN entry never compares equal).
    if all(v == v for v in ref.terms.values()):
        has_q = any(len(k) == 2 for k in got)
        has_h = any(len(k) > 2 for k in got)
        expect(any(e.is_equal(rebuilt(program, ref, got, q, h))
                   for q in ((False,) if has_q else (False, True)) for h in ((False,) if has_h else (False, True))),
               where, "not equal to the reference rebuilt in id order")
    else:
        expect(not e.is_equal(e), where, "an expression holding a NaN is equal to itself")
    # Evaluation: exact where every partial sum is (values below 2**53 in units of 2**-20).
    for _ in range(samples):
        values = [rng.choice([0, 1, -1, 2, 0.5, -0.5, 3]) for _ in range(program.n)]
        sample = {i: Fraction(v) for i, v in enumerate(values)}
        want = ref.evaluate(sample)
        got_value = e.evaluate_sample({f"x{i}": v for i, v in enumerate(values)})
        size, count = ref.magnitude(sample)
        if not finite(want) or size < 2 ** 33:
            expect(same(want, got_value), where, f"evaluates to {got_value!r}, reference {want}")
        else:
            expect(abs(Fraction(got_value) - want) <= count * size * Fraction(2) ** -52, where,
                   f"evaluates to {got_value!r}, reference {float(want)!r}")


def check(program, rng):
    where = f"seed {program.seed}, step {len(program.steps_done)}: {program.steps_done[-1]}"
    kept = [program.e] + [obj for obj, _ in program.pool] + [program.model.constraints[name].lhs
                                                            for name, _, _ in program.constraints[-1:]]
    for obj in kept:
        if isinstance(obj, ts.PyExpression):
            try:
                th.check_invariants(obj)
            except BaseException as error:
                raise Mismatch(f"{where}: the stores' invariants: {error!r}") from error
    check_expression(program, program.e, program.ref, where, rng, 1 if program.big else 2)
    for obj, ref in program.touched:
        check_expression(program, obj, ref, where + " (a kept operand)", rng)
    for name, ref, rhs in program.constraints[-1:]:
        c = program.model.constraints[name]
        lhs = Poly(value(0), ref.terms)
        if finite(ref.offset):
            expect(same(rhs - ref.offset, c.rhs), where, f"{name}: rhs {c.rhs!r}, reference {rhs - ref.offset}")
            check_expression(program, c.lhs, lhs, where + f" (lhs of {name})", rng)


def run(seed, size, steps, big=False):
    program = Program(ts, seed, size, big)
    program.steps_done = []
    rng = random.Random(seed * 7 + 1)
    for _ in range(steps):
        start = len(program.log)
        try:
            program.step()
        except Exception as error:
            done = "; ".join(program.log[start:])
            raise Mismatch(f"seed {seed}, step {len(program.steps_done) + 1}: {program.current} after "
                           f"{done or 'nothing'} raised {error!r}") from error
        program.steps_done.append("; ".join(program.log[start:]))
        check(program, rng)
    return program


@pytest.mark.parametrize("seed", SMALL_SEEDS)
def test_random_programs_match_the_exact_reference(seed):
    run(seed, 300, STEPS)


@pytest.mark.parametrize("seed", [7] if LONGER == 0 else range(7, 7 + max(1, LONGER // 10)))
def test_a_large_store_matches_the_exact_reference(seed):
    """More additions held back than a store of many rows holds at once (64Ki), then one step."""
    run(seed, 400, 1, big=True)
