"""PySolution's setters, best samples and statistics; a model evaluated on a solution and on one
sample, the constraints a sample violates; an expression evaluated on every sample of a solution."""
import decimal
import math
import struct
from fractions import Fraction

import numpy as np
import pytest
import tessaro_testhooks as th

from tessaro._ts import (PyComputationError, PyConstraintCollection, PyEnvironment, PyEvaluationError, PyModel,
                         PySampleIncorrectLengthError, PySense, PySolution, PyTimer, PyValueSource, PyVariable,
                         PyVariableNotExistingError, PyVtype)

B, R = PyVtype.Binary, PyVtype.Real
OBJ, RAW = PyValueSource.Obj, PyValueSource.Raw


def solution(samples, counts=None, raw=None, obj=None, feasible=None, constraints=None, sense=None, vtypes=None):
    if vtypes is None and samples:
        vtypes = [R] * len(samples[0])
    return PySolution(samples, counts, raw, obj, feasible, constraints, None, None, sense, None, vtypes, None)


def from_dicts(data, env=None, model=None, counts=None, energies=None):
    return PySolution.from_dicts(data, env, model, None, counts, None, energies, None)


@pytest.fixture
def pair():
    """Two samples of counts 1 and 3 with objective values 2.0 and 4.0, raw energies 5.0 and 1.0."""
    return solution([{"x": 0.0}, {"x": 1.0}], counts=[1, 3], obj=[2.0, 4.0], raw=[5.0, 1.0])


def message(raised):
    return str(raised.value)


# ---- setters ----------------------------------------------------------------------------------

@pytest.mark.parametrize("value", [np.array([1, 2], dtype=np.int64), [1.0, 2.0], np.zeros((2, 1)),
                                   np.array([1.0, 2.0], dtype=">f8"), 1.0])
@pytest.mark.parametrize("name", ["obj_values", "raw_energies"])
def test_list_setters_refuse_other_kinds(pair, name, value):
    before = getattr(pair, name).tolist()
    with pytest.raises(TypeError) as raised:
        setattr(pair, name, value)
    assert message(raised).startswith("argument 'values': ")
    assert getattr(pair, name).tolist() == before


@pytest.mark.parametrize("name", ["obj_values", "raw_energies"])
def test_list_setters(pair, name):
    with pytest.raises(TypeError, match="^The given array is not contiguous$"):
        setattr(pair, name, np.arange(6.0)[::2])
    assert getattr(pair, name).tolist() == ([2.0, 4.0] if name == "obj_values" else [5.0, 1.0])
    view, earlier = pair[1], getattr(pair, name)
    given = np.array([7.0, 8.0, 9.0])  # another length is taken as it is
    setattr(pair, name, given)
    given[0] = -1.0
    assert getattr(pair, name).tolist() == [7.0, 8.0, 9.0] and earlier.tolist() != [7.0, 8.0, 9.0]
    assert (view.obj_value if name == "obj_values" else view.raw_energy) == 8.0
    fortran = np.asfortranarray(np.array([1.5, 2.5]))
    setattr(pair, name, fortran)
    assert getattr(pair, name).tolist() == [1.5, 2.5]
    setattr(pair, name, None)
    assert getattr(pair, name) is None
    source = OBJ if name == "obj_values" else RAW
    with pytest.raises(PyComputationError, match=f"^error during computation: Field '{name}' not evaluated.$"):
        pair.expectation_value(source)


def test_sense_runtime_and_deletion(pair):
    pair.sense = PySense.Max
    assert pair.sense == PySense.Max and pair.obj_values.tolist() == [2.0, 4.0]
    timing = PyTimer.start().stop()
    pair.runtime = timing
    assert pair.runtime == timing and pair.runtime is not timing
    for name, value, argument in (("runtime", None, "timing"), ("runtime", 1.0, "timing"), ("sense", 1, "sense"),
                                  ("sense", None, "sense")):
        with pytest.raises(TypeError) as raised:
            setattr(pair, name, value)
        assert message(raised).startswith(f"argument '{argument}': ")
    assert pair.runtime == timing and pair.sense == PySense.Max
    for name in ("obj_values", "raw_energies", "sense", "runtime"):
        with pytest.raises(AttributeError, match="^can't delete attribute$"):
            delattr(pair, name)
    for name in ("counts", "results", "samples", "variable_names", "best_sample_idx"):
        with pytest.raises(AttributeError):
            setattr(pair, name, None)
    assert pair.counts.tolist() == [1, 3] and pair.obj_values.tolist() == [2.0, 4.0]


# ---- statistics -------------------------------------------------------------------------------

def test_text_signatures():
    expected = {"best": "($self)", "cvar": "($self, alpha, value_toggle)",
                "temperature_weighted": "($self, beta, value_toggle)", "expectation_value": "($self, value_toggle)",
                "feasibility_ratio": "($self)", "highest_constraint_violation": "($self)"}
    for name, signature in expected.items():
        assert getattr(PySolution, name).__text_signature__ == signature
        assert getattr(PySolution, name).__doc__ is None
    assert PyModel.evaluate.__text_signature__ == "($self, solution)"
    assert PyModel.evaluate_sample.__text_signature__ == "($self, sample)"
    assert PyModel.violated_constraints.__text_signature__ == "($self, sample)"
    from tessaro._ts import PyExpression
    assert PyExpression.evaluate.__text_signature__ == "($self, sol)"


def test_means(pair):
    assert pair.expectation_value(OBJ) == 3.5
    assert pair.temperature_weighted(0.0, OBJ) == 3.5 and pair.temperature_weighted(-0.0, OBJ) == 3.5
    assert pair.cvar(0.5, OBJ) == 2.0 and pair.cvar(1.0, OBJ) == 3.0 and pair.cvar(1, RAW) == 3.0
    assert pair.expectation_value(RAW) == 2.0 and pair.cvar(0.5, RAW) == 1.0
    weights = np.array([1.0, 3.0]) * np.exp(-0.5 * np.array([2.0, 4.0]))
    assert pair.temperature_weighted(0.5, OBJ) == pytest.approx((weights * [2.0, 4.0]).sum() / weights.sum(),
                                                                rel=1e-12)
    pair.obj_values = np.array([])
    for value in (pair.expectation_value(OBJ), pair.temperature_weighted(1.0, OBJ), pair.cvar(0.5, OBJ)):
        assert math.isnan(value)


def nan_of(hex_bits):
    return struct.unpack(">d", bytes.fromhex(hex_bits))[0]


# 0 / 0 and inf - inf make the processor's own NaN (negative on x86), and a NaN among the values
# keeps its sign and payload through a sum: each statistic gives the positive quiet NaN instead, as
# evaluation does.
@pytest.mark.parametrize("counts, obj", [
    ([0], [1.0]),
    ([0, 0], [1.0, 2.0]),
    ([1, 1], [math.inf, -math.inf]),
    ([1, 2], [-math.inf, math.inf]),
    ([1], [nan_of("fff8000000000001")]),
    ([1, 1], [2.0, nan_of("fff0000000000001")]),
])
def test_a_statistics_nan_is_the_positive_quiet_nan(counts, obj):
    s = solution([{"x": float(i)} for i in range(len(obj))], counts=counts, obj=obj, feasible=[True] * len(obj))
    values = {"expectation_value": s.expectation_value(OBJ), "temperature_weighted": s.temperature_weighted(0.0, OBJ),
              "cvar": s.cvar(1.0, OBJ)}
    if not any(counts):
        values["temperature_weighted 0.5"] = s.temperature_weighted(0.5, OBJ)
        values["feasibility_ratio"] = s.feasibility_ratio()
    got = {name: struct.pack(">d", value).hex() for name, value in values.items() if math.isnan(value)}
    # cvar sums the values whatever their counts: it is a number where every count is 0.
    assert got == {name: "7ff8000000000000" for name in values if name != "cvar" or any(counts)}


def boltzmann_mean(values, counts, beta):
    """The Boltzmann-weighted mean of finite values in 60-digit decimals, where no weight under- or
    overflows."""
    with decimal.localcontext() as context:
        context.prec = 60
        context.Emin, context.Emax = decimal.MIN_EMIN, decimal.MAX_EMAX  # exp(-1e8) is no 0
        weights = [c * (-decimal.Decimal(beta) * decimal.Decimal(v)).exp() for v, c in zip(values, counts)]
        return float(sum(w * decimal.Decimal(v) for w, v in zip(weights, values)) / sum(weights))


# Values whose weights count·exp(-beta·value) under- or overflow, turn subnormal or meet an infinite
# value; a row of count 0 weighs nothing, whatever its value.
@pytest.mark.parametrize("values, counts, beta", [
    ([1000.0, 1001.0], [1, 1], 1.0),
    ([-1000.0, 0.0], [1, 1], 1.0),
    ([1e5, 2e5], [1, 1], 0.01),
    ([740.0, 741.0], [1, 1], 1.0),
    ([-750.0, -749.0, -700.0], [3, 1, 0], 1.0),
    ([-709.0, -708.0], [1, 1], 1.0),  # each weight normal, weight times value not finite
    ([3.0, math.inf, 1.0, -math.inf], [2, 0, 1, 0], 0.5),
    ([3.0, math.inf, 1.0, -math.inf], [2, 0, 1, 0], 0.0),
])
def test_temperature_weighted_where_direct_weights_fail(values, counts, beta):
    s = solution([{"x": float(i)} for i in range(len(values))], counts=counts, raw=values)
    counted = [(v, c) for v, c in zip(values, counts) if c]
    expected = boltzmann_mean(*zip(*counted), beta)
    assert s.temperature_weighted(beta, RAW) == pytest.approx(expected, rel=1e-12, abs=0)
    if beta == 0.0:
        assert s.expectation_value(RAW) == pytest.approx(expected, rel=1e-12, abs=0)


@pytest.mark.parametrize("values, counts, beta, expected", [
    ([math.inf, 2.0], [1, 1], 1.0, 2.0),             # +inf weighs 0 at beta > 0
    ([-math.inf, 1.0], [1, 1], 1.0, -math.inf),      # the smallest value, -inf, takes all the weight
    ([-math.inf, math.inf, 1.0], [1, 1, 1], 2.0, -math.inf),
    ([math.inf, math.inf], [1, 4], 1.0, math.inf),   # every counted value +inf
    ([math.inf, 2.0], [1, 1], 0.0, math.inf),        # at beta = 0 the counts are the weights
    ([-math.inf, 2.0], [1, 3], 0.0, -math.inf),
    ([math.inf, 2.0], [0, 1], 1.0, 2.0),             # a row of count 0 adds nothing
    ([-math.inf, 2.0], [0, 1], 1.0, 2.0),
    ([math.inf, 2.0, -math.inf], [0, 1, 0], 0.0, 2.0),
    ([float("nan"), 5.0], [0, 2], 1.0, 5.0),
])
def test_means_with_infinite_values(values, counts, beta, expected):
    s = solution([{"x": float(i)} for i in range(len(values))], counts=counts, raw=values)
    assert s.temperature_weighted(beta, RAW) == expected
    if beta == 0.0 or not any(c and math.isinf(v) for v, c in zip(values, counts)):
        assert s.expectation_value(RAW) == expected


# The mean is undefined: every count 0, a NaN counted, or +inf and -inf counted at beta 0 (no rows:
# test_means).
@pytest.mark.parametrize("values, counts, beta", [
    ([1.0, math.inf], [0, 0], 1.0),
    ([1.0, float("nan")], [1, 1], 1.0),
    ([-750.0, float("nan")], [1, 1], 1.0),
    ([math.inf, float("nan")], [1, 1], 0.0),
    ([math.inf, -math.inf], [1, 2], 0.0),
])
def test_temperature_weighted_stays_nan_where_the_mean_is_undefined(values, counts, beta):
    s = solution([{"x": float(i)} for i in range(len(values))], counts=counts, raw=values)
    assert struct.pack(">d", s.temperature_weighted(beta, RAW)).hex() == "7ff8000000000000"


def direct_means(values, counts, beta):
    """The count-weighted and the Boltzmann-weighted mean as plain float arithmetic gives them: the
    weights count·exp(-beta·value) as they stand, summed in row order."""
    weighted = total = tw_weighted = tw_total = 0.0
    for v, c in zip(values, counts):
        weighted += float(c) * v
        total += float(c)
        w = float(c) * math.exp(-beta * v)
        tw_weighted += w * v
        tw_total += w
    return weighted / total, tw_weighted / tw_total


@pytest.mark.parametrize("seed", range(8))
def test_ordinary_means_are_the_direct_forms_bits(seed):
    rng = np.random.default_rng(seed)
    k = int(rng.integers(1, 30))
    values = [float(v) for v in rng.normal(scale=[1.0, 40.0, 1e4][seed % 3], size=k)]
    counts = [int(c) for c in rng.integers(0, 9, size=k)]
    counts[0] = max(counts[0], 1)
    s = solution([{"x": float(i)} for i in range(k)], counts=counts, raw=values)
    largest = max(abs(v) for v in values)
    # Each weight a normal float and every sum finite: the direct form's domain.
    for beta in [b for b in (0.0, 1e-3, 0.3, 2.0) if b * largest <= 600.0] + [600.0 / largest]:
        expectation, weighted = direct_means(values, counts, beta)
        assert s.expectation_value(RAW) == expectation
        assert s.temperature_weighted(beta, RAW) == weighted, beta


@pytest.mark.parametrize("call, text", [
    (lambda s: s.cvar(1.5, OBJ), "alpha not in (0, 1], is 1.5"),
    (lambda s: s.cvar(0.0, OBJ), "alpha not in (0, 1], is 0"),
    (lambda s: s.cvar(float("nan"), OBJ), "alpha not in (0, 1], is NaN"),
    (lambda s: s.cvar(-2, RAW), "alpha not in (0, 1], is -2"),
    (lambda s: s.temperature_weighted(-1, OBJ), "beta needs to be >= 0, is -1"),
    (lambda s: s.temperature_weighted(float("inf"), OBJ), "beta needs to be >= 0, is inf"),
    (lambda s: s.temperature_weighted(float("nan"), OBJ), "beta needs to be >= 0, is NaN"),
])
def test_parameter_errors_come_before_the_list(pair, call, text):
    for s in (pair, solution([{"x": 1.0}])):  # the second has no value lists at all
        with pytest.raises(PyComputationError) as raised:
            call(s)
        assert message(raised) == "error during computation: " + text


def test_missing_lists():
    s = solution([{"x": 1.0}])
    for call, name in ((lambda: s.expectation_value(OBJ), "obj_values"),
                       (lambda: s.expectation_value(RAW), "raw_energies"),
                       (lambda: s.temperature_weighted(1.0, OBJ), "obj_values"),
                       (lambda: s.cvar(0.5, RAW), "raw_energies")):
        with pytest.raises(PyComputationError) as raised:
            call()
        assert message(raised) == f"error during computation: Field '{name}' not evaluated."
    with pytest.raises(PyComputationError, match=r"^error during computation: feasible is not set\.$"):
        s.feasibility_ratio()
    with pytest.raises(PyComputationError, match=r"^error during computation: constraints is not set\.$"):
        s.highest_constraint_violation()
    assert s.best() is None and s.best_sample_idx is None
    for bad in (lambda: s.expectation_value(None), lambda: s.cvar(0.5, None), lambda: s.cvar("0.5", OBJ),
                lambda: s.expectation_value(0)):
        with pytest.raises(TypeError, match="^argument '(value_toggle|alpha)': "):
            bad()


def test_best_and_feasibility():
    samples = [{"x": float(i)} for i in range(4)]
    s = solution(samples, counts=[1, 2, 3, 4], obj=[1.0, 0.5, 0.5, -1.0], feasible=[True, True, True, False])
    best = s.best()
    assert [v.sample["x"] for v in best] == [1.0, 2.0] and s.best_sample_idx == 1
    assert s.feasibility_ratio() == 0.6
    s.obj_values = np.array([1.0, 0.5, 0.5 + 2**-54, -1.0])  # within the tolerance
    assert [v.counts for v in s.best()] == [2, 3]
    s.sense = PySense.Max
    assert [v.counts for v in s.best()] == [1] and s.best_sample_idx == 0
    best = s.best()[0]
    s.obj_values = np.array([9.0, 8.0, 7.0, 6.0])
    assert best.obj_value == 9.0  # a view of this solution
    none = solution(samples, counts=[1, 2, 3, 4], obj=[1.0] * 4, feasible=[False] * 4)
    assert none.feasibility_ratio() == 0.0 and none.best() is None and none.best_sample_idx is None


# ---- at the edges of the float range ----------------------------------------------------------

NEG_NAN = nan_of("fff8000000000000")


def scored(obj, sense=None, counts=None, feasible=None):
    """Distinct samples with the given objective values (all feasible unless told otherwise)."""
    return solution([{"x": float(i)} for i in range(len(obj))], counts=counts, obj=obj,
                    feasible=feasible or [True] * len(obj), sense=sense)


# The best number wins over infinities of the wrong side and over NaN; an infinity ties only with
# itself; a NaN, of either sign, is best only where every feasible value is NaN.
@pytest.mark.parametrize("sense, obj, rows", [
    (PySense.Max, [0.0, 3.0, math.inf], [2]),
    (PySense.Max, [0.0, 3.0, -math.inf], [1]),
    (PySense.Max, [0.0, 3.0, math.nan], [1]),
    (PySense.Min, [0.0, 3.0, math.inf], [0]),
    (PySense.Min, [0.0, 3.0, -math.inf], [2]),
    (PySense.Min, [0.0, 3.0, math.nan], [0]),
    (PySense.Min, [0.0, 3.0, NEG_NAN], [0]),
    (PySense.Max, [NEG_NAN, 3.0, 3.0 + 2**-51], [1, 2]),
    (PySense.Max, [math.inf, 1.7e308, math.inf], [0, 2]),
    (PySense.Min, [-math.inf, -1.7e308, 1.0], [0]),
    (PySense.Min, [math.nan, NEG_NAN], [0, 1]),
    (PySense.Max, [-0.0, 0.0, 1e-300], [0, 1, 2]),
    (PySense.Min, [1.0, -1.7e308, 1.7e308], [1]),
])
def test_best_beside_infinities_and_nan(sense, obj, rows):
    s = scored(obj, sense)
    assert [int(view.sample["x"]) for view in s.best()] == rows and s.best_sample_idx == rows[0]


def tied_rows(values, sense):
    """The rows `best()` gives for finite values: within 2^-52 of the best, absolutely or relatively."""
    b = min(values) if sense == PySense.Min else max(values)
    eps = 2.0**-52
    return [i for i, v in enumerate(values) if abs(v - b) <= eps or abs(v - b) <= eps * max(abs(v), abs(b))]


@pytest.mark.parametrize("seed", range(6))
def test_best_of_finite_values_keeps_its_rule(seed):
    rng = np.random.default_rng(seed)
    base = float(rng.choice([0.0, 1.0, -3.5, 1e-17, 2e300]))
    steps = rng.integers(-3, 4, size=12).astype(float) * (2.0**-53 * max(abs(base), 1.0))
    values = [base + float(d) for d in steps] + [float(v) for v in rng.normal(size=4)]
    feasible = [bool(f) for f in rng.random(len(values)) < 0.8]
    feasible[0] = True
    for sense in (PySense.Min, PySense.Max):
        s = scored(values, sense, feasible=feasible)
        kept = [i for i, f in enumerate(feasible) if f]
        expected = [kept[i] for i in tied_rows([values[i] for i in kept], sense)]
        assert [int(view.sample["x"]) for view in s.best()] == expected


def exact_mean(values, counts):
    """The count-weighted mean of finite values, exactly, rounded once."""
    return float(sum(Fraction(v) * c for v, c in zip(values, counts) if c) / sum(counts))


def within_an_ulp(got, want):
    return abs(got - want) <= math.ulp(want)


# Finite values whose sum in row order overflows, while their mean is a number.
@pytest.mark.parametrize("values, counts, mean", [
    ([1e308, 1e308], [1, 1], 1e308),
    ([1e300], [2**64 - 1], 1e300),
    ([1.5e308, 1.5e308, -1.5e308], [1, 1, 1], 5e307),
    ([-1e308, -3.0, 1.797e308], [675, 554, 304], -8.396086105675148e306),
    ([-1.7e308, -1.7e308, 2.0, 1e-300], [3, 1, 0, 7], None),
    ([1.7976931348623157e308] * 3, [2**53, 2**53 + 2, 1], 1.7976931348623157e308),
    ([8e307, 9e307, -1.1e308, 3.3, -7e-310], [3, 5, 2, 11, 13], None),
    ([-1e308, -1e308, math.inf, 5.0], [1, 1, 0, 1], None),  # the infinity is not counted
])
def test_means_whose_sums_overflow(values, counts, mean):
    s = solution([{"x": float(i)} for i in range(len(values))], counts=counts, raw=values, obj=values)
    want = exact_mean(values, counts)
    assert mean is None or mean == want
    for got in (s.expectation_value(RAW), s.temperature_weighted(0.0, RAW)):
        assert within_an_ulp(got, want), (got, want)
    if set(counts) == {1}:  # cvar takes every row once
        assert within_an_ulp(s.cvar(1.0, OBJ), want)


# Infinite and NaN values decide before any overflow: as in a sum, NaN for a NaN or both signs.
@pytest.mark.parametrize("values, counts, mean", [
    ([1e308, 1e308, -math.inf], [1, 1, 1], -math.inf),
    ([1e308, 1e308, math.inf], [1, 1, 1], math.inf),
    ([1e308, 1e308, math.inf, -math.inf], [1, 1, 1, 1], math.nan),
    ([1e308, 1e308, math.nan], [1, 1, 1], math.nan),
])
def test_infinities_decide_before_overflow(values, counts, mean):
    s = solution([{"x": float(i)} for i in range(len(values))], counts=counts, raw=values)
    for got in (s.expectation_value(RAW), s.temperature_weighted(0.0, RAW)):
        if math.isnan(mean):
            assert struct.pack(">d", got).hex() == "7ff8000000000000"
        else:
            assert got == mean
    if all(counts):
        got = s.cvar(1.0, RAW)
        assert got == mean or (math.isnan(got) and math.isnan(mean))


@pytest.mark.parametrize("values, counts, beta", [
    ([1.7e308, 1.6e308], [1, 1], 1e-310),
    ([1.7e308, 1.6e308, -3.0], [2**40, 3, 0], 1e-312),
    ([1e308, 1.2e308], [1, 1], 1e-300),  # every direct weight underflows to 0
])
def test_boltzmann_means_whose_sums_overflow(values, counts, beta):
    # The weights shifted by the smallest value lie near the counts: their sums with the values overflow.
    s = solution([{"x": float(i)} for i in range(len(values))], counts=counts, raw=values)
    counted = [(v, c) for v, c in zip(values, counts) if c]
    assert s.temperature_weighted(beta, RAW) == pytest.approx(boltzmann_mean(*zip(*counted), beta), rel=1e-15)


# Decimal alphas whose product with n is a whole number in decimals but above it in floats:
# 0.07 · 100 is 7.000000000000001. cvar takes the decimal count, for every two-digit alpha and n < 300.
def test_cvar_takes_the_decimal_count():
    missed = []
    for n in range(1, 300):
        s = solution([{"x": float(i)} for i in range(n)], raw=[float(i) for i in range(n)])
        for digits in range(1, 100):
            alpha = digits / 100
            k = max(1, math.ceil(Fraction(digits, 100) * n))
            if math.ceil(alpha * n) != k:
                missed.append((alpha, n))
            assert s.cvar(alpha, RAW) == (k - 1) / 2, (alpha, n)  # the mean of 0 .. k-1
    assert len(missed) == 32 and (0.07, 100) in missed and (0.28, 25) in missed


@pytest.mark.parametrize("seed", range(6))
def test_cvar_is_the_correctly_rounded_sum_over_k(seed):
    rng = np.random.default_rng(seed)
    n = int(rng.integers(1, 400))
    scale = 10.0 ** rng.integers(-20, 300, size=n)
    values = [float(v) for v in rng.normal(size=n) * scale]
    s = solution([{"x": float(i)} for i in range(n)], raw=values)
    for k in (n, int(rng.integers(1, n + 1)), 1):
        assert s.cvar(k / n, RAW) == math.fsum(sorted(values)[:k]) / k


def total_order_key(value):
    bits = struct.unpack("<q", struct.pack("<d", value))[0]
    return bits ^ ((bits >> 63) & 0x7FFF_FFFF_FFFF_FFFF)


def cvar_oracle(values, k):
    """The k lowest values under IEEE 754's total order, their correctly rounded sum over k."""
    chosen = sorted(values, key=total_order_key)[:k]
    if any(math.isnan(v) for v in chosen) or {math.inf, -math.inf} <= set(chosen):
        return math.nan
    return math.fsum(chosen) / k


def bits_of(value):
    return struct.pack(">d", value).hex()


def float_of(bits):
    return struct.unpack(">d", bytes.fromhex(bits))[0]


# Lists where which values are selected could show: ties, NaNs of both signs and other payloads,
# both zeros, infinities, values whose keys share their top bits; every k from 1 to n, counts of 0.
NEAR_ONE = [1.0 + i * 2.0**-52 for i in range(5)]


@pytest.mark.parametrize("values", [
    [2.0] * 5 + [1.0] * 3 + [3.0] * 4,
    [float_of("7ff8000000000001"), float_of("fff8000000000002"), 1.0, -math.inf, math.inf, 0.0,
     float_of("fff8000000000000"), -1.0, float_of("7ff8000000000000")],
    [0.0, -0.0, 0.0, -0.0, 1.0, -1.0, -0.0, 5e-324, -5e-324],
    [-math.inf, math.inf, 2.0, -math.inf],
    [4.5],
    NEAR_ONE * 3 + [-x for x in NEAR_ONE] + [1.0000000000000002, 0.9999999999999999],
])
def test_cvar_takes_the_k_lowest_under_the_total_order(values):
    n = len(values)
    s = solution([{"x": float(i)} for i in range(n)], counts=[3 * (i % 2) for i in range(n)], raw=values)
    for k in range(1, n + 1):
        got, want = s.cvar(k / n, RAW), cvar_oracle(values, k)
        assert bits_of(got) == ("7ff8000000000000" if math.isnan(want) else bits_of(want)), k


def test_cvar_selects_among_many_values_of_one_bucket():
    # Thousands of values share the top bits of their keys, with ties, zeros and NaNs beside them.
    rng = np.random.default_rng(7)
    values = [float(v) for v in rng.choice(NEAR_ONE + [-0.0, 0.0, 1.5, -2.0], size=3000)]
    values += [math.nan, -math.nan] + [float(v) for v in rng.normal(size=1000)]
    n = len(values)
    s = solution([{"x": float(i)} for i in range(n)], raw=values)
    for k in (1, 2, 17, 500, 1000, 1001, 2500, n - 2, n - 1, n):
        got, want = s.cvar(k / n, RAW), cvar_oracle(values, k)
        assert bits_of(got) == ("7ff8000000000000" if math.isnan(want) else bits_of(want)), k


def test_cvar_of_equal_values_is_that_value():
    s = solution([{"x": float(i)} for i in range(49)], raw=[1.0] * 49, obj=[0.1] * 49)
    assert s.cvar(1.0, RAW) == 1.0 == s.expectation_value(RAW)
    assert s.cvar(1.0, OBJ) == 0.1 and s.cvar(0.5, OBJ) == 0.1


def test_highest_constraint_violation():
    s = solution([{"x": 0.0}, {"x": 1.0}, {"x": 2.0}], counts=[1, 1, 100],
                 constraints=[{"c1": False, "c2": True}, {"c1": False, "c2": True}, {"c1": True, "c2": False}])
    assert s.highest_constraint_violation() == "c1"
    tie = solution([{"x": 0.0}], constraints=[{"a": True, "b": True}])
    assert tie.highest_constraint_violation() == "b"  # the last among equals


def test_evaluated_without_samples_or_constraints():
    model = PyModel("m", PySense.Min, PyEnvironment())
    empty = model.evaluate(solution([]))
    assert math.isnan(empty.feasibility_ratio()) and math.isnan(empty.expectation_value(OBJ))
    x = model.add_variable("x")
    model.objective = 2 * x
    evaluated = model.evaluate(from_dicts([{"x": 1}, {"x": 0}], model.environment))
    with pytest.raises(PyComputationError, match=r"^error during computation: constraints is not set\.$"):
        evaluated.highest_constraint_violation()
    assert evaluated.feasibility_ratio() == 1.0 and evaluated.best_sample_idx == 1


# ---- a model evaluated ------------------------------------------------------------------------

@pytest.fixture
def model():
    """Binary x, y and an unused z; objective 2x + y; constraints x + y <= 1 ("c") and x >= 1 ("d")."""
    m = PyModel("m", PySense.Min, PyEnvironment())
    x, y = m.add_variable("x"), m.add_variable("y")
    m.add_variable("z")
    m.objective = 2 * x + y
    m.add_constraint(x + y <= 1, "c")
    m.add_constraint(x >= 1, "d")
    return m


def test_model_evaluate(model):
    # z, a variable the model does not use, is an extra column: its bounds are checked, nothing else
    given = solution([{"z": 0, "x": 1, "y": 1}, {"z": 1, "x": 1, "y": 0}], counts=[2, 7], raw=[-1.0, -2.0])
    timing = PyTimer.start().stop()
    given.runtime = timing
    out = model.evaluate(given)
    assert out is not given and given.obj_values is None
    assert out.obj_values.tolist() == [3.0, 2.0] and out.counts.tolist() == [2, 7]
    assert out.raw_energies.tolist() == [-1.0, -2.0] and out.runtime == timing
    assert [v.feasible for v in out] == [False, True] and out[0].constraints == {"c": False, "d": True}
    assert out.variable_names == ["z", "x", "y"] and out[1].variable_bounds == {"z": True, "x": True, "y": True}
    assert model.evaluate(solution=given).obj_values.tolist() == [3.0, 2.0]

    result = model.evaluate_sample(given.samples[1])
    assert (result.obj_value, result.feasible, result.counts, result.raw_energy) == (2.0, True, 7, -2.0)
    assert result.constraints == {"c": True, "d": True} and result.sample.to_dict() == given.samples[1].to_dict()
    assert given.obj_values is None


# Samples built without a model, in either sense, evaluated on max or min 3a + 2b subject to
# a + b <= 1: the objective values are the model's, and so is the sense that picks the best.
@pytest.mark.parametrize("given", [PySense.Min, PySense.Max])
@pytest.mark.parametrize("sense, best", [(PySense.Max, {"a": 1, "b": 0}), (PySense.Min, {"a": 0, "b": 0})])
def test_evaluation_takes_the_models_sense(given, sense, best):
    m = PyModel("m", sense, PyEnvironment())
    a, b = m.add_variable("a"), m.add_variable("b")
    m.objective = 3 * a + 2 * b
    m.add_constraint(a + b <= 1, "c")
    samples = PySolution.from_dicts([{"a": 0, "b": 0}, {"a": 1, "b": 0}, {"a": 0, "b": 1}], m.environment, None,
                                    None, None, given, None, None)
    for evaluated in (m.evaluate(samples), PySolution.from_many([samples], m)):
        assert evaluated.sense == sense and evaluated.obj_values.tolist() == [0.0, 3.0, 2.0]
        assert [view.sample.to_dict() for view in evaluated.best()] == [best]
    assert samples.sense == given and samples.obj_values is None


def test_model_evaluate_errors(model):
    no_y = solution([{"x": 1, "z": 0}])
    no_z = solution([{"x": 1, "y": 0}])
    for call in (lambda: model.evaluate(no_y), lambda: model.evaluate_sample(no_y.samples[0])):
        with pytest.raises(PyEvaluationError) as raised:
            call()
        assert message(raised) == "error in evaluation: \nvariable 'y' is not contained in sample"
    for call in (lambda: model.evaluate(no_z), lambda: model.evaluate_sample(no_z.samples[0]),
                 lambda: model.violated_constraints(no_z.samples[0])):
        with pytest.raises(PyVariableNotExistingError) as raised:
            call()
        assert message(raised) == "variable does not exist: z"  # evaluate's with a note on the cause
    for call, name in ((lambda: model.evaluate({"x": 1}), "solution"),
                       (lambda: model.evaluate_sample({"x": 1, "y": 0, "z": 0}), "sample"),
                       (lambda: model.evaluate_sample(no_z[0]), "sample"),
                       (lambda: model.violated_constraints(no_z), "sample")):
        with pytest.raises(TypeError) as raised:
            call()
        assert message(raised).startswith(f"argument '{name}': ")
    with pytest.raises(TypeError, match="^argument 'solution': Expected \\(Py\\)Solution$"):
        model.evaluate(1)
    th.PyHook.keep_rows(no_z, [False])  # columns x and y without rows: z is not looked for
    assert len(model.evaluate(no_z)) == 0 and model.evaluate(no_z).obj_values.tolist() == []


def test_violated_constraints(model):
    x, y = model.get_variable("x"), model.get_variable("y")
    model.add_constraint(x + y >= 1, "e")
    s = from_dicts([{"x": 0, "y": 0, "z": 0}, {"x": 1, "y": 0, "z": 0}], env=model.environment)
    violated = model.violated_constraints(s.samples[0])
    assert isinstance(violated, PyConstraintCollection) and [k for k, _ in violated.items()] == ["d", "e"]
    held = model.violated_constraints(sample=s.samples[1])
    assert isinstance(held, PyConstraintCollection) and len(held) == 0
    violated.remove("d")
    assert len(model.constraints) == 3  # a collection of its own

    real = PyModel("r", PySense.Min, PyEnvironment())
    a, b = real.add_variable("a", vtype=R), real.add_variable("b", vtype=R)
    real.add_constraint(0.1 * a + 0.2 * b == 0.3, "sum")
    ones = from_dicts([{"a": 1.0, "b": 1.0}], env=real.environment)
    assert [k for k, _ in real.violated_constraints(ones.samples[0]).items()] == ["sum"]


def test_model_without_constraints_does_not_read_the_sample():
    m = PyModel("m", PySense.Min, PyEnvironment())
    m.add_variable("q")
    s = solution([{"x": 1}])
    stale = s.samples[0]
    th.PyHook.keep_rows(s, [False])
    assert len(m.violated_constraints(stale)) == 0


def test_stale_views_and_short_lists(model):
    s = from_dicts([{"x": 1, "y": 0, "z": 0}, {"x": 0, "y": 1, "z": 0}], env=model.environment)
    stale = s.samples[1]
    s.obj_values = np.array([1.0])  # shorter than the rows
    assert model.objective.evaluate(s).tolist() == [2.0, 1.0]
    assert [k for k, _ in model.violated_constraints(s.samples[1]).items()] == ["d"]
    text = "sample incorrect length: obj_values has 1 values, the solution has 2 rows"
    for call in (lambda: model.evaluate(s), lambda: model.evaluate_sample(s.samples[0])):
        with pytest.raises(PySampleIncorrectLengthError) as raised:
            call()
        assert message(raised) == text
    s.obj_values = None
    s.raw_energies = np.array([1.0, 2.0, 3.0])
    with pytest.raises(PySampleIncorrectLengthError, match="^sample incorrect length: raw_energies has 3 values"):
        model.evaluate(s)
    th.PyHook.keep_rows(s, [True, False])
    for call in (lambda: model.evaluate_sample(stale), lambda: model.violated_constraints(stale)):
        with pytest.raises(IndexError) as raised:
            call()
        assert message(raised) == "index out of bounds: 1, number of samples is 1"


# ---- an expression evaluated on a solution ----------------------------------------------------

def test_expression_evaluate():
    env = PyEnvironment()
    x, y = PyVariable("x", B, env=env), PyVariable("y", B, env=env)
    s = from_dicts([{"x": 1, "y": 1}, {"x": 0, "y": 1}, {"x": 1, "y": 1}], env=env, counts=[1, 1, 5])
    assert s.counts.tolist() == [6, 1]  # folded: one row of count 6
    e = x + 2 * y
    values = e.evaluate(s)
    assert type(values) is np.ndarray and values.dtype == np.float64 and values.ndim == 1
    assert values.flags.c_contiguous and values.flags.owndata and values.flags.writeable
    assert values.tolist() == [3.0, 2.0]
    assert [e.evaluate_sample(v) for v in s.samples] == values.tolist()
    assert (~x + 0).evaluate(sol=s).tolist() == [0.0, 1.0]
    empty = e.evaluate(solution([]))
    assert empty.dtype == np.float64 and empty.shape == (0,)
    PyVariable("z", B, env=env)
    with pytest.raises(PyVariableNotExistingError, match="^variable does not exist: z$"):
        e.evaluate(s)
    assert e.evaluate(solution([])).shape == (0,)  # no row, no lookup
    with pytest.raises(TypeError, match=r"^argument 'sol': Expected \(Py\)Solution$"):
        e.evaluate(s.samples[0])


def test_inverted_binary_without_its_partner_reads_nan():
    m = PyModel("m", PySense.Min, PyEnvironment())
    x, y = m.add_variable("x"), m.add_variable("y")
    m.objective = 2 * ~x + y
    s = from_dicts([{"x": 1, "y": 1}, {"x": 0, "y": 0}], env=m.environment)
    assert m.objective.evaluate(s).tolist() == [1.0, 2.0] == m.evaluate(s).obj_values.tolist()
    th.remove_variable(x)  # a substitution removes x and leaves ~x
    values = m.objective.evaluate(s)
    assert np.isnan(values).all() and values.shape == (2,)
    with pytest.raises(PyVariableNotExistingError):  # the model still uses x
        m.evaluate(s)


# ---- against NumPy ----------------------------------------------------------------------------

@pytest.mark.parametrize("seed", range(6))
def test_random_qubos_against_numpy(seed):
    rng = np.random.default_rng(seed)
    n, k = int(rng.integers(1, 13)), int(rng.integers(1, 40))
    q = np.triu(rng.normal(size=(n, n)))
    offset = float(rng.normal())
    m = PyModel("q", PySense.Min, PyEnvironment())
    xs = [m.add_variable(f"x{i}") for i in range(n)]
    objective = offset + 0 * xs[0]
    for i in range(n):
        for j in range(i, n):
            objective += q[i, j] * xs[i] * xs[j]
    m.objective = objective
    rows = rng.integers(0, 2, size=(k, n))
    s = from_dicts([{f"x{i}": int(r[i]) for i in range(n)} for r in rows], env=m.environment,
                   energies=[float(e) for e in rng.normal(size=k)], counts=[int(c) for c in rng.integers(1, 9, k)])
    X = np.array([[s.samples[r][i] for i in range(n)] for r in range(len(s))], dtype=float)
    expected = np.einsum("ki,ij,kj->k", X, q, X) + offset
    assert np.allclose(m.evaluate(s).obj_values, expected, rtol=1e-9, atol=1e-12)
    assert np.allclose(m.objective.evaluate(s), expected, rtol=1e-9, atol=1e-12)

    v, c = s.raw_energies, s.counts.astype(float)
    assert s.expectation_value(RAW) == pytest.approx(np.average(v, weights=c), rel=1e-12)
    beta = 0.7
    w = c * np.exp(-beta * v)
    assert s.temperature_weighted(beta, RAW) == pytest.approx((w * v).sum() / w.sum(), rel=1e-12)
    for alpha in (0.1, 0.5, 1.0):
        assert s.cvar(alpha, RAW) == pytest.approx(np.sort(v)[:math.ceil(alpha * len(v))].mean(), rel=1e-12)
