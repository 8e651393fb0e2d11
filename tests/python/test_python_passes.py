"""Passes written in Python: the five base classes, the transformation and composite adapters,
their artifacts and the backward road through them."""
import sys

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
        solution.drop_variable("extra")
        solution.raw_energies = [2 * e for e in solution.raw_energies]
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
        solution.raw_energies = [e + 1 for e in solution.raw_energies]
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
    sol.raw_energies = energies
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
