"""Files read as written: every LP and MPS file the writers make is read, by this module's readers
and by those of HiGHS, SCIP, Gurobi, CPLEX, Xpress, CBC and GLPK (the last four each in a process of
its own, see peer_children; CBC and GLPK read the linear models), as the model written, or the
writer refuses the model, or the reader refuses the file (a reader's size limit, or the end of its
process, counts as a refusal); never as another model, names compared byte for byte. Random models
take their names from what trips the formats: the LP and MPS keywords of the readers in every
letter case, keywords glued to names, parentheses, brackets, signs, comparators, number-like and
exponent-like words, characters of the syntax, blanks, NULs and line breaks (variable names holding
them come from a decoded environment, which takes any name), names of 158 to 171 and of 250 to 600
characters, model names with white space at an end, and coefficients from subnormal to 1.7e308,
inf and NaN. COUNT models at each `make test`; by hand, the counts of the models of seeds START to
STOP (a larger run, in parts side by side):
    PYTHONPATH=build:tests/python .venv/bin/python -P tests/python/test_files_read_as_written.py START STOP Beside the differential, the cases that showed each fault
and a test per refusal."""
import math
import os
import random

import pytest

from tessaro._ts import (PyComparator, PyEnvironment, PyLpTranslator, PyModel, PyMpsTranslator, PySense,
                         PyTessaroError, PyTranslationError, PyUnbounded, PyVtype)

import peer_children

try:  # the peer readers: their absence fails the tests that read with them (see `peers`)
    import gurobipy
    import highspy
    import pyscipopt
    MISSING_PEER = None
except ImportError as missing:
    MISSING_PEER = str(missing)

# CPLEX, Xpress, CBC and GLPK, each reading in a child process of its own (see peer_children).
CHILDREN = {}


def peers():
    """Fails the test when a peer reader cannot be imported, saying how to install them."""
    missing = MISSING_PEER
    if missing is None and not CHILDREN:
        for name in peer_children.READERS:
            CHILDREN[name] = peer_children.PeerChild(name)
            missing = missing or CHILDREN[name].start()
        if missing:
            CHILDREN.clear()
    if missing is not None:
        pytest.fail(f"{missing}: the files are read with HiGHS, SCIP, Gurobi, CPLEX, Xpress, CBC and GLPK; install "
                    "them with `make deps` (requirements-dev.txt: highspy, pyscipopt, gurobipy, cplex, xpress, mip, "
                    "swiglpk)", pytrace=False)


INF = math.inf
NAN = math.nan
COUNT = int(os.environ.get("TESSARO_FILE_DIFFERENTIAL_MODELS", "300"))
FORMATS = {"lp": PyLpTranslator, "mps": PyMpsTranslator}

# The LP and MPS keywords of the four readers (sections, their words, the MPS bound kinds and markers).
KEYWORDS = ["min", "minimum", "minimize", "minimise", "max", "maximum", "maximize", "maximise", "st", "s.t.", "st.",
            "subject", "to", "such", "that", "bound", "bounds", "gen", "general", "generals", "integer", "integers",
            "bin", "binary", "binaries", "end", "sos", "sos1", "sos2", "s1", "s2", "semi", "semis", "semi-continuous",
            "free", "user", "cuts", "lazy", "constraint", "constraints", "scenario", "scenarios", "g.c.", "gencons",
            "pwlobj", "multi-objectives", "objective", "name", "rows", "columns", "rhs", "ranges", "objsense",
            "objname", "endata", "marker", "intorg", "intend", "obj", "quadobj", "qmatrix", "qsection", "qcmatrix",
            "indicators", "lo", "up", "fx", "fr", "mi", "pl", "bv", "li", "ui", "sc", "n", "e", "l", "g", "infinity"]
CASES = [str.lower, str.upper, str.title, lambda w: "".join(c.upper() if i % 2 else c for i, c in enumerate(w))]
ODD_NAMES = ["x(1,2)", "x(", "a)b", "f(a)b", "y((1)", "z(1))", "p(q)(", "c,d", "e", "E5", "e5", "inf", "nan",
             "infinity", "Inf", "1e5", "1x", "x:y", "a<b", "a>b", "a[1]", "a^2", "x.1", "_x", "E3y", "e2x", "E1COL01",
             "E0000", "ee", "e1", "ex", "E", "e.5", "cap-1", "flow[1,2]", "x\u00e9", "\u00e9t\u00e9", "\u017ft"]
# Keywords glued to a name, and the characters of the syntax.
GLUED = ["such thatx", "subject to1", "Subject Toc1", "SUCH THAT2", "stx", "s.t.x", "st.1", "minx", "endx", "max1",
         "a!3[", "a[", "[a", "a]", "a\\b", "\\a", "-a", "+a", "a-b", "a+b", "node-a_b", "a*b", "a/b", "a^b", "a!b",
         "a~b", "a;b", "a'b", 'a"b', "a@b", "a#b", "a$b", "a%b", "a&b", "a|b", "a?b", "a{b", "a}b"]
KEY_EXTRAS = ["Plant A", "a:b", "a<b", "a\nb", "a\rb", "a\tb", "a ", "a\\b", "a=b", "é1", "inflow", "1c",
              "subject to x", "Such  That y", "st x", "s.t. x", "st. x", "gen x", "end x", "min x", "bounds x free",
              "x<4", "z<", "y>2x", "such that", "SuCH That", "lazy constraints", "User Cuts", "c0", "c1", "c2",
              "flow[1,2]", "cap-1", "a*b", "a^b", "a/b", "a|b", "a-b", "r\u00e9", "a\x00b"]
# Names that only a decoded environment gives a variable: blanks and tabs inside, characters of the syntax.
DECODED_NAMES = ["x c 7", "x OBJ 5", "a b", "a\tb", "a  b", "x\tRHS1\t4", "s.t.", "semi-continuous", "g.c.",
                 "multi-objectives", "st.", "a=b", "x<y", "a:b", "1x", "-x", "+y", "a\x00b", "\x00x", "x\x01"] + GLUED
WHITE = [" ", "\t", "\v", "\f", "\u00a0", "\u1680", "\u2029", "\u3000"]
MODEL_NAMES = ["", "plant A", "plant A\nEnd", "plant A\nMaximize\n obj: 100 z\nEnd", "a:b", "Problem name",
               "x Problem name: y", "\\ Problem name: q", "NAME", "ROWS", "tab\tname", "a\rb", "m" * 300, "knapsack",
               "m" * 255, "m" * 256, "m" * 600]
# Coefficients from subnormal to the largest finite, and the non-finite ones.
EXTREMES = [5e-324, 1.5e-323, 2.5e-323, 1e-310, 2.2250738585072014e-308, 1e-300, 1e-20, 1e20, 1e300, 8.98846567431158e307,
            1.5e308, 1.7e308, INF, NAN]


def pick_name(rng, extras=()):
    pool = rng.random()
    if pool < 0.45:
        return rng.choice(CASES)(rng.choice(KEYWORDS))
    if pool < 0.6:
        return rng.choice(ODD_NAMES + GLUED + list(extras))
    if pool < 0.65:
        length = rng.choice([rng.randrange(250, 601), rng.randrange(253, 258), rng.randrange(158, 172)])
        return rng.choice("xyz") + "w" * (length - 1)
    return rng.choice("abcdefghxyz") + str(rng.randrange(100))


def model_name(rng):
    draw = rng.random()
    if draw < 0.4:
        return rng.choice(MODEL_NAMES)
    if draw < 0.6:  # white space at an end
        name = rng.choice(["plant", "a b", ""])
        return rng.choice(WHITE) + name if rng.random() < 0.5 else name + rng.choice(WHITE)
    return pick_name(rng)


def side(value, infinite):
    return value if isinstance(value, (int, float)) else infinite


def bounds(rng, vtype):
    if vtype == PyVtype.Binary:
        return {}
    whole = vtype == PyVtype.Integer
    value = lambda: float(rng.randrange(-5, 6)) if whole else rng.choice([-2.5, -1.0, 0.0, 0.5, 3.0, 7.25])
    form = rng.randrange(6)
    if form == 0:
        return {}
    if form == 1:
        return {"lower": PyUnbounded, "upper": PyUnbounded}
    if form == 2:
        low = value()
        return {"lower": low, "upper": low + rng.choice([0.0, 1.0, 4.0])}
    if form == 3:
        return {"lower": value()}
    if form == 4:
        return {"lower": PyUnbounded, "upper": value()}
    return {"upper": abs(value()) + 1}


def uncancelled(expression):
    """The expression with 1 added to each product whose coefficients summed to 0: such a product stays
    in the model, as a term of coefficient 0 that no file carries (a variable of such terms only is
    read back from no term, so not at all)."""
    for u, v, b in list(expression.quadratic_items()):
        if b == 0:
            expression += 1.0 * u * v
    return expression


def renamed(model, names):
    """The model decoded from its byte form with each placeholder variable name replaced by the name
    it stands for (of the same length in bytes): a decoded environment takes any name."""
    if not names:
        return model
    data = model.encode(False)
    taken = {v.name for v in model.environment.variables()}
    for placeholder, name in names.items():
        # Not where the bytes of a number or another name hold it too, or another variable has the name.
        if data.count(placeholder.encode()) == 1 and name not in taken:
            data = data.replace(placeholder.encode(), name.encode())
    return PyModel.decode(data)


def random_model(seed):
    """A model of 2 to 6 variables, 0 to 3 rows over them, quadratic terms now and then; about one
    variable in four, of each type, appears only in quadratic terms (of the objective, and now and then
    of a row), so that no linear coefficient carries its name and type; a variable in eight takes a
    name that only a decoded environment holds; a model in five takes its coefficients from the
    extremes; or None when the draw gave no variable."""
    rng = random.Random(seed)
    model = PyModel(model_name(rng), rng.choice([PySense.Min, PySense.Max]), PyEnvironment())
    variables = []
    placeholders = {}
    for _ in range(rng.randrange(2, 7)):
        vtype = rng.choice([PyVtype.Binary, PyVtype.Integer, PyVtype.Real])
        kwargs = bounds(rng, vtype)
        name = pick_name(rng)
        if rng.random() < 0.125:
            hostile = rng.choice(DECODED_NAMES)
            name = "Q" + "".join(rng.choice("JKZ") for _ in range(len(hostile.encode()) - 1))
            if name in placeholders or hostile in placeholders.values():
                continue
            placeholders[name] = hostile
        try:
            variables.append(model.add_variable(name, vtype, **kwargs))
        except PyTessaroError:
            continue  # a name the environment refuses, or one drawn twice
    if not variables:
        return None
    extreme = rng.random() < 0.2
    common = lambda: rng.choice([-3.0, -1.0, 0.5, 1.0, 2.0, 7.0, 0.125])
    coefficient = lambda: rng.choice([-1, 1]) * rng.choice(EXTREMES) if extreme and rng.random() < 0.5 else common()
    only = [rng.random() < 0.25 for _ in variables]
    quadratic_only = [v for v, q in zip(variables, only) if q]
    linear = [v for v, q in zip(variables, only) if not q]
    objective = sum(coefficient() * v for v in linear) + rng.choice([0.0, 0.0, 4.0, -1.5])
    for v in quadratic_only:  # its square, or its product with another variable
        objective += coefficient() * v * rng.choice(variables)
    if rng.random() < 0.3 and len(variables) > 1:
        u, v = rng.sample(variables, 2)
        objective += coefficient() * u * v + coefficient() * u * u
    model.objective = uncancelled(objective)
    for _ in range(rng.randrange(4) if linear else 0):
        members = rng.sample(linear, rng.randrange(1, len(linear) + 1))
        lhs = sum(coefficient() * v for v in members)
        if quadratic_only and rng.random() < 0.15:  # HiGHS's readers refuse quadratic rows
            lhs += coefficient() * rng.choice(quadratic_only) * rng.choice(variables)
        rhs = rng.choice([0.0, 1.0, 5.0, -2.0])
        constraint = rng.choice([lhs <= rhs, lhs >= rhs, lhs == rhs])
        try:
            model.add_constraint(constraint, pick_name(rng, KEY_EXTRAS))
        except PyTessaroError:
            continue
    return renamed(model, placeholders)


def content(model):
    """Name, sense, variables (type and bounds as numbers: an unbounded side is infinite), objective
    and rows by name, each expression as its constant and its terms by sorted names."""
    def terms(e):
        linear = {(v.name,): b for v, b in e.linear_items() if b != 0}
        quadratic = {tuple(sorted((u.name, v.name))): b for u, v, b in e.quadratic_items() if b != 0}
        return e.get_offset(), {**linear, **quadratic}
    variables = {}
    for v in model.variables():
        low, up = (0.0, 1.0) if v.vtype == PyVtype.Binary else (side(v.bounds.lower, -INF), side(v.bounds.upper, INF))
        variables[v.name] = (str(v.vtype), low, up)
    rows = {key: (str(c.comparator), c.rhs, terms(c.lhs)) for key, c in model.constraints.items()}
    return {"name": model.name, "sense": str(model.sense), "vars": variables, "obj": (terms(model.objective)),
            "rows": rows}


def add_term(terms, names, value):
    key = tuple(sorted(names))
    terms[key] = terms.get(key, 0.0) + value


def nonzero(terms):
    return {key: value for key, value in terms.items() if value != 0}


def row_of(low, up, terms, offset=0.0):
    """A row's comparator, right-hand side and left-hand side from its range [low, up]."""
    comparator, rhs = (("PyComparator.Eq", low) if low == up else ("PyComparator.Le", up) if low == -INF
                       else ("PyComparator.Ge", low))
    return comparator, rhs, (offset, nonzero(terms))


def typed(vtype, low, up):
    """A column's type as a model's: an integer column in [0, 1] stands for a binary one."""
    if vtype == "PyVtype.Integer" and (low, up) == (0.0, 1.0):
        return "PyVtype.Binary"
    return vtype


def highs_content(h):
    """The model HiGHS read, in the form of `content` (HiGHS has no binary type: an integer column in
    [0, 1] stands for one; it reads no model name from an LP file)."""
    lp = h.getLp()
    integer = list(lp.integrality_) or [highspy.HighsVarType.kContinuous] * lp.num_col_
    names = list(lp.col_names_)
    # Each read of an array of `lp` copies it whole: each is read once.
    lower, upper, cost = list(lp.col_lower_), list(lp.col_upper_), list(lp.col_cost_)
    variables = {}
    for j, name in enumerate(names):
        low, up = lower[j], upper[j]
        if integer[j] == highspy.HighsVarType.kInteger:
            vtype = typed("PyVtype.Integer", low, up)
        else:
            vtype = "PyVtype.Real" if integer[j] == highspy.HighsVarType.kContinuous else str(integer[j])
        variables[name] = (vtype, low, up)
    objective = {(name,): cost[j] for j, name in enumerate(names) if cost[j] != 0}
    hessian = h.getModel().hessian_
    start, index, value = list(hessian.start_), list(hessian.index_), list(hessian.value_)
    for j in range(hessian.dim_):
        for k in range(start[j], start[j + 1]):
            i = index[k]
            add_term(objective, (names[i], names[j]), (0.5 if i == j else 1.0) * value[k])
    rows = [{} for _ in range(lp.num_row_)]
    matrix = lp.a_matrix_
    start, index, value = list(matrix.start_), list(matrix.index_), list(matrix.value_)
    for j in range(lp.num_col_):
        for k in range(start[j], start[j + 1]):
            rows[index[k]][(names[j],)] = value[k]
    row_names, row_lower, row_upper = list(lp.row_names_), list(lp.row_lower_), list(lp.row_upper_)
    by_name = {row_names[i]: row_of(row_lower[i], row_upper[i], row) for i, row in enumerate(rows)}
    sense = "PySense.Max" if lp.sense_ == highspy.ObjSense.kMaximize else "PySense.Min"
    return {"name": lp.model_name_, "sense": sense, "vars": variables, "obj": (lp.offset_, nonzero(objective)),
            "rows": by_name}


SCIP_TYPES = {"BINARY": "PyVtype.Integer", "INTEGER": "PyVtype.Integer", "IMPLINT": "PyVtype.Integer",
              "CONTINUOUS": "PyVtype.Real"}
# SCIP's readers carry a quadratic objective as a variable of cost 1 bounded by a row of the products.
SCIP_CARRIERS = {"quadobjvar", "qmatrixvar"}


def scip_infinite(value):
    return INF if value >= 1e20 else -INF if value <= -1e20 else value


def scip_terms(m, c):
    terms = {}
    if c.getConshdlrName() == "linear":
        for name, value in m.getValsLinear(c).items():
            add_term(terms, (name,), value)
        return terms
    bilinear, squares, linear = m.getTermsQuadratic(c)
    for u, v, value in bilinear:
        add_term(terms, (u.name, v.name), value)
    for v, square, value in squares:
        add_term(terms, (v.name, v.name), square)
        add_term(terms, (v.name,), value)
    for v, value in linear:
        add_term(terms, (v.name,), value)
    return terms


def scip_content(m, known):
    """The model SCIP read, in the form of `content` (SCIP reads no model name); `known`: the names
    of the model written, which no carrier of SCIP's has."""
    objective = {}
    rows = {}
    costs = {v.name: v.getObj() for v in m.getVars()}
    carriers = SCIP_CARRIERS - set(known)
    for c in m.getConss():
        terms = scip_terms(m, c)
        carrier = next((name for name in carriers if (name,) in terms), None)
        if carrier is not None:  # carrier * a + products = 0 at the optimum: the cost of the products
            factor = -costs[carrier] / terms.pop((carrier,))
            for key, value in terms.items():
                add_term(objective, key, factor * value)
            continue
        rows[c.name] = row_of(scip_infinite(m.getLhs(c)), scip_infinite(m.getRhs(c)), terms)
    variables = {}
    for v in m.getVars():
        if v.name in carriers:
            continue
        low, up = scip_infinite(v.getLbOriginal()), scip_infinite(v.getUbOriginal())
        variables[v.name] = (typed(SCIP_TYPES[v.vtype()], low, up), low, up)
        add_term(objective, (v.name,), v.getObj())
    sense = "PySense.Max" if m.getObjectiveSense() == "maximize" else "PySense.Min"
    return {"name": None, "sense": sense, "vars": variables, "obj": (m.getObjoffset(), nonzero(objective)),
            "rows": rows}


GUROBI_TYPES = {"B": "PyVtype.Binary", "I": "PyVtype.Integer", "C": "PyVtype.Real"}


def gurobi_terms(expression, terms):
    if isinstance(expression, gurobipy.QuadExpr):
        for k in range(expression.size()):
            add_term(terms, (expression.getVar1(k).VarName, expression.getVar2(k).VarName), expression.getCoeff(k))
        expression = expression.getLinExpr()
    for k in range(expression.size()):
        add_term(terms, (expression.getVar(k).VarName,), expression.getCoeff(k))
    return terms


def gurobi_content(g, known):
    """The model Gurobi read, in the form of `content`, and whether it read a variable named by a
    number, not among the `known` names: the objective's constant of an LP file, which Gurobi reads
    as a variable (the only other model it may read; the constant is restored)."""
    objective = gurobi_terms(g.getObjective(), {})
    offset = g.ObjCon
    constant = False
    variables = {}
    for v in g.getVars():
        if v.VarName not in known and v.Obj != 0 and (v.LB, v.UB, v.VType) == (0.0, INF, "C"):
            try:
                offset += v.Obj * float(v.VarName)
                constant = True
                del objective[(v.VarName,)]
                continue
            except ValueError:
                pass
        variables[v.VarName] = (typed(GUROBI_TYPES.get(v.VType, v.VType), v.LB, v.UB), v.LB, v.UB)
    rows = {}
    for c in g.getConstrs():
        low, up = {"<": (-INF, c.RHS), ">": (c.RHS, INF), "=": (c.RHS, c.RHS)}[c.Sense]
        rows[c.ConstrName] = row_of(low, up, gurobi_terms(g.getRow(c), {}))
    for c in g.getQConstrs():
        low, up = {"<": (-INF, c.QCRHS), ">": (c.QCRHS, INF), "=": (c.QCRHS, c.QCRHS)}[c.QCSense]
        rows[c.QCName] = row_of(low, up, gurobi_terms(g.getQCRow(c), {}))
    sense = "PySense.Max" if g.ModelSense == -1 else "PySense.Min"
    return {"name": g.ModelName, "sense": sense, "vars": variables, "obj": (offset, nonzero(objective)),
            "rows": rows}, constant


def comparable(model_content, with_name=True):
    """`content` without what a file cannot show: a binary's type beside an integer in [0, 1], and
    so the square of a binary beside its linear term."""
    result = dict(model_content)
    result["vars"] = {n: (typed(t, lo, up), lo, up) for n, (t, lo, up) in model_content["vars"].items()}
    binary = {n for n, (t, _, _) in result["vars"].items() if t == "PyVtype.Binary"}

    def fold(expression):
        offset, terms = expression
        folded = {}
        for names, value in terms.items():
            key = names[:1] if len(names) == 2 and names[0] == names[1] in binary else names
            folded[key] = folded.get(key, 0.0) + value
        return offset, {key: value for key, value in folded.items() if value != 0}
    result["obj"] = fold(result["obj"])
    result["rows"] = {key: (comparator, rhs, fold(lhs)) for key, (comparator, rhs, lhs) in result["rows"].items()}
    if not with_name:
        del result["name"]
    return result


def highs_read(path):
    h = highspy.Highs()
    h.setOptionValue("output_flag", False)
    return h if h.readModel(str(path)) == highspy.HighsStatus.kOk else None


def scip_read(path):
    m = pyscipopt.Model()
    m.hideOutput()
    try:
        m.readProblem(str(path))
    except Exception:  # pyscipopt raises a bare Exception for a file SCIP refuses
        return None
    return m


GUROBI_ENV = []


def gurobi_read(path):
    """The model Gurobi read, or None where it refuses the file. The models written stay far within
    the size that the licence its wheel carries allows."""
    if not GUROBI_ENV:
        env = gurobipy.Env(empty=True)
        env.setParam("OutputFlag", 0)
        GUROBI_ENV.append(env.start())
    try:
        return gurobipy.read(str(path), GUROBI_ENV[0])
    except gurobipy.GurobiError:
        return None


def is_linear(model_content):
    expressions = [model_content["obj"]] + [lhs for _, _, lhs in model_content["rows"].values()]
    return all(len(names) == 1 for _, terms in expressions for names in terms)


def peer_readings(path, form, expected, only=None):
    """For each peer (of `only`, when given), None where it refused the file, or the model it read in
    the form of `comparable` without the name; for Gurobi, also whether it read an LP objective's
    constant as a variable. CBC and GLPK read linear models only; python-mip shows no objective
    constant, which stands for the one written."""
    wanted = lambda name: only is None or name in only
    children = [name for name in CHILDREN if (is_linear(expected) or name not in ("CBC", "GLPK")) and wanted(name)]
    for name in children:
        CHILDREN[name].send(path, form)
    read = {}
    constant = False
    if wanted("HiGHS"):
        h = highs_read(path)
        read["HiGHS"] = None if h is None else highs_content(h)
    if wanted("SCIP"):
        m = scip_read(path)
        read["SCIP"] = None if m is None else scip_content(m, expected["vars"])
    if wanted("Gurobi"):
        g = gurobi_read(path)
        try:
            read["Gurobi"], constant = (None, False) if g is None else gurobi_content(g, set(expected["vars"]))
        except gurobipy.GurobiError:  # a coefficient of 1e100 or more, which Gurobi takes for infinite and refuses
            read["Gurobi"], constant = None, False
    for name in children:
        read[name] = CHILDREN[name].receive()
        if isinstance(read[name], dict) and read[name]["obj"][0] is None:
            read[name]["obj"] = (expected["obj"][0], read[name]["obj"][1])
    return {peer: c if c is None or isinstance(c, str) else comparable(c, with_name=False)
            for peer, c in read.items()}, constant


def same(theirs, ours):
    """Equal, NaN equal to NaN (a constant the objective keeps)."""
    return theirs == ours or repr(theirs) == repr(ours)


# The solvers' own tolerances: SCIP and Gurobi read a coefficient of magnitude below 1e-9 (SCIP) or
# 1e-13 (Gurobi) as 0, and HiGHS one of 1e20 or more in the objective as infinite.
TINY = 1e-9
HUGE = 1e20


def toleranced(model_content):
    """`comparable` content with each coefficient below TINY in magnitude left out and each of HUGE
    or more made infinite."""
    def terms(expression):
        offset, items = expression
        return offset, {key: math.copysign(INF, value) if abs(value) >= HUGE else value
                        for key, value in items.items() if abs(value) >= TINY}
    result = dict(model_content)
    result["obj"] = terms(result["obj"])
    result["rows"] = {key: (comparator, rhs, terms(lhs)) for key, (comparator, rhs, lhs) in result["rows"].items()}
    return result


def differential(seeds, folder):
    """The counts of the models of `seeds` (read back, refused at write, refused or read by each
    reader, ...) and the files read as other models: (seed, format, reader)."""
    peers()
    counts = {"models": 0, "refused at write": 0, "read back": 0, "Gurobi's constant": 0, "tolerances": 0}
    misread = []
    for seed in seeds:
        model = random_model(seed)
        if model is None:
            continue
        counts["models"] += 1
        expected = content(model)
        for form, translator in FORMATS.items():
            try:
                text = translator.from_ts(model)
            except PyTranslationError:
                counts["refused at write"] += 1
                continue
            try:
                back = translator.to_ts(text)
            except PyTessaroError as error:  # only a variable name that no environment takes
                assert "variable name" in str(error) and "invalid" in str(error), (seed, form, text)
                counts["refused by this module"] = counts.get("refused by this module", 0) + 1
            else:
                # MPS has no binary type of its own: an integer column in [0, 1] reads as a binary one.
                assert same(comparable(content(back)), comparable(expected)), (seed, form, text)
                counts["read back"] += 1
            path = folder / f"m.{form}"
            path.write_text(text)
            readings, constant = peer_readings(path, form, expected)
            counts["Gurobi's constant"] += constant
            for peer, theirs in readings.items():
                key = f"{peer} {'refused' if theirs is None else 'read'}"
                counts[key] = counts.get(key, 0) + 1
                ours = comparable(expected, with_name=False)
                if theirs is None or same(theirs, ours):
                    continue
                if isinstance(theirs, str):  # what the reader read could not be taken apart
                    misread.append((seed, form, peer, theirs))
                    continue
                if same(toleranced(theirs), toleranced(ours)):
                    counts["tolerances"] += 1
                    continue
                misread.append((seed, form, peer))
    counts.update({f"{name} ended": child.ended for name, child in CHILDREN.items()})
    counts.update({f"{name} warned": child.loud for name, child in CHILDREN.items()})
    return counts, misread


def test_files_read_as_the_models_written(tmp_path):
    counts, misread = differential(range(COUNT), tmp_path)
    print(counts, misread[:20])
    assert not misread, (len(misread), misread[:20])
    # Every other file or so is written and read back (the names are drawn to trip the rule).
    assert counts["read back"] > counts["models"] // 3 and counts["refused at write"] > 0
    assert all(counts.get(f"{peer} read", 0) > 0 for peer in ("HiGHS", "SCIP", "Gurobi", *CHILDREN))


def small_model(name="m", binaries=(), integers=(), reals=(), key="cap"):
    """A model maximising the sum of its variables under `key`: their sum <= 5; the integer ones in
    [0, 10], the real ones free."""
    model = PyModel(name, PySense.Max, PyEnvironment())
    variables = [model.add_variable(n) for n in binaries]
    variables += [model.add_variable(n, PyVtype.Integer, 0, 10) for n in integers]
    variables += [model.add_variable(n, PyVtype.Real, PyUnbounded, PyUnbounded) for n in reals]
    model.objective = sum(variables)
    model.add_constraint(sum(variables) <= 5, key)
    return model


def at_least(name, lower):
    """A model minimising a real variable of that name bounded below by `lower` only."""
    model = PyModel("m", PySense.Min, PyEnvironment())
    v = model.add_variable(name, PyVtype.Real, lower, PyUnbounded)
    model.objective = 1 * v
    model.add_constraint(v <= 10, "cap")
    return model


def products_row(key):
    """A model of a quadratic objective and a row of products under `key`."""
    model = PyModel("m", PySense.Min, PyEnvironment())
    x, y = (model.add_variable(n, PyVtype.Real, 0, 4) for n in "xy")
    model.objective = 1 * x + 2 * x * y
    model.add_constraint(1 * y + 3 * x * y <= 9, key)
    return model


def listed_only(name, vtype, zero_terms):
    """A model of x and a variable of that name and type which no term shows: unused, or of terms of
    coefficient 0 only ("2 k x - 2 k x"), listed in the Bounds or a type section all the same."""
    model = PyModel("m", PySense.Max, PyEnvironment())
    x = model.add_variable("x", PyVtype.Real, 0, 4)
    kwargs = {} if vtype == PyVtype.Binary else {"lower": 0, "upper": 3}
    k = model.add_variable(name, vtype, **kwargs)
    model.objective = 1 * x + (2 * k * x - 2 * k * x if zero_terms else 0)
    model.add_constraint(1 * x <= 3, "cap")
    return model


def inverted():
    """A model whose objective holds the inverted binary ~b."""
    model = PyModel("m", PySense.Min, PyEnvironment())
    model.objective = 2 * ~model.add_variable("b")
    return model


# The cases that showed each fault: (model, format, a part of the text written, the highest value
# HiGHS finds for the file, or None where HiGHS refuses it).
WRITTEN = [
    # Keyword names that no reader takes for a header alone: the words of a keyword of two are never
    # side by side ("subject to" and "lazy constraints" are headers to HiGHS at a line's start, to
    # SCIP anywhere).
    (small_model(binaries=["subject", "to"]), "lp", "Binaries\n to subject\n", 2.0),
    (small_model(binaries=["lazy", "constraints", "x"]), "lp", "Binaries\n constraints x lazy\n", 3.0),
    (small_model(binaries=["x", "user", "cuts"]), "lp", "Binaries\n x cuts user\n", 3.0),
    (small_model(reals=["free"], binaries=["x"]), "lp", "Bounds\n free free\n", 5.0),
    (small_model(binaries=["gen"]), "mps", "    gen  OBJ  1.0\n", 1.0),
    (small_model(binaries=["Name", "objsense"]), "lp", "Binaries\n Name objsense\n", 2.0),
    # Model names: the rest of the problem-name line, the rest of the NAME line.
    (small_model(name="a:b", binaries=["x"]), "lp", "\\ Problem name: a:b\n", 1.0),
    (small_model(name="x Problem name", binaries=["x"]), "lp", "\\ Model x Problem name\n", 1.0),
    (small_model(name="knapsack problem", binaries=["x"]), "mps", "NAME          knapsack problem\n", 1.0),
    (small_model(name="", binaries=["x"]), "mps", "NAME          \n", 1.0),
    (small_model(name="", binaries=["x"]), "lp", "\\ Problem name: \n", 1.0),
    # Parentheses that pair within the name are written as they are.
    (small_model(binaries=["x(1,2)", "f(a)b"]), "lp", "Binaries\n x(1,2) f(a)b\n", 2.0),
    # Names every reader reads as written or refuses loudly: "ee" (CPLEX refuses it), "ex", row
    # names of "[", "]", "*", "^", "/", "|" or non-ASCII characters (CBC reads the file under names
    # of its own, warning; CPLEX keeps the bytes of "é") and keyword row names.
    (small_model(reals=["ee", "ex", "e_1"], binaries=["x"]), "lp", " ee free\n ex free\n e_1 free\n", 5.0),
    *[(small_model(binaries=["x"], key=key), "lp", f"\n {key}: 1 x <= 5\n", optimum)
      for key, optimum in [("flow[1,2]", None), ("a*b", None), ("a^b", None), ("a/b", 1.0),
                           ("a|b", 1.0), ("end", 1.0), ("st", 1.0), ("Bounds", 1.0), ("Subject", 1.0),
                           ("r\u00e9", 1.0)]],
    (small_model(reals=["x" * 159], key="c" * 159), "mps", f"\n L  {'c' * 159}\n", 5.0),
]


@pytest.mark.parametrize("model, form, part, optimum", WRITTEN)
def test_written_files_read_as_the_model(tmp_path, model, form, part, optimum):
    text = FORMATS[form].from_ts(model)
    assert part in text
    # A free variable written "-inf <= General" reads back with the lower bound -inf.
    assert content(FORMATS[form].to_ts(text)) == content(model)
    peers()
    path = tmp_path / f"m.{form}"
    path.write_text(text)
    h = highs_read(path)
    assert (h is None) == (optimum is None)
    if h is not None:
        h.run()
        assert h.getInfo().objective_function_value == optimum
    expected = comparable(content(model), with_name=False)
    readings, _ = peer_readings(path, form, content(model))
    assert all(theirs in (None, expected) for theirs in readings.values()), readings


def quadratic_only(vtype, bounds, row):
    """A model whose variable x, of the type and bounds, appears only in quadratic terms: of the
    objective, and of a row if `row`."""
    model = PyModel("m", PySense.Min, PyEnvironment())
    x = model.add_variable("x", vtype, **bounds)
    y = model.add_variable("y", PyVtype.Real, 0, 4)
    model.objective = 1 * y + 2 * x * y
    model.add_constraint(1 * y + (3 * x * x if row else 0) <= 9, "q")
    return model


QUADRATIC_ONLY = [
    (PyVtype.Integer, {"lower": PyUnbounded, "upper": PyUnbounded}),  # FR
    (PyVtype.Integer, {"lower": 2.0, "upper": 2.0}),  # FX
    (PyVtype.Integer, {"lower": 0.0, "upper": 0.0}),  # FX 0
    (PyVtype.Integer, {}),  # LI 0
    (PyVtype.Integer, {"lower": PyUnbounded, "upper": 4.0}),  # MI, UI
    (PyVtype.Integer, {"lower": -1.0, "upper": 3.0}),  # LI, UI
    (PyVtype.Binary, {}),  # BV
    (PyVtype.Real, {"lower": PyUnbounded, "upper": PyUnbounded}),
]


@pytest.mark.parametrize("form", FORMATS)
@pytest.mark.parametrize("vtype, bounds", QUADRATIC_ONLY)
def test_variables_of_quadratic_terms_only_keep_their_type(tmp_path, form, vtype, bounds):
    model = quadratic_only(vtype, bounds, row=True)
    text = FORMATS[form].from_ts(model)
    if form == "mps":  # a COLUMNS line (of coefficient 0 if need be), between the markers for an integer column
        assert "\n    x  " in text[text.index("COLUMNS"):text.index("RHS")]
        assert ("INTORG'\n    x  OBJ  0.0\n" in text) == (vtype == PyVtype.Integer)
    back = FORMATS[form].to_ts(text)
    assert back.equal_contents(model) and FORMATS[form].from_ts(back) == text
    peers()
    path = tmp_path / f"m.{form}"
    path.write_text(text)
    readings, _ = peer_readings(path, form, content(model))
    expected = comparable(content(model), with_name=False)
    # HiGHS refuses a quadratic row: its reading of the objective's terms alone; SCIP dropped a real
    # column named only in QUADOBJ with its products, Gurobi refused the file.
    assert readings["HiGHS"] in (None, expected) and readings["SCIP"] == expected and readings["Gurobi"] == expected
    model = quadratic_only(vtype, bounds, row=False)
    path.write_text(FORMATS[form].from_ts(model))
    readings, _ = peer_readings(path, form, content(model))
    assert all(theirs == comparable(content(model), with_name=False) for theirs in readings.values())


def box(vtype, lower, upper):
    """Min x + y, x of the type in [lower, upper], y real in [0, 5]."""
    model = PyModel("m", PySense.Min, PyEnvironment())
    x = model.add_variable("x", vtype, lower, upper)
    y = model.add_variable("y", PyVtype.Real, 0, 5)
    model.objective = 1 * x + 1 * y
    return model


# Boxes of lower bound 0 and upper bound below (the model is infeasible), with the MPS lines written,
# and a box as empty of another lower bound. A lone ` UP BND1  x  -3.0` read as (-inf, -3] in Gurobi, CPLEX and CBC.
EMPTY_BOXES = [
    (PyVtype.Real, 0.0, -3.0, " LO BND1      x  0.0\n UP BND1      x  -3.0\n", 3.5, 2.0),
    (PyVtype.Real, -0.0, -3.0, " LO BND1      x  -0.0\n UP BND1      x  -3.0\n", 3.5, 2.0),
    (PyVtype.Integer, 0.0, -3.0, " LI BND1      x  0.0\n UI BND1      x  -3.0\n", 3.0, 2.0),
    # An upper bound of -0 is no negative one: the UP line alone, read as the box [0, 0].
    (PyVtype.Real, 0.0, -0.0, "BOUNDS\n UP BND1      x  -0.0\n", 0.0, 0.0),
]


@pytest.mark.parametrize("form", FORMATS)
@pytest.mark.parametrize("vtype, lower, upper, lines, other_lower, other_upper", EMPTY_BOXES)
def test_empty_boxes_of_lower_bound_zero_read_as_written(tmp_path, form, vtype, lower, upper, lines, other_lower,
                                                         other_upper):
    """Every reader reads x in [lower, upper] as written or refuses the file; each reads it as it
    reads the box [other_lower, other_upper]: refused by both, or read as written from both."""
    model = box(vtype, lower, upper)
    text = FORMATS[form].from_ts(model)
    assert form == "lp" or lines in text
    back = FORMATS[form].to_ts(text).get_variable("x").bounds
    assert [math.copysign(1.0, side) for side in (back.lower, back.upper)] == [math.copysign(1.0, lower),
                                                                               math.copysign(1.0, upper)]
    peers()
    readings = {}
    for bounds in ((lower, upper), (other_lower, other_upper)):
        written = box(vtype, *bounds)
        path = tmp_path / f"m.{form}"
        path.write_text(FORMATS[form].from_ts(written))
        readings[bounds], _ = peer_readings(path, form, content(written))
        expected = comparable(content(written), with_name=False)
        assert all(theirs in (None, expected) for theirs in readings[bounds].values()), (bounds, readings[bounds])
    assert [peer for peer, theirs in readings[lower, upper].items()
            if (theirs is None) != (readings[other_lower, other_upper][peer] is None)] == []


# A refusal per rule: (model, format, message, note).
SECTION_HEADER = "readers take it for a section header wherever it stands"
REFUSED = [
    # Keywords that SCIP or Gurobi take for a header wherever they stand: "Generals" / " gen gen"
    # left gen real to SCIP, "Binaries" / " x Integer" left Integer real to Gurobi, " 1 x + 1 End"
    # ended the file, "maximize" in a Min objective turned the sense.
    (small_model(binaries=["gen"]), "lp", f"cannot write the variable name 'gen' to an LP file: {SECTION_HEADER}",
     ["MPS files carry it"]),
    (small_model(integers=["semi", "Bin"]), "lp",
     f"cannot write the variable name 'semi' to an LP file: {SECTION_HEADER}", ["MPS files carry it"]),
    (small_model(binaries=["x", "Integer"]), "lp",
     f"cannot write the variable name 'Integer' to an LP file: {SECTION_HEADER}", ["MPS files carry it"]),
    (small_model(reals=["End"]), "lp", f"cannot write the variable name 'End' to an LP file: {SECTION_HEADER}",
     ["MPS files carry it"]),
    (at_least("St", 3.0), "lp", f"cannot write the variable name 'St' to an LP file: {SECTION_HEADER}",
     ["MPS files carry it"]),
    (small_model(integers=["x", "Scenario"]), "lp",
     f"cannot write the variable name 'Scenario' to an LP file: {SECTION_HEADER}", ["MPS files carry it"]),
    (small_model(reals=["maximize"]), "lp",
     f"cannot write the variable name 'maximize' to an LP file: {SECTION_HEADER}", ["MPS files carry it"]),
    # Constraint names: Gurobi reads "such thatx" as the header and a row x; SCIP reads "a!3[" as
    # a row of the variables a!3 and ":"; SCIP and Gurobi end the file at "end x"; Gurobi cuts a
    # name of 255 characters.
    (small_model(binaries=["x"], key="such thatx"), "lp", "cannot write the constraint name 'such thatx' to an LP file",
     ["it starts with the header of the constraints section, which Gurobi reads as such, reading the row under the "
      "rest of the name; MPS files carry it"]),
    (small_model(binaries=["x"], key="Subject Toc1"), "lp",
     "cannot write the constraint name 'Subject Toc1' to an LP file",
     ["it starts with the header of the constraints section, which Gurobi reads as such, reading the row under the "
      "rest of the name; MPS files carry it"]),
    (small_model(binaries=["x"], key="a!3["), "lp", "cannot write the constraint name 'a!3[' to an LP file",
     ["SCIP reads the bracket at its end as the start of products; MPS files carry it"]),
    (small_model(binaries=["x"], key="end x"), "lp",
     "cannot write the constraint name 'end x' to an LP file: SCIP and Gurobi take a word of it for a section header",
     None),
    (small_model(binaries=["x"], key="c" * 255), "lp",
     f"cannot write the constraint name '{'c' * 200}…' to an LP file: Gurobi cuts constraint names of 255 characters "
     "or more", None),
    # MPS: one field of at most 255 characters; white space at a model name's ends is trimmed.
    (small_model(binaries=["x"], key="c" * 256), "mps", f"cannot write the constraint name '{'c' * 200}…' to an MPS file",
     ["CBC misreads MPS names of more than 159 characters (HiGHS, SCIP, Gurobi, CPLEX and Xpress read up to 255)"]),
    (small_model(binaries=["x" * 256]), "mps", f"cannot write the variable name '{'x' * 200}…' to an MPS file",
     ["CBC misreads MPS names of more than 159 characters (HiGHS, SCIP, Gurobi, CPLEX and Xpress read up to 255)"]),
    (products_row("qmatrix"), "mps", "cannot write the constraint name 'qmatrix' to an MPS file",
     ["SCIP names the row of a quadratic objective so and reads the constraint's products into it; LP files carry "
      "it"]),
    (small_model(binaries=["QSECTION"]), "mps", "cannot write the variable name 'QSECTION' to an MPS file",
     ["a line that starts with it is a section header to readers that take a header from the first word of a line "
      "(HiGHS); LP files carry it"]),
    (small_model(name="plant ", binaries=["x"]), "mps", "cannot write the model name 'plant ' to an MPS file",
     ["MPS readers trim the white space at the ends of the NAME line; LP files carry it"]),
    (small_model(name="\u1680plant", binaries=["x"]), "mps", "cannot write the model name '\u1680plant' to an MPS file",
     ["MPS readers trim the white space at the ends of the NAME line; LP files carry it"]),
    (small_model(binaries=["x", "Name"]), "mps", "cannot write the variable name 'Name' to an MPS file",
     ["a line that starts with it is a section header to readers that take a header from the first word of a line "
      "(HiGHS); LP files carry it"]),
    (small_model(binaries=["x("]), "lp", "cannot write the variable name 'x(' to an LP file",
     ["the LP reader would not read it back as one name; MPS files carry it"]),
    (small_model(reals=["a)b"]), "lp", "cannot write the variable name 'a)b' to an LP file",
     ["the LP reader would not read it back as one name; MPS files carry it"]),
    (inverted(), "lp", "cannot write the variable name '~b' to an LP file",
     ["the LP reader would not read it back as one name"]),
    (small_model(name="plant A\nEnd", binaries=["x"]), "lp", "cannot write the model name 'plant A\nEnd' to an LP file",
     None),
    (small_model(name="plant A\rEnd", binaries=["x"]), "mps",
     "cannot write the model name 'plant A\rEnd' to an MPS file", None),
    (small_model(binaries=["x"], key="subject to x"), "lp", "cannot write the constraint name 'subject to x' to an LP file",
     ["its first words are the header of the constraints section to readers that take a header from the start of a "
      "line (HiGHS), which read the row under the rest of the name"]),
    (small_model(binaries=["x"], key="cap "), "lp", "cannot write the constraint name 'cap ' to an LP file", None),
    (small_model(binaries=["x"], key="a\nb"), "lp", "cannot write the constraint name 'a\nb' to an LP file", None),
    # CPLEX reads "e" alone, or followed by a digit, as an exponent: " 3 e + 1 y" is 30 y, " 3 E3y + 1 y"
    # 3001 y, " 2 y + 1 e99" in an objective 2 y + 1e99.
    *[(small_model(reals=[name, "y"]), "lp",
       f"cannot write the variable name '{name}' to an LP file: CPLEX reads it as the exponent of the coefficient "
       "before it", ["MPS files carry it"]) for name in ["e", "E", "E3y", "e2x", "E1COL01", "e99", "E0000"]],
    # CPLEX reads " x<4: 1 x <= 3" as the row x <= 4, Xpress " z<: 2 x <= 3" as two rows, SCIP
    # " y>2x: 2 x <= 3" as the row y >= 2 and " cap-1: - 1 x <= 0" as cap - ":" - x <= 0.
    *[(small_model(binaries=["x"], key=key), "lp",
       f"cannot write the constraint name '{key}' to an LP file: CPLEX, Xpress and SCIP read a '<', '>', '+' or '-' "
       "in it as part of the row", ["MPS files carry it"]) for key in ["x<4", "z<", "y>2x", "a+b", "cap-1", "a-"]],
    # CPLEX reads "Plant A" as "PlantA"; white space of Unicode's too.
    *[(small_model(binaries=["x"], key=key), "lp",
       f"cannot write the constraint name '{key}' to an LP file: CPLEX drops the white space in it, HiGHS and SCIP "
       "refuse it", None) for key in ["Plant A", "Plant\u00a0A", "r\u00e9\u3000s"]],
    # CPLEX cuts a variable name to 254 characters: two such names would be one.
    (small_model(reals=["x" * 255, "x" * 254 + "y"]), "lp",
     f"cannot write the variable name '{'x' * 200}…' to an LP file: CPLEX cuts variable names of 255 characters or "
     "more", None),
    # A header of two words as a row name: SCIP reads another row, HiGHS refuses the file.
    *[(small_model(binaries=["x"], key=key), "lp",
       f"cannot write the constraint name '{key}' to an LP file: it is a section header to SCIP, which reads another "
       "row, and to HiGHS", ["MPS files carry it"]) for key in ["such that", "SuCH That", "lazy  constraints"]],
    # Keyword names that the objective and rows do not show, listed in the Bounds or a type section.
    *[(listed_only(name, vtype, zero_terms), "lp",
       f"cannot write the variable name '{name}' to an LP file: {SECTION_HEADER}", ["MPS files carry it"])
      for name in ["end", "semis", "minimize"]
      for vtype, zero_terms in [(PyVtype.Real, False), (PyVtype.Integer, True), (PyVtype.Binary, True)]],
    # A NUL, at which Gurobi ends the line (SCIP at the name's start).
    *[(renamed(small_model(reals=["QJJ", "y"]), {"QJJ": name}), form,
       f"cannot write the variable name '{name}' to an {form.upper()} file: it holds a control character, at which "
       "Gurobi and SCIP end the name or the line", None) for name in ["x\0y", "\0xy"] for form in FORMATS],
    # CBC misreads a row name of 160 characters, a column name of 160 on a bound line without a value
    # (161 with one), without an error.
    *[(small_model(reals=["x" * length]), "mps", f"cannot write the variable name '{'x' * length}' to an MPS file",
       ["CBC misreads MPS names of more than 159 characters (HiGHS, SCIP, Gurobi, CPLEX and Xpress read up to "
        "255); LP files carry it"]) for length in (160, 161)],
    (small_model(binaries=["x"], key="c" * 160), "mps", f"cannot write the constraint name '{'c' * 160}' to an MPS file",
     ["CBC misreads MPS names of more than 159 characters (HiGHS, SCIP, Gurobi, CPLEX and Xpress read up to 255); "
      "LP files carry it"]),
    # A NaN bound, as a NaN coefficient: Gurobi read " 0 <= x <= NaN" as [0, inf), " NaN <= x <= 3" as
    # [inf, 3], CPLEX the latter as [0, 3]; SCIP kept " UP BND1  x  NaN".
    *[(box(PyVtype.Real, lower, upper), form,
       f"cannot write the variable 'x' to an {form.upper()} file: its {side} bound is NaN", None)
      for lower, upper, side in [(NAN, 3.0, "lower"), (0.0, NAN, "upper"), (PyUnbounded, NAN, "upper"), (NAN, NAN, "lower")]
      for form in FORMATS],
]


@pytest.mark.parametrize("model, form, message, notes", REFUSED)
def test_names_no_layout_carries_are_refused_at_write(model, form, message, notes):
    with pytest.raises(PyTranslationError) as caught:
        FORMATS[form].from_ts(model)
    assert (str(caught.value), getattr(caught.value, "__notes__", None)) == ("translation error: " + message, notes)


def test_a_nan_bound_of_a_variable_no_line_shows_is_refused_where_written():
    """The LP Bounds section lists every real and integer variable, the MPS BOUNDS section only those
    the model uses: an unused one of a NaN bound is refused in LP alone."""
    model = box(PyVtype.Real, 0.0, 3.0)
    model.add_variable("u", PyVtype.Real, 0.0, NAN)
    with pytest.raises(PyTranslationError, match="^translation error: cannot write the variable 'u' to an LP file"):
        PyLpTranslator.from_ts(model)
    assert PyMpsTranslator.to_ts(PyMpsTranslator.from_ts(model)).equal_contents(box(PyVtype.Real, 0.0, 3.0))


@pytest.mark.parametrize("text, message", [
    ("Minimize\n 2 x( + 1 y\nEnd", "Unclosed parenthesis: ( + 1 y"),
    ("Minimize\n 1 a + 2 b( + 3 c\nEnd", "Unclosed parenthesis: ( + 3 c"),
    ("Minimize\n obj: 0 y\nSubject To\n c: 2 x( <= 1\nEnd", "Unclosed parenthesis: ("),
])
def test_the_lp_reader_refuses_an_unclosed_parenthesis(text, message):
    with pytest.raises(PyTranslationError) as caught:
        PyLpTranslator.to_ts(text)
    assert str(caught.value) == "translation error: " + message


@pytest.mark.parametrize("text, name", [
    ("\\ Problem name: a:b\nMinimize\n x\nEnd", "a:b"),
    ("\\ Model Problem name\n\\ Problem name: Problem name\nMinimize\n x\nEnd", "Problem name"),
    ("\\ Problem name:\nMinimize\n x\nEnd", ""),
    ("\\Problem name: knapsack \nMinimize\n x\nEnd", "knapsack"),  # another tool's comment
    ("Minimize\n x\nEnd", "unnamed"),
])
def test_the_lp_reader_takes_the_name_from_the_problem_name_line(text, name):
    assert PyLpTranslator.to_ts(text).name == name


MPS_BODY = "ROWS\n N  OBJ\nCOLUMNS\n    x  OBJ  1.0\nENDATA"


@pytest.mark.parametrize("head, name", [
    ("NAME          knapsack problem  \n", "knapsack problem"),
    ("NAME\n", ""),
    ("NAME    \t\n", ""),
    ("", "unnamed"),
])
def test_the_mps_reader_keeps_the_rest_of_the_name_line(head, name):
    assert PyMpsTranslator.to_ts(head + MPS_BODY).name == name


# Other tools write a keyword-named variable as it is: alone on its line when it is its section's
# only member, or first on a line. Such a line was read as a header, and the variable lost its type.
KEYWORD_TYPE_LINES = [
    # SCIP and Gurobi: an integer Scenario, alone under Generals.
    ("Minimize\n obj: x + Scenario\nSubject To\n c1: x + Scenario >= 1\nBounds\n Scenario <= 10\nGenerals\n"
     " Scenario\nEnd\n", "Line of a type section that is both a section header and the name of a variable: Scenario"),
    # docplex: a binary named end.
    ("Minimize\n obj: x + end\nSubject To\n c1: x + end >= 1\nBinaries\n end\nEnd\n",
     "Line of a type section that is both a section header and the name of a variable: end"),
    ("Maximize\n obj: x + ST\nSubject To\n c1: x + ST <= 1\nGenerals\n x\n ST\nEnd\n",
     "Line of a type section that is both a section header and the name of a variable: ST"),
    # A line led by a keyword that names no variable: the header of the semi-continuous variables
    # and x2 to HiGHS.
    ("Minimize\n obj: x + x2\nSubject To\n c1: x + x2 >= 1\nBinaries\n semi x2\nEnd\n",
     "Line of a type section that starts with a section header: semi x2"),
]


@pytest.mark.parametrize("text, message", KEYWORD_TYPE_LINES)
def test_the_lp_reader_refuses_a_type_line_both_header_and_names(text, message):
    with pytest.raises(PyTranslationError) as caught:
        PyLpTranslator.to_ts(text)
    assert str(caught.value) == "translation error: " + message


def test_the_lp_reader_reads_keyword_names_that_lead_a_type_line():
    """A keyword that names a variable seen before reads as that name: its type is kept; a header
    alone on its line where no variable has its name is the header."""
    model = PyLpTranslator.to_ts("Minimize\n obj: semi + x2 + y\nSubject To\n c1: semi + x2 + y >= 1\n"
                                 "Binaries\n semi x2\nGenerals\n y\nEnd\n")
    assert {v.name: v.vtype for v in model.variables()} == {"semi": PyVtype.Binary, "x2": PyVtype.Binary,
                                                            "y": PyVtype.Integer}


@pytest.mark.parametrize("text", [
    # SCIP and Gurobi write a row name with a backslash as it is: "\" starts a comment, and the
    # "a" before it ran into the next row's name, one row "a marker: x <= 4" read, x >= 1 lost.
    "Minimize\n obj: x\nSubject To\n a\\b: +1 x >= +1\n marker: +1 x <= +4\nEnd\n",
    "Minimize\n obj: x\nSubject To\n first row \\ a comment\n second: x <= 4\nEnd\n",
])
def test_the_lp_reader_refuses_a_row_name_across_lines(text):
    with pytest.raises(PyTranslationError) as caught:
        PyLpTranslator.to_ts(text)
    assert str(caught.value).startswith("translation error: Constraint name across lines: ")


def test_rows_and_names_over_several_lines_still_read():
    model = PyLpTranslator.to_ts("Minimize\n obj: x\nSubject To\n c1:\n 2 x \\ a comment\n + 3 y\n >= 1\n"
                                 " r2: 2 x\n + 3 y\n <= 9\nEnd\n")
    assert [(key, str(c.comparator), c.rhs) for key, c in model.constraints.items()] == [
        ("c1", "PyComparator.Ge", 1.0), ("r2", "PyComparator.Le", 9.0)]


@pytest.mark.parametrize("name", [" plant", "plant ", "\tplant\v", "plant\u2029", "\u1680", "a b  "])
def test_model_names_with_white_space_at_an_end_read_back_from_lp(name):
    model = small_model(name=name, binaries=["x"])
    assert PyLpTranslator.to_ts(PyLpTranslator.from_ts(model)).name == name


def test_hostile_names_of_a_decoded_environment(tmp_path):
    """A decoded environment takes any variable name: each writer refuses those its format cannot
    carry, and every reader reads the names it writes as they are."""
    peers()
    for hostile in ["x c 7", "x OBJ 5", "a\tb", "a[", "a\\b", "-x", "+y", "x" * 256, "QSECTION", "end"]:
        placeholder = "Q" + "J" * (len(hostile.encode()) - 1)
        model = small_model(reals=[placeholder, "y"])
        model = renamed(model, {placeholder: hostile})
        assert [v.name for v in model.variables()] == [hostile, "y"]
        for form, translator in FORMATS.items():
            try:
                text = translator.from_ts(model)
            except PyTranslationError as error:
                assert f"cannot write the variable name '" in str(error)
                continue
            path = tmp_path / f"m.{form}"
            path.write_text(text)
            readings, _ = peer_readings(path, form, content(model))
            assert all(theirs in (None, comparable(content(model), with_name=False)) for theirs in readings.values())


def decoded_column(name, vtype, bounds, product):
    """Max v + w + z under a row, v of the name (a decoded environment holds it) and of the type and
    bounds, w integer in [0, 4], z real in [-1, 2]; with `product`, the objective holds 2 v z too."""
    model = PyModel("m", PySense.Max, PyEnvironment())
    placeholder = "Q" + "J" * (len(name.encode()) - 1)
    v = model.add_variable(placeholder, vtype, **bounds)
    w = model.add_variable("w", PyVtype.Integer, 0, 4)
    z = model.add_variable("z", PyVtype.Real, -1, 2)
    model.objective = 1 * v + 1 * w + 1 * z + (2 * v * z if product else 0)
    model.add_constraint(1 * v + 1 * w + 1 * z <= 5, "cap")
    return renamed(model, {placeholder: name})


DOLLAR = "CPLEX passes over the bound lines of a column whose name begins with '$', which SCIP takes for the start of a comment"
DOLLAR_PRODUCTS = ("SCIP takes a '$' that begins a name on a QUADOBJ or QCMATRIX line for the start of a comment, and "
                   "reads the products otherwise or ends its process")
MARKER = "SCIP drops the bound lines of a column of that name"
MARKER_PRODUCTS = "SCIP reads the QUADOBJ and QCMATRIX lines of a column of that name otherwise"


@pytest.mark.parametrize("name, vtype, bounds, product, reason", [
    # CPLEX read a binary $b as real in [0, inf), an integer in [0, 4] as binary; SCIP read " BV BND1  $b"
    # as a bound of a column BND1 and dropped the bound lines after it, and ended its process on a
    # products line of $b.
    ("$b", PyVtype.Binary, {}, False, DOLLAR),
    ("$", PyVtype.Integer, {"lower": 0, "upper": 4}, False, DOLLAR),
    ("$b", PyVtype.Real, {"lower": PyUnbounded, "upper": 5}, False, DOLLAR),
    ("$b", PyVtype.Real, {}, True, DOLLAR_PRODUCTS),
    ("$b", PyVtype.Real, {}, False, None),  # of COLUMNS lines alone
    # SCIP dropped the bound lines of a column 'MARKER', and read its products otherwise.
    ("'MARKER'", PyVtype.Binary, {}, False, MARKER),
    ("'MARKER'", PyVtype.Real, {"lower": -1, "upper": 3}, False, MARKER),
    ("'MARKER'", PyVtype.Real, {}, True, MARKER_PRODUCTS),
    ("'MARKER'", PyVtype.Real, {}, False, None),
    ("'marker'", PyVtype.Integer, {"lower": 0, "upper": 4}, True, None),
    ("'Marker'", PyVtype.Binary, {}, False, None),
])
def test_mps_columns_that_begin_with_a_dollar_or_are_the_marker_word(tmp_path, name, vtype, bounds, product, reason):
    """Refused where a reader misreads the name (a bound line, a products line), else read by every
    reader as written or refused by it."""
    model = decoded_column(name, vtype, bounds, product)
    if reason is not None:
        with pytest.raises(PyTranslationError) as caught:
            PyMpsTranslator.from_ts(model)
        assert str(caught.value) == f"translation error: cannot write the variable name '{name}' to an MPS file: {reason}"
        return
    peers()
    path = tmp_path / "m.mps"
    path.write_text(PyMpsTranslator.from_ts(model))
    readings, _ = peer_readings(path, "mps", content(model))
    expected = comparable(content(model), with_name=False)
    assert all(theirs in (None, expected) for theirs in readings.values()), readings
    assert readings["SCIP"] == readings["CPLEX"] == expected


@pytest.mark.parametrize("rows, keys", [
    # A row without a name keys "c<its position>", unless a named row of the file has that key: then the
    # smallest "c<k>" above it that no row has (Xpress writes a range row's second line unnamed).
    (["x >= 1", "c0: x <= 4"], ["c1", "c0"]),
    (["c1: x <= 4", "x >= 1"], ["c1", "c2"]),
    (["x >= 1", "c0: x <= 4", "c1: x <= 5", "x >= 0", "c2: x <= 6"], ["c4", "c0", "c1", "c3", "c2"]),
    (["c0: x <= 4", "x >= 1", "x >= 0", "c1: x <= 3"], ["c0", "c3", "c2", "c1"]),
    # Files that read before keep every key.
    (["x >= 1", "x <= 4", "r: x <= 5", "x <= 7"], ["c0", "c1", "r", "c3"]),
])
def test_rows_without_a_name_take_a_key_no_row_of_the_file_has(rows, keys):
    text = "Minimize\n obj: x\nSubject To\n" + "".join(f" {row}\n" for row in rows) + "End\n"
    model = PyLpTranslator.to_ts(text)
    assert [key for key, _ in model.constraints.items()] == keys
    assert [c.rhs for _, c in model.constraints.items()] == [float(row.split()[-1]) for row in rows]


def test_rows_without_a_name_take_the_keys_of_the_rule_in_random_files():
    def rule(names):
        # Each unnamed row in turn: "c<position>" unless a named row has it; then, after them all, in
        # rising position, the smallest "c<k>" above its position that no row has, probed afresh.
        taken = {name for name in names if name is not None}
        keys, moved = list(names), []
        for position, name in enumerate(names):
            if name is None:
                if f"c{position}" in taken:
                    moved.append(position)
                else:
                    keys[position] = f"c{position}"
                    taken.add(keys[position])
        for position in moved:
            k = position + 1
            while f"c{k}" in taken:
                k += 1
            keys[position] = f"c{k}"
            taken.add(keys[position])
        return keys

    rng = random.Random(69)
    for _ in range(300):
        count = rng.randint(1, 40)
        names = rng.sample([f"c{k}" for k in range(2 * count)] + [f"r{k}" for k in range(count)], count)
        names = [None if rng.random() < rng.choice((0.2, 0.5, 0.8)) else name for name in names]
        text = "Minimize\n obj: x\nSubject To\n" + "".join(
            f" {'' if name is None else name + ': '}x <= {k}\n" for k, name in enumerate(names)) + "End\n"
        model = PyLpTranslator.to_ts(text)
        assert [key for key, _ in model.constraints.items()] == rule(names), names
        assert [c.rhs for _, c in model.constraints.items()] == list(range(count))


def real_instance_model(columns=("E1COL01", "E0000", "X1")):
    """Names as real instances write them: columns E1COL01, E0000, X1 (netlib pilot4 names its
    columns E1COL01 ...), rows e0000001, R0001, end; the optimum moves when a column is read
    otherwise."""
    model = PyModel("pilot", PySense.Min, PyEnvironment())
    e1, e0, x1 = (model.add_variable(n, PyVtype.Real, 0, 10) for n in columns)
    model.objective = -3 * e1 - 2 * e0 - 1 * x1 + 7
    model.add_constraint(1 * e1 + 1 * e0 <= 3, "e0000001")
    model.add_constraint(1 * e0 + 2 * x1 <= 4, "R0001")
    model.add_constraint(2 * e1 + 1 * x1 >= 1, "end")
    return model


def test_names_of_real_instances(tmp_path):
    """As LP, the writer refuses the model (CPLEX reads " - 3 E1COL01" as an exponent: netlib pilot4
    moved from -2581.14 to -2623.05) or every reader reads it as written; as MPS, every reader but GLPK (which refuses an OBJSENSE section) reads it
    as written."""
    peers()
    model = real_instance_model()
    expected = comparable(content(model), with_name=False)
    with pytest.raises(PyTranslationError, match="E1COL01"):
        PyLpTranslator.from_ts(model)
    path = tmp_path / "pilot.mps"
    path.write_text(PyMpsTranslator.from_ts(model))
    readings, _ = peer_readings(path, "mps", content(model))
    assert readings.pop("GLPK") is None
    assert readings == {peer: expected for peer in readings}
    # Columns of other names: the LP file is written, and every reader reads it as written (the rows
    # e0000001 and end too) or refuses it.
    model = real_instance_model(("X2", "Y0000", "X1"))
    path = tmp_path / "pilot.lp"
    path.write_text(PyLpTranslator.from_ts(model))
    readings, _ = peer_readings(path, "lp", content(model))
    expected = comparable(content(model), with_name=False)
    assert all(theirs in (None, expected) for theirs in readings.values()), readings
    assert readings["HiGHS"] == expected


if __name__ == "__main__":
    import json
    import pathlib
    import sys
    import tempfile
    with tempfile.TemporaryDirectory() as folder:
        found, wrong = differential(range(int(sys.argv[1]), int(sys.argv[2])), pathlib.Path(folder))
    print(json.dumps({"counts": found, "misread": wrong}))
