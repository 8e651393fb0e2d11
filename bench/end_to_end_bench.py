"""The end-to-end road at working size, stage by stage, against the NumPy energies of the same
samples (`einsum` over the QUBO matrix) in the same run.

A model of 200 binary and 20 integer variables (in [0, 7]), a quadratic objective and 50 linear
constraints (<= and >=) goes through a `PyPassManager` of a Python pass (scales the objective) and
`PyToUnconstrainedBinaryPipeline(10.0)`; the output's QUBO matrix; 10**4 random assignments of its
variables with their energies as `PySolution.from_arrays` on the output model (which evaluates
them); `pm.backwards` to the first model's variables; `evaluate` on the first model. Each stage is
printed in milliseconds and as a ratio to the einsum energies of the same 10**4 samples."""
import os
import sys

import numpy as np

import tessaro._ts as ts
from _road import road_model
from _timing import seconds, sized

# The pass the end-to-end tests use, importable by its module name as the backward road needs.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "python"))
from road_passes import ScaleObjective  # noqa: E402

BINARIES, INTEGERS, CONSTRAINTS, SAMPLES = sized((200, 20, 50, 10**4), (20, 4, 5, 100))


def main():
    rng = np.random.default_rng(11)
    model = road_model(rng, BINARIES, INTEGERS, CONSTRAINTS)
    pm = ts.PyPassManager([ScaleObjective(0.5), ts.PyToUnconstrainedBinaryPipeline(10.0)])
    out = pm.run(model)
    qubo = ts.PyQuboTranslator.from_ts(out.model)
    matrix = np.asarray(qubo.matrix)
    names = qubo.variable_names
    bits = rng.integers(0, 2, (SAMPLES, len(names))).astype(np.float64)

    def energies():
        return np.einsum("si,ij,sj->s", bits, matrix, bits, optimize=True) + qubo.offset

    energy = energies()
    timing = ts.PyTimer.start().stop()

    def from_arrays():
        return ts.PySolution.from_arrays(bits, names, None, out.model, timing, None, None, energy, None)

    sol = from_arrays()
    back = pm.backwards(sol, out)
    assert len(sol) == SAMPLES and back.variable_names == [v.name for v in model.variables()]
    base = seconds(energies)
    stages = [
        ("run", lambda: pm.run(model)),
        ("QUBO", lambda: ts.PyQuboTranslator.from_ts(out.model)),
        ("from_arrays", from_arrays),
        ("backward", lambda: pm.backwards(sol, out)),
        ("evaluate", lambda: model.evaluate(back)),
    ]
    print(f"end-to-end road: {BINARIES} binary and {INTEGERS} integer variables, {CONSTRAINTS} constraints "
          f"-> QUBO of {len(names)} variables, {SAMPLES} samples")
    print(f"  {'einsum energies':<16} {base * 1e3:9.2f} ms")
    for label, step in stages:
        took = seconds(step)
        print(f"  {label:<16} {took * 1e3:9.2f} ms, ratio to einsum {took / base:8.2f}")


if __name__ == "__main__":
    main()
