"""LP reading and writing against HiGHS and PuLP on the same models.

Two random models built with highspy, 10^5 columns, 10^5 rows and 10^6 nonzeros and a tenth of
that, are written as LP by HiGHS. Then, in this run: HiGHS reads each file and writes it again,
PuLP writes the same model (its model building not timed), and `PyLpTranslator` reads the file
(`to_ts`) and writes the model it read (`from_ts` with a path). Prints each time and our time over
HiGHS's (read, write) and over PuLP's (write), and our large time over our small one.
"""
import os
import tempfile

import highspy
import numpy as np
import pulp

from _timing import seconds, sized
from tessaro._ts import PyLpTranslator

REPEAT = 3
# The two models' columns (and rows), shared with the MPS benchmarks.
SCALES = sized((("small", 10_000), ("large", 100_000)), (("small", 100), ("large", 1000)))


def random_highs(columns, rows, per_row, seed):
    rng = np.random.default_rng(seed)
    inf = highspy.kHighsInf
    lp = highspy.HighsLp()
    lp.num_col_ = columns
    lp.num_row_ = rows
    lp.col_cost_ = np.round(rng.uniform(-10, 10, columns), 3)
    lower = np.round(rng.uniform(-5, 0, columns))
    upper = lower + np.round(rng.uniform(1, 10, columns))
    form = rng.integers(0, 4, columns)
    lower[form == 1] = -inf
    upper[form == 2] = inf
    lp.col_lower_ = lower
    lp.col_upper_ = upper
    lp.row_lower_ = np.full(rows, -inf)
    lp.row_upper_ = np.round(rng.uniform(1, 100, rows), 2)
    # Row-wise: each row holds `per_row` distinct columns, ascending.
    draws = np.sort(rng.integers(0, columns - per_row + 1, (rows, per_row)), axis=1)
    index = draws + np.arange(per_row)
    lp.a_matrix_.format_ = highspy.MatrixFormat.kRowwise
    lp.a_matrix_.start_ = np.arange(0, rows * per_row + 1, per_row, dtype=np.int32)
    lp.a_matrix_.index_ = index.reshape(-1).astype(np.int32)
    lp.a_matrix_.value_ = np.round(rng.uniform(-10, 10, rows * per_row), 3)
    lp.col_names_ = [f"x{j}" for j in range(columns)]
    lp.row_names_ = [f"r{i}" for i in range(rows)]
    integrality = np.where(rng.random(columns) < 0.2, highspy.HighsVarType.kInteger, highspy.HighsVarType.kContinuous)
    lp.integrality_ = list(integrality)
    h = highspy.Highs()
    h.setOptionValue("output_flag", False)
    assert h.passModel(lp) == highspy.HighsStatus.kOk
    return h


def pulp_model(h):
    lp = h.getLp()
    problem = pulp.LpProblem("bench", pulp.LpMinimize)
    inf = highspy.kHighsInf
    # Each property read copies the whole array: read each once.
    lower, upper, names = list(lp.col_lower_), list(lp.col_upper_), list(lp.col_names_)
    integrality = list(lp.integrality_) or [highspy.HighsVarType.kContinuous] * lp.num_col_
    columns = []
    for j, name in enumerate(names):
        low = None if lower[j] <= -inf else lower[j]
        up = None if upper[j] >= inf else upper[j]
        integer = integrality[j] == highspy.HighsVarType.kInteger
        columns.append(problem.add_variable(name, low, up, cat="Integer" if integer else "Continuous"))
    problem += pulp.LpAffineExpression(list(zip(columns, lp.col_cost_)))
    matrix = lp.a_matrix_
    start, index, value = list(matrix.start_), list(matrix.index_), list(matrix.value_)
    rows = [[] for _ in range(lp.num_row_)]
    if matrix.format_ == highspy.MatrixFormat.kRowwise:
        for i in range(lp.num_row_):
            rows[i] = [(columns[index[k]], value[k]) for k in range(start[i], start[i + 1])]
    else:
        for j in range(lp.num_col_):
            for k in range(start[j], start[j + 1]):
                rows[index[k]].append((columns[j], value[k]))
    for i, (row, bound, name) in enumerate(zip(rows, list(lp.row_upper_), list(lp.row_names_))):
        problem += (pulp.LpAffineExpression(row) <= bound, name)
    return problem


def main():
    results = {}
    with tempfile.TemporaryDirectory() as folder:
        for label, scale in SCALES:
            h = random_highs(scale, scale, 10, seed=scale)
            path = os.path.join(folder, f"{label}.lp")
            highs_write = seconds(lambda: h.writeModel(path), REPEAT)

            reader = highspy.Highs()
            reader.setOptionValue("output_flag", False)
            highs_read = seconds(lambda: reader.readModel(path), REPEAT)

            problem = pulp_model(h)
            pulp_path = os.path.join(folder, f"{label}_pulp.lp")
            pulp_write = seconds(lambda: problem.writeLP(pulp_path), 1 if label == "large" else REPEAT)

            out = os.path.join(folder, f"{label}_ours.lp")
            ours_read = seconds(lambda: PyLpTranslator.to_ts(path), REPEAT)
            model = PyLpTranslator.to_ts(path)
            ours_write = seconds(lambda: PyLpTranslator.from_ts(model, out), REPEAT)
            results[label] = (ours_read, ours_write)
            print(f"lp {label}: {scale} columns, {scale} rows, {10 * scale} nonzeros, "
                  f"{os.path.getsize(path) / 1e6:.1f} MB")
            print(f"  read  ours {ours_read:.3f} s  HiGHS {highs_read:.3f} s  ratio {ours_read / highs_read:.2f}")
            print(f"  write ours {ours_write:.3f} s  HiGHS {highs_write:.3f} s  ratio {ours_write / highs_write:.2f}  "
                  f"PuLP {pulp_write:.3f} s  ratio {ours_write / pulp_write:.3f}")
    print(f"lp large over small: read {results['large'][0] / results['small'][0]:.1f}, "
          f"write {results['large'][1] / results['small'][1]:.1f}")


if __name__ == "__main__":
    main()
