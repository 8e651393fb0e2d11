"""`model.objective += term` in a Python loop, 2,000 and 32,000 distinct quadratic terms
`c * x[i] * x[j]` over 1,000 binary variables, against `model.add_objective(term)` over the same
terms in the same run. Two ratios (lower is better):

- `+=` over 32,000 terms / `add_objective` over 32,000 terms: what the objective setter adds, which
  Python calls after every in-place `+=` with the model's own objective;
- `+=` per term at 32,000 / per term at 2,000: whether a step stays as cheap as the objective
  grows.

The terms are made before the clock starts; each timed run starts from an empty model. Both loops
must give the same objective text.

With `--against PATH` (a build folder of another version of the module), child processes that
import this build and the one at PATH take turns, three of each, and both builds' best times and
ratios are printed."""
import os
import random
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from _timing import against_argument, best_against, sized  # noqa: E402

SIZES = sized((2_000, 32_000), (20, 40))
VARIABLES = sized(1_000, 20)
REPEAT = sized(5, 1)


def setup(ts, count):
    model = ts.PyModel("bench", ts.PySense.Min, ts.PyEnvironment())
    x = [model.add_variable(f"x{i}") for i in range(VARIABLES)]
    rng = random.Random(count)
    pairs = set()
    while len(pairs) < count:
        i, j = sorted(rng.sample(range(VARIABLES), 2))
        pairs.add((i, j))
    terms = [rng.uniform(-1.0, 1.0) * x[i] * x[j] for i, j in sorted(pairs)]
    return model, terms


def by_iadd(model, terms):
    for term in terms:
        model.objective += term


def by_add_objective(model, terms):
    for term in terms:
        model.add_objective(term)


def best_of(ts, loop, count, repeat, budget):
    best, spent, text = float("inf"), 0.0, None
    for run in range(repeat):
        model, terms = setup(ts, count)
        start = time.perf_counter()
        loop(model, terms)
        took = time.perf_counter() - start
        best, spent = min(best, took), spent + took
        if run == 0:
            text = str(model.objective)
        del model, terms
        if run >= 1 and spent >= budget:
            break
    return best, text


def timed():
    """The best time of each loop at each size, in seconds, on the module `import tessaro` finds."""
    import tessaro._ts as ts

    out = {}
    for count in SIZES:
        iadd, iadd_text = best_of(ts, by_iadd, count, REPEAT, 10.0)
        add, add_text = best_of(ts, by_add_objective, count, REPEAT, 10.0)
        assert iadd_text == add_text, "the two loops give different objectives"
        out[f"iadd {count}"], out[f"add_objective {count}"] = iadd, add
    return out


def rows(times):
    large, small = SIZES[1], SIZES[0]
    return [(f"objective += t, {large} terms / add_objective(t)", times[f"iadd {large}"] / times[f"add_objective {large}"]),
            (f"objective += t, per term at {large} / at {small}",
             (times[f"iadd {large}"] / large) / (times[f"iadd {small}"] / small))]


def show(label, times):
    print(f"{label}: " + ", ".join(f"{key} {took * 1e3:.1f} ms" for key, took in times.items()))


def main():
    against = against_argument(timed)
    if not against:
        times = timed()
        show("this build", times)
        for label, ratio in rows(times):
            print(f"{label:52} ratio {ratio:6.2f}")
        return

    ours, theirs = best_against(__file__, against, 3)
    show("this build", ours)
    show("other build", theirs)
    for (label, mine), (_, other) in zip(rows(ours), rows(theirs)):
        print(f"{label:52} ratio {mine:6.2f}, other build {other:6.2f}")


if __name__ == "__main__":
    main()
