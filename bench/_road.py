"""The model of the end-to-end road that the Python benchmarks share. Imported by them, not run by
`make bench`."""
import tessaro._ts as ts


def road_model(rng, binaries, integers, constraints):
    """A maximisation over `binaries` binary and `integers` integer variables (in [0, 7]): linear
    terms, three random products per binary, and `constraints` linear constraints (<= and >=
    alternating) over eight binaries and one integer each, whole coefficients throughout."""
    model = ts.PyModel("work", ts.PySense.Max, ts.PyEnvironment())
    xs = model.add_variables("x", binaries, ts.PyVtype.Binary)
    ns = model.add_variables("n", integers, ts.PyVtype.Integer, 0, 7)
    pairs = rng.choice(binaries, size=(3 * binaries, 2))
    model.objective = (ts.quicksum(float(rng.integers(1, 9)) * x for x in xs)
                       + ts.quicksum(float(rng.integers(-4, 5)) * xs[i] * xs[j] for i, j in pairs if i != j)
                       + ts.quicksum(float(rng.integers(1, 4)) * n for n in ns))
    for c in range(constraints):
        picked = [xs[i] for i in rng.choice(binaries, 8, replace=False)] + [ns[rng.integers(integers)]]
        lhs = ts.quicksum(float(rng.integers(1, 4)) * v for v in picked)
        model.add_constraint(lhs <= 12 if c % 2 else lhs >= 3, f"c{c}")
    return model
