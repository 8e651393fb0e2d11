"""LP text in, random solutions evaluated: a small knapsack read from LP text, a few hundred
random assignments drawn for its variables, each sample's objective value and feasibility
computed by the model, and the best feasible samples read back."""
import tessaro._ts as ts

LP_TEXT = """\\ pick items of the greatest value that fit into the bag
Maximize
 value: 4 a + 3 b + 5 c + 2 d + 3 a * c
Subject To
 weight: 2 a + 3 b + 4 c + 1 d + 2 n <= 7
 pair: a + b >= 1
Bounds
 0 <= n <= 2
Binaries
 a b c d
Generals
 n
End
"""

model = ts.PyLpTranslator.to_ts(LP_TEXT)  # a str that names no file is the text itself
print(model)

# 200 uniform draws over the model's variables and bounds, seeded so the run repeats.
drawn = ts.PySolution.from_random(200, 7, None, model, None)
evaluated = model.evaluate(drawn)
print(evaluated.print("row", 80, 5, 6, 10, "hide"))

print("feasible share:", evaluated.feasibility_ratio())
print("mean objective:", evaluated.expectation_value(ts.PyValueSource.Obj))
best = evaluated.best()
if best is None:
    print("no feasible sample")
else:
    view = best[0]
    print(f"best: objective {view.obj_value} at {view.sample.to_dict()} "
          f"({len(best)} sample(s) reach it)")
    # The model evaluates one sample view on its own too, into a one-sample solution.
    again = model.evaluate_sample(view.sample)
    print("evaluated again:", again.obj_value, "feasible" if again.feasible else "infeasible")

# Which constraints the worst-violating sample breaks, by name (an evaluated solution holds every
# sample's constraint results; a solution built from samples alone holds none).
results = [view.constraints or {} for view in evaluated]
worst = min(range(len(evaluated)), key=lambda i: sum(results[i].values()))
print("most violations in sample", worst, "->", [name for name, kept in results[worst].items() if not kept])
