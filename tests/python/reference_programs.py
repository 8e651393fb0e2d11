"""Random programs over the expressions of one environment, built through every road a user takes,
each operation applied at once to the module's objects and to an exact reference written here.

The reference of an expression is a `Poly`: an offset and a dict from sorted variable-id tuples
(repeats kept) to exact values. A finite value is a `Fraction`; NaN and the infinities are kept as
floats, apart from every finite value, so that a term whose value is not finite is tracked as such.

Every number a program writes is a small dyadic rational, and the programs keep every finite
value of the reference a multiple of 2**-12 below 2**30 in size (a step that would leave that range
first scales its expression by zero): every sum and product the module makes of them is then
exact in floating point, whatever its order, and the module's numbers must equal the reference's
exactly.

A program is a list of steps; a step is one to three operations made without any read in between,
so that what a store holds back meets the next operation as a user's code would meet it. The
choices depend on the random generator and the reference alone, never on what the module answers:
every build makes the same program of the same seed (the byte fixture relies on it).
"""
import math
import random
import struct
from fractions import Fraction

import numpy as np


def from_bits(bits):
    return struct.unpack("<d", struct.pack("<Q", bits))[0]


def bits_of(value):
    return struct.unpack("<Q", struct.pack("<d", value))[0]


# A positive quiet NaN, a negative quiet NaN with a payload, and a signalling NaN.
NANS = [from_bits(0x7FF8000000000000), from_bits(0xFFF8000000000123), from_bits(0x7FF4000000000001)]
INF = float("inf")

# Coefficients and factors: small dyadic rationals, zeros of every kind (int 0, 0.0, -0.0).
COEFFICIENTS = [1, -1, 2, 3, -3, 0.5, -0.25, 1.5, -2.0, 0.75, 7, 0, 0.0, -0.0]
FACTORS = [2, -1, 0.5, 3, -2.0, 1.5, 0, 0.0, -0.0]
ZEROS = [0, 0.0, -0.0]

# The reference's range: finite values stay multiples of 2**-LOW_BITS below 2**HIGH_BITS.
LOW_BITS = 12
HIGH_BITS = 30


# ---- exact values: a Fraction, or a float that is NaN or infinite ------------------------------

def value(number):
    number = float(number) if isinstance(number, (float, np.floating)) else number
    if isinstance(number, float) and not math.isfinite(number):
        return number
    return Fraction(number)


def finite(v):
    return isinstance(v, Fraction)


def add(a, b):
    if finite(a) and finite(b):
        return a + b
    return float(a) + float(b)  # inf + -inf is NaN, NaN stays NaN


def mul(a, b):
    if finite(a) and finite(b):
        return a * b
    return float(a) * float(b)  # inf * 0 is NaN


def is_zero(v):
    return finite(v) and v == 0


def same(v, got):
    """Whether the module's float `got` is the exact value `v`."""
    if finite(v):
        return math.isfinite(got) and Fraction(got) == v
    return math.isnan(got) if math.isnan(v) else got == v


def in_range(v):
    if not finite(v):
        return True
    return abs(v) < 2 ** HIGH_BITS and (v * 2 ** LOW_BITS).denominator == 1


# ---- the reference polynomial -------------------------------------------------------------------

class Poly:
    def __init__(self, offset=Fraction(0), terms=None):
        self.offset = offset
        self.terms = dict(terms or {})

    @staticmethod
    def number(c):
        return Poly(value(c))

    @staticmethod
    def var(i):
        return Poly(Fraction(0), {(i,): Fraction(1)})

    @staticmethod
    def term(c, *ids):
        """What `c * x[ids[0]] * x[ids[1]] * ...` makes: the variable scaled first (a zero `c`
        leaves no term, a NaN or an infinite one makes the offset 0 * c a NaN), then multiplied
        by each further variable (which takes the offset into a linear term)."""
        out = Poly.var(ids[0]).scaled(c)
        for i in ids[1:]:
            out = out.times_var(i)
        return out

    @staticmethod
    def term_last(c, *ids):
        """What `x[ids[0]] * ... * c` makes: the product scaled last."""
        out = Poly.var(ids[0])
        for i in ids[1:]:
            out = out.times_var(i)
        return out.scaled(c)

    def times_var(self, i):
        """The product with one variable: every term takes it, an offset that is not zero becomes
        its linear term."""
        out = Poly(Fraction(0), {} if is_zero(self.offset) else {(i,): self.offset})
        for key, v in self.terms.items():
            key = tuple(sorted(key + (i,)))
            out.terms[key] = add(out.terms.get(key, Fraction(0)), v)
        return out

    def copy(self):
        return Poly(self.offset, self.terms)

    def plus(self, other, sign=1):
        """self + other, or self - other for sign -1."""
        return self.copy().add_in_place(other, sign)

    def add_in_place(self, other, sign=1):
        s = Fraction(sign)
        self.offset = add(self.offset, mul(other.offset, s))
        for key, v in other.terms.items():
            self.terms[key] = add(self.terms.get(key, Fraction(0)), mul(v, s))
        return self

    @staticmethod
    def total(polys):
        out = Poly()
        for p in polys:
            out.add_in_place(p)
        return out

    def scaled(self, factor):
        """A zero factor (either sign) empties the stores; the offset is multiplied all the same."""
        f = value(factor)
        if is_zero(f):
            return Poly(mul(self.offset, f), {})
        return Poly(mul(self.offset, f), {key: mul(v, f) for key, v in self.terms.items()})

    def times(self, other):
        """The product as a polynomial: parts that are zero (a zero offset, a zero term) add
        nothing. Used on operands whose parts are finite, or with one factor not finite."""
        out = Poly()
        parts = [((), self.offset)] + list(self.terms.items())
        others = [((), other.offset)] + list(other.terms.items())
        for k1, v1 in parts:
            for k2, v2 in others:
                if is_zero(v1) or is_zero(v2):
                    continue
                key = tuple(sorted(k1 + k2))
                if key:
                    out.terms[key] = add(out.terms.get(key, Fraction(0)), mul(v1, v2))
                else:
                    out.offset = add(out.offset, mul(v1, v2))
        return out

    def substituted(self, target, replacement):
        out = Poly(self.offset)
        for key, v in self.terms.items():
            part = Poly(v)
            for i in key:
                part = part.times(replacement) if i == target else part.times(Poly(Fraction(0), {(i,): Fraction(1)}))
            for k, w in part.terms.items():
                out.terms[k] = add(out.terms.get(k, Fraction(0)), w)
            out.offset = add(out.offset, part.offset)
        return out

    def fits(self):
        return in_range(self.offset) and all(in_range(v) for v in self.terms.values())

    def nonzero(self):
        return {key: v for key, v in self.terms.items() if not is_zero(v)}

    def evaluate(self, sample):
        total = self.offset
        for key, v in self.terms.items():
            product = v
            for i in key:
                product = mul(product, sample[i])
            total = add(total, product)
        return total

    def magnitude(self, sample):
        """The sum of the sizes of the evaluation's terms and the count of terms (for the bound on
        a float sum's error)."""
        total = abs(self.offset) if finite(self.offset) else Fraction(0)
        for key, v in self.terms.items():
            if finite(v):
                product = abs(v)
                for i in key:
                    product *= abs(sample[i])
                total += product
        return total, len(self.terms) + 1


# ---- programs ---------------------------------------------------------------------------------

class Program:
    """One random program: an environment of `size` real variables, the expression under test
    (`e`, with its reference `ref`), kept expressions that operations read (`pool`), a model, and
    the log of the operations made."""

    def __init__(self, ts, seed, size, big=False, small=False):
        self.ts = ts
        self.seed = seed
        self.rng = random.Random(seed)
        self.big = big
        self.small = small
        self.env = ts.PyEnvironment()
        self.x = [ts.PyVariable(f"x{i}", ts.PyVtype.Real, env=self.env) for i in range(size)]
        self.n = size
        self.e = ts.PyExpression(self.env)
        self.ref = Poly()
        self.pool = []  # [(object, Poly)]
        self.model = ts.PyModel(f"m{seed}", ts.PySense.Min, self.env)
        self.constraints = []  # [(name, Poly of e, rhs)]
        self.log = []
        self.touched = []  # pool entries read by the last step
        self.current = None  # the name of the operation under way

    # -- fresh operands ------------------------------------------------------------------------

    def coefficient(self, special=0.03):
        r = self.rng.random()
        if r < special:
            return self.rng.choice(NANS)
        if r < 2 * special:
            return self.rng.choice([INF, -INF])
        return self.rng.choice(COEFFICIENTS)

    def var(self, low=0, high=None):
        return self.rng.randrange(low, self.n if high is None else high)

    def fresh(self, special=0.03):
        """A new operand through one of the operators: (object, Poly, label)."""
        x, rng = self.x, self.rng
        kind = rng.randrange(12)
        c = self.coefficient(special)
        i, j, k = self.var(), self.var(), self.var()
        if kind == 0:
            return c, Poly.number(c), "number"
        if kind == 1:
            return x[i], Poly.term(1, i), "variable"
        if kind == 2:
            return c * x[i], Poly.term(c, i), "c*x"
        if kind == 3:
            return x[i] * c, Poly.term(c, i), "x*c"
        if kind == 4:
            return c * x[i] * x[j], Poly.term(c, i, j), "c*x*y"
        if kind == 5:
            return x[i] * x[j] * c, Poly.term_last(c, i, j), "x*y*c"
        if kind == 6:
            return c * x[i] * x[j] * x[k], Poly.term(c, i, j, k), "c*x*y*z"
        if kind == 7:
            return -x[i], Poly.term(-1, i), "-x"
        if kind == 8:
            d = rng.choice(COEFFICIENTS)
            return x[i] - d, Poly.term(1, i).plus(Poly.number(d), -1), "x-c"
        if kind == 9:
            d = rng.choice(COEFFICIENTS)
            return d - x[i], Poly.number(d).plus(Poly.term(1, i), -1), "c-x"
        if kind == 10:
            a, b = rng.choice([1, 2, -1, 0.5]), rng.choice([1, -2, 3])
            p = (a * x[i] + b) * (x[j] - a * x[k])
            ref = Poly.term(a, i).plus(Poly.number(b)).times(Poly.term(1, j).plus(Poly.term(a, k), -1))
            return p, ref, "(ax+b)*(y-az)"
        return x[i] ** 2, Poly.term(1, i, i), "x**2"

    def rows(self, count, first=None, order="ascending", fresh_rows=True):
        """`count` products of distinct rows (row id, a larger column id), as (objects, Poly)."""
        n = self.n
        first = self.var(0, max(1, n - count - 1)) if first is None else first
        ids = list(range(first, min(n - 1, first + count)))
        if order == "descending":
            ids.reverse()
        elif order == "random":
            self.rng.shuffle(ids)
        items, ref = [], Poly()
        for r in ids:
            c = self.rng.choice([1, 2, -1, 0.5, 3])
            col = self.var(r + 1, n) if not fresh_rows else r + 1
            items.append((c, r, col))
            ref.add_in_place(Poly.term(c, r, col))
        return items, ref

    def kept(self):
        """An expression of the pool (read again later, so kept by the caller), or a new one put
        there."""
        if self.pool and self.rng.random() < 0.7:
            entry = self.rng.choice(self.pool)
        else:
            count = self.rng.choice([1, 3, 17] + ([] if self.small else [40, 70]))
            items = [self.fresh(0.02) for _ in range(count)]
            obj = self.ts.quicksum((it[0] for it in items), start=self.ts.PyExpression(self.env))
            entry = (obj, Poly.total(it[1] for it in items))
            self.pool.append(entry)
            del self.pool[:-6]
        self.touched.append(entry)
        return entry

    # -- operations on the expression under test ------------------------------------------------

    def set(self, obj, ref, label):
        self.e, self.ref = obj, ref
        self.log.append(label)

    def op_inplace(self):
        obj, ref, label = self.fresh() if self.rng.random() < 0.7 else (*self.kept(), "kept")
        if self.rng.random() < 0.5:
            self.e += obj
            self.set(self.e, self.ref.plus(ref), f"+= {label}")
        else:
            self.e -= obj
            self.set(self.e, self.ref.plus(ref, -1), f"-= {label}")

    def op_binary(self):
        obj, ref, label = self.fresh() if self.rng.random() < 0.7 else (*self.kept(), "kept")
        way = self.rng.randrange(4)
        if way == 0:
            self.set(self.e + obj, self.ref.plus(ref), f"e + {label}")
        elif way == 1:
            self.set(obj + self.e, ref.plus(self.ref), f"{label} + e")
        elif way == 2:
            self.set(self.e - obj, self.ref.plus(ref, -1), f"e - {label}")
        else:
            self.set(obj - self.e, ref.plus(self.ref, -1), f"{label} - e")

    def factor(self):
        fits = [f for f in FACTORS if self.ref.scaled(f).fits()]
        return self.rng.choice(fits)

    def op_scale(self):
        f = self.factor()
        way = self.rng.randrange(4)
        if way == 0:
            self.e *= f
            self.set(self.e, self.ref.scaled(f), f"*= {f!r}")
        elif way == 1:
            self.set(f * self.e, self.ref.scaled(f), f"{f!r} * e")
        elif way == 2:
            self.set(self.e * f, self.ref.scaled(f), f"e * {f!r}")
        else:
            self.set(-self.e, self.ref.scaled(-1), "-e")

    def op_self(self):
        way = self.rng.randrange(4)
        if way == 0 and self.ref.plus(self.ref).fits():
            self.e += self.e
            self.set(self.e, self.ref.plus(self.ref), "e += e")
        elif way == 1:
            self.e -= self.e
            self.set(self.e, self.ref.plus(self.ref, -1), "e -= e")
        elif way == 2 and self.ref.plus(self.ref).fits():
            self.set(self.e + self.e, self.ref.plus(self.ref), "e + e")
        else:
            self.set(self.e - self.e, self.ref.plus(self.ref, -1), "e - e")

    def op_batch(self, count=None, shape=None):
        """Many additions in place, in an order that makes the stores hold them back: linear
        entries far from the end, quadratic rows out of order, pairs to rows other than the last."""
        sizes = [5, 20, 40, 70] + ([] if self.small else [150, 400]) + ([3000, 70000] if self.big else [])
        count = self.rng.choice(sizes) if count is None else count
        shape = self.rng.randrange(5) if shape is None else shape
        x, ref = self.x, self.ref.copy()
        if shape == 0:  # linear, in random order
            for _ in range(count):
                c, i = self.rng.choice(COEFFICIENTS), self.var()
                self.e += c * x[i]
                ref.add_in_place(Poly.term(c, i))
            label = "linear"
        elif shape == 1:  # quadratic, rows in random order, columns anywhere
            terms = {}
            for _ in range(count):
                c, i, j = self.rng.choice([1, -1, 2, 0.5]), self.var(), self.var()
                self.e += c * x[i] * x[j]
                key = (min(i, j), max(i, j))
                terms[key] = add(terms.get(key, Fraction(0)), value(c))
            ref.add_in_place(Poly(Fraction(0), terms))
            label = "pairs"
        elif shape == 2:  # whole new rows, descending or random
            items, part = self.rows(count, order=self.rng.choice(["descending", "random"]), fresh_rows=False)
            for c, r, col in items:
                self.e += c * x[r] * x[col]
            ref.add_in_place(part)
            label = "rows"
        elif shape == 4:  # a few long rows, their columns in random order
            rows = [self.var(0, self.n // 2) for _ in range(self.rng.choice([1, 2, 3]))]
            terms = {}
            for _ in range(count):
                c, i, j = self.rng.choice([1, -1, 2, 0.5]), self.rng.choice(rows), self.var()
                self.e += x[i] * c * x[j]
                key = (min(i, j), max(i, j))
                terms[key] = add(terms.get(key, Fraction(0)), value(c))
            ref.add_in_place(Poly(Fraction(0), terms))
            label = "long rows"
        else:  # higher order
            for _ in range(min(count, 400)):
                c, i, j, k = self.rng.choice([1, -1, 2]), self.var(), self.var(), self.var()
                self.e += x[i] * x[j] * x[k] * c
                ref.add_in_place(Poly.term_last(c, i, j, k))
            label = "higher"
        self.set(self.e, ref, f"batch {label} {count}")

    def op_zero_then_rows(self):
        """A present store scaled by zero, then 16 or more new rows in one addition."""
        zero = self.rng.choice(ZEROS)
        way = self.rng.randrange(3)
        ref = self.ref
        if self.rng.random() < 0.8:  # a quadratic store present before, whatever e held
            i, j = self.var(), self.var()
            self.e += self.x[i] * self.x[j]
            ref = ref.plus(Poly.term(1, i, j))
        if way == 0:
            self.e *= zero
        elif way == 1:
            self.e = zero * self.e
        else:
            self.e = self.e * zero
        ref = ref.scaled(zero)
        count = self.rng.choice([16, 17, 24, 39, 64, 70])
        items, part = self.rows(count, order=self.rng.choice(["ascending", "random"]))
        t = self.ts.quicksum(c * self.x[r] * self.x[col] for c, r, col in items)
        if self.rng.random() < 0.5:
            self.e += t
            self.e += t
            label = "+= t, += t"
        else:
            w = np.array([0.0, 1.0, 1.0])
            self.e = w @ np.array([self.e, t, t], dtype=object)
            ref = ref.scaled(0)
            label = "[0, 1, 1] @ [e, t, t]"
        self.set(self.e, ref.plus(part).plus(part), f"*{zero!r}, {count} rows, {label}")

    def op_builtin_sum(self):
        items = [self.fresh() for _ in range(self.rng.choice([1, 2, 5, 20]))]
        ref = Poly.total(it[1] for it in items)
        if self.rng.random() < 0.5:
            self.set(sum((it[0] for it in items), self.e), self.ref.plus(ref), f"sum(items, e) of {len(items)}")
        else:
            self.set(self.e + sum(it[0] for it in items), self.ref.plus(ref), f"e + sum(items) of {len(items)}")

    def op_numpy(self):
        count = self.rng.choice([1, 3, 20])
        items = [self.fresh(0.0) for _ in range(count)]
        weights = [self.rng.choice([0.0, 1.0, 2.0, -0.5, 0.0, -0.0]) for _ in range(count + 1)]
        ref = Poly.total([self.ref.scaled(weights[0])] + [it[1].scaled(w) for w, it in zip(weights[1:], items)])
        if not ref.fits():
            return
        arr = np.array([self.e] + [it[0] for it in items], dtype=object)
        way = self.rng.randrange(3)
        with np.errstate(all="ignore"):  # the flags a NaN term's arithmetic leaves are not NumPy's
            if way == 0:
                self.set(np.array(weights) @ arr, ref, f"weights @ [e, {count} items]")
            elif way == 1:
                self.set(np.dot(weights, arr), ref, f"np.dot(weights, [e, {count} items])")
            else:
                self.set((arr * np.array(weights, dtype=object)).sum(), ref, f"(array * weights).sum() of {count + 1}")

    def item(self, refs, fresh):
        """A new operand, or a kept one; its reference goes to `refs`. Given straight to a
        generator's `yield`, a new operand is an object nothing else holds (quicksum may take
        its terms over)."""
        if fresh or self.rng.random() < 0.5:
            obj, ref, _ = self.fresh()
        else:
            obj, ref = self.kept()
        refs.append(ref)
        return obj

    def stream(self, count, refs, fresh):
        for _ in range(count):
            yield self.item(refs, fresh)

    def op_quicksum(self):
        ts, rng = self.ts, self.rng
        count = rng.choice([0, 1, 2, 16, 40] + ([] if self.small else [100]) + ([5000] if self.big else []))
        fresh = rng.random() < 0.5
        refs = []
        way = rng.randrange(6)
        if way == 1:  # into e as start, from a generator
            out = ts.quicksum(self.stream(count, refs, fresh), start=self.e)
            self.set(out, self.ref.plus(Poly.total(refs)), f"quicksum(generator of {count}, start=e)")
            return
        if way == 4:  # a generator into a new start, added
            self.e += ts.quicksum(self.stream(count, refs, fresh), start=ts.PyExpression(self.env))
            self.set(self.e, self.ref.plus(Poly.total(refs)), f"e += quicksum(generator of {count}, start=new)")
            return
        objs = [self.item(refs, fresh) for _ in range(count)]
        if way == 0:  # into e, as start, e among the items
            at = sorted(rng.randrange(count + 1) for _ in range(rng.choice([1, 2])))
            seq, seq_refs = list(objs), list(refs)
            for p in reversed(at):
                seq.insert(p, self.e)
                seq_refs.insert(p, None)
            acc = self.ref.copy()
            for r in seq_refs:
                acc.add_in_place(acc.copy() if r is None else r)
            if not acc.fits():
                return
            self.set(ts.quicksum(seq, start=self.e), acc, f"quicksum({count} items, e at {at}, start=e)")
        elif way == 2:  # a list without start, e among the items
            at = rng.randrange(count + 1)
            self.set(ts.quicksum(objs[:at] + [self.e] + objs[at:]), Poly.total(refs[:at] + [self.ref] + refs[at:]),
                     f"quicksum(list of {count}, e at {at})")
        elif way == 3:  # a NumPy object array
            arr = np.array(objs + [self.e], dtype=object)
            self.set(ts.quicksum(arr), Poly.total(refs + [self.ref]), f"quicksum(array of {count} and e)")
        else:  # a kept start, among the items, changed in place
            at = self.touched[:]
            start, sref = self.kept()
            self.touched = at
            total = sref.copy()
            for obj, r in zip(objs + [start], refs + [None]):
                total.add_in_place(total.copy() if obj is start else r)
            if not total.fits():
                return
            out = ts.quicksum(objs + [start], start=start)
            self.pool = [(p, total if p is start else r) for p, r in self.pool]
            self.touched = [(p, r) for p, r in self.touched if p is not start] + [(start, total)]
            self.set(self.e + out, self.ref.plus(total), f"e + quicksum({count} and a kept start, start=it)")

    def op_substitute(self):
        """A variable of finite terms only replaced (a NaN or an infinite bias multiplies the
        replacement's zero offset into a NaN, a case of its own), by a variable or a linear
        expression; in a model, by one that holds the variable (else the model removes it)."""
        unfinished = {i for key, v in self.ref.terms.items() if not finite(v) for i in key}
        target = self.var()
        if target in unfinished:
            return
        in_model = self.rng.random() < 0.3
        way = self.rng.randrange(3)
        j = target if in_model else self.var()
        if way == 0 and not in_model:
            replacement, rref = self.x[j], Poly.term(1, j)
        elif way == 1:
            k = self.var()
            k = (k + 1) % self.n if k == j else k
            a, b = self.rng.choice([1, -1, 2, 0.5]), self.rng.choice([1, 3, -2])
            replacement = a * self.x[j] - self.x[k] + b
            rref = Poly.term(a, j).plus(Poly.term(1, k), -1).plus(Poly.number(b))
        else:
            replacement, rref = self.x[j] + 1, Poly.term(1, j).plus(Poly.number(1))
        ref = self.ref.substituted(target, rref)
        if not ref.fits() or len(ref.terms) > 4 * len(self.ref.terms) + 10:
            return
        if not in_model:
            self.set(self.e.substitute(self.x[target], replacement), ref, f"substitute x{target}")
        else:
            model = self.ts.PyModel("s", self.ts.PySense.Max, self.env)
            model.objective = self.e
            model.substitute(self.x[target], replacement)
            self.set(model.objective, ref, f"model.substitute x{target}")

    def op_model(self):
        way = self.rng.randrange(4)
        if way == 0:
            self.model.objective = self.e
            self.set(self.model.objective, self.ref, "model.objective = e")
        elif way == 1:
            self.model.set_objective(self.e)
            self.set(self.model.objective, self.ref, "model.set_objective(e)")
        elif way == 2:
            obj, ref, label = self.fresh() if self.rng.random() < 0.5 else (*self.kept(), "kept")
            self.model.objective = self.e
            self.model.add_objective(obj + self.ts.PyExpression(self.env))  # an expression, and only that
            self.set(self.model.objective, self.ref.plus(ref), f"model.add_objective({label})")
        else:
            name = f"c{len(self.constraints)}"
            rhs = self.rng.choice([0, 3, -1.5])
            self.model.add_constraint(self.e <= rhs, name)
            self.constraints.append((name, self.ref.copy(), value(rhs)))
            self.log.append(f"add_constraint(e <= {rhs!r}, {name})")

    def op_keep(self):
        """A copy of e, kept in the pool for later operations."""
        if self.rng.random() < 0.5:
            entry = (self.e * 1, self.ref.copy())
        else:
            entry = (self.e + 0, self.ref.plus(Poly()))
        self.pool.append(entry)
        del self.pool[:-6]
        self.log.append("keep")

    OPS = [op_inplace] * 4 + [op_binary] * 2 + [op_scale, op_self, op_batch, op_batch, op_zero_then_rows,
                                                  op_builtin_sum, op_numpy, op_quicksum, op_quicksum, op_quicksum,
                                                  op_substitute, op_model, op_keep]

    def step(self):
        """One to three operations, with no read in between."""
        self.touched = []
        if self.big and not self.log:  # more held additions than a store holds back at once
            self.op_batch(70000, 1)
        if not self.ref.fits() or len(self.ref.terms) > (150000 if self.big else 6000):
            self.e *= 0
            self.set(self.e, self.ref.scaled(0), "*= 0 (range)")
        for _ in range(self.rng.choice([1, 2, 2, 3])):
            op = self.rng.choice(self.OPS)
            self.current = op.__name__
            op(self)
