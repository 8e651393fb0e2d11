"""The MPS writer's vector names ("RHS1", "BND1") where the model's names take the first ones.

Three models of n binary variables and n rows `v[k] + v[k + 1] <= 1` (the last row wraps), at
n = 10^3, 10^4 and 10^5: the variables named x0, x1, ... and the rows c0, c1, ...; the variables
from `add_variables("BND", n)` (BND0, BND1, ...: the bounds' vector takes the name BND<n>); and
the rows keyed RHS0, RHS1, ... (the right-hand side's takes RHS<n>). Prints the time per row of
`PyMpsTranslator.from_ts` of each, and the time per row of the last two over that of the first, at
each n (target: within 1.2, which a search of the names per name tried misses by far at 10^5).
Measures the build `import tessaro` finds: run it with PYTHONPATH set to another build folder to
measure that one.
"""
import tessaro._ts as ts
from _timing import seconds, sized

SIZES = sized((10**3, 10**4, 10**5), (100,))
REPEAT = 5
BUDGET = 10.0  # seconds: no third run of a model once two runs took that long together


def model(n, stem, key):
    m = ts.PyModel("vectors", ts.PySense.Min, ts.PyEnvironment())
    v = m.add_variables(stem, n)
    m.objective = ts.quicksum(v)
    for k in range(n):
        m.add_constraint(v[k] + v[(k + 1) % n] <= 1, f"{key}{k}")
    return m


def main():
    for n in SIZES:
        times = {}
        for label, stem, key in (("x0...", "x", "c"), ("BND0...", "BND", "c"), ("rows RHS0...", "x", "RHS")):
            m = model(n, stem, key)
            times[label] = seconds(lambda: ts.PyMpsTranslator.from_ts(m), REPEAT, BUDGET) / n
        plain = times["x0..."]
        print(f"n = {n}: " + "  ".join(f"{label} {t * 1e6:.2f} us/row" for label, t in times.items()) +
              f"  ratio BND {times['BND0...'] / plain:.2f}  RHS {times['rows RHS0...'] / plain:.2f} (target <= 1.2)")


if __name__ == "__main__":
    main()
