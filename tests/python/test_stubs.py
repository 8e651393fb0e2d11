"""The module's types (tessaro/_ts.pyi) against the module: mypy's stubtest compares every module
attribute with the built module, the classes the module makes on demand (private names in the stub)
are compared with the surface's data, the examples and the guide's blocks type-check, and the build places the stub and its
`py.typed` marker beside the module, as `pip install .` does."""
import ast
import collections.abc
import os
import pathlib
import re
import subprocess
import sys
import types

import numpy as np
import pytest

import tessaro._ts as ts
from surface import CLASSES, members, slots

ROOT = pathlib.Path(__file__).resolve().parents[2]
STUB = ROOT / "tessaro" / "_ts.pyi"
ALLOWLIST = pathlib.Path(__file__).with_name("stubtest_allowlist.txt")
PACKAGE = pathlib.Path(ts.__file__).parent
BUILD = PACKAGE.parent

# The stub's names of the classes that are no module attributes (stubtest does not reach them), by
# class number; the three classes the module names `PyArtifact` are named after their passes. The six
# entry classes are `PyPassEntry`'s attributes, which stubtest compares.
ON_DEMAND = {number: f"_{name}" for number, name, position, _, _, base in CLASSES if not position and not base}
ON_DEMAND.update({69: "_PyGeToLeConstraintsArtifact", 70: "_PyLeToEqConstraintsArtifact",
                  71: "_PyIntegerToBinaryArtifact"})
# The type slots whose methods the stub states; text slots are object's own.
SLOT_METHODS = {"Py_tp_new": ("__new__",), "Py_mp_length": ("__len__",), "Py_mp_subscript": ("__getitem__",),
                "Py_tp_iter": ("__iter__",), "Py_tp_iternext": ("__next__",),
                "Py_tp_richcompare": ("__eq__", "__ne__")}


def run_mypy_tool(args, cwd):
    """Runs a mypy tool in a fresh interpreter that imports tessaro from this build only and reads
    the stub beside the built module."""
    env = dict(os.environ, PYTHONPATH=str(BUILD), MYPYPATH=str(BUILD))
    done = subprocess.run([sys.executable, "-P", "-m", *args], capture_output=True, text=True, env=env, cwd=cwd,
                          timeout=600)
    return done.returncode, done.stdout + done.stderr


def test_the_build_places_the_stub_beside_the_module():
    assert (PACKAGE / "_ts.pyi").read_bytes() == STUB.read_bytes()
    assert (PACKAGE / "py.typed").is_file()


def test_stubtest_finds_the_stub_true_to_the_module(tmp_path):
    returncode, output = run_mypy_tool(
        ["mypy.stubtest", "tessaro._ts", "--allowlist", str(ALLOWLIST), "--mypy-config-file",
         str(ROOT / "pyproject.toml")], tmp_path)
    assert returncode == 0, output


def test_the_examples_type_check(tmp_path):
    returncode, output = run_mypy_tool(
        ["mypy", "--config-file", str(ROOT / "pyproject.toml"), "--cache-dir", str(tmp_path / "cache"),
         str(ROOT / "examples")], tmp_path)
    assert returncode == 0, output


def test_the_guides_python_blocks_type_check(tmp_path):
    """Each Python block of docs/guide.md, as a module of its own, passes mypy with the project's
    settings, as the examples do: what the guide shows a user write type-checks."""
    from test_guide import GUIDE, BLOCK
    text = GUIDE.read_text()
    blocks = tmp_path / "blocks"
    blocks.mkdir()
    for match in BLOCK.finditer(text):
        line = text.count("\n", 0, match.start(1)) + 1
        (blocks / f"guide_line{line}.py").write_text(match[1])
    returncode, output = run_mypy_tool(
        ["mypy", "--config-file", str(ROOT / "pyproject.toml"), "--cache-dir", str(tmp_path / "cache"), str(blocks)],
        tmp_path)
    assert returncode == 0, output


# Valid code that the stub must accept under --strict: sample dicts keyed by names only or by
# variables only (a dict's key type is invariant), and the known analyses' results by their key.
STRICT_USES = """
import tessaro._ts as ts

env = ts.PyEnvironment()
x = ts.PyVariable("x", ts.PyVtype.Binary, None, env)
by_name: dict[str, int] = {"x": 1}
by_variable: dict[ts.PyVariable, float] = {x: 1.0}
for rows in ([by_name], [by_variable]):
    ts.PySolution.from_dicts(rows, env, None, None, None, None, None, None)
ts.PySolution.from_dict(by_name, env, None, None, None, None, None, None)


def weight(context: ts.PyPassContext, penalty_scaling: float) -> float:
    return penalty_scaling * (context.require_analysis("tessaro::max-bias").val or 1.0)


def specs(context: ts.PyPassContext) -> ts.PyModelSpecs:
    return context.require_analysis("tessaro::specs")
"""


def test_valid_uses_pass_strict_checking(tmp_path):
    (tmp_path / "uses.py").write_text(STRICT_USES)
    returncode, output = run_mypy_tool(
        ["mypy", "--strict", "--config-file", str(ROOT / "pyproject.toml"), "--cache-dir", str(tmp_path / "cache"),
         str(tmp_path / "uses.py")], tmp_path)
    assert returncode == 0, output


# A sampler's samples where the stubs take a mapping (dimod's sample views; a mapping proxy): the
# checkers accept them, and the calls take them as they take dicts.
MAPPING_USES = """
from types import MappingProxyType
from typing import cast

import dimod
import tessaro._ts as ts
from dimod.views.samples import SampleView, SamplesArray

env = ts.PyEnvironment()
x = ts.PyVariable("x", ts.PyVtype.Binary, None, env)
y = ts.PyVariable("y", ts.PyVtype.Binary, None, env)
sampleset = dimod.SampleSet.from_samples([{"x": 1, "y": 0}, {"x": 0, "y": 1}], "BINARY", [0.0, 1.0])
# dimod's own classes, which its functions do not declare as their results.
views = cast(SamplesArray, sampleset.samples())
view = cast(SampleView, views[1])
from_views = ts.PySolution.from_dicts(views, env, None, None, None, None, None, None)
from_view = ts.PySolution.from_dict(view, env, None, None, None, None, None, None)
from_proxy = ts.PySolution.from_dict(MappingProxyType({"x": 0, "y": 1}), env, None, None, None, None, None, None)
value = (2 * x + y).evaluate_sample(view)
counted = ts.PySolution.from_counts(MappingProxyType({"10": 3}), env, None, None, None, "LTR", None, ["x", "y"])
made = ts.PySolution([MappingProxyType({"x": 1, "y": 0})], None, None, None, [True],
                     [MappingProxyType({"c": True})], MappingProxyType({"x": [True], "y": [False]}), None, None,
                     env, None, None)
"""
# What is no mapping: both checkers refuse it, and so does the call.
NO_MAPPING = """
import tessaro._ts as ts

ts.PySolution.from_dict([("x", 1)], ts.PyEnvironment(), None, None, None, None, None, None)
"""


def run_pyright(path, cwd):
    """pyright on one file, reading the stub beside the built module of this build."""
    env = dict(os.environ, PYTHONPATH=str(BUILD))
    done = subprocess.run([sys.executable, "-P", "-m", "pyright", "--pythonpath", sys.executable, str(path)],
                          capture_output=True, text=True, env=env, cwd=cwd, timeout=600)
    return done.returncode, done.stdout + done.stderr


@pytest.mark.parametrize("checker", ["mypy", "pyright"])
def test_both_checkers_accept_a_samplers_mappings_and_refuse_what_is_none(tmp_path, checker):
    uses, refused = tmp_path / "uses.py", tmp_path / "refused.py"
    uses.write_text(MAPPING_USES)
    refused.write_text(NO_MAPPING)
    for path, accepted in ((uses, True), (refused, False)):
        if checker == "mypy":
            returncode, output = run_mypy_tool(
                ["mypy", "--strict", "--allow-untyped-calls", "--config-file", str(ROOT / "pyproject.toml"),
                 "--cache-dir", str(tmp_path / "cache"), str(path)], tmp_path)
        else:
            returncode, output = run_pyright(path, tmp_path)
        assert (returncode == 0) == accepted, output
        if not accepted:
            assert "refused.py:4" in output, output  # the call, and nothing else


def test_the_calls_take_a_samplers_mappings_as_dicts():
    done = {}
    exec(MAPPING_USES, done)
    ts, env = done["ts"], done["env"]
    from_dicts = ts.PySolution.from_dicts([{"x": 1, "y": 0}, {"x": 0, "y": 1}], env, None, None, None, None, None, None)
    assert done["from_views"] == from_dicts
    assert done["from_view"] == done["from_proxy"] == ts.PySolution.from_dict({"x": 0, "y": 1}, env, None, None, None,
                                                                              None, None, None)
    assert done["value"] == 1.0
    assert done["counted"] == ts.PySolution.from_counts({"10": 3}, env, None, None, None, "LTR", None, ["x", "y"])
    made = done["made"]
    assert [view.sample.to_dict() for view in made] == [{"x": 1, "y": 0}]
    assert (made[0].constraints, made[0].variable_bounds) == ({"c": True}, {"x": True, "y": False})
    with pytest.raises(TypeError, match="^argument 'data': 'list' object cannot be cast as 'Mapping'$"):
        exec(NO_MAPPING, {})


class _Sequence(collections.abc.Sequence):
    """A sequence that is no list or tuple."""

    def __init__(self, items):
        self._items = list(items)

    def __getitem__(self, index):
        return self._items[index]

    def __len__(self):
        return len(self._items)


def _model():
    model = ts.PyModel("m", ts.PySense.Min, ts.PyEnvironment())
    x, y = model.add_variable("x"), model.add_variable("y")
    model.objective = 2 * x * y + x
    return model, x, y


def _solution(S, M, **changes):
    model, x, y = _model()
    arguments = dict(samples=S([M({"x": 1, "y": 0})]), counts=S([2]), raw_energies=S([0.5]), obj_values=S([1.0]),
                     feasible=S([True]), constraints=S([M({"c": True})]), variables_bounds=M({"x": S([True])}),
                     timing=None, sense=None, env=model.environment, vtypes=S([ts.PyVtype.Binary, ts.PyVtype.Binary]),
                     tol=None)
    return ts.PySolution(*{**arguments, **changes}.values())


def _changed(change):
    """A solution after `change`."""
    solution = _solution(list, dict)
    change(solution)
    return solution


def _passes(S):
    return S([ts.PyChangeSensePass(ts.PySense.Max)])


def _results(make):
    model, x, y = _model()
    return make(model, x, y)


# Each parameter the stubs type with a Mapping or a Sequence (their aliases unfolded), by a call that
# gives it one: S and M make the sequences and mappings.
STUB_CONTAINERS = {
    ("PyExpression", "deep_clone_many", "exprs"): lambda S, M: _results(lambda m, x, y: ts.PyExpression.deep_clone_many(
        S([m.objective]))),
    ("PyExpression", "get_higher_order", "vars"): lambda S, M: _results(lambda m, x, y: m.objective.get_higher_order(
        S([x, y]))),
    ("PyExpression", "separate", "variables"): lambda S, M: _results(lambda m, x, y: m.objective.separate(S([x]))),
    ("PyExpression", "evaluate_sample", "sample"): lambda S, M: _results(lambda m, x, y: m.objective.evaluate_sample(
        M({"x": 1, "y": 1}))),
    ("PyModelSpecs", "__new__", "vtypes"): lambda S, M: repr(ts.PyModelSpecs(None, S([ts.PyVtype.Spin]), None, None,
                                                                           None, None)),
    ("PyModelSpecs", "__new__", "constraints"): lambda S, M: repr(ts.PyModelSpecs(
        None, None, S([ts.PyCtype.LessEqual]), None, None, None)),
    ("PyConstraintCollection", "add_constraints", "constraints"): lambda S, M: _results(
        lambda m, x, y: ts.PyConstraintCollection().add_constraints(S([x + y <= 1, (x <= 1, "b")]), None)),
    ("PyConstraintCollection", "add_constraints", "name"): lambda S, M: _results(
        lambda m, x, y: ts.PyConstraintCollection().add_constraints([x + y <= 1], S(["a"]))),
    ("PyConstraintCollection", "__iadd__", "other"): lambda S, M: _results(
        lambda m, x, y: repr(ts.PyConstraintCollection().__iadd__(S([x + y <= 1])))),
    ("PyModel", "add_variables", "shape"): lambda S, M: _results(
        lambda m, x, y: [v.name for v in m.add_variables("z", S([2, 1])).ravel()]),
    ("PyModel", "add_constraints", "constraints"): lambda S, M: _results(
        lambda m, x, y: m.add_constraints(S([x + y <= 1, ("b", x <= 1)]), None)),
    ("PyModel", "add_constraints", "name"): lambda S, M: _results(lambda m, x, y: m.add_constraints([x + y <= 1],
                                                                                                    S(["a"]))),
    **{("PySolution", "__new__", name): (lambda S, M: _solution(S, M)) for name in (
        "samples", "counts", "raw_energies", "obj_values", "feasible", "constraints", "variables_bounds", "vtypes")},
    ("PySolution", "from_dict", "data"): lambda S, M: _results(lambda m, x, y: ts.PySolution.from_dict(
        M({"x": 1, "y": 1}), None, m, None, None, None, None, None)),
    **{("PySolution", "from_dicts", name): (lambda S, M: _results(lambda m, x, y: ts.PySolution.from_dicts(
        S([M({"x": 1, "y": 1})]), None, m, None, S([3]), None, S([0.5]), None))) for name in (
        "data", "counts", "energies")},
    **{("PySolution", "from_arrays", name): (lambda S, M: _results(lambda m, x, y: ts.PySolution.from_arrays(
        np.eye(2), S(["x", "y"]), None, m, None, S([1, 2]), None, S([0.0, 1.0]), None))) for name in (
        "variables", "counts", "energies")},
    **{("PySolution", "from_counts", name): (lambda S, M: _results(lambda m, x, y: ts.PySolution.from_counts(
        M({"10": 3}), None, m, None, None, "LTR", S([0.5]), S(["x", "y"])))) for name in (
        "data", "energies", "var_order")},
    ("PySolution", "from_many", "solutions"): lambda S, M: ts.PySolution.from_many(
        S([_solution(list, dict), _solution(list, dict)]), None),
    ("PySolution", "add_var", "data"): lambda S, M: _changed(lambda s: s.add_var("w", S([1.0]), None)),
    **{("PySolution", "add_vars", name): (lambda S, M: _changed(lambda s: s.add_vars(
        S(["u", "v"]), S([S([1.0]), S([0.0])]), S([None, ts.PyVtype.Real])))) for name in ("vars", "data", "vtypes")},
    ("PySolution", "remove_vars", "vars"): lambda S, M: _changed(lambda s: s.remove_vars(S(["x", "y"]))),
    ("PyBqmTranslator", "to_ts", "vars"): lambda S, M: ts.PyBqmTranslator.to_ts(
        S(["a", "b"]), ts.PyVtype.Binary, 0.0, np.array([1.0, 2.0]), np.array([0, 1], dtype=np.uint64),
        np.array([1.0]), np.array([0], dtype=np.uint64), np.array([1], dtype=np.uint64), None),
    ("PyQuboTranslator", "to_ts", "variable_names"): lambda S, M: ts.PyQuboTranslator.to_ts(
        np.eye(2), None, S(["a", "b"]), None, None),
    ("PyPassManager", "__new__", "passes"): lambda S, M: str(ts.PyPassManager(_passes(S)).run(_model()[0]).model),
    ("PyControlFlowPlan", "__new__", "steps"): lambda S, M: ts.PyControlFlowPlan("n", _passes(S)).name,
    ("PyPipeline", "__new__", "steps"): lambda S, M: ts.PyPipeline("p", _passes(S)).name(),
    **{("PyIfElsePass", "__new__", name): (lambda S, M: ts.PyIfElsePass(
        lambda model, context: True, _passes(S), _passes(S), "b").name()) for name in ("then", "otherwise")},
}


def stub_container_parameters():
    """(class, method, parameter) of every parameter of the stub whose type, its aliases unfolded,
    names a Mapping or a Sequence."""
    tree = ast.parse(STUB.read_text())
    aliases = {node.target.id: ast.unparse(node.value) for node in tree.body
               if isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name) and node.value is not None}

    def unfold(text, depth=0):
        for name, value in aliases.items():
            if depth < 8 and re.search(rf"\b{name}\b", text):
                text = re.sub(rf"\b{name}\b", lambda _: f"({unfold(value, depth + 1)})", text)
        return text

    found = set()
    for cls in (node for node in tree.body if isinstance(node, ast.ClassDef)):
        for function in (node for node in cls.body if isinstance(node, ast.FunctionDef)):
            args = function.args
            for arg in args.posonlyargs + args.args + args.kwonlyargs:
                if arg.annotation is not None and re.search(r"\b(Mapping|Sequence)\[", unfold(ast.unparse(arg.annotation))):
                    found.add((cls.name, function.name, arg.arg))
    return found


def _seen(result):
    """What a call gave, comparable across environments."""
    if isinstance(result, ts.PySolution):
        return [(view.sample.to_dict(), view.obj_value, view.raw_energy, view.counts, view.feasible, view.constraints,
                 view.variable_bounds) for view in result]
    if isinstance(result, (tuple, list)):
        return [_seen(item) for item in result]
    return str(result)


def test_every_mapping_and_sequence_of_the_stubs_is_taken_in_any_form():
    """Each parameter the stubs type as a Mapping or a Sequence takes one that is no dict, list or
    tuple (a mapping proxy, a sequence of collections.abc), with the result of a dict and a list."""
    assert stub_container_parameters() == set(STUB_CONTAINERS)
    for key, call in STUB_CONTAINERS.items():
        assert _seen(call(_Sequence, types.MappingProxyType)) == _seen(call(list, dict)), key


def stub_members(cls):
    """name -> (kind, parameters as in a text signature) of a class of the stub."""
    found = {}
    for node in cls.body:
        if isinstance(node, ast.AnnAssign) and node.target.id != "__hash__":  # None where `==` is defined
            found[node.target.id] = ("class attribute", None)
        elif isinstance(node, ast.FunctionDef):
            decorators = [ast.unparse(d) for d in node.decorator_list]
            if "property" in decorators or any(d.endswith(".setter") for d in decorators):
                halves = {"set" if decorators != ["property"] else "get"}
                if node.name in found:
                    halves |= set(found[node.name][1].split(", "))
                found[node.name] = ("property", ", ".join(sorted(halves)))
                continue
            kind = "static method" if "staticmethod" in decorators else (
                "class method" if "classmethod" in decorators or node.name == "__new__" else "method")
            args = node.args
            positional = args.posonlyargs + args.args
            if kind != "static method":
                positional = positional[1:]
            defaults = [None] * (len(positional) - len(args.defaults)) + args.defaults
            params = [arg.arg + ("=" + ast.unparse(default) if default else "") for arg, default in zip(positional, defaults)]
            params += ["*" + args.vararg.arg] if args.vararg else []
            params += ["**" + args.kwarg.arg] if args.kwarg else []
            found[node.name] = (kind, ", ".join(params))
    return found


def surface_members(number):
    """The same view of a class from the surface's data: its members, and the slots the stub states."""
    signature = next(row[3] for row in CLASSES if row[0] == number)
    found = {name: (kind, halves if kind == "property" else params) for name, (kind, params, halves, _) in
             members(number).items() if not (kind == "class attribute" and name != "__match_args__")}
    for slot in slots(number):
        for name in SLOT_METHODS.get(slot, ()):
            found[name] = ("class method", signature[signature.index("(") + 1:-1]) if name == "__new__" else (
                "method", "other" if name in ("__eq__", "__ne__", "__getitem__") else "")
    return found


@pytest.mark.parametrize("number", sorted(ON_DEMAND), ids=lambda number: ON_DEMAND[number])
def test_classes_made_on_demand_have_the_members_of_the_module(number):
    classes = {node.name: node for node in ast.parse(STUB.read_text()).body if isinstance(node, ast.ClassDef)}
    stated = stub_members(classes[ON_DEMAND[number]])
    # The operand of a comparison or subscript is positional only; its name is the stub's.
    for name in ("__eq__", "__ne__", "__getitem__"):
        if name in stated:
            stated[name] = ("method", "other")
    assert stated == surface_members(number)
