"""Solutions as tables: samples given as dictionaries and as a NumPy array, evaluated against a
model, printed in row and column layout, and summed up by their statistics."""
import numpy as np

import tessaro._ts as ts

env = ts.PyEnvironment()
model = ts.PyModel("pairs", ts.PySense.Min, env)
x = [model.add_variable(f"x{i}", ts.PyVtype.Binary) for i in range(4)]
s = model.add_variable("s", ts.PyVtype.Spin)
model.objective = x[0] * x[1] - 2 * x[2] * x[3] + x[0] + s * x[1] + 1
model.add_constraint(x[0] + x[1] + x[2] + x[3] >= 2, "at_least_two")

# From dictionaries: one mapping per sample, keyed by name or by variable; a sample that comes
# back several times from a solver carries its count.
from_dicts = ts.PySolution.from_dicts(
    [{"x0": 1, "x1": 0, "x2": 1, "x3": 1, "s": -1},
     {x[0]: 0, x[1]: 1, x[2]: 1, x[3]: 1, s: 1},
     {"x0": 1, "x1": 1, "x2": 0, "x3": 0, "s": -1}],
    None, model, None, [5, 2, 1], None, None, None)
print("from dictionaries, as a column table:")
print(from_dicts)

# From arrays: one row per sample, one column per variable in the order given, with the energies
# a solver reported and the time it took; identical rows are merged, their counts added.
timer = ts.PyTimer.start()
rng = np.random.default_rng(3)
bits = rng.integers(0, 2, size=(12, 4)).astype(np.float64)
spins = rng.choice([-1.0, 1.0], size=(12, 1))
data = np.hstack([bits, spins])
x0, x1, x2, x3, spin = data.T
energies = x0 * x1 - 2 * x2 * x3 + x0 + spin * x1 + 1  # what the solver would report
from_arrays = ts.PySolution.from_arrays(data, ["x0", "x1", "x2", "x3", "s"], None, model, timer.stop(),
                                        None, None, energies, None)
print("from arrays, as a row table (variables down, samples across):")
print(from_arrays.print("row", 80, 5, 8, 12, "after"))

# Statistics read the objective values (Obj) or the raw energies (Raw).
for solution, label in ((from_dicts, "dictionaries"), (from_arrays, "arrays")):
    obj = ts.PyValueSource.Obj
    print(f"{label}: {len(solution)} samples, feasible share {solution.feasibility_ratio():.3f}, "
          f"expectation {solution.expectation_value(obj):.3f}, "
          f"CVaR(0.25) {solution.cvar(0.25, obj):.3f}, "
          f"Boltzmann(beta=1) {solution.temperature_weighted(1.0, obj):.3f}, "
          f"largest violation {solution.highest_constraint_violation()}")

# The best samples are the feasible ones with the best objective value.
print("samples:", len(from_arrays), "rows:", len(data), "counts:", from_arrays.counts.tolist())
for view in from_arrays.best() or []:
    print("best:", view.sample.to_dict(), "objective", view.obj_value, "count", view.counts)
print("feasible samples only:")
print(from_arrays.filter_feasible().print("column", 80, 5, 5, 10, "hide"))
