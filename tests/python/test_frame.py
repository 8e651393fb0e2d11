"""The class machinery, through the classes of the test-only module: argument matching, borrows,
class settings, members, the call boundary and the class table."""
import ctypes
import inspect
import operator
import sys

import pytest

import tessaro._ts as ts
import tessaro_testhooks as th
from tessaro_testhooks import PyControlFlowPlan, PyFrozen, PyHook, PyTransformationPass

HOOK = PyHook(1)
EXCLUSIVE = 2**64 - 1


def cpython_text(qualname, parameters, args, kwargs):
    """The TypeError text of a Python function with these parameters and this qualified name."""
    namespace = {}
    exec(f"def f({parameters}): pass", namespace)
    function = namespace["f"]
    function.__qualname__ = qualname
    with pytest.raises(TypeError) as error:
        function(*args, **kwargs)
    return str(error.value)


PRINT = "layout, max_line_len, max_col_len, max_lines, max_var_name_len, show_metadata"

# (member, its qualified name, its parameters, args, kwargs, expected text, same as CPython's)
ARGUMENT_ERRORS = [
    (HOOK.get_linear, "PyHook.get_linear", "var", (), {},
     "PyHook.get_linear() missing 1 required positional argument: 'var'", True),
    (HOOK.get_linear, "PyHook.get_linear", "var", (1, 2), {},
     "PyHook.get_linear() takes 1 positional arguments but 2 were given", False),
    (HOOK.encode, "PyHook.encode", "compress=True, level=3", (True, 3, 1), {},
     "PyHook.encode() takes from 0 to 2 positional arguments but 3 were given", True),
    (PyControlFlowPlan, "PyControlFlowPlan.__new__", "name, steps", ("p", [], 3), {},
     "PyControlFlowPlan.__new__() takes 2 positional arguments but 3 were given", True),
    (PyFrozen, "PyFrozen.__new__", "", (1,), {},
     "PyFrozen.__new__() takes 0 positional arguments but 1 was given", True),
    (PyHook._from_capsule, "PyHook._from_capsule", "capsule", (1, 2), {},
     "PyHook._from_capsule() takes 1 positional arguments but 2 were given", False),
    (PyControlFlowPlan, "PyControlFlowPlan.__new__", "name, steps", (), {"name": "p", "steps": [], "other": 1},
     "PyControlFlowPlan.__new__() got an unexpected keyword argument 'other'", True),
    (PyControlFlowPlan, "PyControlFlowPlan.__new__", "name, steps", ("p",), {"steps": [], "name": "q"},
     "PyControlFlowPlan.__new__() got multiple values for argument 'name'", True),
    (HOOK.encode, "PyHook.encode", "compress=True, level=3", (True,), {"compress": False},
     "PyHook.encode() got multiple values for argument 'compress'", True),
    (PyControlFlowPlan, "PyControlFlowPlan.__new__", "name, steps", ("p",), {},
     "PyControlFlowPlan.__new__() missing 1 required positional argument: 'steps'", True),
    (PyControlFlowPlan, "PyControlFlowPlan.__new__", "name, steps", (), {},
     "PyControlFlowPlan.__new__() missing 2 required positional arguments: 'name' and 'steps'", True),
    (PyHook.decode, "PyHook.decode", "data", (), {},
     "PyHook.decode() missing 1 required positional argument: 'data'", True),
    (HOOK.add_constraint, "PyHook.add_constraint", "constraint, name=None", (), {"name": "c"},
     "PyHook.add_constraint() missing 1 required positional argument: 'constraint'", True),
    (HOOK.print, "PyHook.print", PRINT, ("row",), {},
     "PyHook.print() missing 5 required positional arguments: 'max_line_len', 'max_col_len', 'max_lines', "
     "'max_var_name_len', and 'show_metadata'", True),
    (HOOK.print, "PyHook.print", PRINT, (), {"max_lines": 3},
     "PyHook.print() missing 5 required positional arguments: 'layout', 'max_line_len', 'max_col_len', "
     "'max_var_name_len', and 'show_metadata'", True),
    # Two faults at once: the positional count is checked first.
    (HOOK.get_linear, "PyHook.get_linear", "var", (1, 2), {"other": 3},
     "PyHook.get_linear() takes 1 positional arguments but 2 were given", False),
    (HOOK.encode, "PyHook.encode", "compress=True, level=3", (1, 2, 3), {"other": 1},
     "PyHook.encode() takes from 0 to 2 positional arguments but 3 were given", False),
]


@pytest.mark.parametrize("member, qualname, parameters, args, kwargs, expected, same", ARGUMENT_ERRORS)
def test_argument_errors(member, qualname, parameters, args, kwargs, expected, same):
    with pytest.raises(TypeError) as error:
        member(*args, **kwargs)
    assert str(error.value) == expected
    if same:
        assert expected == cpython_text(qualname, parameters, args, kwargs)


def test_arguments_reach_their_parameters():
    assert HOOK.encode() == (True, 3)
    assert HOOK.encode(False, level=7) == (False, 7)
    assert HOOK.encode(**{"".join(["le", "vel"]): 5}) == (True, 5)  # a keyword that is not interned
    assert HOOK.add_constraint(name="n", constraint="c") == ("c", "n")
    assert HOOK.add_constraint("c") == ("c", None)
    assert PyHook.decode(b"x") == (PyHook, b"x")
    assert HOOK.decode(data=b"x") == (PyHook, b"x")
    assert PyHook._from_capsule(capsule=3) == (None, 3)
    with pytest.raises(TypeError, match=r"^PyHook.inv\(\) takes no arguments \(1 given\)$"):
        HOOK.inv(1)


class NotAnInteger(TypeError):
    pass


class Index:
    def __init__(self, error):
        self.error = error

    def __index__(self):
        raise self.error


def test_argument_conversion_errors():
    with pytest.raises(TypeError) as reference:
        operator.index("x")
    with pytest.raises(TypeError) as error:
        HOOK.encode(level="x")
    assert str(error.value) == f"argument 'level': {reference.value}"
    with pytest.raises(TypeError, match="^argument 'name': 'int' object cannot be cast as 'str'$"):
        PyControlFlowPlan(1, [])
    with pytest.raises(TypeError, match="^argument 'other': 'int' object cannot be cast as 'PyHook'$"):
        HOOK.is_equal(1)
    hook = PyHook()
    with pytest.raises(TypeError, match="^argument 'value': 'str' object cannot be interpreted"):
        hook.value = "x"

    # Only an exception of type TypeError itself is reworded; its cause stays.
    cause = KeyError("k")
    error = TypeError("no index")
    error.__cause__ = cause
    with pytest.raises(TypeError, match="^argument 'level': no index$") as caught:
        HOOK.encode(level=Index(error))
    assert caught.value.__cause__ is cause
    for unchanged in (ValueError("v"), NotAnInteger("t")):
        with pytest.raises(type(unchanged)) as caught:
            HOOK.encode(level=Index(unchanged))
        assert caught.value is unchanged


# ---- borrows ----------------------------------------------------------------------------------

def test_shared_borrows_coexist():
    hook = PyHook(4)
    assert hook.is_equal(hook)
    assert hook.call(lambda: th.borrow_flag(hook)) == 1
    assert hook.call(lambda: hook.call(lambda: (hook.value, th.borrow_flag(hook)))) == (4, 2)
    assert th.borrow_flag(hook) == 0


def test_conflicting_borrows_fail():
    hook = PyHook(4)
    with pytest.raises(RuntimeError, match="^Already borrowed$"):
        hook.lend(hook)  # exclusive argument while the receiver is shared
    with pytest.raises(RuntimeError, match="^Already borrowed$"):
        hook.call(lambda: hook.set_value(1))
    with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
        hook.absorb(hook)  # shared argument while the receiver is exclusive
    with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
        hook.call_mut(lambda: hook.value)
    with pytest.raises(RuntimeError, match="^Already borrowed$"):
        hook.call_mut(lambda: hook.set_value(1))
    assert hook.call_mut(lambda: th.borrow_flag(hook)) == EXCLUSIVE
    assert hook.value == 4 and th.borrow_flag(hook) == 0
    other = PyHook(3)
    hook.absorb(other)
    hook.lend(other)
    assert (hook.value, other.value) == (7, 7)


def fails(error):
    def callback():
        raise error
    return callback


@pytest.mark.parametrize("call, error", [
    (lambda hook: hook.set_value("x"), TypeError),        # in an argument
    (lambda hook: hook.absorb(hook), RuntimeError),       # in borrowing an argument
    (lambda hook: hook.fail_in_body(), ValueError),       # in the body
    (lambda hook: hook.call_mut(fails(KeyError())), KeyError),
    (lambda hook: hook.fail_in_result(), UnicodeDecodeError),
    (lambda hook: hook.fault(), BaseException),
    (lambda hook: hook.exhaust(), MemoryError),
], ids=["argument", "argument borrow", "body", "callback", "result", "fault", "memory"])
def test_borrow_is_released_on_failure(call, error, capfd):
    hook = PyHook(2)
    with pytest.raises(error):
        call(hook)
    assert th.borrow_flag(hook) == 0
    hook.set_value(3)
    assert hook.value == 3


# ---- class settings ---------------------------------------------------------------------------

def test_class_settings():
    assert (PyHook.__module__, PyHook.__qualname__, PyHook.__name__) == ("builtins", "PyHook", "PyHook")
    assert PyHook.__text_signature__ == "(value=0)"
    assert str(inspect.signature(PyControlFlowPlan)) == "(name, steps)"
    assert PyTransformationPass.__text_signature__ == "(*args, **kwargs)"
    assert PyHook.encode.__text_signature__ == "($self, compress=True, level=3)"
    assert PyHook.decode.__text_signature__ == "($cls, data)"
    assert PyHook._from_capsule.__text_signature__ == "(capsule)"
    assert PyHook.inv.__text_signature__ == "($self)"
    for cls in (PyControlFlowPlan, PyFrozen):
        with pytest.raises(TypeError):
            type("Sub", (cls,), {})
    with pytest.raises(AttributeError):
        PyHook().other = 1
    # A read-only class carries no borrow flag.
    assert PyFrozen.__basicsize__ == object.__basicsize__ + 8
    assert PyFrozen().number == 7


def test_python_subclasses():
    class Hook(PyHook):
        pass

    class Pass(PyTransformationPass):
        def __init__(self, a, b):
            self.a, self.b = a, b

    hook = Hook(5)
    assert type(hook) is Hook and hook.value == 5
    hook.other = 1
    assert hook.is_equal(PyHook(5)) and PyHook(5).is_equal(hook)
    assert hook.call(lambda: th.borrow_flag(hook)) == 1
    hook.value = 6
    assert hook.value == 6

    step = Pass(1, b=2)
    assert type(step) is Pass and (step.a, step.b) == (1, 2)
    assert step.kind() == "transformation"
    assert type(PyTransformationPass(1, 2, x=3)) is PyTransformationPass

    for cls, make in ((Hook, lambda: Hook(1)), (Pass, lambda: Pass(1, 2)), (PyHook, PyHook)):
        before = sys.getrefcount(cls)
        for _ in range(100_000):
            make()
        assert sys.getrefcount(cls) == before


# ---- members ----------------------------------------------------------------------------------

def test_properties():
    hook = PyHook(1)
    # One property per name, documented by the half met first: the intrinsic block, then the
    # blocks registered last.
    assert PyHook.value.__doc__ == "The value of the hook."
    assert PyHook.label.__doc__ == "The label setter."
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        del hook.value
    plan = PyControlFlowPlan("p", [])
    assert plan.name == "p"
    with pytest.raises(AttributeError):
        plan.name = "q"
    with pytest.raises(AttributeError):
        del plan.name


def test_mapping_slots():
    hook = PyHook(5)
    hook.set_length(3)
    assert len(hook) == 3
    assert list(hook) == [0, 5, 10]  # iteration through the sequence item derived from hook[i]
    hook[0] = 6
    assert hook.value == 6
    with pytest.raises(NotImplementedError, match="^can't delete item$"):
        del hook[0]
    set_item, del_item = ctypes.pythonapi.PySequence_SetItem, ctypes.pythonapi.PySequence_DelItem
    set_item.argtypes = del_item.argtypes = [ctypes.py_object, ctypes.c_ssize_t, ctypes.py_object]
    del_item.argtypes = del_item.argtypes[:2]
    set_item(hook, 0, 9)
    assert hook.value == 9
    with pytest.raises(NotImplementedError, match="^can't delete item$"):
        del_item(hook, 0)
    hook.set_length(2**63 - 1)
    assert len(hook) == 2**63 - 1
    hook.set_length(2**63)
    with pytest.raises(OverflowError):
        len(hook)


# ---- the call boundary ------------------------------------------------------------------------

def test_fault_surfaces_as_the_fault_exception(capfd):
    fault_exception = th.fault_exception()
    assert fault_exception.__bases__ == (BaseException,)
    hook = PyHook(1)
    with pytest.raises(BaseException) as caught:
        try:
            hook.fault()
        except Exception:
            pytest.fail("`except Exception` caught a fault")
    assert type(caught.value) is fault_exception
    assert str(caught.value) == "the hook broke an invariant"
    assert capfd.readouterr().err.count("the hook broke an invariant") == 1  # reported where raised
    assert hook.value == 1 and th.borrow_flag(hook) == 0


def test_memory_exhaustion_is_memory_error():
    with pytest.raises(MemoryError):
        HOOK.exhaust()


def test_class_attribute_failures(monkeypatch, capfd):
    for _ in range(2):  # a later request tries again
        with pytest.raises(RuntimeError, match="^An error occurred while initializing class PyBrokenAttribute$") as e:
            th.startup_type("PyBrokenAttribute")
        cause = e.value.__cause__
        assert type(cause) is RuntimeError
        assert str(cause) == "An error occurred while initializing `PyBrokenAttribute.Bad`"
        assert type(cause.__cause__) is ValueError and str(cause.__cause__) == "no value for Bad"

    with pytest.raises(RuntimeError, match="^An error occurred while initializing class PyBrokenDict$") as e:
        th.startup_type("PyBrokenDict")
    assert str(e.value.__cause__) == "An error occurred while initializing `PyBrokenDict.__dict__`"
    assert type(e.value.__cause__.__cause__) is TypeError

    # Outside start-up the error goes to the unraisable hook and the call stops with a fault.
    unraisable = []
    monkeypatch.setattr(sys, "unraisablehook", unraisable.append)
    with pytest.raises(th.fault_exception(), match="^failed to create type object for `PyBrokenAttribute`$"):
        th.use_type("PyBrokenAttribute")
    assert len(unraisable) == 1
    assert str(unraisable[0].exc_value) == "An error occurred while initializing class PyBrokenAttribute"
    capfd.readouterr()


# ---- the class table --------------------------------------------------------------------------

def test_class_table():
    rows = th.class_table()
    assert len(rows) == 78
    assert sum(row[2] for row in rows) == 40  # with a constructor
    assert sum(row[3] for row in rows) == 30  # subclassable
    assert [row[5] for row in rows if row[5]] == list(range(1, 58))
    assert [row[0] for row in rows].count("PyArtifact") == 3
    for name, doc, constructor, subclassable, base, position, built in rows:
        assert constructor == bool(doc)
        if doc:
            assert doc.startswith(name + "(") and doc.endswith(")\n--\n\n")
        assert (base == "PyPassEntry") == name.startswith("PyPassEntry_")
        if base is not None:
            assert base == "PyPassEntry" and built == "with PyPassEntry"
        else:
            assert built == ("start-up" if position else "first use")


def test_module_classes_follow_the_class_table():
    rows = {row[0]: row for row in th.class_table() if row[5]}
    classes = ts.__all__[2:-37]  # after the version and quicksum; the exception classes come last
    assert [rows[name][5] for name in classes] == sorted(rows[name][5] for name in classes)
    for name in classes:
        cls = getattr(ts, name)
        _, doc, constructor, subclassable, _, _, _ = rows[name]
        assert cls.__text_signature__ == (doc[len(name):doc.index("\n")] if doc else None)
        assert bool(cls.__flags__ & (1 << 10)) == subclassable  # Py_TPFLAGS_BASETYPE
        if not constructor:
            with pytest.raises(TypeError, match="cannot create"):
                cls()
