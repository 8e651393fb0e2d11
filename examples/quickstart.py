"""A first look at tessaro: variables in an environment, expressions and constraints."""
import tessaro._ts as ts

print("tessaro", ts.__version__)

env = ts.PyEnvironment()
with env:
    x = [ts.PyVariable(f"x{i}", ts.PyVtype.Binary) for i in range(3)]
    s = ts.PyVariable("s", ts.PyVtype.Spin)
    n = ts.PyVariable("n", ts.PyVtype.Integer, ts.PyBounds(0, 10))

objective = ts.quicksum(c * x[i] * x[j] for (i, j, c) in [(0, 1, 2.0), (1, 2, -1.5), (0, 2, 0.5)])
objective += 3 * n - s + 1
print("objective:", objective)
print("degree", objective.degree(), "over", objective.num_variables, "variables")

# Binary squares collapse, spin squares become 1.
print("(x0 + 1)**2 =", (x[0] + 1) ** 2, "  (s + 1)**2 =", (s + 1) ** 2)

# Comparisons build constraints; the constant moves to the right-hand side.
constraint = ts.PyConstraint(x[0] + x[1] + 2, 3, ts.PyComparator.Le, "limit")
print("constraint:", constraint)

print("value at x=1,1,0, s=-1, n=4:",
      objective.evaluate_sample({"x0": 1, "x1": 1, "x2": 0, "s": -1, "n": 4}))

# A model: objective, sense and named constraints, printed as LP-like text.
model = ts.PyModel("demo", ts.PySense.Min, env)
model.set_objective(objective)
model.add_constraint(constraint)
model.add_constraint(x[1] + x[2] >= 1)
print(model)
print("specs:", model.get_specs())
print("content hash:", model.hash())
