"""The exception classes, the conversion of library errors into them, and the panic guard.

Library errors, faults and failing callbacks come from the members of the test-only module, which
raises the very classes of `tessaro._ts`."""
import importlib
import io
import os
import re
import signal
import subprocess
import sys
import textwrap
import threading
import time
import traceback

import numpy as np
import pytest

import tessaro._ts as ts
import tessaro_testhooks as th
from tessaro_testhooks import PyGuarded, PyHook

# (class, base, docstring), in the order the module adds them.
CLASSES = [
    ("PyTessaroError", "Exception", "The based Tessaro error type."),
    ("PyUnsupportedOperationError", "PyTessaroError", "Raised when an operation is used on an unsupported type."),
    ("PyCompressionError", "PyTessaroError",
     "Raised when an error occurred during the compression step of encoding."),
    ("PyInternalPanicError", "PyTessaroError", "Raised when an internal and unrecoverable error occurred."),
    ("PyComputationError", "PyTessaroError", "Raised when an error occurred in an internal computation."),
    ("PyDuplicateConstraintNameError", "PyTessaroError", "Raised when a duplicate constraint name is used."),
    ("PyVariableOutOfRangeError", "PyTessaroError",
     "Raised when a variable referenced in an expression is out of bounds for the environment.\n\n"
     "This error typically occurs when querying coefficients (linear, quadratic,\n"
     "or higher-order) from an `Expression` using a `Variable` whose index does not\n"
     "exist in the environment's internal registry.\n\n"
     "This may happen if:\n"
     "    - A variable is used from a different environment\n"
     "    - A variable was removed or never registered properly\n"
     "    - A raw index or tuple refers to a non-existent variable ID"),
    ("PyVariableExistsError", "PyTessaroError",
     "Raised when trying to create a variable with a name that already exists.\n\n"
     "Variable names must be unique within an `Environment`. Attempting to redefine\n"
     "a variable with the same name will raise this exception."),
    ("PyVariableNotExistingError", "PyTessaroError",
     "Raised when trying to get a variable with a name that does not exist."),
    ("PyVariableCreationError", "PyTessaroError",
     "Raised when an error occurs during the creation of a variable.\n\n"
     "For example, binary and spin variables cannot be created with bounds."),
    ("PyVariablesFromDifferentEnvsError", "PyTessaroError",
     "Raised when multiple variables from different environments are used together.\n\n"
     "All variables in an expression or constraint must belong to the same\n"
     "`Environment`. Mixing across environments is disallowed to ensure consistency."),
    ("PyDifferentEnvsError", "PyTessaroError",
     "Raised when two incompatible environments are passed to a model or operation.\n\n"
     "Unlike `VariablesFromDifferentEnvsError`, this error may occur at the model level\n"
     "or in structural operations that require consistency across multiple environments."),
    ("PyNoActiveEnvironmentFoundError", "PyTessaroError",
     "Raised when a variable or expression is created without an active environment context.\n\n"
     "This typically happens when not using `with Environment(): ...` and no environment\n"
     "was explicitly provided."),
    ("PyMultipleActiveEnvironmentsError", "PyTessaroError",
     "Raised when multiple environments are active simultaneously.\n\n"
     "This is a logic error, since `tessaro` only supports one active environment\n"
     "at a time. This is enforced to maintain clarity and safety."),
    ("PyDecodeError", "PyTessaroError",
     "Raised when decoding or deserialization of binary data fails.\n\n"
     "This can occur if the encoded data is corrupted, incompatible, or not generated\n"
     "by `.encode()`."),
    ("PyIllegalConstraintNameError", "PyTessaroError",
     "Raised when a constraint is tried to be created with an illegal name."),
    ("PyTranslationError", "PyTessaroError", "Raised when an error occurred during translation."),
    ("PyModelNotQuadraticError", "PyTranslationError",
     "Raised when a model is expected to be quadratic but contains higher-order terms.\n\n"
     "Some solvers or transformations require the model to have at most quadratic\n"
     "expressions. This error signals that unsupported terms were detected."),
    ("PyModelNotUnconstrainedError", "PyTranslationError",
     "Raised when an operation requires an unconstrained model, but constraints are present.\n\n"
     "Some solution methods may only work on unconstrained models, such as when\n"
     "transforming a symbolic model to a low-level format."),
    ("PyModelSenseNotMinimizeError", "PyTranslationError",
     "Raised when an operation requires a model with minimization sense, but has maximization sense.\n\n"
     "Some model formats only work with minimization sense. In this case, consider\n"
     "setting the sense to `minimize` before the transformation, and multiplying the\n"
     "objective by `-1` if necessary."),
    ("PyModelVtypeError", "PyTranslationError",
     "Raised when an operation has certain constraints on a model's variable types that are violated.\n\n"
     "Some solution methods may only work on models where all variables have the same\n"
     "type, or where only certain variable types are permitted."),
    ("PyVariableNamesError", "PyTranslationError",
     "Raised when the QuboTranslator tries to create a model from a QUBO matrix, but the provided "
     "variable names are invalid.\n\n"
     "If variable names are provided to the QuboTranslator, they have to be unique, and the number of "
     "names has to match the number of variables in the QUBO matrix."),
    ("PyEvaluationError", "PyTessaroError", "Raised when an error occured during evaluation of a model."),
    ("PySolutionTranslationError", "PyTessaroError", None),
    ("PySampleIncorrectLengthError", "PySolutionTranslationError",
     "Raised when a sample length is different from the number of model variables.\n\n"
     "When an external solution format is translated to an Tessaro Solution, the number of\n"
     "variable assignments in the solution's sample has to exactly match the number of\n"
     "variables in the model environment that is passed to the translator."),
    ("PySampleUnexpectedVariableError", "PySolutionTranslationError",
     "Raised when a sample contains a variable with a name that is not present in the environment.\n\n"
     "When a sample is translated to an Tessaro Result, the currently active environment has to\n"
     "contain the same variables as the sample."),
    ("PySampleIncompatibleVtypeError", "PySolutionTranslationError",
     "Raised when a sample's assignments have variable types incompatible with the model's variable "
     "types.\n\n"
     "When an external solution format is translated to a Tessaro Solution, the variable\n"
     "assignments are tried to be converted into the model's corresponding variable type.\n"
     "This may fail when the assignment types are incompatible.\n\n"
     "Note that conversions with precision loss or truncation are admitted, but\n"
     "conversions of variables outside the permitted range will fail."),
    ("PyStartCannotBeInferredError", "PyTessaroError",
     "To be raised when the start value in the quicksum cannot be inferred."),
    ("PySampleColCreationError", "PyTessaroError",
     "Raised when an error occured during creation of a sample column."),
    ("PyNoConstraintForKeyError", "PyTessaroError",
     "Raised getting a constraint from the constraints that does not exist."),
    ("PyTransformationError", "PyTessaroError", "Raised when an error occured during a transformation."),
    ("PyTransformationPassError", "PyTransformationError",
     "Raised when an error occured during execution of a transformation pass."),
    ("PyAnalysisPassError", "PyTransformationError",
     "Raised when an error occured during execution of an analysis pass."),
    ("PyIfElsePassError", "PyTransformationError",
     "Raised when an error occured during execution of an analysis pass."),
    ("PyMetaAnalysisPassError", "PyTransformationError",
     "Raised when an error occured during execution of a meta analysis pass."),
    ("PyCompilationError", "PyTransformationError", "Raised when an error occured during compilation."),
    ("PyRandomSamplingError", "PyTessaroError", "Raised when an error occured during random sampling."),
]

NAMES = [name for name, _, _ in CLASSES]


def exception_class(name):
    return Exception if name == "Exception" else getattr(ts, name)


# ---- the classes ------------------------------------------------------------------------------

def test_exception_classes():
    assert ts.__all__[-len(CLASSES):] == NAMES
    for name, base, doc in CLASSES:
        cls = getattr(ts, name)
        assert (cls.__module__, cls.__name__, cls.__qualname__) == ("builtins.errors", name, name)
        assert cls.__bases__ == (exception_class(base),)
        assert cls.__doc__ == doc
        assert issubclass(cls, ts.PyTessaroError)
        assert not [member for member in vars(cls) if not member.startswith("__")]
    assert ts.PyTessaroError.__mro__ == (ts.PyTessaroError, Exception, BaseException, object)


def test_a_new_import_keeps_the_classes():
    del sys.modules["tessaro._ts"]
    try:
        again = importlib.import_module("tessaro._ts")
        assert all(getattr(again, name) is getattr(ts, name) for name in NAMES)
    finally:
        sys.modules["tessaro._ts"] = ts


def test_a_class_that_cannot_be_created_is_a_fault(capfd):
    text = ("Failed to initialize new exception type.: PyErr { type: <class 'SystemError'>, "
            "value: SystemError('PyErr_NewException: name must be module.class'), traceback: None }")
    with pytest.raises(th.fault_exception()) as caught:
        th.new_exception_class("nodot")
    assert str(caught.value) == text
    assert capfd.readouterr().err.count(text) == 1


# ---- conversion -------------------------------------------------------------------------------

# (kind, class, text) for the payload text "t" and name "n"; None: IndexError.
KINDS = [
    ("DifferentEnvironments", "PyDifferentEnvsError", "different environments encountered"),
    ("VariableExists", "PyVariableExistsError", "variable exists: t"),
    ("VariableNotExisting", "PyVariableNotExistingError", "variable does not exist: t"),
    ("VariableNameInvalid", "PyVariableNamesError", "variable name 'n' invalid: t"),
    ("ConstraintNameInvalid", "PyIllegalConstraintNameError", "constraint name invalid: t"),
    ("InvalidBounds", "PyVariableCreationError", "invalid bounds: t"),
    ("InvalidInversion", "PyUnsupportedOperationError", "invalid inversion: t"),
    ("Compression", "PyCompressionError", "compression failed: t"),
    ("Decoding", "PyDecodeError", "decoding failed: t"),
    ("Formatter", "PyTessaroError", "formatting failed: t"),
    ("UnsupportedOperation", "PyUnsupportedOperationError", "unsupported operation: t"),
    ("Internal", "PyTessaroError", "internal Tessaro error: 't'"),
    ("Dtype", "PySampleColCreationError", "invalid data type: t"),
    ("Computation", "PyComputationError", "error during computation: t"),
    ("NoConstraintForKey", "PyNoConstraintForKeyError", "no constraint for key: t"),
    ("DuplicateConstraintName", "PyDuplicateConstraintNameError", "duplicate constraint name: t"),
    ("ModelNotQuadratic", "PyModelNotQuadraticError", "the model is not linear or quadratic"),
    ("ModelNotUnconstrained", "PyModelNotUnconstrainedError", "the model is not unconstrained"),
    ("ModelSenseNotMinimize", "PyModelSenseNotMinimizeError", "the model's sense is not Minimize"),
    ("Vtype", "PyModelVtypeError", "unexpected Vtype: t"),
    ("Translation", "PyTranslationError", "translation error: t"),
    ("IndexOutOfBounds", None, "index out of bounds: t"),
    ("Evaluation", "PyEvaluationError", "error in evaluation: t"),
    ("SampleIncorrectLength", "PySampleIncorrectLengthError", "sample incorrect length: t"),
    ("SampleUnexpectedVariable", "PySampleUnexpectedVariableError", "sample contains unexpected variable: t"),
    ("SampleIncompatibleVtype", "PySampleIncompatibleVtypeError",
     "sample contains incompatible variable assignments"),
    ("VariableNames", "PyVariableNamesError", "t"),
    ("TransformationPass", "PyTransformationPassError", "error in Transformation pass 'n': t"),
    ("AnalysisPass", "PyAnalysisPassError", "error in Analysis pass 'n': t"),
    ("IfElsePass", "PyIfElsePassError", "error in IfElse pass: t"),
    ("MetaAnalysisPass", "PyMetaAnalysisPassError", "error in MetaAnalysis pass 'n': t"),
    ("Compilation", "PyCompilationError", "compilation error: t"),
    ("RandomSampling", "PyRandomSamplingError", "random sampling failed due to: t"),
]


@pytest.mark.parametrize("kind, cls, text", KINDS, ids=[kind for kind, _, _ in KINDS])
def test_each_kind_raises_its_class(kind, cls, text, capfd):
    expected = IndexError if cls is None else getattr(ts, cls)
    with pytest.raises(BaseException) as caught:
        PyGuarded.raise_error(kind, "t", "n")
    assert type(caught.value) is expected
    assert caught.value.args == (text,) and str(caught.value) == text
    assert caught.value.__cause__ is None and caught.value.__context__ is None
    assert capfd.readouterr().err == ""  # an error is no fault


def test_the_table_has_a_row_for_every_error_kind():
    """A kind added to the library's list needs its row in KINDS (WithCause, which carries an inner
    error, has its own test below)."""
    kinds = PyGuarded.error_kinds
    rows = [kind for kind, _, _ in KINDS] + ["WithCause"]
    assert [kind for kind in kinds if kind not in rows] == [], "error kinds without a row in KINDS"
    assert rows == list(kinds), "KINDS names each kind once, in the library's order"


def test_index_error_is_no_tessaro_error():
    with pytest.raises(IndexError):
        try:
            PyGuarded.raise_error("IndexOutOfBounds", "t")
        except ts.PyTessaroError:
            pytest.fail("`except PyTessaroError` caught IndexError")


@pytest.mark.parametrize("inner, cls, text", [
    ("Internal", "PyTessaroError", "internal Tessaro error: 'T'"),
    ("Decoding", "PyDecodeError", "decoding failed: T"),
])
def test_with_cause_raises_the_inner_class_caused_by_the_captured_exception(inner, cls, text):
    raised = []

    def callback():
        raised.append(ValueError("from Python"))
        raise raised[0]

    with pytest.raises(ts.PyTessaroError) as caught:
        PyGuarded.raise_error(inner, "T", cause=callback)
    error, cause = caught.value, raised[0]
    assert type(error) is getattr(ts, cls)
    assert error.args == (text,)
    assert error.__cause__ is cause and error.__suppress_context__
    assert error.__context__ is None
    assert [frame.name for frame in traceback.extract_tb(cause.__traceback__)] == ["callback"]


def test_captured_exception_references(capfd):
    exception = ValueError("x")
    assert th.with_cause_debug_text(exception) == (
        "WithCause(Internal(ErrString(\"T\")), PyErrW { err: PyErr { type: <class 'ValueError'>, "
        "value: ValueError('x'), traceback: None } })")
    before = sys.getrefcount(exception)
    for _ in range(3):
        th.release_unlocked(exception)  # the releases wait for the interpreter lock
    for _ in range(10):  # ... which the interpreter's pending calls take
        sum(range(10))
    assert sys.getrefcount(exception) == before


# ---- the panic guard --------------------------------------------------------------------------

REPORT = "hit an internal fault at"


@pytest.mark.parametrize("message", ["boom", ""])
def test_a_fault_raises_internal_panic_and_leaves_the_object_usable(message, capfd):
    guarded = PyGuarded(1)
    with pytest.raises(ts.PyInternalPanicError) as caught:
        guarded.fault(message)
    assert isinstance(caught.value, ts.PyTessaroError)
    assert caught.value.args == ("internal panic: " + message,)
    err = capfd.readouterr().err
    assert err.count(REPORT) == 1 and "guard_hooks.cpp:" in err
    assert err.endswith(f":\n{message}\n")
    # The borrow and the write lock were released; the change made before the fault stays.
    assert guarded.value == 2
    guarded.value = 5
    with pytest.raises(ts.PyInternalPanicError):
        guarded.fault(message)
    assert guarded.value == 6
    capfd.readouterr()


def test_the_fault_report_names_the_source_file_from_the_projects_root(capfd):
    # Wherever the module was built: the report of a malformed message's fault names its source as
    # the project's tree does.
    with pytest.raises(ts.PyInternalPanicError, match="^internal panic: unkown version$"):
        ts.PyModel.deserialize(bytes.fromhex("0802"))
    assert re.fullmatch(r"thread '[^']*' \(\d+\) hit an internal fault at src/serializer/versionize\.cpp:\d+:\d+:\n"
                        r"unkown version\n", capfd.readouterr().err)


@pytest.mark.parametrize("call, message", [
    (lambda g: g.broken, "a broken getter"),
    (lambda g: setattr(g, "value", -1), "negative value -1"),
    (lambda g: -g, "negation is broken"),
    (lambda g: g.nested_fault("once"), "once"),
    (lambda g: PyHook().guarded_fault(), "a guarded fault"),  # a guarded block of an unguarded class
], ids=["getter", "setter", "slot", "nested guards", "guarded block"])
def test_every_member_form_is_guarded(call, message, capfd):
    guarded = PyGuarded(1)
    with pytest.raises(ts.PyInternalPanicError) as caught:
        call(guarded)
    assert caught.value.args == ("internal panic: " + message,)
    err = capfd.readouterr().err
    assert err.count(REPORT) == 1 and err.count(message) == 1
    assert guarded.value == 1


def test_a_container_that_asks_for_too_much_is_a_fault_reported_once(capfd):
    guarded = PyGuarded(2)
    with pytest.raises(ts.PyInternalPanicError) as caught:
        guarded.too_long()
    assert caught.value.args == ("internal panic: vector::reserve",)  # the text of std::length_error
    err = capfd.readouterr().err
    assert err.count(REPORT) == 1 and err.count("vector::reserve") == 1
    assert guarded.value == 2


def test_memory_exhaustion_is_memory_error(capfd):
    with pytest.raises(MemoryError):
        PyGuarded().exhaust()
    assert capfd.readouterr().err == ""


def test_an_unguarded_fault_is_the_fault_exception(capfd):
    guarded = PyGuarded(1)
    with pytest.raises(BaseException) as caught:
        try:
            guarded.unguarded_fault()
        except Exception:
            pytest.fail("`except Exception` caught a fault")
    assert type(caught.value) is th.fault_exception()
    assert str(caught.value) == "an unguarded fault"
    assert capfd.readouterr().err.count(REPORT) == 1
    assert guarded.value == 1


def fault_in_python():
    PyHook().fault()  # unguarded: raises the fault exception


@pytest.mark.parametrize("call", [
    lambda g: g.call(fault_in_python),                                 # the error passed on
    lambda g: PyGuarded.raise_error("Internal", "T", cause=fault_in_python),  # the error collected
], ids=["passed on", "collected"])
def test_a_fault_exception_from_a_callback_becomes_internal_panic(call, capfd):
    with pytest.raises(ts.PyInternalPanicError) as caught:
        call(PyGuarded())
    assert caught.value.args == ("internal panic: the hook broke an invariant",)
    err = capfd.readouterr().err
    assert err.count(REPORT) == 1  # no second report
    notice = err.index("--- tessaro is resuming an internal fault that surfaced in Python code ---")
    assert "in fault_in_python" in err[notice:]
    assert err.rstrip().endswith("tessaro_runtime.FaultException: the hook broke an invariant")


def test_a_guarded_class_attribute(capfd):
    with pytest.raises(RuntimeError, match="^An error occurred while initializing class PyGuardedBroken$") as caught:
        th.startup_type("PyGuardedBroken")
    cause = caught.value.__cause__.__cause__
    assert type(cause) is ts.PyInternalPanicError and str(cause) == "internal panic: no value for Faulty"
    capfd.readouterr()


def test_the_guarded_classes():
    assert sorted(th.guarded_classes()) == sorted([
        "PyEnvironment", "PyVariable", "PyBounds", "PyUnbounded",
        "PyExpression", "PyExpressionIterator", "PyConstant", "PyLinear", "PyQuadratic", "PyHigherOrder",
        "PyConstraint", "PyConstraintCollection", "PyConstraintCollectionIterator", "PyModel", "PyModelSpecs",
        "PySolution", "PyResultView", "PyResultIterator", "PySamplesIterator", "PySampleView",
        "PySampleIterator", "PyTimer", "PyTiming",
        "PyPassManager", "PyTransformationOutput", "PyTransformationRecord", "PyLpTranslator",
        "PyMpsTranslator", "PyQuboTranslator", "PyBqmTranslator", "PyQubo",
    ])


# ---- where the fault report goes ----------------------------------------------------------------

REPORT_OF_VERSION = (r"thread '[^']*' \(\d+\) hit an internal fault at src/serializer/versionize\.cpp:\d+:\d+:\n"
                     r"unkown version\n")


class FailingStream:
    def write(self, text):
        raise RuntimeError("the stream is broken")

    def flush(self):
        pass


def test_a_report_goes_where_sys_stderr_points(capfd, monkeypatch):
    # A notebook or a logging setup points sys.stderr elsewhere: the report of a fault raised on the
    # calling thread goes there, as Python's own errors do, and not to descriptor 2.
    stream = io.StringIO()
    monkeypatch.setattr(sys, "stderr", stream)
    with pytest.raises(ts.PyInternalPanicError, match="^internal panic: unkown version$"):
        ts.PyModel.deserialize(bytes.fromhex("0802"))
    with pytest.raises(BaseException) as caught:  # the binding's fault exception, outside the guard
        PyGuarded(1).unguarded_fault()
    assert type(caught.value) is th.fault_exception()
    with pytest.raises(ts.PyInternalPanicError):  # a fault of Python code called back
        PyGuarded().call(fault_in_python)
    monkeypatch.undo()
    text = stream.getvalue()
    assert re.match(REPORT_OF_VERSION, text)
    assert text.count(REPORT) == 3 and ":\nan unguarded fault\n" in text and "in fault_in_python" in text
    assert capfd.readouterr() == ("", "")


@pytest.mark.parametrize("stream", [io.StringIO(), FailingStream(), None], ids=["stream", "failing", "none"])
def test_a_report_keeps_the_pending_error_and_drops_its_own(stream, capfd, monkeypatch):
    monkeypatch.setattr(sys, "stderr", stream)
    with pytest.raises(ValueError, match="^pending$"):
        th.report_with_error_set("a fault while an error is pending", ValueError("pending"))
    monkeypatch.undo()
    if isinstance(stream, io.StringIO):
        assert stream.getvalue().endswith(":\na fault while an error is pending\n")
    assert capfd.readouterr() == ("", "")


def run_python(code, **popen):
    """Runs `code` in a new interpreter that finds the modules this one imports."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    return subprocess.run([sys.executable, "-P", "-c", textwrap.dedent(code)], env=env, timeout=300, **popen)


def test_a_program_without_standard_error_keeps_its_files_as_it_wrote_them(tmp_path):
    # Started with descriptor 2 closed (`2>&-`, a daemon), a program's next file takes that
    # descriptor: no report, of the calling thread or of one without the interpreter lock, goes there.
    data = tmp_path / "data.csv"
    done = subprocess.run(["sh", "-c", 'exec "$0" -P -c "$1" 2>&-', sys.executable, textwrap.dedent(f"""
        import sys
        import tessaro._ts as ts
        import tessaro_testhooks as th
        with open({str(data)!r}, "w") as data:
            print(sys.stderr is None, data.fileno())
            data.write("a,b\\n")
            data.flush()
            try:
                ts.PyModel.deserialize(bytes.fromhex("0802"))
            except ts.PyInternalPanicError:
                pass
            th.fault_without_lock("a fault without the lock")
            try:
                th.PyGuarded(1).unguarded_fault()
            except BaseException:
                pass
            data.write("c,d\\n")
        print("done")
    """)], env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)), capture_output=True, text=True, timeout=300)
    assert data.read_text() == "a,b\nc,d\n"
    assert done.stdout == "True 2\ndone\n"


def test_a_report_without_the_lock_goes_to_descriptor_2_while_it_is_the_file_it_was(tmp_path):
    other = tmp_path / "other"
    done = run_python(f"""
        import os
        import tessaro_testhooks as th
        th.fault_without_lock("first")
        saved = os.dup(2)
        with open({str(other)!r}, "w") as replacing:
            os.dup2(replacing.fileno(), 2)
        th.fault_without_lock("second")
        os.dup2(saved, 2)
        th.fault_without_lock("third")
    """, capture_output=True, text=True)
    assert done.returncode == 0
    assert re.fullmatch(r"thread '[^']*' \(\d+\) hit an internal fault at tests/hooks/testhooks\.cpp:\d+:\d+:\nfirst\n"
                        r"thread '[^']*' \(\d+\) hit an internal fault at tests/hooks/testhooks\.cpp:\d+:\d+:\nthird\n",
                        done.stderr)
    assert other.read_text() == ""


def test_ctrl_c_ends_a_report_blocked_on_a_full_pipe():
    # Standard error is a pipe that nobody reads any more: the report waits for it, Ctrl-C ends the
    # wait, and the program gets its KeyboardInterrupt, not a report that swallowed it.
    reading, writing = os.pipe()
    child = subprocess.Popen([sys.executable, "-P", "-c", textwrap.dedent("""
        import fcntl, os, signal
        import tessaro._ts as ts
        signal.signal(signal.SIGINT, signal.default_int_handler)  # also where the parent ignores it
        flags = fcntl.fcntl(2, fcntl.F_GETFL)
        fcntl.fcntl(2, fcntl.F_SETFL, flags | os.O_NONBLOCK)
        try:
            while True:
                os.write(2, b"x" * 4096)
        except BlockingIOError:
            fcntl.fcntl(2, fcntl.F_SETFL, flags)
        try:
            print("full", flush=True)
            try:
                ts.PyModel.deserialize(bytes.fromhex("0802"))
            except ts.PyInternalPanicError:
                pass
            for _ in range(100):  # the interpreter's checks, where the interrupt is raised
                sum(range(10))
            print("not interrupted")
        except KeyboardInterrupt:
            print("interrupted")
    """)], stdout=subprocess.PIPE, stderr=writing, text=True,
                             env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)))
    os.close(writing)
    try:
        assert child.stdout.readline() == "full\n"
        time.sleep(0.5)  # the report is waiting now
        child.send_signal(signal.SIGINT)
        drain = threading.Thread(target=lambda: [None for _ in iter(lambda: os.read(reading, 1 << 16), b"")],
                                 daemon=True)
        drain.start()
        assert child.communicate(timeout=300)[0] == "interrupted\n"
    finally:
        child.kill()
        child.wait()
        os.close(reading)


# ---- daemon threads at exit ---------------------------------------------------------------------

# A child whose four daemon threads are inside the module when the main thread ends: the
# interpreter ends each of them with a forced unwind as it asks for the interpreter lock again,
# inside a Python callback or pass that let go of it, inside the fault report that `sys.stderr`
# writes, in a file call that failed while the lock was let go, or in Python code run by a reference
# the module drops from a destructor (`__del__` sleeping, a file closed).
DAEMONS_AT_EXIT = """
import os, pathlib, sys, threading, time
import tessaro._ts as ts

def sleeping(x):
    for _ in range(1_000_000):
        time.sleep(0.0002)  # lets go of the interpreter lock
        yield x

def callback():
    x = ts.PyVariable("x", ts.PyVtype.Binary, env=ts.PyEnvironment())
    while True:
        ts.quicksum(sleeping(x))

def report():
    while True:
        try:
            ts.PyModel.deserialize(bytes.fromhex("0802"))
        except ts.PyInternalPanicError:
            pass

class Note:
    def serialize(self):
        return b""

class Sleeping(ts.PyTransformationPass):
    def name(self):
        return "Sleeping"
    def requires(self):
        return []
    def invalidates(self):
        return []
    def _forward(self, model, ctx):
        time.sleep(0.0002)
        return model, Note()

def python_pass():
    model = ts.PyModel("m", ts.PySense.Min, ts.PyEnvironment())
    model.objective = model.add_variable("x") + 1
    manager = ts.PyPassManager([Sleeping() for _ in range(100)])
    while True:
        manager.run(model)

def failing_file_call(call):
    model = ts.PyModel("m", ts.PySense.Min, ts.PyEnvironment())
    model.objective = model.add_variable("x") + 1
    while True:
        try:
            call(model)
        except ts.PyTessaroError:
            pass

def lp_write():
    failing_file_call(lambda model: ts.PyLpTranslator.from_ts(model, "/nonexistent/folder/m.lp"))

def mps_write():
    failing_file_call(lambda model: ts.PyMpsTranslator.from_ts(model, "/nonexistent/folder/m.mps"))

def lp_read():
    failing_file_call(lambda model: ts.PyLpTranslator.to_ts(pathlib.Path("/nonexistent/folder/m.lp")))

class SleepingPass(Sleeping):
    def __del__(self):
        time.sleep(0.0002)

def freed_passes():
    while True:
        ts.PyPassManager([SleepingPass() for _ in range(4)])

class SleepingError(Exception):
    def __del__(self):
        time.sleep(0.0002)

def raising(view):
    raise SleepingError

def raising_with_a_file(view):
    file = open(os.devnull)
    raise ValueError

def filtering(predicate):
    solution = ts.PySolution([{{"x": 0.0}}], None, None, None, None, None, None, None, None, None,
                             [ts.PyVtype.Real], None)
    while True:
        try:
            solution.filter(predicate)
        except ts.PyComputationError:
            pass

def filter_error():
    filtering(raising)

def filter_error_with_a_file():
    filtering(raising_with_a_file)

class SleepingValue:
    def __del__(self):
        time.sleep(0.0002)

def metadata():
    md = ts.PyModelMetadata()
    while True:
        md["k"] = SleepingValue()
        md["k"] = open(os.devnull)
        del md["k"]

for _ in range(4):
    threading.Thread(target={work}, daemon=True).start()
time.sleep(0.2)
print("exiting")
"""


@pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                    reason="the sanitizers check a thread's stack as it ends and take the forced unwind, which "
                           "carries no exception object, for a null reference")
@pytest.mark.parametrize("work", ["callback", "python_pass", "report", "lp_write", "mps_write", "lp_read", "freed_passes",
                                  "filter_error", "filter_error_with_a_file", "metadata"])
def test_daemon_threads_inside_the_module_at_exit_end_quietly(work):
    # 20 children at once: each exits with status 0, its output whole; the only text on standard
    # error is the reports of the malformed bytes.
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    children = [subprocess.Popen([sys.executable, "-P", "-c", DAEMONS_AT_EXIT.format(work=work)], env=env,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True) for _ in range(20)]
    outcomes = [child.communicate(timeout=300) + (child.returncode,) for child in children]
    report = re.compile(r"thread '[^']*' \(\d+\) hit an internal fault at src/serializer/versionize\.cpp:\d+:\d+:\n"
                        r"unkown version\n")
    for out, err, status in outcomes:
        assert (status, out) == (0, "exiting\n"), err[-2000:]
        if work == "report":
            assert report.sub("", err) == "" and err != ""
        else:
            assert err == ""


# ---- names quoted -------------------------------------------------------------------------------

def quoted(text):
    """How an error quotes a caller's name or key: whole up to 200 characters, else its first 200
    and "…"."""
    return text if len(text) <= 200 else text[:200] + "\u2026"


def env_with(name, vtype=ts.PyVtype.Binary):
    env = ts.PyEnvironment()
    return env, ts.PyVariable(name, vtype, env=env)


def model_of(name, vtype=ts.PyVtype.Binary):
    env, v = env_with(name, vtype)
    model = ts.PyModel("m", ts.PySense.Min, env)
    model.objective = v + 1
    return model


def with_row(key):
    env, x = env_with("x")
    model = ts.PyModel("m", ts.PySense.Min, env)
    model.constraints.add_constraint(x >= 0, key)
    return model


def one_sample(name):
    return ts.PySolution([{name: 0.0}], None, None, None, None, None, None, None, None, None, [ts.PyVtype.Real],
                         None)


def recorded():
    model = ts.PyModel("m", ts.PySense.Min, ts.PyEnvironment())
    return ts.PyPassManager([ts.PyChangeSensePass(ts.PySense.Max)]).run(model).record


def unknown_key(name):
    env, _ = env_with("x")
    return ts.PySolution.from_dicts([{"x": 1, name: 0}], env, None, None, None, None, None, None)


def inverted_value(name):
    env, v = env_with(name)
    ~v
    return ts.PySolution.from_dicts([{"~" + name: 1}], env, None, None, None, None, None, None)


def long_column(name):
    env, v = env_with(name)
    one_sample("x").add_var(v, [1, 0], ts.PyVtype.Binary)


# (what, the call on a name, the key it quotes, the class, the message around the quoted key).
NAME_ERRORS = [
    ("get_variable", lambda n: ts.PyEnvironment().get_variable(n), lambda n: n, "PyVariableNotExistingError",
     "variable does not exist: {}"),
    ("an unknown key of from_dicts", unknown_key, lambda n: n, "PySampleUnexpectedVariableError",
     "sample contains unexpected variable: {}"),
    ("an unknown name of from_dict", lambda n: ts.PySolution.from_dict({n: 1}, env_with("x")[0], None, None, None,
                                                                       None, None, None),
     lambda n: n, "PySampleUnexpectedVariableError", "sample contains unexpected variable: {}"),
    ("an unknown name of from_counts' order", lambda n: ts.PySolution.from_counts({"1": 1}, env_with("x")[0], None,
                                                                                  None, None, "LTR", None, [n]),
     lambda n: n, "PySampleUnexpectedVariableError", "sample contains unexpected variable: {}"),
    ("a name twice in from_arrays", lambda n: ts.PySolution.from_arrays(np.zeros((1, 2)), [n, n], env_with(n)[0],
                                                                        None, None, None, None, None, None),
     lambda n: n, "PySampleUnexpectedVariableError", "sample contains unexpected variable: {}"),
    ("a value for an inverted binary", inverted_value, lambda n: "~" + n, "PySampleUnexpectedVariableError",
     "sample contains unexpected variable: cannot set values for inverted binary variables directly. Value is "
     "determined based on it's counterpart '{}'"),
    ("a column's length", long_column, lambda n: n, "PySampleIncorrectLengthError",
     "sample incorrect length: column '{}' has 2 values, the solution has 1 rows"),
    ("a sample's missing name", lambda n: one_sample("x").samples[0][n], lambda n: n, "PyVariableNotExistingError",
     "variable does not exist: {}"),
    ("an expression's variable missing from a sample", lambda n: (env_with(n)[1] + 1).evaluate_sample({"x": 1.0}),
     lambda n: n, "PyVariableNotExistingError", "variable does not exist: {}"),
    ("a model's variable missing from a solution", lambda n: model_of(n).evaluate(one_sample("x")), lambda n: n,
     "PyEvaluationError", "error in evaluation: \nvariable '{}' is not contained in sample"),
    ("a constraint key", lambda n: ts.PyConstraintCollection()[n], lambda n: n, "PyNoConstraintForKeyError",
     "no constraint for key: {}"),
    ("a constraint key removed", lambda n: ts.PyConstraintCollection().remove(n), lambda n: n,
     "PyNoConstraintForKeyError", "no constraint for key: {}"),
    ("a row name LP cannot hold", lambda n: ts.PyLpTranslator.from_ts(with_row("c:" + n)), lambda n: "c:" + n,
     "PyTranslationError", "translation error: cannot write the constraint name '{}' to an LP file"),
    ("a row name MPS cannot hold", lambda n: ts.PyMpsTranslator.from_ts(with_row("c " + n)), lambda n: "c " + n,
     "PyTranslationError", "translation error: cannot write the constraint name '{}' to an MPS file"),
    ("an unbounded integer of a pass", lambda n: ts.PyIntegerToBinaryPass().forward(
        model_of(n, ts.PyVtype.Integer), ts.PyPassContext()),
     lambda n: n, "PyTessaroError",
     "internal Tessaro error: 'Integer variable '{}' cannot be unbounded at upper for this pass.'"),
    ("a missing analysis", lambda n: ts.PyPassContext().require_analysis(n), lambda n: n, "PyCompilationError",
     "compilation error: missing analysis pass '{}'"),
    ("a record query", lambda n: recorded().find(n, False), lambda n: n, "PyComputationError",
     "error during computation: no partial entry match found for query '{}'"),
]


@pytest.mark.parametrize("what, call, key, cls, message", NAME_ERRORS, ids=[case[0] for case in NAME_ERRORS])
def test_an_error_quotes_a_callers_name_by_its_first_200_characters(what, call, key, cls, message):
    for length in (198, 10_000):
        name = "n" * length
        with pytest.raises(getattr(ts, cls)) as caught:
            call(name)
        assert type(caught.value) is getattr(ts, cls)
        assert str(caught.value) == message.format(quoted(key(name))), f"{what}, {length} characters"
