"""A fixed vocabulary through both writers and every reader: each word as a used variable of each
type, a variable of terms of coefficient 0 only, an unused variable, a row with terms, a row of no
term and the model name, written as LP and MPS and read by this module and by HiGHS, SCIP, Gurobi,
CPLEX, Xpress, CBC and GLPK. Every file reads as the model written or is refused by the reader; the
writers' refusals are taken out of a batch before it is written. The words are kept here, apart
from the writers' rule of names, so that a word the rule lacks is tried all the same: every word of
one and two letters in four letter cases, every word of three lower-case letters, the keywords and
section words of the readers' LP and MPS formats in four cases and glued to a prefix and a suffix,
the writers' own vector and row names, and words that read as numbers; and, as variables of a decoded
environment (the only one that takes them), names that begin with "$" and the MPS marker words in
quotes. Words go a few hundred to a file; a file that a reader reads otherwise, or refuses, is split
until the word is named.

A word that a reader refuses alone is no misreading, but a loud refusal: the ones known are kept in
tests/fixtures/vocabulary_refusals.json (the README's loud differences: Xpress's keywords as names,
CBC's `Free`, ...), and any other fails the pass, so that a word dropped from the rule of names that a
reader refuses is found as surely as one it misreads. After a reader's or the rule's change,
`PYTHONPATH=build .venv/bin/python tests/python/test_written_vocabulary.py write` makes that file
again with this build; its difference is the change to review."""
import itertools
import json
import pathlib
import re
import string

import pytest

from tessaro._ts import (PyEnvironment, PyLpTranslator, PyModel, PyMpsTranslator, PySense, PyTessaroError,
                         PyTranslationError, PyUnbounded, PyVariableNamesError, PyVtype)

import test_files_read_as_written as files

CASES = [str.lower, str.upper, str.title, lambda w: "".join(c.upper() if i % 2 else c for i, c in enumerate(w))]


def cased(words):
    return list(dict.fromkeys(case(word) for word in words for case in CASES))


# The LP formats' section words, keywords and function names (CPLEX, Gurobi, Xpress, HiGHS, SCIP, CBC
# and GLPK), one word each, and the MPS formats' section names, bound and row kinds and markers.
LP_KEYWORDS = [
    "min", "minimum", "minimize", "minimise", "max", "maximum", "maximize", "maximise", "st", "s.t.", "st.", "subject",
    "to", "such", "that", "bound", "bounds", "free", "inf", "infinity", "gen", "general", "generals", "int", "ints",
    "integer", "integers", "bin", "binary", "binaries", "semi", "semis", "semi-continuous", "semicontinuous", "sin",
    "sint", "semi-integer", "pin", "partial", "sos", "sos1", "sos2", "s1", "s2", "end", "lazy", "constraint",
    "constraints", "user", "cut", "cuts", "scenario", "scenarios", "pwl", "pwlobj", "gencons", "g.c.", "multi",
    "multi-objectives", "objective", "objectives", "obj", "abs", "and", "or", "norm", "exp", "expa", "log", "loga",
    "pow", "sin", "cos", "tan", "logistic", "poly", "indicator", "indicators", "range", "ranges", "slack", "nan"]
MPS_KEYWORDS = [
    "name", "objsense", "objsen", "objname", "rows", "columns", "rhs", "ranges", "bounds", "sos", "quadobj", "qmatrix",
    "qsection", "qcmatrix", "csection", "indicators", "gencons", "pwlobj", "pwlnam", "lazycons", "usercuts", "endata",
    "marker", "intorg", "intend", "sosorg", "sosend", "s1", "s2", "n", "e", "l", "g", "lo", "up", "fx", "fr", "mi", "pl",
    "bv", "li", "ui", "sc", "si", "max", "min", "maximize", "minimize"]
# The names the writers write of their own.
WRITERS_NAMES = ["OBJ", "RHS1", "BND1", "RHS", "BND", "RHS2", "BND2", "MARK0000", "MARKER", "INTORG", "INTEND", "C0",
                 "C1", "qmatrix", "quadobjvar", "qmatrixvar", "Constant"]
NUMBER_LIKE = ["inf", "infinity", "nan", "1e5", "e", "E3y", ".5e", "+inf", "-inf", "1", "0", "e1", "1e", "3e-2"]
PREFIX, SUFFIX = "x", "1"

KEYWORDS = cased(dict.fromkeys(LP_KEYWORDS + MPS_KEYWORDS))
SPECIAL = list(dict.fromkeys(KEYWORDS + [PREFIX + w for w in KEYWORDS] + [w + SUFFIX for w in KEYWORDS]
                             + cased(WRITERS_NAMES) + cased(NUMBER_LIKE)))
# Names that only a decoded environment holds: SCIP takes a "$" that begins a field for the start of a
# comment, and the quoted marker words stand where the MPS markers do.
DECODED = list(dict.fromkeys(["$", "$b", "$$", "$1", "$RHS1", "$x_y"] + cased(["'marker'", "'intorg'", "'intend'"])))
LETTERS = string.ascii_lowercase
PLAIN = list(dict.fromkeys(cased(LETTERS) + cased("".join(p) for p in itertools.product(LETTERS, repeat=2))
                           + ["".join(p) for p in itertools.product(LETTERS, repeat=3)]))

# The variables' roles, with their type and bounds: a used integer stands in the objective, a row,
# the Bounds section ("1 <= v <= 4", LI and UI) and Generals; a binary of terms of coefficient 0 only
# in Binaries (BV) alone; an unused real in the LP Bounds section alone ("v >= 3"); a used real in [0,
# inf) in the objective and a row, of no MPS bound line.
ROLES = {
    "used integer": (PyVtype.Integer, {"lower": 1.0, "upper": 4.0}),
    "zero-term binary": (PyVtype.Binary, {}),
    "unused real": (PyVtype.Real, {"lower": 3.0}),
    "used real": (PyVtype.Real, {}),
    "row with terms": None,
    "row of no term": None,
}
FORMATS = {"lp": PyLpTranslator, "mps": PyMpsTranslator}
REFUSED = re.compile(r"cannot write the (?:variable|constraint) name '(.*)' to an (?:LP|MPS) file", re.S)


def batch_model(role, words):
    """The model of a batch: the words in the role, beside x_ and y_ and the row cap_; a used word
    stands in the objective and in one of rows of ten (u_0, u_1, ...: CBC refuses a row of thousands
    of terms); the words that no environment takes as a name are left out (returned as the second
    item), but for those of DECODED, which stand in as placeholders of the same length in bytes and
    take their names in the model decoded from its bytes."""
    model = PyModel("vocabulary", PySense.Max, PyEnvironment())
    placeholders = {}
    x = model.add_variable("x_", PyVtype.Real, 0, 5)
    y = model.add_variable("y_", PyVtype.Real, 0, 2)
    objective = 1 * x + 2 * y
    dropped = []
    used = []
    if ROLES[role] is not None:
        vtype, bounds = ROLES[role]
        for k, word in enumerate(words):
            try:
                v = model.add_variable(word, vtype, **bounds)
            except PyTessaroError:
                if word not in DECODED:
                    dropped.append(word)
                    continue
                # Of a first letter of its own: no placeholder is a part of another.
                placeholder = chr(ord("A") + len(placeholders)) + "Z" * (len(word.encode()) - 1)
                placeholders[placeholder] = word
                v = model.add_variable(placeholder, vtype, **bounds)
            # Each word followed by a name of its type that fills its line of the type sections, or
            # the next line, so that each word starts a line, or stands alone on one (CPLEX reads a
            # keyword so only).
            filler = model.add_variable(f"f_{k}_".ljust(88 if k % 2 else 87 - len(word), "_"), vtype, **bounds)
            for w in (v, filler):
                if role.startswith("used"):
                    objective += (1 + len(used) % 3) * w
                    used.append(w)
                elif role.startswith("zero-term"):
                    objective += 1 * w * x - 1 * w * x
    model.objective = objective
    model.add_constraint(1 * x + 1 * y <= 4, "cap_")
    for start in range(0, len(used), 10):
        model.add_constraint(sum(used[start:start + 10]) + x <= 4, f"u_{start // 10}")
    for k, word in enumerate(words if ROLES[role] is None else []):
        if role == "row with terms":
            lhs = (1 + k % 2) * x + (-1) ** k * y
            row = [lhs <= 6, lhs >= -6, lhs == 3][k % 3]
        else:
            row = 1 * x - 1 * x <= 1 if k % 2 else 1 * x - 1 * x >= -1
        try:
            model.add_constraint(row, word)
        except PyTessaroError:
            dropped.append(word)
    if placeholders:
        model = files.renamed(model, placeholders)
        assert set(placeholders.values()) <= {v.name for v in model.environment.variables()}, placeholders
    return model, dropped


def written(role, words, form):
    """The text of the batch and the words it holds: the writer's refusals taken out, one at a time."""
    words = list(words)
    while words:
        model, dropped = batch_model(role, words)
        words = [w for w in words if w not in dropped]
        try:
            return FORMATS[form].from_ts(model), model, words
        except PyTranslationError as error:
            refused = REFUSED.match(str(error).removeprefix("translation error: "))
            assert refused and refused.group(1) in words, (role, form, str(error))
            words.remove(refused.group(1))
    return None, None, []


class Pass:
    def __init__(self, folder):
        self.folder = folder
        self.misread = []  # (word, role, format, reader)
        self.refused = []  # (word, role, format, reader): refused alone
        self.files = 0
        self.refused_everywhere = set()  # (reader, role, format) that refuse every file of the role and format

    def readings(self, text, model, form, only=None):
        """The readings (None: refused; a text: an error of this module's reader) that differ from the
        model written, by reader."""
        self.files += 1
        path = self.folder / f"v.{form}"
        path.write_text(text)
        expected = files.content(model)
        shown = {name for expression in [expected["obj"]] + [lhs for _, _, lhs in expected["rows"].values()]
                 for names in expression[1] for name in names}
        # A variable no term shows: the LP Bounds section lists an unused real or integer one, which
        # reads as real, the type sections one of terms of coefficient 0 only. A reader may read it as
        # listed or leave it out (CPLEX and Xpress make no column of it).
        if form == "lp":
            for v in model.environment.variables():
                if v.name not in expected["vars"] and v.vtype != PyVtype.Binary:
                    bounds = (files.side(v.bounds.lower, -files.INF), files.side(v.bounds.upper, files.INF))
                    expected["vars"][v.name] = ("PyVtype.Real", *bounds)
        ours = files.comparable(expected, with_name=False)
        listed = {name: entry for name, entry in ours["vars"].items() if name not in shown}

        def differs(theirs):
            if isinstance(theirs, dict):
                theirs["vars"] = {**listed, **theirs["vars"]}
            return theirs != ours
        readings, _ = files.peer_readings(path, form, expected, only)
        if only is None or "tessaro" in only:
            try:
                readings["tessaro"] = files.comparable(files.content(FORMATS[form].to_ts(text)), with_name=False)
            except PyVariableNamesError:  # a name of DECODED, which no environment but a decoded one takes
                readings["tessaro"] = None
            except PyTessaroError as error:
                readings["tessaro"] = str(error)
        return {peer: theirs for peer, theirs in readings.items() if differs(theirs)}

    def check(self, role, words, form, readers=None):
        """Reads the batch; a reader that reads it otherwise, or refuses it, reads its halves, until
        a word is named (a word that a reader refuses alone is a loud refusal, no misreading)."""
        text, model, words = written(role, words, form)
        if text is None:
            return
        differ = self.readings(text, model, form, readers)
        suspects = {peer for peer, theirs in differ.items() if (readers is None or peer in readers)
                    and not (theirs is None and (peer, role, form) in self.refused_everywhere)}
        if not suspects:
            return
        if len(words) == 1:
            self.misread += [(words[0], role, form, peer) for peer in suspects if differ[peer] is not None]
            self.refused += [(words[0], role, form, peer) for peer in suspects if differ[peer] is None]
            return
        half = len(words) // 2
        self.check(role, words[:half], form, suspects)
        self.check(role, words[half:], form, suspects)


def probe_refusing_readers(run):
    """The readers that refuse every file of a role and format, whatever its words (SCIP a binary of no
    term listed in Binaries, CBC the Bounds lines of a score of variables no term shows, GLPK an MPS
    file with an OBJSENSE section): their refusals are not split."""
    for role in ROLES:
        for form in FORMATS:
            text, model, _ = written(role, [f"w_{k}" for k in range(20)], form)
            for peer, theirs in run.readings(text, model, form).items():
                if theirs is None:
                    run.refused_everywhere.add((peer, role, form))


# The batches: (words, how many a file, their roles); a decoded environment takes no row name that
# an environment refuses.
WORD_ROLES = [role for role in ROLES if role != "used real"]
BATCHES = [(SPECIAL, 200, WORD_ROLES), (PLAIN, 600, WORD_ROLES),
           (DECODED, 50, ["used integer", "zero-term binary", "used real"])]
WORKERS = 3  # processes that read batches side by side, each with readers of its own


def tasks():
    return [(role, form, start, size, group) for group, (words, size, roles) in enumerate(BATCHES) for role in roles
            for form in FORMATS if not (role.startswith("unused") and form == "mps")  # MPS leaves it out
            for start in range(0, len(words), size)]


def vocabulary_share(share, count, folder):
    """The misread words and the files read of every `count`-th batch from `share` on."""
    import pathlib
    files.peers()
    run = Pass(pathlib.Path(folder))
    probe_refusing_readers(run)
    for role, form, start, size, group in tasks()[share::count]:
        run.check(role, BATCHES[group][0][start:start + size], form)
    for child in files.CHILDREN.values():
        child.close()
    return run.misread, run.files, run.refused


REFUSALS = pathlib.Path(__file__).parent.parent / "fixtures" / "vocabulary_refusals.json"


def vocabulary_pass(tmp_path):
    """The words misread and the words refused alone, each as (word, role, format, reader)."""
    import multiprocessing
    files.peers()  # says which reader is missing
    folders = [tmp_path / str(share) for share in range(WORKERS)]
    for folder in folders:
        folder.mkdir()
    with multiprocessing.get_context("spawn").Pool(WORKERS) as pool:
        shares = pool.starmap(vocabulary_share, [(k, WORKERS, str(folder)) for k, folder in enumerate(folders)])
    print(sum(count for _, count, _ in shares), "files")
    return ([tuple(entry) for found, _, _ in shares for entry in found],
            sorted({tuple(entry) for _, _, found in shares for entry in found}))


def test_the_vocabulary_reads_as_written_in_every_role(tmp_path):
    misread, refused = vocabulary_pass(tmp_path)
    assert not misread, misread
    known = {tuple(entry) for entry in json.loads(REFUSALS.read_text())}
    assert [entry for entry in refused if entry not in known] == [], \
        "written words a reader refuses: add them to the rule of names, or to the known loud refusals"


def test_model_names_of_the_vocabulary_read_back():
    """The model name stands on comment lines in LP and on the NAME line in MPS: this module's readers
    read it back; the peers read the keywords' NAME lines as the model (see below)."""
    model = PyModel("m", PySense.Min, PyEnvironment())
    x = model.add_variable("x_", PyVtype.Real, 0, 1)
    model.objective = 1 * x
    model.add_constraint(1 * x <= 1, "cap_")
    for word in SPECIAL + PLAIN:
        model.name = word
        for form, translator in FORMATS.items():
            assert translator.to_ts(translator.from_ts(model)).name == word, (word, form)


def test_model_names_of_the_keywords_read_by_every_reader(tmp_path):
    files.peers()
    run = Pass(tmp_path)
    probe_refusing_readers(run)
    model = PyModel("m", PySense.Min, PyEnvironment())
    x = model.add_variable("x_", PyVtype.Real, 0, 1)
    model.objective = 1 * x
    model.add_constraint(1 * x <= 1, "cap_")
    misread = []
    for word in dict.fromkeys(case(w) for w in MPS_KEYWORDS + WRITERS_NAMES for case in (str.lower, str.upper)):
        model.name = word
        differ = run.readings(PyMpsTranslator.from_ts(model), model, "mps")
        misread += [(word, peer) for peer, theirs in differ.items()
                    if theirs is not None]
    assert not misread, misread


# The section headers of the LP formats, of one word or two.
LP_HEADERS = ["minimize", "maximize", "minimum", "maximum", "min", "max", "subject to", "such that", "st", "s.t.",
              "bounds", "bound", "generals", "general", "gen", "integers", "integer", "binaries", "binary", "bin",
              "semi-continuous", "semis", "semi", "sos", "end", "lazy constraints", "user cuts", "general constraints",
              "general constraint", "g.c.", "scenario", "multi-objectives"]


# Letters whose upper case is an ASCII one, of two bytes each: a header so written is longer in bytes.
def wide_letters(word):
    return word.replace("s", "\u017f").replace("i", "\u0131")


@pytest.mark.parametrize("case", CASES + [wide_letters])
def test_lp_headers_read_alike_in_every_case(case):
    """A header between two lines of the Generals reads as it does in lower case, in any letter case
    and with letters of two bytes whose upper case is ASCII ("\u017femi", longer in bytes): the same
    model, or the same refusal; a line of two plain names leaves y an integer."""
    def reading(line):
        text = f"Maximize\n obj: 1 x + 1 y\nSubject To\n c: 1 x + 1 y <= 4\nGenerals\n x\n{line}\n y\nEnd\n"
        try:
            model = PyLpTranslator.to_ts(text)
        except PyTranslationError as error:
            return str(error)
        return {v.name: str(v.vtype) for v in model.variables()}
    assert reading("plain names")["y"] == "PyVtype.Integer"
    assert [header for header in LP_HEADERS if reading(case(header)) != reading(header)] == []


def termless_row(key):
    model = PyModel("m", PySense.Max, PyEnvironment())
    x = model.add_variable("x", PyVtype.Real, 0, 4)
    model.objective = 1 * x
    model.add_constraint(1 * x - 1 * x >= 1, key)
    return model


def lone_integer(name):
    model = PyModel("m", PySense.Max, PyEnvironment())
    x = model.add_variable("x", PyVtype.Real, 0, 4)
    v = model.add_variable(name, PyVtype.Integer, 0, 3)
    model.objective = 1 * x + 1 * v
    model.add_constraint(1 * x + 1 * v <= 2.5, "cap")
    return model


@pytest.mark.parametrize("model, form, written", [
    # SCIP reads " c[a:  >= 1" as a row over new variables: an infeasible model read as feasible.
    (termless_row("c[a"), "lp", None),
    (termless_row("c[a"), "mps", " G  c[a\n"),
    (termless_row("c[a]"), "lp", " c[a]:  >= 1\n"),
    # CPLEX reads a line of Generals that holds "ints" or "pwl" alone as a header.
    (lone_integer("ints"), "lp", "Generals\n ints ints\n"),
    (lone_integer("PWL"), "lp", "Generals\n PWL PWL\n"),
])
def test_this_rounds_words_are_laid_out_or_refused(tmp_path, model, form, written):
    if written is None:
        with pytest.raises(PyTranslationError, match="no ']' closes"):
            FORMATS[form].from_ts(model)
        return
    text = FORMATS[form].from_ts(model)
    assert written in text
    run = Pass(tmp_path)
    files.peers()
    assert {peer: theirs for peer, theirs in run.readings(text, model, form).items() if theirs is not None} == {}


if __name__ == "__main__":
    import sys
    import tempfile
    if sys.argv[1:] != ["write"]:
        sys.exit(f"usage: {sys.argv[0]} write")
    with tempfile.TemporaryDirectory() as folder:
        misread, refused = vocabulary_pass(pathlib.Path(folder))
    if misread:
        sys.exit(f"misread, not written: {misread}")
    REFUSALS.write_text("[\n" + ",\n".join(json.dumps(list(entry)) for entry in refused) + "\n]\n")
    print(len(refused), "refusals written to", REFUSALS)
