"""Passes written in Python, through their adapters, against calling the same methods directly in
the same run.

1. A `PyPassManager` of 10 transformation passes that do nothing (`_forward` returns the model and
   an artifact whose `serialize` returns b"") on a model of 10 terms and one of 10**4 terms,
   against 10 direct calls of the same `_forward` and `serialize`: microseconds per pass and the
   ratio. Each step copies the model twice (into the `PyModel` handed to `_forward`, out of the
   returned one) and the run deep-copies the input once, which dominates at 10**4 terms.
2. Backward through the record of that run at 10**3 and 10**5 samples, against 10 direct
   `_backward` calls: the solution is moved into and out of its Python object, never copied, so
   the time per step should not grow with the samples (the run copies the solution once, under
   its read lock, before the walk)."""
import numpy as np

import tessaro._ts as ts
from _timing import seconds, sized


class Artifact:
    def serialize(self):
        return b""

    @classmethod
    def deserialize(cls, buf):
        return cls()


class Nothing(ts.PyTransformationPass):
    def name(self):
        return "nothing"

    def requires(self):
        return []

    def invalidates(self):
        return []

    def _forward(self, model, ctx):
        return model, Artifact()

    @staticmethod
    def _backward(artifact, solution):
        return solution


Nothing.__module__ = Artifact.__module__ = "python_pass_bench"


def model_of(terms):
    m = ts.PyModel("m", ts.PySense.Min, ts.PyEnvironment())
    xs = m.add_variables("x", terms, ts.PyVtype.Binary)
    m.objective = ts.quicksum(float(i % 7 + 1) * x for i, x in enumerate(xs))
    return m


def main():
    import sys
    sys.modules.setdefault("python_pass_bench", sys.modules[__name__])  # importable by name when run as a script
    passes = [Nothing() for _ in range(10)]
    manager = ts.PyPassManager(passes)
    print("10 Python transformation passes that do nothing, per pass")
    for terms in sized((10, 10**4), (10, 100)):
        m = model_of(terms)
        ctx = ts.PyPassContext()
        ours = seconds(lambda: manager.run(m), repeat=5) / 10

        def direct():
            for p in passes:
                _, artifact = p._forward(m, ctx)
                artifact.serialize()
        base = seconds(direct, repeat=5) / 10
        print(f"  {terms:>6} terms: manager {ours * 1e6:9.1f} us, direct {base * 1e6:7.2f} us, "
              f"ratio {ours / base:8.1f}")

    model = model_of(24)  # 24 binary columns: 10**5 random samples stay distinct rows
    out = manager.run(model)
    empty = ts.PyPassManager([]).run(model)
    names = sorted(v.name for v in out.model.variables())
    print("backward through the 10 steps, per step (the one copy of the solution taken off)")
    for samples in sized((10**3, 10**5), (10, 100)):
        bits = np.random.default_rng(5).integers(0, 2, (samples, len(names))).astype(np.float64)
        sol = ts.PySolution.from_arrays(bits, names, out.model.environment, None, None, None, None, None, None)
        copy_only = seconds(lambda: empty.record.backward(sol), repeat=5)
        ours = (seconds(lambda: out.record.backward(sol), repeat=5) - copy_only) / 10

        def direct():
            for _ in range(10):
                Nothing._backward(None, sol)
        base = seconds(direct, repeat=5) / 10
        samples = len(sol)
        print(f"  {samples:>6} samples: per step {ours * 1e6:8.1f} us (copy {copy_only * 1e6:8.1f} us), "
              f"direct {base * 1e6:6.3f} us, ratio {ours / base:8.1f}")


if __name__ == "__main__":
    main()
