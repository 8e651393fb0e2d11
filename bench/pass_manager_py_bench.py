"""`PyPassManager` and the transformation record from Python, against the library in the same run.

1. `PyPassManager([PyToUnconstrainedBinaryPipeline(10.0)]).run(m)` on a model of 10**4 variables
   (8000 binary, 1000 spin, 1000 integer in [0, 15]), 10**5 quadratic objective terms and 100
   linear constraints of 50 binary terms with integer data, against the library's run of the same
   pipeline on a deep copy of the same model (the copy made before the clock starts); the binding
   adds a plain copy and a deep copy of the model. Ratio ours / library.
2. `backwards` of 10**2, 10**3 and 10**4 samples of that output against the library's
   `TransformationRecord::backward` of the same record on a copy of the same solution; ratio
   ours / library, and the time per sample from the fewest to the most samples (linear: about 1).
3. The record's `encode()` and `decode()`.
4. The same pipeline's growth: its run on the end-to-end road's model (`_road.road_model`) at
   three scales, 10**4, 3 * 10**4 and 10**5 binaries (a tenth as many integers, a quarter as many
   constraints), in time per term of the output's objective; the ratio of the largest to the
   smallest, per decade (flat: about 1).

The library side is timed inside the test-only module of the build (`testhooks` beside the
package)."""
import os
import sys

import numpy as np

import tessaro._ts as ts
from tessaro._ts import (PyEnvironment, PyModel, PyPassManager, PySense, PySolution, PyToUnconstrainedBinaryPipeline,
                         PyTransformationRecord, PyVtype, quicksum)

from _road import road_model
from _timing import seconds, sized

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(ts.__file__)), "testhooks"))
from tessaro_testhooks import PyHook  # noqa: E402


def large_model(rng, binaries, spins, integers, quadratic, constraints, width=50):
    m = PyModel("m", PySense.Min, PyEnvironment())
    b = m.add_variables("b", binaries, PyVtype.Binary)
    s = m.add_variables("s", spins, PyVtype.Spin)
    n = [m.add_variable(f"n{i}", PyVtype.Integer, 0, 15) for i in range(integers)]
    variables = list(b) + list(s) + n
    i = rng.integers(0, len(variables), quadratic)
    j = rng.integers(0, len(variables), quadratic)
    w = rng.integers(-9, 10, quadratic)
    m.objective = quicksum(int(c) * variables[p] * variables[q] for p, q, c in zip(i, j, w) if p != q)
    for k in range(constraints):
        picked = rng.choice(binaries, width, replace=False)
        lhs = quicksum(int(c) * b[int(p)] for p, c in zip(picked, rng.integers(1, 6, width)))
        m.add_constraint(lhs <= int(rng.integers(20, 60)), f"c{k}")
    return m


# Every sample holds every column of the output (about 1.4 * 10**4), so 10**5 samples would be
# gigabytes: the counts stop at 10**4.
SAMPLES = sized((10**2, 10**3, 10**4), (2, 4, 8))
SCALES = sized((10**4, 3 * 10**4, 10**5), (40, 100))


def main():
    rng = np.random.default_rng(18)
    m = large_model(rng, *sized((8000, 1000, 1000, 10**5, 100), (80, 10, 10, 1000, 5)))
    pm = PyPassManager([PyToUnconstrainedBinaryPipeline(10.0)])
    ours = seconds(lambda: pm.run(m), repeat=2)
    lib = min(PyHook.unconstrained_run_seconds(m._to_capsule()[1], 10.0) for _ in range(2))
    print(f"run, unconstrained-binary pipeline on {m.num_variables} variables: {ours * 1e3:8.1f} ms, library "
          f"{lib * 1e3:8.1f} ms, ratio {ours / lib:5.2f}")

    out = pm.run(m)
    record = out.record
    tm = out.model
    names = [v.name for v in tm.variables()]
    data = record.encode()
    per_sample, lib_per_sample = {}, {}
    for samples in SAMPLES:
        rows = rng.integers(0, 2, (samples, len(names))).astype(np.float64)
        sol = PySolution.from_arrays(rows, names, tm.environment, None, None, None, None, None, None)
        del rows
        ours = seconds(lambda: pm.backwards(sol, out), repeat=2)
        lib = min(PyHook.record_backward_seconds(data, sol) for _ in range(2))
        per_sample[samples], lib_per_sample[samples] = ours / samples, lib / samples
        print(f"backwards, {samples:>6} samples of {len(names)} columns: {ours * 1e3:9.1f} ms, library "
              f"{lib * 1e3:9.1f} ms, ratio {ours / lib:5.2f}")
        del sol
    first, last = SAMPLES[0], SAMPLES[-1]
    print(f"time per sample, {last} against {first} samples: {per_sample[last] / per_sample[first]:5.2f}, the "
          f"library's {lib_per_sample[last] / lib_per_sample[first]:5.2f} (linear: about 1)")

    enc = seconds(lambda: record.encode())
    dec = seconds(lambda: PyTransformationRecord.decode(data))
    print(f"record encode: {enc * 1e3:8.3f} ms, decode: {dec * 1e3:8.3f} ms ({len(data)} bytes)")

    del out, record, tm
    per_term = {}
    for binaries in SCALES:
        road = road_model(np.random.default_rng(11), binaries, binaries // 10, binaries // 4)
        took = seconds(lambda: pm.run(road), repeat=2)
        objective = pm.run(road).model.objective
        terms = len(objective.linear_items()) + len(objective.quadratic_items())
        per_term[binaries] = took / terms
        print(f"run on the road's model of {binaries:>6} binaries -> {terms:>8} terms: {took * 1e3:9.1f} ms, "
              f"{took / terms * 1e9:6.1f} ns a term")
        del road, objective
    first, last = SCALES[0], SCALES[-1]
    print(f"time per term, {last} against {first} binaries: {per_term[last] / per_term[first]:5.2f} (flat: about 1)")


if __name__ == "__main__":
    main()
