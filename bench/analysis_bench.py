"""Pass contexts and the built-in analyses from Python.

1. `require_analysis("tessaro::min-value-for-constraint").vals` on a context holding one value per
   constraint (10**4 and 10**5 constraints), against a dict comprehension building the same
   str -> float entries from a list of pairs in the same run; ratio = ours / comprehension, and the
   time per entry at the larger size against the smaller (linear: about 1).
2. 10**5 calls of `require_analysis("tessaro::max-bias")` on a context whose min-value map holds
   10**5 entries, against the same calls on a context whose map is empty: the reads must not
   depend on the size of what else is stored (ratio about 1).
3. `PyMaxBiasAnalysis().run(model, ctx)` on objectives of 10**5 and 10**6 quadratic terms (the run
   copies the model first), against NumPy's `np.abs(c).max()` over the same coefficients; the ratio
   and its growth between the sizes.

Contexts holding results come from the test-only module of the build (`testhooks` beside the
package), as no Python road fills one yet."""
import itertools
import os
import sys

import numpy as np

import tessaro._ts as ts
from tessaro._ts import PyEnvironment, PyMaxBiasAnalysis, PyModel, PyPassContext, PySense, quicksum

from _timing import seconds, sized

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(ts.__file__)), "testhooks"))
from tessaro_testhooks import PyHook  # noqa: E402

MIN_VALUE = "tessaro::min-value-for-constraint"
MAX_BIAS = "tessaro::max-bias"
CONSTRAINTS = sized((10**4, 10**5), (10, 100))
READS = sized(10**5, 10)
TERMS = sized((10**5, 10**6), (100, 1000))


def constrained_model(n):
    """Objective a + 2b; n constraints x_i - y_i <= 1 over 2n more binaries, named c0, c1, ..."""
    m = PyModel("m", PySense.Min, PyEnvironment())
    m.objective = m.add_variable("a") + 2 * m.add_variable("b")
    x = m.add_variables("x", n)
    y = m.add_variables("y", n)
    for i in range(n):
        m.add_constraint(x[i] - y[i] <= 1, f"c{i}")
    return m


def min_value_dicts(models):
    per_entry, base_per_entry = {}, {}
    for n, model in models.items():
        ctx = PyHook.analysis_context(model, {}, {})
        pairs = list(ctx.require_analysis(MIN_VALUE).vals.items())
        assert len(pairs) == n
        ours = seconds(lambda: ctx.require_analysis(MIN_VALUE).vals)
        base = seconds(lambda: {k: v for k, v in pairs})
        per_entry[n], base_per_entry[n] = ours / n, base / n
        print(f"min-value vals of {n:>6} constraints: {ours * 1e3:7.2f} ms, dict comprehension "
              f"{base * 1e3:7.2f} ms, ratio {ours / base:5.2f}, {ours / n * 1e9:5.1f} ns per entry")
    small, large = sorted(per_entry)
    print(f"time per entry, {large} against {small}: {per_entry[large] / per_entry[small]:5.2f}, the "
          f"comprehension's {base_per_entry[large] / base_per_entry[small]:5.2f} (linear: alike)")


def max_bias_reads(models, calls=READS):
    def read_all(ctx):
        read = ctx.require_analysis
        for _ in range(calls):
            read(MAX_BIAS)

    empty = constrained_model(0)
    small = PyHook.analysis_context(empty, {}, {})
    large = PyHook.analysis_context(models[max(models)], {}, {})
    assert large.require_analysis(MAX_BIAS).val == small.require_analysis(MAX_BIAS).val == 2.0
    t_small = seconds(lambda: read_all(small))
    t_large = seconds(lambda: read_all(large))
    print(f"{calls} max-bias reads: beside an empty min-value map {t_small * 1e3:7.2f} ms, beside "
          f"{max(models)} entries {t_large * 1e3:7.2f} ms, ratio {t_large / t_small:5.2f} (flat: about 1), "
          f"{t_large / calls * 1e9:5.0f} ns per read")


def quadratic_model(terms, rng):
    """An objective of `terms` distinct quadratic terms c * x_i * x_j with c uniform in [-1, 1)."""
    n = 2
    while n * (n - 1) // 2 < terms:
        n += 1
    m = PyModel("m", PySense.Min, PyEnvironment())
    x = m.add_variables("x", n)
    coefficients = rng.uniform(-1.0, 1.0, terms)
    pairs = itertools.islice(itertools.combinations(range(n), 2), terms)
    m.objective = quicksum(c * x[i] * x[j] for (i, j), c in zip(pairs, coefficients.tolist()))
    return m, coefficients


def max_bias_runs(rng):
    ratios = {}
    for terms in TERMS:
        model, coefficients = quadratic_model(terms, rng)
        ctx = PyPassContext()
        analysis = PyMaxBiasAnalysis()
        assert analysis.run(model, ctx).val == np.abs(coefficients).max()
        ours = seconds(lambda: analysis.run(model, ctx))
        base = seconds(lambda: np.abs(coefficients).max())
        ratios[terms] = ours / base
        print(f"max-bias run on {terms:>7} quadratic terms: {ours * 1e3:7.2f} ms, np.abs(c).max() "
              f"{base * 1e3:6.3f} ms, ratio {ours / base:6.1f}, {ours / terms * 1e9:5.1f} ns per term")
        del model
    small, large = TERMS
    print(f"ratio growth, {large} against {small}: {ratios[large] / ratios[small]:5.2f}")


def main():
    models = {n: constrained_model(n) for n in CONSTRAINTS}
    min_value_dicts(models)
    max_bias_reads(models)
    max_bias_runs(np.random.default_rng(7))


if __name__ == "__main__":
    main()
