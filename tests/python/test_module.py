"""The module `tessaro._ts`: its attributes, repeated imports, sub-interpreters, its exports."""
import importlib
import os
import shutil
import subprocess
import sys
import textwrap

import pytest

import tessaro._ts as ts

ALL = ["__version__", "quicksum", "PyValueSource", "PyVtype", "PySense", "PyCtype", "PyComparator",
       "PyTranslationTarget", "PyUnbounded", "PyExpression", "PyVariable", "PyEnvironment", "PyBounds",
       "PyModel", "PyModelMetadata", "PyConstraint", "PyModelSpecs", "PyConstraintCollection",
       "PySolution", "PyTimer", "PyConstraintCollectionIterator", "PyExpressionIterator", "PyConstant",
       "PyLinear", "PyQuadratic", "PyHigherOrder", "PyLpTranslator", "PyMpsTranslator", "PyBqmTranslator",
       "PyQuboTranslator", "PyQubo", "PyPassManager", "PyTransformationOutput",
       "PyTransformationRecord", "PyPassContext", "PyTransformationPass", "PyAnalysisPass",
       "PyControlFlowPass", "PyControlFlowPlan", "PyPipeline", "PyPassEntry", "PyCompositePass",
       "PyMetaAnalysisPass",
       "PyCheckModelSpecsAnalysis",
       "PyMaxBiasAnalysis", "PyMaxBias", "PyMinValueForConstraintAnalysis", "PyMinConstraintValues",
       "PySpecsAnalysis", "PyIntegerToBinaryPass", "PyBinarySpinPass", "PyChangeSensePass",
       "PyEqualityConstraintsToQuadraticPenaltyPass", "PyGeToLeConstraintsPass", "PyLeToEqConstraintsPass",
       "PyReduceInvertedBinaryPass", "PyIfElsePass", "PyToUnconstrainedBinaryPipeline", "PyToBinaryMinimizationPipeline"]
EXCEPTION_CLASSES = 37  # the last names, checked one by one in test_errors.py


def run_python(code):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True,
                          text=True, env=env)


def test_module_attributes():
    assert ts.__version__ == "0.6.0"
    assert ts.__doc__ == ""
    assert ts.__all__[:-EXCEPTION_CLASSES] == ALL
    assert [name for name in vars(ts) if not name.startswith("__")] == ts.__all__[1:]


def test_repeated_import_gives_the_one_module():
    again = importlib.import_module("tessaro._ts")
    assert again is ts
    del sys.modules["tessaro._ts"]
    try:
        fresh = importlib.import_module("tessaro._ts")
        assert fresh is ts
        assert fresh.__all__[:-EXCEPTION_CLASSES] == ALL
    finally:
        sys.modules["tessaro._ts"] = ts


def test_import_does_not_import_numpy():
    out = run_python("import sys, tessaro._ts; print('numpy' in sys.modules)")
    assert out.returncode == 0, out.stderr
    assert out.stdout.strip() == "False"


def test_sub_interpreter_is_refused():
    _xxsubinterpreters = pytest.importorskip("_xxsubinterpreters")
    out = run_python(f"""
        import sys, _xxsubinterpreters as interpreters
        import tessaro._ts
        interp = interpreters.create()
        try:
            interpreters.run_string(interp, "import sys; sys.path[:0] = {sys.path!r}; import tessaro._ts")
        except interpreters.RunFailedError as error:
            print(error)
        finally:
            interpreters.destroy(interp)
        print(tessaro._ts.__all__[0])
    """)
    assert out.returncode == 0, out.stderr
    lines = out.stdout.splitlines()
    assert "ImportError" in lines[0] and "sub-interpreters" in lines[0]
    assert lines[1] == "__version__"


def test_only_the_entry_point_is_exported():
    nm = shutil.which("nm")
    if nm is None:
        pytest.skip("nm is not installed")
    out = subprocess.run([nm, "-D", "--defined-only", ts.__file__], capture_output=True, text=True,
                         check=True)
    assert [line.split()[-1] for line in out.stdout.splitlines()] == ["PyInit__ts"]
