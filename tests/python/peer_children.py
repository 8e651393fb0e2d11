"""The readers of CPLEX, Xpress, CBC (python-mip's) and GLPK, each in a process of its own (CBC and
GLPK may end their process on a file they cannot read): `PeerChild(name)` starts one, `read(path,
form)` gives the model it read in the form of test_files_read_as_written.content without the model
name, or None where it refused the file (an error, a size limit, or the end of its process, after
which the next read starts another). Run as `python peer_children.py NAME`, the child reads one
request a line ({"path", "form"}) and answers one JSON line."""
import json
import math
import os
import select
import subprocess
import sys

INF = math.inf
# Where a peer's module is missing: the package to install it from.
PACKAGES = {"CPLEX": "cplex", "Xpress": "xpress", "CBC": "mip", "GLPK": "swiglpk"}
TIMEOUT = 60  # seconds a read may take before the child is taken for hung (a refusal)


def infinite(value):
    return INF if value >= 1e20 else -INF if value <= -1e20 else value


def typed(vtype, low, up):
    """A column's type as a model's: an integer column in [0, 1] stands for a binary one."""
    if vtype == "I":
        return "PyVtype.Binary" if (low, up) == (0.0, 1.0) else "PyVtype.Integer"
    return {"B": "PyVtype.Binary", "C": "PyVtype.Real"}.get(vtype, vtype)


def row(sense, rhs, terms):
    comparator = {"E": "PyComparator.Eq", "L": "PyComparator.Le", "G": "PyComparator.Ge"}.get(sense, sense)
    return [comparator, rhs, [0.0, terms]]


def add(terms, names, value):
    key = "\0".join(sorted(names))  # NUL parts names in the key: a name that holds one was refused at write
    terms[key] = terms.get(key, 0.0) + value


def model(sense_max, variables, objective, offset, rows):
    return {"sense": "PySense.Max" if sense_max else "PySense.Min", "vars": variables,
            "obj": [offset, {k: v for k, v in objective.items() if v != 0}],
            "rows": {name: [c, rhs, [o, {k: v for k, v in t.items() if v != 0}]] for name, (c, rhs, [o, t]) in rows.items()}}


def cplex_bytes(name):
    """The name CPLEX read as its bytes give it: its Python API gives each byte as a character
    (Latin-1), where the file holds UTF-8."""
    return name.encode("latin-1").decode("utf-8", errors="replace")


def cplex_read(path, form):
    import io

    import cplex
    c = cplex.Cplex()
    warnings = io.StringIO()
    for stream in (c.set_results_stream, c.set_log_stream, c.set_error_stream):
        stream(None)
    c.set_warning_stream(warnings)
    try:
        c.read(path, form)
    except cplex.exceptions.CplexError:
        return None
    # CPLEX's MPS reader cuts a number of more than 25 characters (this module's MPS writer writes
    # 1e300 with all its digits), warning that it did.
    if "truncated" in warnings.getvalue():
        raise Loud("CPLEX cut a number")
    names = [cplex_bytes(name) for name in c.variables.get_names()]
    lows = [infinite(v) for v in c.variables.get_lower_bounds()]
    ups = [infinite(v) for v in c.variables.get_upper_bounds()]
    try:
        types = c.variables.get_types()
    except cplex.exceptions.CplexSolverError:  # a model without integer variables has no types
        types = ["C"] * len(names)
    variables = {n: [typed(t, lo, up), lo, up] for n, t, lo, up in zip(names, types, lows, ups)}
    objective = {}
    for name, value in zip(names, c.objective.get_linear()):
        add(objective, (name,), value)
    if c.objective.get_num_quadratic_variables():
        for i, pair in enumerate(c.objective.get_quadratic()):
            for j, value in zip(pair.ind, pair.val):
                add(objective, (names[i], names[j]), 0.5 * value)
    rows = {}
    linear = c.linear_constraints
    for name, sense, rhs, pair in zip(map(cplex_bytes, linear.get_names()), linear.get_senses(), linear.get_rhs(),
                                      linear.get_rows()):
        terms = {}
        for j, value in zip(pair.ind, pair.val):
            add(terms, (names[j],), value)
        rows[name] = row(sense, rhs, terms)
    quadratic = c.quadratic_constraints
    for k, name in enumerate(map(cplex_bytes, quadratic.get_names())):
        terms = {}
        pair = quadratic.get_linear_components(k)
        for j, value in zip(pair.ind, pair.val):
            add(terms, (names[j],), value)
        triple = quadratic.get_quadratic_components(k)
        for i, j, value in zip(triple.ind1, triple.ind2, triple.val):
            add(terms, (names[i], names[j]), value)
        rows[name] = row(quadratic.get_senses(k), quadratic.get_rhs(k), terms)
    return model(c.objective.get_sense() == c.objective.sense.maximize, variables, objective,
                 c.objective.get_offset(), rows)


def xpress_read(path, form):
    import warnings
    warnings.simplefilter("ignore")
    import xpress
    p = xpress.problem()
    p.setControl("outputlog", 0)
    try:
        p.readProb(path)
    except Exception:  # xpress raises its errors of several classes for a file it refuses
        return None
    n, m = p.attributes.cols, p.attributes.rows
    names = p.getNameList(2, 0, n - 1) if n else []
    lows = [infinite(v) for v in p.getLB()] if n else []
    ups = [infinite(v) for v in p.getUB()] if n else []
    types = p.getColType() if n else []
    variables = {name: [typed(t, lo, up), lo, up] for name, t, lo, up in zip(names, types, lows, ups)}
    objective = {}
    for name, value in zip(names, p.getObj() if n else []):
        add(objective, (name,), value)
    if n:
        start, index, values = p.getMQObj(0, n - 1)
        for j in range(n):
            for k in range(start[j], start[j + 1]):
                add(objective, (names[j], names[index[k]]), (0.5 if index[k] == j else 1.0) * values[k])
    rows = {}
    if m:
        row_names = p.getNameList(1, 0, m - 1)
        start, index, values = p.getRows(0, m - 1)
        quadratic = set(p.getQRows())
        for i, (name, sense, rhs) in enumerate(zip(row_names, p.getRowType(), p.getRHS())):
            terms = {}
            for k in range(start[i], start[i + 1]):
                add(terms, (names[index[k]],), values[k])
            if i in quadratic:
                for a, b, value in zip(*p.getQRowQMatrixTriplets(i)):
                    add(terms, (names[a], names[b]), value if a == b else 2.0 * value)
            rows[name] = row(sense, rhs, terms)
    return model(p.attributes.objsense < 0, variables, objective, p.attributes.objrhs, rows)


def printed(call):
    """What `call()` printed to the process's standard output and error, beside what it gave."""
    import contextlib
    import ctypes
    import io
    import tempfile
    with tempfile.TemporaryFile() as log, contextlib.redirect_stdout(io.StringIO()) as python_log:
        saved = [os.dup(1), os.dup(2)]
        os.dup2(log.fileno(), 1)
        os.dup2(log.fileno(), 2)
        try:
            result = call()
        finally:
            ctypes.CDLL(None).fflush(None)  # what the C library holds in its buffers
            os.dup2(saved[0], 1)
            os.dup2(saved[1], 2)
            for fd in saved:
                os.close(fd)
        log.seek(0)
        return result, log.read().decode(errors="replace") + python_log.getvalue()


class Loud(Exception):
    """A reader that read the file otherwise than written, saying so (CBC's LP reader replaces every
    row or column name by one of its own, with a warning, when one name breaks its rules; CPLEX cuts
    a long number, warning): a refusal."""


def cbc_read(path, form):
    import mip
    m = mip.Model(solver_name="CBC")
    m.verbose = 0
    try:
        _, log = printed(lambda: m.read(path))
    except Exception:  # python-mip raises bare errors of several kinds for a file CBC refuses
        return None
    # python-mip passes over CBC's status: a file CBC refused, saying so (part of it after the read
    # returns), gives an empty model.
    if "ERROR" in log or (m.num_cols == 0 and m.num_rows == 0):
        return None
    if "Now using default" in log:
        raise Loud("CBC's own names")
    variables = {}
    objective = {}
    for v in m.vars:
        lo, up = infinite(v.lb), infinite(v.ub)
        variables[v.name] = [typed(v.var_type, lo, up), lo, up]
        add(objective, (v.name,), v.obj)
    rows = {}
    for c in m.constrs:
        terms = {}
        for v, value in c.expr.expr.items():
            add(terms, (v.name,), value)
        rows[c.name] = row({"=": "E", "<": "L", ">": "G"}[c.expr.sense], -c.expr.const, terms)
    # python-mip shows no objective constant of a file: it stands for the one written.
    return model(m.sense == mip.MAXIMIZE, variables, objective, None, rows)


def glpk_read(path, form):
    import swiglpk as g
    g.glp_term_out(g.GLP_OFF)
    lp = g.glp_create_prob()
    failed = g.glp_read_lp(lp, None, path) if form == "lp" else g.glp_read_mps(lp, g.GLP_MPS_FILE, None, path)
    if failed:
        return None
    n, m = g.glp_get_num_cols(lp), g.glp_get_num_rows(lp)
    kinds = {g.GLP_CV: "C", g.GLP_IV: "I", g.GLP_BV: "B"}
    variables = {}
    objective = {}
    names = [None] + [g.glp_get_col_name(lp, j) for j in range(1, n + 1)]
    for j in range(1, n + 1):
        kind = g.glp_get_col_type(lp, j)
        lo = g.glp_get_col_lb(lp, j) if kind in (g.GLP_LO, g.GLP_DB, g.GLP_FX) else -INF
        up = g.glp_get_col_ub(lp, j) if kind in (g.GLP_UP, g.GLP_DB, g.GLP_FX) else INF
        variables[names[j]] = [typed(kinds[g.glp_get_col_kind(lp, j)], lo, up), lo, up]
        add(objective, (names[j],), g.glp_get_obj_coef(lp, j))
    rows = {}
    index, values = g.intArray(n + 1), g.doubleArray(n + 1)
    for i in range(1, m + 1):
        terms = {}
        for k in range(1, g.glp_get_mat_row(lp, i, index, values) + 1):
            add(terms, (names[index[k]],), values[k])
        kind = g.glp_get_row_type(lp, i)
        sense, rhs = {g.GLP_FX: ("E", g.glp_get_row_lb(lp, i)), g.GLP_UP: ("L", g.glp_get_row_ub(lp, i)),
                      g.GLP_LO: ("G", g.glp_get_row_lb(lp, i))}.get(kind, (str(kind), None))
        rows[g.glp_get_row_name(lp, i)] = row(sense, rhs, terms)
    return model(g.glp_get_obj_dir(lp) == g.GLP_MAX, variables, objective, g.glp_get_obj_coef(lp, 0), rows)


READERS = {"CPLEX": cplex_read, "Xpress": xpress_read, "CBC": cbc_read, "GLPK": glpk_read}


def from_json(answer):
    """The model of a child's answer with tuples where test_files_read_as_written.content has them."""
    if answer is None:
        return None
    terms = lambda items: {tuple(key.split("\0")): value for key, value in items.items()}
    return {"name": None, "sense": answer["sense"], "vars": {n: tuple(v) for n, v in answer["vars"].items()},
            "obj": (answer["obj"][0], terms(answer["obj"][1])),
            "rows": {n: (c, rhs, (o, terms(t))) for n, (c, rhs, (o, t)) in answer["rows"].items()}}


class PeerChild:
    """One reader in a child process of its own; `missing` names its absent module."""

    def __init__(self, name):
        self.name = name
        self.process = None
        self.ended = 0  # reads that ended the child's process, or hung
        self.loud = 0  # files read otherwise with a warning that says so

    def start(self):
        self.process = subprocess.Popen([sys.executable, os.path.abspath(__file__), self.name], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, bufsize=1)
        hello = json.loads(self.process.stdout.readline() or "{}")
        return hello.get("missing")

    def send(self, path, form):
        if self.process is None or self.process.poll() is not None:
            self.start()
        self.process.stdin.write(json.dumps({"path": str(path), "form": form}) + "\n")
        self.process.stdin.flush()

    def receive(self):
        """The model read (None: refused), or the text of an error the child met reading what the
        reader read (a mismatch)."""
        ready, _, _ = select.select([self.process.stdout], [], [], TIMEOUT)
        line = self.process.stdout.readline() if ready else ""
        if not line:
            self.ended += 1
            self.close()
            return None
        answer = json.loads(line)
        self.loud += "loud" in answer
        return answer["error"] if "error" in answer else from_json(answer["model"])

    def close(self):
        if self.process is not None:
            self.process.kill()
            self.process.wait()
            self.process = None


def serve(name):
    # The protocol keeps the process's standard output; what the libraries print goes nowhere.
    channel = os.fdopen(os.dup(1), "w")
    quiet = os.open(os.devnull, os.O_WRONLY)
    os.dup2(quiet, 1)
    try:
        __import__(PACKAGES[name] if name != "CBC" else "mip")
        channel.write(json.dumps({}) + "\n")
    except ImportError as missing:
        channel.write(json.dumps({"missing": str(missing)}) + "\n")
        return
    channel.flush()
    for request in sys.stdin:
        request = json.loads(request)
        try:
            answer = {"model": READERS[name](request["path"], request["form"])}
        except Loud as warning:
            answer = {"model": None, "loud": str(warning)}
        except Exception as error:  # what was read could not be taken apart: a mismatch, never a refusal
            answer = {"error": f"{type(error).__name__}: {error}"}
        channel.write(json.dumps(answer) + "\n")
        channel.flush()


if __name__ == "__main__":
    serve(sys.argv[1])
