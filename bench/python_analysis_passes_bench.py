"""Analysis, if-else and meta-analysis passes written in Python, against the Python calls they make.

1. A `PyPassManager` of 10 analysis passes whose `_run` returns a constant, on a model of 10 terms and
   one of 10**4 terms, against 10 direct calls of the same `_run` in the same run. The run's own
   copies (the plain and the deep copy of the model before any pass) are measured with an empty
   manager and taken off, so the figure is the time per pass: one copy of the model into a new
   `PyModel` and a new context per call is the pass's price.
2. The same with 10 if-else passes of a trivial condition and empty branches, against 10 calls of
   the condition.
3. A meta-analysis pass placed first in a manager of 100 built-in steps, against building a list
   of 100 pass objects in Python: the cost per step of turning steps back into objects.

Ratios are ours / direct."""
from tessaro._ts import (PyAnalysisPass, PyEnvironment, PyIfElsePass, PyMaxBiasAnalysis, PyMetaAnalysisPass,
                         PyModel, PyPassContext, PyPassManager, PySense, quicksum)

from _timing import seconds, sized

PASSES = 10
# Rounds at the model of 10 terms, at the large one, and of the meta-analysis.
ROUNDS, LARGE_ROUNDS, META_ROUNDS = sized((200, 40, 50), (2, 2, 2))
TERMS = sized((10, 10**4), (10, 100))


class Constant(PyAnalysisPass):
    def __init__(self, i):
        self.i = i

    def name(self):
        return f"constant-{self.i}"

    def requires(self):
        return []

    def provides(self):
        return f"k{self.i}"

    def _run(self, model, ctx):
        return 1


class Meta(PyMetaAnalysisPass):
    def name(self):
        return "meta"

    def provides(self):
        return "meta"

    def _run(self, passes):
        return len(passes)


def condition(model, ctx):
    return True


def model_of(terms):
    m = PyModel("m", PySense.Min, PyEnvironment())
    x = m.add_variables("x", terms)
    m.objective = quicksum((i % 7 + 1) * v for i, v in enumerate(x))
    return m


def per_pass(manager, empty, m, rounds):
    """Microseconds per pass of `manager` (PASSES passes) over the empty manager's run."""
    full = seconds(lambda: [manager.run(m) for _ in range(rounds)], repeat=5)
    base = seconds(lambda: [empty.run(m) for _ in range(rounds)], repeat=5)
    return max(full - base, 0.0) / rounds / PASSES * 1e6


def direct(call, rounds):
    """Microseconds per call of `call`, PASSES calls a round."""
    return seconds(lambda: [call() for _ in range(rounds * PASSES)]) / rounds / PASSES * 1e6


def main():
    empty = PyPassManager([])
    analyses = [Constant(i) for i in range(PASSES)]
    analysis_manager = PyPassManager(analyses)
    if_else_manager = PyPassManager([PyIfElsePass(condition, [], [], f"ie{i}") for i in range(PASSES)])
    ctx = PyPassContext()
    for terms in TERMS:
        m = model_of(terms)
        rounds = ROUNDS if terms == 10 else LARGE_ROUNDS
        ours = per_pass(analysis_manager, empty, m, rounds)
        call = direct(lambda: analyses[0]._run(m, ctx), rounds)
        print(f"analysis pass, {terms:>5} terms: {ours:9.2f} us per pass, direct _run {call:7.3f} us, "
              f"ratio {ours / call:8.1f}")
        ours = per_pass(if_else_manager, empty, m, rounds)
        call = direct(lambda: condition(m, ctx), rounds)
        print(f"if-else pass,  {terms:>5} terms: {ours:9.2f} us per pass, direct condition {call:7.3f} us, "
              f"ratio {ours / call:8.1f}")

    steps = 100
    m = model_of(10)
    builtins = [PyMaxBiasAnalysis() for _ in range(steps)]
    with_meta = PyPassManager([Meta(), *builtins])
    without = PyPassManager(builtins)
    rounds = META_ROUNDS
    ours = max(seconds(lambda: [with_meta.run(m) for _ in range(rounds)]) -
               seconds(lambda: [without.run(m) for _ in range(rounds)]), 0.0) / rounds / (steps + 1) * 1e6
    build = seconds(lambda: [[PyMaxBiasAnalysis() for _ in range(steps)] for _ in range(rounds)]) / rounds / steps * 1e6
    print(f"meta-analysis over {steps} built-in steps: {ours:7.3f} us per step, a Python list of {steps} new "
          f"objects {build:7.3f} us per object, ratio {ours / build:5.2f}")


if __name__ == "__main__":
    main()
