"""LP and MPS files between this library and two other programs: HiGHS reads the LP and MPS files
our writers make as the same model, and the LP and MPS files that PuLP and HiGHS write read here as
the models they hold. Our side runs through the test-only probes of the build folder (lp_probe,
mps_probe); models are compared by their types, bounds and names and by their values at random
points, and hand-written files of other modelling tools by HiGHS's optimum of the file and of our
rewrite of it."""
import math
import os
import random
import subprocess

import highspy
import numpy as np
import pulp
import pytest

INF = math.inf


def run_probe(form, *args):
    build = os.environ.get("TESSARO_BUILD_DIR")
    assert build, "the probes live in the build folder: run the tests through ctest"
    result = subprocess.run([os.path.join(build, "probe", f"{form}_probe"), *map(str, args)],
                            capture_output=True, text=True)
    assert result.returncode == 0, result.stdout + result.stderr
    return result.stdout


def probe(*args, form="lp"):
    return parse(run_probe(form, *args))


def parse(text):
    """The probe's model lines as a dict: variables by name (type, lower, upper), objective
    terms, and rows (key, comparator, rhs, terms) in collection order."""
    model = {"vars": {}, "obj": [], "rows": []}
    side = lambda word: None if word == "U" else float(word)
    for line in text.splitlines():
        head, _, rest = line.partition(" ")
        words = rest.split(" ")
        if head in ("name", "sense"):
            model[head] = rest
        elif head == "var":
            model["vars"][words[0]] = (words[1], side(words[2]), side(words[3]))
        elif head == "obj":
            model["obj"].append((float(words[0]), words[1:]))
        elif head == "row":
            model["rows"].append((words[0], words[1], float(words[2]), []))
        elif head == "term":
            model["rows"][-1][3].append((float(words[0]), words[1:]))
        else:
            raise AssertionError(line)
    return model


def value(terms, point):
    """The sum and the sum of the terms' sizes, which sets the tolerance of a comparison."""
    total = size = 0.0
    for coefficient, names in terms:
        term = coefficient * math.prod(point[name] for name in names)
        total += term
        size += abs(term)
    return total, size


def assert_close(ours, theirs, size, what):
    assert abs(ours - theirs) <= 1e-9 * max(1.0, size, abs(ours), abs(theirs)), (what, ours, theirs)


def lower_of(vtype, lower):
    return 0.0 if vtype == "Binary" else (-INF if lower is None else lower)


def upper_of(vtype, upper):
    return 1.0 if vtype == "Binary" else (INF if upper is None else upper)


def integrality(lp):
    # HiGHS leaves the list empty for a model without integer columns.
    return list(lp.integrality_) or [highspy.HighsVarType.kContinuous] * lp.num_col_


def highs_read(path):
    h = highspy.Highs()
    h.setOptionValue("output_flag", False)
    assert h.readModel(str(path)) == highspy.HighsStatus.kOk
    return h


def highs_values(h, point):
    """Objective value and row activities of the model in `h` at `point` (by column name), from
    its own arrays; each with the size of its terms."""
    lp = h.getLp()
    x = np.array([point[name] for name in lp.col_names_])
    cost = np.array(lp.col_cost_)
    terms = list(cost * x) + [lp.offset_]
    hessian = h.getModel().hessian_
    if hessian.dim_:
        start, index, entries = hessian.start_, hessian.index_, hessian.value_
        for j in range(hessian.dim_):
            for k in range(start[j], start[j + 1]):
                i = index[k]
                terms.append((0.5 if i == j else 1.0) * entries[k] * x[i] * x[j])
    objective = (sum(terms), sum(abs(t) for t in terms))
    matrix = lp.a_matrix_
    assert matrix.format_ == highspy.MatrixFormat.kColwise
    rows = [[] for _ in range(lp.num_row_)]
    for j in range(lp.num_col_):
        for k in range(matrix.start_[j], matrix.start_[j + 1]):
            rows[matrix.index_[k]].append(matrix.value_[k] * x[j])
    return objective, [(sum(r), sum(abs(t) for t in r)) for r in rows]


def random_point(rng, names):
    return {name: rng.uniform(-3, 3) for name in names}


def used_names(ours):
    used = {name for _, names in ours["obj"] for name in names}
    return used | {name for row in ours["rows"] for _, names in row[3] for name in names}


def assert_highs_rows_and_values(ours, h, rng, seed):
    """The model in h has our rows (names and bounds) and sense, and our objective values and row
    activities at 100 random points."""
    lp = h.getLp()
    assert lp.row_names_ == [row[0] for row in ours["rows"]], seed
    for i, (_, comparator, rhs, _) in enumerate(ours["rows"]):
        expected_bounds = {"==": (rhs, rhs), "<=": (-INF, rhs), ">=": (rhs, INF)}[comparator]
        assert (lp.row_lower_[i], lp.row_upper_[i]) == expected_bounds, seed
    assert (lp.sense_ == highspy.ObjSense.kMaximize) == (ours["sense"] == "Maximize"), seed
    for _ in range(100):
        point = random_point(rng, ours["vars"])
        (objective, size), activities = highs_values(h, point)
        ours_objective, ours_size = value(ours["obj"], point)
        assert_close(ours_objective, objective, max(size, ours_size), (seed, "objective"))
        for row, (activity, row_size) in zip(ours["rows"], activities):
            assert_close(value(row[3], point)[0], activity, row_size, (seed, row[0]))


def test_highs_reads_our_files_as_the_same_model(tmp_path):
    rng = random.Random(7)
    integer = highspy.HighsVarType.kInteger
    for seed in range(60):
        path = tmp_path / f"ours{seed}.lp"
        ours = probe("random", seed, "linear", path)
        h = highs_read(path)
        lp = h.getLp()
        # Variables that no expression uses are listed under "Bounds" only: binary ones are
        # written nowhere, integer ones read back as continuous.
        used = used_names(ours)
        expected = [n for n, (vtype, _, _) in ours["vars"].items() if vtype != "Binary" or n in used]
        assert sorted(lp.col_names_) == sorted(expected), seed
        for j, name in enumerate(lp.col_names_):
            vtype, lower, upper = ours["vars"][name]
            assert (integrality(lp)[j] == integer) == (vtype != "Real" and name in used), (seed, name)
            assert (lp.col_lower_[j], lp.col_upper_[j]) == (lower_of(vtype, lower), upper_of(vtype, upper)), (seed, name)
        assert_highs_rows_and_values(ours, h, rng, seed)


def test_highs_reads_our_mps_files_as_the_same_model(tmp_path):
    """Random models with linear rows, quadratic objectives with a constant and bounds below 1e20
    in size; some of their variables occur only in quadratic terms, which gives them no COLUMNS
    line of a coefficient other than 0."""
    rng = random.Random(19)
    integer = highspy.HighsVarType.kInteger
    quadratic_only = 0
    for seed in range(80):
        path = tmp_path / f"ours{seed}.mps"
        ours = probe("random", seed, path, form="mps")
        h = highs_read(path)
        lp = h.getLp()
        used = used_names(ours)
        linear = {name for _, names in ours["obj"] if len(names) == 1 for name in names}
        linear |= {name for row in ours["rows"] for _, names in row[3] for name in names}
        quadratic_only += len(used - linear)
        assert sorted(lp.col_names_) == sorted(used), seed
        for j, name in enumerate(lp.col_names_):
            vtype, lower, upper = ours["vars"][name]
            # An integer variable of quadratic terms only gets a COLUMNS line of coefficient 0 between
            # the markers: its bounds alone would not show its type when free (FR) or fixed (FX).
            assert (integrality(lp)[j] == integer) == (vtype in ("Binary", "Integer")), (seed, name)
            assert (lp.col_lower_[j], lp.col_upper_[j]) == (lower_of(vtype, lower), upper_of(vtype, upper)), (seed, name)
        assert lp.offset_ == sum(c for c, names in ours["obj"] if not names), seed
        assert_highs_rows_and_values(ours, h, rng, seed)
    assert quadratic_only > 0


def coefficient(rng):
    # From 1e-5 to 1e3 in size, so that some print with an exponent; either sign.
    return rng.choice((-1, 1)) * 10 ** rng.uniform(-5, 3)


def pulp_bounds(rng, cat):
    if cat == "Binary":
        return None, None
    forms = [(0, None), (None, None), (None, 5), (-3, None), (-2, 7), (4, 4), (0, 1)]
    low, up = rng.choice(forms)
    if cat == "Continuous" and rng.random() < 0.5:
        low = None if low is None else low + 0.25
        up = None if up is None else up + 0.75
    return low, up


@pytest.mark.parametrize("form", ["lp", "mps"])
def test_files_that_pulp_writes_read_as_its_models(tmp_path, form):
    rng = random.Random(11)
    for seed in range(40):
        problem = pulp.LpProblem(f"p{seed}", rng.choice((pulp.LpMinimize, pulp.LpMaximize)))
        variables = []
        for k in range(rng.randint(1, 8)):
            cat = rng.choice(("Continuous", "Integer", "Binary"))
            low, up = pulp_bounds(rng, cat)
            variables.append(problem.add_variable(f"name{k}" if k % 2 else f"v{k}", low, up, cat=cat))
        objective = pulp.lpSum(coefficient(rng) * v for v in rng.sample(variables, rng.randint(1, len(variables))))
        problem += objective
        for r in range(rng.randint(0, 5)):
            lhs = pulp.lpSum(coefficient(rng) * v for v in rng.sample(variables, rng.randint(1, len(variables))))
            rhs = coefficient(rng)
            problem += (rng.choice((lhs <= rhs, lhs >= rhs, lhs == rhs)), f"r{r}")
        path = tmp_path / f"pulp{seed}.{form}"
        # PuLP's MPS files give the sense as a comment ("*SENSE:Maximize"), which reads as no
        # sense at all, unless asked for an OBJSENSE section.
        sense_written = form == "lp" or seed % 2 == 0
        if form == "lp":
            problem.writeLP(str(path))
        else:
            problem.writeMPS(str(path), with_objsense=sense_written)
        ours = probe("describe", path, form=form)

        maximize = problem.sense == pulp.LpMaximize and sense_written
        assert (ours["sense"] == "Maximize") == maximize
        written = {v.name for v in problem.variables()}
        assert set(ours["vars"]) == written, seed
        for v in problem.variables():
            vtype, lower, upper = ours["vars"][v.name]
            binary_like = v.cat == "Integer" and (v.lowBound, v.upBound) == (0, 1)
            assert vtype == ("Binary" if v.cat == "Binary" or binary_like else
                             "Integer" if v.cat == "Integer" else "Real"), (seed, v.name)
            assert lower_of(vtype, lower) == (-INF if v.lowBound is None else v.lowBound), (seed, v.name)
            assert upper_of(vtype, upper) == (INF if v.upBound is None else v.upBound), (seed, v.name)
        constraints = {c.name: c for c in problem.constraints()}
        assert [row[0] for row in ours["rows"]] == list(constraints), seed
        for _ in range(100):
            point = random_point(rng, ours["vars"])
            for v in problem.variables():
                v.varValue = point[v.name]
            theirs = problem.objective.value()
            ours_objective, size = value(ours["obj"], point)
            assert_close(ours_objective, theirs, size, (seed, "objective"))
            for key, comparator, rhs, terms in ours["rows"]:
                constraint = constraints[key]
                assert comparator == {pulp.LpConstraintLE: "<=", pulp.LpConstraintGE: ">=",
                                      pulp.LpConstraintEQ: "=="}[constraint.sense]
                assert_close(rhs, -constraint.constant, abs(rhs), (seed, key))
                activity = sum(c * point[v.name] for v, c in constraint.items())
                ours_activity, size = value(terms, point)
                assert_close(ours_activity, activity, size, (seed, key))


def highs_columns(rng, n):
    """A HiGHS model of n columns x0, name1, x2, name3, ... with bounds of every form, some of them integer."""
    inf = highspy.kHighsInf
    h = highspy.Highs()
    h.setOptionValue("output_flag", False)
    forms = [(0, inf), (-inf, inf), (-inf, 5), (-3, inf), (-2, 7), (4, 4), (0, 1), (-1.5, 2.25)]
    bounds = [rng.choice(forms) for _ in range(n)]
    h.addVars(n, np.array([b[0] for b in bounds], dtype=float), np.array([b[1] for b in bounds], dtype=float))
    for j in range(n):
        # Names that begin like the NAME header stay column names.
        h.passColName(j, f"name{j}" if j % 2 else f"x{j}")
    integers = [j for j in range(n) if rng.random() < 0.4 and bounds[j] != (-1.5, 2.25)]
    if integers:
        h.changeColsIntegrality(len(integers), np.array(integers),
                                np.array([highspy.HighsVarType.kInteger] * len(integers)))
    return h


def assert_same_as_highs(ours, h, rng, seed):
    """Our model (probe lines) has the columns, types, bounds, rows and values of the one in h."""
    lp = h.getLp()
    assert sorted(ours["vars"]) == sorted(lp.col_names_), seed
    for j, name in enumerate(lp.col_names_):
        vtype, lower, upper = ours["vars"][name]
        integer = integrality(lp)[j] == highspy.HighsVarType.kInteger
        binary_like = integer and (lp.col_lower_[j], lp.col_upper_[j]) == (0, 1)
        assert vtype == ("Binary" if binary_like else "Integer" if integer else "Real"), (seed, name)
        assert (lower_of(vtype, lower), upper_of(vtype, upper)) == (lp.col_lower_[j], lp.col_upper_[j]), (seed, name)
    assert [row[0] for row in ours["rows"]] == lp.row_names_, seed
    for _ in range(50):
        point = random_point(rng, ours["vars"])
        # A binary variable's square is the variable: binary values where it matters.
        for name, (vtype, _, _) in ours["vars"].items():
            if vtype == "Binary":
                point[name] = float(rng.randint(0, 1))
        (objective, size), activities = highs_values(h, point)
        assert_close(value(ours["obj"], point)[0], objective, size, (seed, "objective"))
        for row, (activity, row_size) in zip(ours["rows"], activities):
            assert_close(value(row[3], point)[0], activity, row_size, (seed, row[0]))


@pytest.mark.parametrize("form", ["lp", "mps"])
def test_files_that_highs_writes_read_as_its_models(tmp_path, form):
    rng = random.Random(13)
    inf = highspy.kHighsInf
    for seed in range(40):
        n = rng.randint(1, 8)
        h = highs_columns(rng, n)
        costs = np.array([coefficient(rng) for _ in range(n)])
        h.changeColsCost(n, np.arange(n), costs)
        h.changeObjectiveOffset(coefficient(rng))
        if rng.random() < 0.5:
            h.changeObjectiveSense(highspy.ObjSense.kMaximize)
        for r in range(rng.randint(0, 5)):
            columns = sorted(rng.sample(range(n), rng.randint(1, n)))
            rhs = coefficient(rng)
            low, up = rng.choice(((-inf, rhs), (rhs, inf), (rhs, rhs)))
            h.addRow(low, up, len(columns), np.array(columns), np.array([coefficient(rng) for _ in columns]))
            h.passRowName(r, f"r{r}")
        path = tmp_path / f"highs{seed}.{form}"
        assert h.writeModel(str(path)) == highspy.HighsStatus.kOk
        ours = probe("describe", path, form=form)
        lp = h.getLp()

        assert (ours["sense"] == "Maximize") == (lp.sense_ == highspy.ObjSense.kMaximize)
        for i, (_, comparator, rhs, _) in enumerate(ours["rows"]):
            low, up = lp.row_lower_[i], lp.row_upper_[i]
            assert (low if comparator == ">=" else up) == rhs
            assert comparator == ("==" if low == up else ">=" if up == inf else "<=")
        assert_same_as_highs(ours, h, rng, seed)


def test_mps_constraints_keep_the_order_of_rows_in_every_process(tmp_path):
    path = tmp_path / "order.mps"
    path.write_text("NAME m\nROWS\n N obj\n L c2\n G c1\n E c3\nCOLUMNS\n    x  c1  1  c2  2\n"
                    "    y  c3  3  obj  1\nRHS\n    RHS1  c1  1\nENDATA\n")
    assert [row[0] for row in probe("describe", path, form="mps")["rows"]] == ["c2", "c1", "c3"]
    hashes = {run_probe("mps", "hash", path) for _ in range(2)}
    assert len(hashes) == 1, hashes


def test_quadratic_mps_files_that_highs_writes_read_as_its_models(tmp_path):
    """HiGHS writes a column that has only quadratic coefficients without a COLUMNS line (and an
    integer one with unbounded sides without a trace of its type): the model HiGHS reads back
    from the file is the one to compare with."""
    rng = random.Random(17)
    inf = highspy.kHighsInf
    for seed in range(20):
        n = rng.randint(2, 6)
        h = highs_columns(rng, n)
        # The last column has no linear coefficient anywhere.
        h.changeColsCost(n - 1, np.arange(n - 1), np.array([coefficient(rng) for _ in range(n - 1)]))
        for r in range(rng.randint(0, 3)):
            columns = sorted(rng.sample(range(n - 1), rng.randint(1, n - 1)))
            h.addRow(-inf, coefficient(rng), len(columns), np.array(columns),
                     np.array([coefficient(rng) for _ in columns]))
            h.passRowName(r, f"r{r}")
        # A lower-triangular Hessian, column-wise, with the last column in it.
        start, index, entries = [0], [], []
        for j in range(n):
            for i in range(j, n):
                if i == j == n - 1 or (i == n - 1 and j == 0) or rng.random() < 0.3:
                    index.append(i)
                    entries.append(abs(coefficient(rng)) if i == j else coefficient(rng))
            start.append(len(index))
        hessian = highspy.HighsHessian()
        hessian.dim_ = n
        hessian.format_ = highspy.HessianFormat.kTriangular
        hessian.start_ = np.array(start, dtype=np.int32)
        hessian.index_ = np.array(index, dtype=np.int32)
        hessian.value_ = np.array(entries)
        assert h.passHessian(hessian) == highspy.HighsStatus.kOk
        path = tmp_path / f"highs{seed}.mps"
        assert h.writeModel(str(path)) == highspy.HighsStatus.kOk
        assert_same_as_highs(probe("describe", path, form="mps"), highs_read(path), rng, seed)


def highs_optimum(path):
    h = highs_read(path)
    assert h.run() == highspy.HighsStatus.kOk
    assert h.getModelStatus() == highspy.HighsModelStatus.kOptimal, (path, h.getModelStatus())
    return h.getInfo().objective_function_value


# Files as other modelling tools write them, each with a finite optimum that a reading which drops
# or changes part of the file would change.
WRITTEN_ELSEWHERE = [
    # The objective on its header line (optimum 1; without it 0).
    pytest.param("lp", "Minimize 3 a + 2 b + 0.5 c\nSubject To\nc1: a + b + c >= 2\nEnd\n",
                 id="lp-objective-on-the-header-line"),
    pytest.param("lp", "\\ written elsewhere\nMAXIMIZE obj: x + 2 y\nSubject To\n c: x + y <= 4\nEnd\n",
                 id="lp-labelled-objective-on-the-header-line"),
    # "integer" opens the generals: n1 + n2 <= 3 as integers (optimum 5; 5.5 as reals, 4 as
    # binaries).
    pytest.param("lp", "Maximize\n obj: x1 + x2 + n1 + n2\nSubject To\n c1: 2 n1 + 2 n2 <= 7\n"
                 " c2: x1 + x2 + n1 + n2 <= 10\nBinary\n x1 x2\ninteger\n n1 n2\nEnd\n",
                 id="lp-integer-section"),
    # Numbers with exponents glued to their digits (optimum 10.75; another one with products of
    # variables named e3, E1 and e0).
    pytest.param("lp", "Minimize\n obj: 2e3 x + 1E1 y + 5e-1 z\nSubject To\n c1: x + y >= 1\n c2: 1e0 z >= 1.5E+0\n"
                 "End\n", id="lp-exponents"),
    # Rows and sets named "*OBJ*" and "*RHS*": the indented RHS lines are data (optimum 4; 0 when
    # they are taken for comments).
    pytest.param("mps", "* a comment\nNAME          star\nROWS\n N  *OBJ*\n G  r1\n L  r2\nCOLUMNS\n"
                 "    x         *OBJ*     1         r1        1\n    x         r2        1\n"
                 "    y         *OBJ*     2         r1        1\n"
                 "RHS\n    *RHS*     r1        3         r2        2\nENDATA\n", id="mps-star-names"),
]


@pytest.mark.parametrize("form, text", WRITTEN_ELSEWHERE)
def test_files_written_elsewhere_keep_their_optimum_through_our_rewrite(tmp_path, form, text):
    path = tmp_path / f"theirs.{form}"
    path.write_text(text)
    expected = highs_optimum(path)
    assert math.isfinite(expected)
    run_probe(form, "rewrite", path, tmp_path / "ours.lp", tmp_path / "ours.mps")
    for written in ("ours.lp", "ours.mps"):
        assert highs_optimum(tmp_path / written) == pytest.approx(expected, rel=1e-12), written
