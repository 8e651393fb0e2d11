"""The built-in transformation classes from Python, against the library in the same run.

1. `PyBinarySpinPass(PyVtype.Binary).forward` on a dense model of 1000 spins (half a million
   quadratic terms), against the library pass on a copy of the same model (the copy made before the
   clock starts); the binding adds one plain copy of the model and the wrapping. Ratio ours / library.
2. `PyIntegerToBinaryPass.backward` on 10**4 samples of 100 integers in [0, 15] (400 binary
   columns), against the library backward of the same artifact on a copy of the same solution;
   ratio ours / library, and the time per sample from 10**3 to 10**5 samples (linear: about 1).

The library side is timed inside the test-only module of the build (`testhooks` beside the
package)."""
import itertools
import os
import sys

import numpy as np

import tessaro._ts as ts
from tessaro._ts import (PyBinarySpinPass, PyEnvironment, PyIntegerToBinaryPass, PyModel, PyPassContext, PySense,
                         PySolution, PyVtype, quicksum)

from _timing import seconds, sized

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(ts.__file__)), "testhooks"))
from tessaro_testhooks import PyHook  # noqa: E402


def dense_spin_model(n, rng):
    m = PyModel("m", PySense.Min, PyEnvironment())
    s = m.add_variables("s", n, PyVtype.Spin)
    c = rng.uniform(-1.0, 1.0, n * (n - 1) // 2).tolist()
    m.objective = quicksum(w * s[i] * s[j] for (i, j), w in zip(itertools.combinations(range(n), 2), c))
    return m


def binary_spin(rng, n=sized(1000, 30), repeat=sized(3, 1)):
    base = dense_spin_model(n, rng)
    p, ctx = PyBinarySpinPass(PyVtype.Binary), PyPassContext()
    ours = lib = float("inf")
    for _ in range(repeat):
        # Each run on a model of its own, so that every run replaces the same variables.
        m = base.deep_clone()
        ours = min(ours, seconds(lambda: p.forward(m, ctx), repeat=1))
        lib = min(lib, PyHook.binary_spin_seconds(base.deep_clone()._to_capsule()[1], PyVtype.Binary))
    print(f"binary-spin forward, {n} spins, {n * (n - 1) // 2} quadratic terms: {ours * 1e3:8.2f} ms, library "
          f"{lib * 1e3:8.2f} ms, ratio {ours / lib:5.2f}")


def integer_backward(rng, integers=100):
    m = PyModel("m", PySense.Min, PyEnvironment())
    n = [m.add_variable(f"n{i}", PyVtype.Integer, 0, 15) for i in range(integers)]
    m.objective = quicksum(n)
    _, artifact = PyIntegerToBinaryPass().forward(m, PyPassContext())
    columns = [name for weights in artifact.varmap.values() for name in weights]
    assert len(columns) == 4 * integers
    per_sample, lib_per_sample = {}, {}
    counts = sized((10**3, 10**4, 10**5), (10, 100, 1000))
    for samples in counts:
        data = rng.integers(0, 2, (samples, len(columns))).astype(np.float64)
        solution = PySolution.from_arrays(data, columns, m.environment, None, None, None, None, None, None)
        assert len(PyIntegerToBinaryPass.backward(artifact, solution).variable_names) == integers
        ours = seconds(lambda: PyIntegerToBinaryPass.backward(artifact, solution))
        lib = min(PyHook.integer_backward_seconds(artifact.serialize(), solution) for _ in range(3))
        per_sample[samples], lib_per_sample[samples] = ours / samples, lib / samples
        print(f"integer-to-binary backward, {samples:>6} samples of {integers} integers: {ours * 1e3:8.2f} ms, "
              f"library {lib * 1e3:8.2f} ms, ratio {ours / lib:5.2f}")
    first, last = counts[0], counts[-1]
    print(f"time per sample, {last} against {first}: {per_sample[last] / per_sample[first]:5.2f}, the library's "
          f"{lib_per_sample[last] / lib_per_sample[first]:5.2f} (linear: about 1; 10**5 samples are 320 MB of "
          f"columns, copied once more by the binding)")


def main():
    rng = np.random.default_rng(11)
    binary_spin(rng)
    integer_backward(rng)


if __name__ == "__main__":
    main()
