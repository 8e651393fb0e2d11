"""From a constrained model to a QUBO and back: a pass written in Python and the ready-made
pipeline turn the model into an unconstrained binary minimisation, its QUBO matrix is solved by
trying every assignment with NumPy, and the lowest-energy samples are mapped back to the first
model through the transformation record."""
import itertools
import struct

import numpy as np

import tessaro._ts as ts


class Scale:
    """The artifact of `ScaleObjective`: the factor, as eight bytes in the record."""

    def __init__(self, factor):
        self.factor = factor

    def serialize(self):
        return struct.pack("<d", self.factor)

    @classmethod
    def deserialize(cls, buf):
        return cls(struct.unpack("<d", buf)[0])


class ScaleObjective(ts.PyTransformationPass):
    """Multiplies the objective by a factor; mapping back divides the energies by it."""

    def __init__(self, factor):
        self.factor = factor

    def name(self):
        return "scale-objective"

    def requires(self):
        return []

    def invalidates(self):
        return []

    def _forward(self, model, ctx):
        model.objective = self.factor * model.objective
        return model, Scale(self.factor)

    @staticmethod
    def _backward(artifact, solution):
        solution.raw_energies = np.asarray(solution.raw_energies, dtype=float) / artifact.factor
        return solution


# Maximise 3x + 2y + n over binaries x, y and an integer n in [0, 3], with x + y + n <= 3.
toy = ts.PyModel("toy", ts.PySense.Max, ts.PyEnvironment())
x = toy.add_variable("x", ts.PyVtype.Binary)
y = toy.add_variable("y", ts.PyVtype.Binary)
n = toy.add_variable("n", ts.PyVtype.Integer, 0, 3)
toy.objective = 3 * x + 2 * y + n
toy.add_constraint(x + y + n <= 3, "cap")
print(toy)

# The pipeline turns the sense, the inequality (through a slack) and the integer into binaries
# and a quadratic penalty of ten times the largest bias. The run works on a copy: `toy` stays.
pm = ts.PyPassManager([ScaleObjective(0.5), ts.PyToUnconstrainedBinaryPipeline(10.0)])
print(pm)
out = pm.run(toy)
print(out.model)

qubo = ts.PyQuboTranslator.from_ts(out.model)
matrix = np.asarray(qubo.matrix)
print("QUBO over", qubo.variable_names, "offset", qubo.offset)

# The "solver": every assignment of the QUBO's variables, energy x·Q·x + offset.
timer = ts.PyTimer.start()
assignments = np.array(list(itertools.product((0.0, 1.0), repeat=len(qubo.variable_names))))
energies = np.einsum("si,ij,sj->s", assignments, matrix, assignments) + qubo.offset
lowest = np.argsort(energies, kind="stable")[:8]
timing = timer.stop()
solution = ts.PySolution.from_arrays(assignments[lowest], qubo.variable_names, None, out.model, timing, None,
                                     None, energies[lowest], None)
print(solution)

# Back through every pass of the record, then evaluated on the first model.
back = toy.evaluate(pm.backwards(solution, out))
print(back)
for view in back.best() or []:
    print("best:", view.sample.to_dict(), "objective", view.obj_value, "feasible" if view.feasible else "infeasible")

# The record lists what each pass did; it can be stored as bytes and mapped back later.
for entry in out.record.entries:
    match entry:
        case ts.PyPassEntry.Transform(pass_id, name, artifact):
            print(f"transformation {name} ({pass_id}), artifact {artifact.type_tag}")
        case ts.PyPassEntry.Pipeline(name, record):
            print(f"pipeline {name} of {len(record.entries)} entries")
stored = out.record.encode()
again = ts.PyTransformationRecord.decode(stored).backward(solution)
print(len(stored), "bytes of record map back to the same samples:", again.samples.tolist() == back.samples.tolist())
