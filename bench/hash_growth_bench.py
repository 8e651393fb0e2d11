"""How a constrained model's hash grows: it streams the same message as the byte form, each
expression's linear part densely up to its highest variable id, so it costs rows times ids, not
terms. Models of ROWS rows of WIDTH binary terms each (one of them on the highest variable) over
VARIABLES variables; a row each: the uncompressed bytes (`encode(compress=False)`), the time of
`hash()` and of `encode(compress=False)` (best of three), and both per row and id.
"""
import random

import tessaro._ts as ts
from _timing import seconds, sized

SHAPES = sized([(2_000, 25, 10_000), (2_000, 25, 20_000), (2_000, 25, 40_000)], [(20, 25, 200), (20, 25, 400)])


def model(rows, width, variables):
    rng = random.Random(1)
    m = ts.PyModel("sparse", ts.PySense.Min, ts.PyEnvironment())
    xs = [m.add_variable(f"x{i}") for i in range(variables)]
    m.objective = ts.quicksum(xs[:100])
    for r in range(rows):
        lhs = ts.quicksum(rng.uniform(-5, 5) * x for x in rng.sample(xs[:-1], width - 1)) + xs[-1]
        m.add_constraint(lhs <= 1.0, f"r{r}")
    return m


def main():
    print(f"{'rows':>6} {'ids':>7} {'raw MB':>8} {'hash s':>8} {'encode s':>9} {'hash ns/row.id':>15} "
          f"{'encode ns/row.id':>17}")
    for rows, width, variables in SHAPES:
        m = model(rows, width, variables)
        size = len(m.encode(compress=False))
        hashing = seconds(m.hash)
        encoding = seconds(lambda: m.encode(compress=False))
        cells = rows * variables
        print(f"{rows:>6} {variables:>7} {size / 1e6:>8.1f} {hashing:>8.3f} {encoding:>9.3f} "
              f"{hashing / cells * 1e9:>15.2f} {encoding / cells * 1e9:>17.2f}")


if __name__ == "__main__":
    main()
