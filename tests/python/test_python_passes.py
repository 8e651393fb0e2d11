"""Passes written in Python: the five base classes, the transformation and composite adapters,
their artifacts and the backward road through them."""
import os
import sys

import numpy as np
import pytest

import tessaro._ts as ts

BASES = (ts.PyTransformationPass, ts.PyCompositePass, ts.PyAnalysisPass, ts.PyMetaAnalysisPass,
         ts.PyControlFlowPass)


@pytest.mark.parametrize("base", BASES)
def test_base_constructor_ignores_its_arguments(base):
    class Pass(base):
        def __init__(self, a, b=0):
            self.a, self.b = a, b

    assert base.__text_signature__ == "(*args, **kwargs)"
    assert type(base(1, 2, x=3)) is base
    made = Pass(1, b=2)
    assert type(made) is Pass and (made.a, made.b) == (1, 2)
    assert not [name for name in vars(base) if not name.startswith("__")]
    before = sys.getrefcount(Pass)
    for _ in range(1000):
        Pass(1)
    assert sys.getrefcount(Pass) == before


# ---- a pass module, importable by name as the backward road needs -----------------------------

PASS_MODULE = '''
import numpy as np
import tessaro._ts as ts

class A:
    def __init__(self, note=b"xy"):
        self.note = note
    def serialize(self):
        return self.note
    @classmethod
    def deserialize(cls, buf):
        return cls(buf)

class Kept:
    solutions = []

class P(ts.PyTransformationPass):
    """Adds a variable "extra"; its backward drops that column and doubles the raw energies."""
    def name(self):
        return "P"
    def requires(self):
        return []
    def invalidates(self):
        return ()
    def _forward(self, model, ctx):
        model.objective = model.objective + model.add_variable("extra")
        return model, A()
    @staticmethod
    def _backward(artifact, solution):
        assert artifact.note == b"xy"
        solution.remove_var("extra")
        solution.raw_energies = np.asarray(solution.raw_energies, dtype=float) * 2
        return solution

class Q(ts.PyTransformationPass):
    """Renames nothing, records the payload b"q"; its backward adds one to every raw energy."""
    def name(self):
        return "Q"
    def requires(self):
        return []
    def invalidates(self):
        return []
    def _forward(self, model, ctx):
        return model, A(b"q")
    @classmethod
    def _backward(cls, artifact, solution):
        assert artifact.note == b"q"
        solution.raw_energies = np.asarray(solution.raw_energies, dtype=float) + 1
        return solution

class C(ts.PyCompositePass):
    def __init__(self, result=None):
        self.result = result if result is not None else ["result"]
    def name(self):
        return "C"
    def requires(self):
        return []
    def provides(self):
        return "my::result"
    def invalidates(self):
        return []
    def _forward(self, model, ctx):
        return model, A(b"c"), self.result
    @staticmethod
    def _backward(artifact, solution):
        return solution
'''


@pytest.fixture
def m(tmp_path, monkeypatch):
    """The module `m` of PASS_MODULE, imported from a temporary folder."""
    (tmp_path / "m.py").write_text(PASS_MODULE)
    monkeypatch.syspath_prepend(str(tmp_path))
    monkeypatch.delitem(sys.modules, "m", raising=False)
    import m as module
    yield module
    sys.modules.pop("m", None)


def small_model():
    model = ts.PyModel("small", ts.PySense.Min, ts.PyEnvironment())
    x, y = model.add_variable("x"), model.add_variable("y")
    model.objective = x + 2 * y
    model.add_constraint(x + y <= 1, "c")
    return model


def solution_of(env, names, rows, energies):
    sol = ts.PySolution([dict(zip(names, row)) for row in rows], None, None, None, None, None, None, None,
                        None, env, None, None)
    sol.raw_energies = np.asarray(energies, dtype=float)
    return sol


WORKED = bytes.fromhex("5054413101000000016D000000014100000002787900 00000F50544231010000000 16D0000000150"
                       .replace(" ", ""))


def test_a_transformation_pass_leaves_its_entry_and_envelope(m):
    model = small_model()
    out = ts.PyPassManager([m.P()]).run(model)
    (entry,) = out.record.entries
    assert type(entry) is ts.PyPassEntry.Transform
    assert (entry.pass_id, entry.pass_name) == ("tessaro::PyTransformationPassAdapter", "P")
    assert entry.artifact.type_tag == "tessaro::PyTransformationPassAdapterArtifact"
    assert entry.artifact.data == WORKED and len(entry.artifact.data) == 40
    assert sorted(v.name for v in out.model.variables()) == ["extra", "x", "y"]
    assert str(ts.PyPassManager([m.P(), m.C()])) == "PassManager\n\u2699\ufe0f P\n\U0001F9E9 C"
    restored = entry.artifact.restore()
    assert type(restored).__name__ == "PyTransformationPassAdapterArtifact"
    assert not hasattr(ts, "PyTransformationPassAdapterArtifact")
    assert not [name for name in vars(type(restored)) if not name.startswith("__")]
    with pytest.raises(TypeError):
        type(restored)()


def test_a_composite_pass_stores_its_result(m):
    result = object()
    out = ts.PyPassManager([m.C(result)]).run(small_model())
    (entry,) = out.record.entries
    assert type(entry) is ts.PyPassEntry.Composite
    assert (entry.pass_id, entry.pass_name) == ("tessaro::PyCompositePassAdapter", "C")
    assert entry.artifact.type_tag == "tessaro::PyTransformationPassAdapterArtifact"
    assert out.context.require_analysis("my::result") is result
    # The key it provides satisfies a later requirement.
    ts.PyPassManager([m.C(), ts.PyPipeline("p", [])]).run(small_model())


def test_steps_give_back_the_very_pass_objects(m):
    p, c = m.P(), m.C()
    passes = ts.PyPipeline("pl", [p, ts.PyMaxBiasAnalysis(), c]).passes()
    assert passes[0] is p and passes[2] is c and type(passes[1]) is ts.PyMaxBiasAnalysis


def forward_returning(value_of, base=ts.PyTransformationPass):
    class Bad(base):
        def name(self):
            return "bad"

        def requires(self):
            return []

        def provides(self):
            return "k"

        def invalidates(self):
            return []

        def _forward(self, model, ctx):
            return value_of(model)
    return Bad()


def boom(model):
    raise ValueError("boom")


@pytest.mark.parametrize("make, text, cause", [
    (lambda m: forward_returning(lambda model: [model, m.A()]),
     "TypeError: 'list' object cannot be cast as 'tuple'", TypeError),
    (lambda m: forward_returning(lambda model: (model, m.A(), 1)), "expected (_model, _artifact)", None),
    (lambda m: forward_returning(lambda model: (model, m.A()), ts.PyCompositePass),
     "expected (model, artifact, result)", None),
    (lambda m: forward_returning(boom), "ValueError: boom", ValueError),
    (lambda m: forward_returning(lambda model: (None, m.A())), "TypeError: 'NoneType' object cannot be cast as 'PyModel'",
     TypeError),
    (lambda m: forward_returning(lambda model: (model, None)),
     "AttributeError: 'NoneType' object has no attribute 'serialize'", AttributeError),
    (lambda m: forward_returning(lambda model: (model, m.A("xy"))),
     "TypeError: 'str' object cannot be cast as 'bytes'", TypeError),
])
def test_a_failing_forward_changes_nothing(m, make, text, cause):
    model = small_model()
    before = (str(model), model.__hash__() if type(model).__hash__ else None)
    manager = ts.PyPassManager([make(m)])
    with pytest.raises(ts.PyTessaroError) as raised:
        manager.run(model)
    assert str(raised.value) == f"internal Tessaro error: '{text}'"
    if cause is None:
        assert raised.value.__cause__ is None
    else:
        assert type(raised.value.__cause__) is cause
    assert (str(model), model.__hash__() if type(model).__hash__ else None) == before


def test_the_cause_is_the_raised_object(m):
    error = ValueError("boom")

    def raise_it(model):
        raise error
    with pytest.raises(ts.PyTessaroError) as raised:
        ts.PyPassManager([forward_returning(raise_it)]).run(small_model())
    assert raised.value.__cause__ is error


class Reading(ts.PyCompositePass):
    def __init__(self, **answers):
        self.answers = answers
        self.calls = []

    def __getattr__(self, method):
        if method not in ("name", "requires", "provides", "invalidates"):
            raise AttributeError(method)

        def read():
            self.calls.append(method)
            return self.answers.get(method, "n" if method in ("name", "provides") else [])
        return read


@pytest.mark.parametrize("answers, cause", [
    ({"requires": "tessaro::max-bias"}, "Can't extract `str` to `Vec`"),
    ({"invalidates": {"a"}}, "'set' object cannot be cast as 'Sequence'"),
    ({"requires": ["a", 1]}, "'int' object cannot be cast as 'str'"),
    ({"provides": ["a"]}, "'list' object cannot be cast as 'str'"),
    ({"name": None}, "'NoneType' object cannot be cast as 'str'"),
])
def test_reading_a_pass_object_checks_each_result(answers, cause):
    made = Reading(**answers)
    manager = ts.PyPassManager([])
    with pytest.raises(ts.PyTessaroError) as raised:
        manager.add(made)
    assert str(raised.value.__cause__) == cause and type(raised.value.__cause__) is TypeError
    assert str(manager) == "PassManager\n"
    stop = next(m for m in ("name", "requires", "provides", "invalidates") if m in answers)
    order = ["name", "requires", "provides", "invalidates"]
    assert made.calls == order[:order.index(stop) + 1]


def test_a_tuple_of_keys_and_a_str_subclass_are_accepted():
    class Key(str):
        pass
    made = Reading(requires=("a", Key("b")), name=Key("n"))
    manager = ts.PyPassManager([made])
    assert made.calls == ["name", "requires", "provides", "invalidates"]
    with pytest.raises(ts.PyCompilationError, match="pass 'n' requires 'a' to be satisfied first"):
        manager.run(small_model())


def test_a_bare_base_object_fails_when_added():
    with pytest.raises(ts.PyTessaroError) as raised:
        ts.PyPassManager([ts.PyTransformationPass()])
    assert type(raised.value.__cause__) is AttributeError and "'name'" in str(raised.value.__cause__)


# ---- backward -----------------------------------------------------------------------------------

def test_two_python_passes_map_back_through_their_own_classes(m):
    out = ts.PyPassManager([m.P(), m.Q(), m.C()]).run(small_model())
    assert [e.pass_id for e in out.record.entries] == ["tessaro::PyTransformationPassAdapter"] * 2 + [
        "tessaro::PyCompositePassAdapter"]
    sol = solution_of(out.model.environment, ["x", "y", "extra"], [[1, 0, 1], [0, 1, 0]], [1.0, 5.0])
    back = out.record.backward(sol)
    assert back.variable_names == ["x", "y"] and list(back.raw_energies) == [4.0, 12.0]
    assert sol.variable_names == ["x", "y", "extra"] and list(sol.raw_energies) == [1.0, 5.0]
    back = ts.PyPassManager([]).backwards(sol, out)
    assert list(back.raw_energies) == [4.0, 12.0]


def backward_failure(m, backward, artifact=None):
    class R(m.P):
        pass
    R._backward = backward
    R.__qualname__, R.__module__ = "R", "m"
    setattr(m, "R", R)
    out = ts.PyPassManager([R()]).run(small_model())
    sol = solution_of(out.model.environment, ["x", "y", "extra"], [[1, 0, 1]], [1.0])
    before = sys.getrefcount(sol)
    with pytest.raises(ts.PyTessaroError) as raised:
        out.record.backward(sol)
    assert sys.getrefcount(sol) == before and sol.variable_names == ["x", "y", "extra"]
    return raised.value


def test_backward_failures(m):
    def instance_method(self, artifact, solution):
        return solution
    raised = backward_failure(m, instance_method)
    assert type(raised.__cause__) is TypeError and "missing 1 required positional argument" in str(raised)

    def keep(artifact, solution):
        m.Kept.solutions.append(solution)
        return solution
    raised = backward_failure(m, staticmethod(keep))
    assert str(raised) == "internal Tessaro error: 'Solution reference leaked out of backwards scope.'"
    assert raised.__cause__ is None
    m.Kept.solutions.clear()

    raised = backward_failure(m, staticmethod(lambda artifact, solution: None))
    assert str(raised) == "internal Tessaro error: 'TypeError: 'NoneType' object cannot be cast as 'PySolution''"


def test_an_artifact_class_nested_in_a_class_is_not_restored(m):
    class Outer:
        class Inner(m.A):
            pass
    m.Outer = Outer
    Outer.__module__ = Outer.Inner.__module__ = "m"
    Outer.__qualname__, Outer.Inner.__qualname__ = "Outer", "Outer.Inner"

    class N(m.P):
        def _forward(self, model, ctx):
            return model, Outer.Inner()
    m.N = N
    N.__qualname__, N.__module__ = "N", "m"
    out = ts.PyPassManager([N()]).run(small_model())
    sol = solution_of(out.model.environment, ["x", "y"], [[1, 0]], [1.0])
    with pytest.raises(ts.PyTessaroError) as raised:
        out.record.backward(sol)
    assert type(raised.value.__cause__) is AttributeError
    with pytest.raises(ts.PyTessaroError) as raised:
        out.record.entries[0].artifact.restore()
    assert str(raised.value) == ("internal Tessaro error: "
                                 "'failed to restore artifact for tag: tessaro::PyTransformationPassAdapterArtifact'")
    assert raised.value.__cause__ is None


def test_a_damaged_envelope_is_a_decode_error(m):
    out = ts.PyPassManager([m.P()]).run(small_model())
    data = out.record.entries[0].artifact.data
    record = ts.PyTransformationRecord.decode(out.record.encode(compress=False).replace(data, data[:4] + b"\x02" + data[5:]))
    sol = solution_of(out.model.environment, ["x", "y", "extra"], [[1, 0, 1]], [1.0])
    with pytest.raises(ts.PyDecodeError, match="^decoding failed: unsupported artifact version: 2$"):
        record.backward(sol)


def test_reference_counts_stay_after_many_runs_and_mappings(m):
    made, model = m.P(), small_model()
    manager = ts.PyPassManager([made])
    out = manager.run(model)
    sol = solution_of(out.model.environment, ["x", "y", "extra"], [[1, 0, 1]], [1.0])
    counts = (sys.getrefcount(made), sys.getrefcount(m.A), sys.getrefcount(m.P), sys.getrefcount(sol))
    for _ in range(10_000):
        manager.run(model)
        out.record.backward(sol)
    assert (sys.getrefcount(made), sys.getrefcount(m.A), sys.getrefcount(m.P), sys.getrefcount(sol)) == counts


def run_child(tmp_path, code, timeout=300):
    import subprocess
    import textwrap
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([str(tmp_path)] + sys.path))
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True, env=env,
                          timeout=timeout, cwd=str(tmp_path))


def test_a_record_replays_in_a_fresh_interpreter(m, tmp_path):
    out = ts.PyPassManager([m.P(), m.Q()]).run(small_model())
    sol = solution_of(out.model.environment, ["x", "y", "extra"], [[1, 0, 1], [0, 1, 0], [1, 1, 1]], [1.0, 5.0, 3.0])
    here = out.record.backward(sol)
    (tmp_path / "record").write_bytes(out.record.encode())
    (tmp_path / "solution").write_bytes(sol.encode())
    child = run_child(tmp_path, """
        import m
        from tessaro._ts import PySolution, PyTransformationRecord
        record = PyTransformationRecord.decode(open("record", "rb").read())
        open("back", "wb").write(record.backward(PySolution.decode(open("solution", "rb").read())).encode())
    """)
    assert child.returncode == 0, child.stderr
    there = ts.PySolution.decode((tmp_path / "back").read_bytes())
    assert there.variable_names == here.variable_names == ["x", "y"]
    assert list(there.counts) == list(here.counts) and list(there.raw_energies) == list(here.raw_energies)


def test_a_backward_may_map_another_record_and_touch_the_callers_solution(m, tmp_path):
    child = run_child(tmp_path, """
        import numpy as np
        import tessaro._ts as ts
        import m

        def model():
            md = ts.PyModel("s", ts.PySense.Min, ts.PyEnvironment())
            md.objective = md.add_variable("x") + 1
            return md

        inner = ts.PyPassManager([m.Q()]).run(model())
        state = {}

        class Nested(m.Q):
            @staticmethod
            def _backward(artifact, solution):
                inner.record.backward(solution)
                state["caller"].raw_energies = np.asarray([7.0])
                return solution
        Nested.__module__ = "m"
        m.Nested = Nested
        out = ts.PyPassManager([Nested()]).run(model())
        sol = ts.PySolution([{"x": 1}], None, None, None, None, None, None, None, None, out.model.environment,
                            None, None)
        sol.raw_energies = np.asarray([1.0])
        state["caller"] = sol
        back = out.record.backward(sol)
        print([float(e) for e in back.raw_energies], [float(e) for e in sol.raw_energies])
    """)
    assert child.returncode == 0, child.stderr
    assert child.stdout.split("\n")[0] == "[1.0] [7.0]"
