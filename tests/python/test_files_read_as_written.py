"""Files read as written: every LP and MPS file the writers make is read, by this module's readers
and by HiGHS's, as the model written, or the writer refuses the model, or HiGHS refuses the file;
never as another model. Random models take their names from what trips the formats: the LP section
keywords in every letter case, parentheses, number-like words, characters of the syntax, blanks and
line breaks in model and constraint names, names of 255 characters and more. Beside the
differential, the cases that showed each fault and a test per refusal."""
import math
import os
import random

import pytest

from tessaro._ts import (PyComparator, PyEnvironment, PyLpTranslator, PyModel, PyMpsTranslator, PySense,
                         PyTessaroError, PyTranslationError, PyUnbounded, PyVtype)

try:
    import highspy
except ImportError:  # the HiGHS leg is skipped, with a message, where highspy is missing
    highspy = None

INF = math.inf
COUNT = int(os.environ.get("TESSARO_FILE_DIFFERENTIAL_MODELS", "300"))
FORMATS = {"lp": PyLpTranslator, "mps": PyMpsTranslator}

KEYWORDS = ["min", "minimum", "minimize", "minimise", "max", "maximum", "maximize", "maximise", "st", "s.t.", "st.",
            "subject", "to", "such", "that", "bound", "bounds", "gen", "general", "generals", "integer", "integers",
            "bin", "binary", "binaries", "end", "sos", "semi", "semis", "semi-continuous", "free", "user", "cuts",
            "lazy", "constraint", "constraints", "scenario", "g.c.", "multi-objectives", "name", "rows", "columns", "rhs", "ranges", "objsense", "endata",
            "marker", "intorg", "intend", "obj"]
CASES = [str.lower, str.upper, str.title, lambda w: "".join(c.upper() if i % 2 else c for i, c in enumerate(w))]
ODD_NAMES = ["x(1,2)", "x(", "a)b", "f(a)b", "y((1)", "z(1))", "p(q)(", "c,d", "e", "E5", "e5", "inf", "nan",
             "infinity", "Inf", "1e5", "1x", "x:y", "a<b", "a>b", "a[1]", "a^2", "x.1", "_x"]
KEY_EXTRAS = ["Plant A", "a:b", "a<b", "a\nb", "a\rb", "a\tb", "a ", "a\\b", "a=b", "é1", "inflow", "1c",
              "subject to x", "Such  That y", "st x", "s.t. x", "st. x", "gen x", "end x", "min x", "bounds x free"]
MODEL_NAMES = ["", "plant A", "plant A\nEnd", "plant A\nMaximize\n obj: 100 z\nEnd", "a:b", "Problem name",
               "x Problem name: y", "\\ Problem name: q", "NAME", "ROWS", "tab\tname", "a\rb", "m" * 300, "knapsack"]


def pick_name(rng, extras=()):
    pool = rng.random()
    if pool < 0.45:
        return rng.choice(CASES)(rng.choice(KEYWORDS))
    if pool < 0.6:
        return rng.choice(ODD_NAMES + list(extras))
    if pool < 0.65:
        return rng.choice("xyz") + "w" * rng.randrange(250, 300)
    return rng.choice("abcdefghxyz") + str(rng.randrange(100))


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


def random_model(seed):
    """A model of 2 to 6 variables, 0 to 3 rows over them, quadratic terms now and then; about one
    variable in four, of each type, appears only in quadratic terms (of the objective, and now and then
    of a row), so that no linear coefficient carries its name and type; or None when the draw gave no
    variable."""
    rng = random.Random(seed)
    name = rng.choice(MODEL_NAMES) if rng.random() < 0.5 else pick_name(rng)
    model = PyModel(name, rng.choice([PySense.Min, PySense.Max]), PyEnvironment())
    variables = []
    for _ in range(rng.randrange(2, 7)):
        vtype = rng.choice([PyVtype.Binary, PyVtype.Integer, PyVtype.Real])
        kwargs = bounds(rng, vtype)
        try:
            variables.append(model.add_variable(pick_name(rng), vtype, **kwargs))
        except PyTessaroError:
            continue  # a name the environment refuses, or one drawn twice
    if not variables:
        return None
    coefficient = lambda: rng.choice([-3.0, -1.0, 0.5, 1.0, 2.0, 7.0, 0.125])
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
    return model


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
    return {"name": model.name, "sense": str(model.sense), "vars": variables, "obj": terms(model.objective),
            "rows": rows}


def highs_content(h):
    """The model HiGHS read, in the form of `content` (HiGHS has no binary type: an integer column in
    [0, 1] stands for one; it reads no model name from an LP file)."""
    lp = h.getLp()
    integer = list(lp.integrality_) or [highspy.HighsVarType.kContinuous] * lp.num_col_
    names = list(lp.col_names_)
    variables = {}
    for j, name in enumerate(names):
        low, up = lp.col_lower_[j], lp.col_upper_[j]
        if integer[j] == highspy.HighsVarType.kInteger:
            vtype = "PyVtype.Binary" if (low, up) == (0.0, 1.0) else "PyVtype.Integer"
        else:
            vtype = "PyVtype.Real" if integer[j] == highspy.HighsVarType.kContinuous else str(integer[j])
        variables[name] = (vtype, low, up)
    objective = {(name,): lp.col_cost_[j] for j, name in enumerate(names) if lp.col_cost_[j] != 0}
    hessian = h.getModel().hessian_
    for j in range(hessian.dim_):
        for k in range(hessian.start_[j], hessian.start_[j + 1]):
            i = hessian.index_[k]
            pair = tuple(sorted((names[i], names[j])))
            objective[pair] = objective.get(pair, 0.0) + (0.5 if i == j else 1.0) * hessian.value_[k]
    objective = {pair: value for pair, value in objective.items() if value != 0}  # HiGHS keeps zero diagonals
    rows = [{} for _ in range(lp.num_row_)]
    matrix = lp.a_matrix_
    for j in range(lp.num_col_):
        for k in range(matrix.start_[j], matrix.start_[j + 1]):
            rows[matrix.index_[k]][(names[j],)] = matrix.value_[k]
    by_name = {}
    for i, row in enumerate(rows):
        low, up = lp.row_lower_[i], lp.row_upper_[i]
        comparator, rhs = (("PyComparator.Eq", low) if low == up else ("PyComparator.Le", up) if low == -INF
                           else ("PyComparator.Ge", low))
        by_name[lp.row_names_[i]] = (comparator, rhs, (0.0, row))
    sense = "PySense.Max" if lp.sense_ == highspy.ObjSense.kMaximize else "PySense.Min"
    return {"name": lp.model_name_, "sense": sense, "vars": variables, "obj": (lp.offset_, objective),
            "rows": by_name}


def comparable(model_content, with_name=True):
    """`content` without what a file cannot show: a binary's type beside an integer in [0, 1], and
    so the square of a binary beside its linear term."""
    result = dict(model_content)
    result["vars"] = {n: ("PyVtype.Binary" if t == "PyVtype.Integer" and (lo, up) == (0.0, 1.0) else t, lo, up)
                      for n, (t, lo, up) in model_content["vars"].items()}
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


def test_files_read_as_the_models_written(tmp_path):
    counts = {"models": 0, "refused at write": 0, "read back": 0, "refused by HiGHS": 0, "read by HiGHS": 0}
    for seed in range(COUNT):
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
            back = translator.to_ts(text)  # our own file is never refused
            # MPS has no binary type of its own: an integer column in [0, 1] reads as a binary one.
            assert comparable(content(back)) == comparable(expected), (seed, form, text)
            counts["read back"] += 1
            if highspy is None:
                continue
            path = tmp_path / f"m.{form}"
            path.write_text(text)
            h = highs_read(path)
            if h is None:
                counts["refused by HiGHS"] += 1
                continue
            counts["read by HiGHS"] += 1
            theirs = comparable(highs_content(h), with_name=False)
            assert theirs == comparable(expected, with_name=False), (seed, form, text)
    print(counts)
    assert counts["read back"] > counts["models"] and counts["refused at write"] > 0
    if highspy is None:
        pytest.skip(f"highspy is not installed: HiGHS's reading not checked ({counts})")
    assert counts["read by HiGHS"] > 0 and counts["refused by HiGHS"] > 0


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


def inverted():
    """A model whose objective holds the inverted binary ~b."""
    model = PyModel("m", PySense.Min, PyEnvironment())
    model.objective = 2 * ~model.add_variable("b")
    return model


# The cases that showed each fault: (model, format, a part of the text written, the highest value
# HiGHS finds for the file, or None where HiGHS refuses it).
WRITTEN = [
    # Keyword names: HiGHS read "gen x" under Binaries as a Generals header and x.
    (small_model(binaries=["gen", "x"]), "lp", "Binaries\n x gen\n", 2.0),
    (small_model(binaries=["BIN", "x", "semi"]), "lp", "Binaries\n x BIN semi\n", 3.0),
    (small_model(integers=["gen"]), "lp", "Generals\n gen gen\n", 5.0),
    (small_model(integers=["Integer", "general"]), "lp", "Generals\n Integer Integer general\n", 5.0),
    (small_model(binaries=["end", "x"]), "lp", "Binaries\n end x\n", None),  # as before: HiGHS refuses it
    (small_model(reals=["General"], binaries=["x"]), "lp", "\n -inf <= General\n", 5.0),
    (at_least("St", 3.0), "lp", "Bounds\n 3 <= St\n", 3.0),  # "St >= 3" was a row 0 >= 3 to HiGHS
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
]


@pytest.mark.parametrize("model, form, part, optimum", WRITTEN)
def test_written_files_read_as_the_model(tmp_path, model, form, part, optimum):
    text = FORMATS[form].from_ts(model)
    assert part in text
    # A free variable written "-inf <= General" reads back with the lower bound -inf.
    assert content(FORMATS[form].to_ts(text)) == content(model)
    if highspy is None:
        pytest.skip("highspy is not installed: HiGHS's reading not checked")
    path = tmp_path / f"m.{form}"
    path.write_text(text)
    h = highs_read(path)
    assert (h is None) == (optimum is None)
    if h is not None:
        h.run()
        assert h.getInfo().objective_function_value == optimum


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
    if form == "mps":  # an integer column has a line between the markers, of coefficient 0 if need be
        assert ("INTORG'\n    x  OBJ  0.0\n" in text) == (vtype == PyVtype.Integer)
    back = FORMATS[form].to_ts(text)
    assert back.equal_contents(model) and FORMATS[form].from_ts(back) == text
    if highspy is None:
        pytest.skip("highspy is not installed: HiGHS's reading not checked")
    # HiGHS refuses a quadratic row: its reading of the objective's terms alone.
    model = quadratic_only(vtype, bounds, row=False)
    path = tmp_path / f"m.{form}"
    path.write_text(FORMATS[form].from_ts(model))
    theirs = highs_content(highs_read(path))
    assert comparable(theirs, with_name=False) == comparable(content(model), with_name=False)


# A refusal per rule: (model, format, message, note).
REFUSED = [
    (small_model(binaries=["gen"]), "lp",
     "cannot write the variable name 'gen' to an LP file: its line of the type section reads as a section header",
     ["MPS files carry it"]),
    (small_model(integers=["semi", "Bin"]), "lp",
     "cannot write the variable name 'semi' to an LP file: its line of the type section reads as a section header",
     ["MPS files carry it"]),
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
]


@pytest.mark.parametrize("model, form, message, notes", REFUSED)
def test_names_no_layout_carries_are_refused_at_write(model, form, message, notes):
    with pytest.raises(PyTranslationError) as caught:
        FORMATS[form].from_ts(model)
    assert (str(caught.value), getattr(caught.value, "__notes__", None)) == ("translation error: " + message, notes)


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
