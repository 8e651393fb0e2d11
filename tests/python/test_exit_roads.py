"""Every call of std::terminate that is not the interpreter ending a thread inside the module, and
every C++ exception of other code that leaves Python code the module called, ends the program as
the same program without the module ends: the runtime's message, SIGABRT, at once; another
library's end of a thread (`pthread_exit`) there ends that thread only, as without the module.
Only a thread that the interpreter ends inside the module is parked (test_exit.py). The other C++
code of a program comes from a small library of the tests (tests/exit_roads), loaded with ctypes.
Each case runs in children, several side by side, and a child that has not ended within LIMIT
hangs."""
import os
import signal
import subprocess
import sys
import textwrap

import pytest

# Seconds after which a child still running hangs: a child takes about a second alone, and tens of
# seconds among twice as many busy processes as the machine has cores.
LIMIT = 300
SANITIZED = "libasan" in os.environ.get("LD_PRELOAD", "")


def roads_library():
    """The test library of the build under test (TESSARO_EXIT_ROADS_LIB names another)."""
    path = os.environ.get("TESSARO_EXIT_ROADS_LIB")
    if path is None:
        build = os.environ.get("TESSARO_BUILD_DIR")
        if build is None:
            pytest.skip("TESSARO_BUILD_DIR names no build with the exit roads library")
        path = os.path.join(build, "testlib", "libtessaro_exit_roads.so")
    return path


def start(code, *args):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    return subprocess.Popen([sys.executable, "-P", "-c", textwrap.dedent(code), *map(str, args)], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def finish(child):
    try:
        out, err = child.communicate(timeout=LIMIT)
    except subprocess.TimeoutExpired:
        child.kill()
        out, err = child.communicate()
        return "hung", out, err
    return child.returncode, out, err


def terminate_lines(err):
    """The runtime's lines about the terminate: "terminate called ..." and the exception's `what()`."""
    return [line for line in err.splitlines() if line.startswith("terminate called") or "what():" in line]


# For a program that must abort: once the interpreter finalizes, its main thread waits for ever, so
# that only the abort ends the program and no normal exit races it. `sys` is cleared last, after the
# interpreter marks itself as finalizing; the finalizer reads no global, which may be gone by then
# (or never cleared, while a thread's frames hold the main module's).
HOLD = """
class HoldsFinalizing:
    def __del__(self, sleep=__import__("time").sleep):
        while True:
            sleep(1)

def hold_finalizing():
    __import__("sys").holds_finalizing = HoldsFinalizing()
"""

# `road` decides what calls std::terminate; `module` whether the program imports the module and
# calls into it ("with") or not ("without"); what the module would hold is a dict then.
ROADS = HOLD + """
import ctypes, sys, threading, time

road, module, library = sys.argv[1], sys.argv[2], sys.argv[3]
lib = ctypes.CDLL(library)  # its calls let go of the interpreter lock
lib.exit_roads_fail_while_finalizing.argtypes = [ctypes.c_void_p, ctypes.c_int]
if module == "with":
    import tessaro._ts as ts
    ts.PyEnvironment()
    Holder = ts.PyModelMetadata
else:
    Holder = dict

class Teardown:
    # Calls `action` when the program's last reference goes: for a global, as the main module is
    # torn down, while the interpreter finalizes.
    def __init__(self, action):
        self.action = action
    def __del__(self):
        self.action()

def wait_for_ever():
    while True:
        time.sleep(1)

class Value:
    def __del__(self):
        time.sleep(0)

def replace():
    holder = Holder()
    while True:
        holder["k"] = Value()

if road == "exit_handler":
    lib.exit_roads_terminate_at_exit()
elif road == "static_destructor":
    lib.exit_roads_terminate_in_static_destructor()
elif road == "joinable_thread":
    lib.exit_roads_leave_thread_joinable()
elif road in ("foreign_terminate", "foreign_throw"):
    lib.exit_roads_fail_while_finalizing(ctypes.cast(ctypes.pythonapi._Py_IsFinalizing, ctypes.c_void_p),
                                         road == "foreign_throw")
    hold_finalizing()
elif road == "del_at_teardown":
    terminating = Teardown(lib.exit_roads_terminate_now)
elif road == "del_in_the_modules_drop":
    holder = Holder()
    holder["k"] = Teardown(lib.exit_roads_terminate_now)
elif road == "noexcept_caller":
    # A thread of the library calls Python code from a frame that may not throw; the interpreter
    # ends it there (in a predicate of the module's filter, "with") as the program exits.
    def run():
        if module == "with":
            ts.PySolution([{"x": 0.0}], None, None, None, None, None, None, None, None, None, [ts.PyVtype.Real],
                          None).filter(lambda view: wait_for_ever())
        else:
            wait_for_ever()
    callback = ctypes.CFUNCTYPE(None)(run)
    lib.exit_roads_call_from_noexcept_thread(callback)
    time.sleep(0.2)
    hold_finalizing()
elif road == "noexcept_caller_after_jump":
    # The same thread of the library first leaves a call into the module by a longjmp, then waits in
    # Python code outside the module. The finalization is held until the thread blocks every
    # signal: parked, which lets the program exit (or until the abort).
    import tessaro_testhooks
    def run():
        tessaro_testhooks.jump_over_an_entry()
        sys.parked_thread = threading.get_native_id()
        wait_for_ever()
    callback = ctypes.CFUNCTYPE(None)(run)
    lib.exit_roads_call_from_noexcept_thread(callback)
    while not hasattr(sys, "parked_thread"):
        time.sleep(0.01)

    class HoldsUntilParked:
        # Reads no global, as HoldsFinalizing.
        def __del__(self, status=f"/proc/self/task/{sys.parked_thread}/status", open=open, int=int, bin=bin,
                    sleep=time.sleep):
            while True:
                with open(status, "rb") as lines:  # no text decoder: the codecs may be gone
                    blocked = [line.split()[1] for line in lines if line.startswith(b"SigBlk:")][0]
                if bin(int(blocked, 16)).count("1") >= 56:
                    return
                sleep(0.01)

    sys.holds_finalizing = HoldsUntilParked()
elif road == "exit_handler_beside_daemons":
    for _ in range(16):
        threading.Thread(target=replace, daemon=True).start()
    lib.exit_roads_terminate_at_exit()
    time.sleep(0.2)
print("exiting")
"""

ROAD_NAMES = ["exit_handler", "static_destructor", "joinable_thread", "foreign_terminate", "foreign_throw",
              "del_at_teardown", "del_in_the_modules_drop", "noexcept_caller", "exit_handler_beside_daemons"]


@pytest.mark.parametrize("road", ROAD_NAMES)
def test_a_terminate_of_other_code_ends_the_program_as_without_the_module(road):
    library = roads_library()
    children = [start(ROADS, road, "without", library)] + [start(ROADS, road, "with", library) for _ in range(3)]
    (status, out, err), *with_module = map(finish, children)
    assert (status, out) == (-signal.SIGABRT, "exiting\n"), err[-2000:]
    expected = terminate_lines(err)
    assert expected and expected[0].startswith("terminate called"), err[-2000:]
    for status, out, err in with_module:
        assert (status, out) == (-signal.SIGABRT, "exiting\n"), err[-2000:]
        assert terminate_lines(err) == expected, err[-2000:]


# A daemon thread inside the module that lets go of the interpreter lock, and, once the
# interpreter finalizes, throws in a frame of the module that may not throw an exception that no
# handler takes: the module's own failure, which the runtime reports. The finalization is held
# open until then, so that only the abort ends the program.
FAILING_INSIDE = HOLD + """
import threading, time
import tessaro._ts
import tessaro_testhooks as hooks

hold_finalizing()
threading.Thread(target=hooks.fail_while_finalizing, daemon=True).start()
time.sleep(0.2)
print("exiting")
"""


def test_an_exception_that_no_handler_takes_inside_the_module_ends_the_program_while_it_finalizes():
    for status, out, err in map(finish, [start(FAILING_INSIDE) for _ in range(3)]):
        assert (status, out) == (-signal.SIGABRT, "exiting\n"), err[-2000:]
        assert terminate_lines(err) == ["terminate called after throwing an instance of 'std::runtime_error'",
                                        "  what():  a call inside the module failed"], err[-2000:]


# Threads whose calls fail with a fault that the module reports, to a
# `sys.stderr` whose `write` lets go of the interpreter lock: the report is written while the
# module handles the exception. A thread that the interpreter ends in the middle of it meets the
# module's handler with that exception current: the interpreter's unwind all the same, so the
# thread is parked and the program exits as usual.
REPORTING_AT_EXIT = """
import sys, threading, time
import tessaro._ts
import tessaro_testhooks as hooks

class Slow:
    def write(self, text):
        time.sleep(0)
        return len(text)
    def flush(self):
        time.sleep(0)

def fail():
    while True:
        try:
            hooks.throw_unreported_fault()
        except BaseException:
            pass

sys.stderr = Slow()
for _ in range(int(sys.argv[1])):
    threading.Thread(target=fail, daemon=True).start()
time.sleep(0.2)
print("exiting")
"""


def test_threads_ended_while_the_module_reports_a_fault_do_not_end_the_process():
    for status, out, err in map(finish, [start(REPORTING_AT_EXIT, 16) for _ in range(10)]):
        assert (status, out, err) == (0, "exiting\n", ""), err[-2000:]


# Python code that the module calls (`road`: a predicate of filter, a Python pass, a value's
# `__float__` read by from_dicts, a `__del__` run by the module's drop) calls C++ code of another
# library that fails (`failure`: throws an exception that no handler takes, or calls std::terminate),
# through ctypes with the interpreter lock kept (PyDLL) or let go (CDLL). With `threads` 0 the main
# thread does it while the program runs; else that many daemon threads do it once the interpreter
# finalizes (their calls let go of the lock, wait for the finalization and then fail), and the
# finalization is held open, so that only the failure ends the program. "without": the same Python
# code called by the program itself.
# Garbage whose finalizer is `finalizer`, found by the collection that the next allocation of an
# object the collector tracks runs: no call of the module's names the finalizer.
ARM_COLLECTOR = """
def arm_collector(finalizer):
    import gc
    class Garbage:
        __del__ = finalizer
    gc.disable()
    cycle = Garbage()
    cycle.me = cycle
    del cycle
    gc.set_threshold(1)
    gc.enable()

def while_handling(finalizer, call):
    # `call` made as an exception is handled, with the collector armed: an error made there is made
    # at once, chained to that exception, and its making runs the collector.
    try:
        raise KeyError("handled")
    except KeyError:
        arm_collector(finalizer)
        call()
"""

FOREIGN = HOLD + ARM_COLLECTOR + """
import ctypes, sys, threading, time

road, failure, lock, module, threads, library = sys.argv[1:7]
threads = int(threads)
lib = (ctypes.PyDLL if lock == "kept" else ctypes.CDLL)(library)
lib.exit_roads_fail.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
finalizing = ctypes.cast(ctypes.pythonapi._Py_IsFinalizing, ctypes.c_void_p) if threads else None

def fail(*args):
    lib.exit_roads_fail(finalizing, b"a call of another library failed" if failure == "throw" else None)
    return 0.0

class Failing:
    __float__ = fail
    __del__ = fail

if module == "with":
    import tessaro._ts as ts

    class Pass(ts.PyTransformationPass):
        def name(self):
            return "Failing"
        def requires(self):
            return []
        def invalidates(self):
            return []
        def _forward(self, model, ctx):
            fail()
            return model, None

    def predicate():
        ts.PySolution([{"x": 0.0}], None, None, None, None, None, None, None, None, None, [ts.PyVtype.Real],
                      None).filter(fail)
    def python_pass():
        ts.PyPassManager([Pass()]).run(ts.PyModel("m", ts.PySense.Min, ts.PyEnvironment()))
    def from_dicts():
        ts.PySolution.from_dicts([{"x": Failing()}], ts.PyEnvironment(), None, None, None, None, None, None)
    Holder = ts.PyModelMetadata

    class Answer:
        # What an `__eq__` answers: true, and failing as it goes.
        __bool__ = lambda self: True
        __del__ = fail

    class Holding:
        # An object of the program where the module takes an environment or a variable: its
        # environment's attribute fails (or what it answers, as it is dropped), and so does its drop.
        def __init__(self, variable=None, fails_in="drop"):
            self.variable, self.fails_in = variable, fails_in
        @property
        def _env(self):
            return fail() if self.fails_in == "attribute" else Failing()
        @property
        def _v(self):
            return self.variable
        def __del__(self):
            if self.fails_in == "drop":
                fail()

    class Equal:
        # An object whose `__eq__` fails (`answer` None) or answers `answer()`.
        def __init__(self, answer=None):
            self.answer = answer
        def __eq__(self, other):
            return fail() if self.answer is None else self.answer()
        __hash__ = None

    def model():
        environment = ts.PyEnvironment()
        built = ts.PyModel("m", ts.PySense.Min, environment)
        return built, built.add_variable("x")

    class Fresh:
        # A sequence that is no list: its one item made as it is asked for, by `make`.
        def __init__(self, make):
            self.make = make
        def __len__(self):
            return 1
        def __getitem__(self, i):
            if i:
                raise IndexError(i)
            return self.make()

    class Generated(Fresh):
        # Its iterator a generator whose first item does not convert to a variable: the drop of
        # the iterator closes it.
        def __iter__(self):
            try:
                yield "no variable"
            finally:
                fail()

    def separate(variables):
        built, x = model()
        (x + 1).separate(variables(x))

    def constraint_key():
        import collections.abc
        built, x = model()
        class Key(str):
            __del__ = fail
        class Constraints(collections.abc.Mapping):
            def __getitem__(self, key):
                return x <= 1
            def __iter__(self):
                yield Key("c")
            def __len__(self):
                return 1
        built.add_constraints(Constraints(), None)

    def contained():
        built, x = model()
        built.add_constraint(x <= 1, "c")
        Equal() in built.constraints

    def unraisable():
        class Unprintable:
            def __str__(self):
                raise ValueError("no text")
        metadata = ts.PyModelMetadata()
        metadata["k"] = Unprintable()
        sys.unraisablehook = fail
        repr(metadata)

    def array_name():
        class Upper(str):
            upper = fail
        class Items(list):
            pass
        Items.__name__ = Upper("Items")
        ts.quicksum(Items([1.0]))

    def collected():
        built, x = model()
        variables = built.variables  # its call makes no object the collector tracks before the module's
        arm_collector(fail)
        variables()

    def argument_error():
        # An unexpected keyword while an exception is handled.
        built, x = model()
        add_variable = built.add_variable
        while_handling(fail, lambda: add_variable(unexpected=1))

    class Text:
        # An argument of an exception, whose str() is the exception's.
        __str__ = fail

    class Dropped(Exception):
        # An exception whose end fails: its drop, where the module clears it, runs no call of the
        # module's.
        __del__ = fail

    class Unprintable:
        def __str__(self):
            raise Dropped()

    class Path:
        # A path object whose `__fspath__` raises `error()`, or fails when that is None.
        def __init__(self, error=None):
            self.error = error
        def __fspath__(self):
            if self.error is None:
                fail()
            raise self.error()

    class Number:
        # A number whose `__float__` raises `error()`.
        def __init__(self, error):
            self.error = error
        def __float__(self):
            raise self.error()

    def on_alarm(work):
        # `work` with a signal handler that fails, once it has run a moment: a file that no writer
        # opens blocks the read, a power of a long sum computes for seconds. The alarm comes again
        # and again: one that lands after the module last looked for signals and before its open()
        # blocks is seen only when a later one cuts the open() short (a loaded machine hits that).
        import signal
        signal.signal(signal.SIGALRM, fail)
        signal.setitimer(signal.ITIMER_REAL, 0.2, 0.2)
        work()

    def fifo():
        import os, tempfile
        path = os.path.join(tempfile.mkdtemp(), "fifo")
        os.mkfifo(path)
        import pathlib
        return pathlib.Path(path)

    def power():
        environment = ts.PyEnvironment()
        built = ts.PyModel("m", ts.PySense.Min, environment)
        total = sum(built.add_variable(f"x{i}") for i in range(14))
        return lambda: total ** 40

    def fault_display():
        # A fault exception raised by a callback of a guarded member: the module writes its
        # traceback to `sys.stderr`, whose write fails there.
        import tessaro_testhooks as hooks
        fault = hooks.fault_exception()
        class Stderr:
            def write(self, text):
                if text.startswith("Traceback"):
                    fail()
                return len(text)
            def flush(self):
                pass
        def callback():
            raise fault("a fault in a callback")
        sys.stderr = Stderr()
        hooks.PyGuarded().call(callback)

    def layout_warning():
        import warnings
        import tessaro_testhooks as hooks
        warnings.simplefilter("always")
        warnings.showwarning = fail
        hooks.install_with_wrong_layout("version")

    class Missing:
        # A module in `sys.modules` whose attributes fail.
        __getattr__ = fail

    def datetime_import():
        timing = ts.PyTimer.start().stop()
        sys.modules["datetime"] = Missing()
        timing.start

    def numpy_import():
        import types
        solution = ts.PySolution([{"x": 0.0}], None, None, None, None, None, None, None, None, None,
                                 [ts.PyVtype.Real], None)
        sys.modules["numpy"] = types.ModuleType("numpy")
        sys.modules["numpy._core._multiarray_umath"] = sys.modules["numpy.core._multiarray_umath"] = Missing()
        solution.obj_values = object()

    def numpy_bool():
        verdict = type("numpy.bool", (), {"__bool__": fail})()
        ts.PySolution([{"x": 0.0}], None, None, None, None, None, None, None, None, None, [ts.PyVtype.Real],
                      None).filter(lambda view: verdict)

    ROADS = {
        "env_attribute": lambda: ts.PyModel("m", ts.PySense.Min, Holding(fails_in="attribute")),
        "env_attribute_drop": lambda: ts.PyModel("m", ts.PySense.Min, Holding(fails_in="none")),
        "bounds_answer_drop": lambda: ts.PyBounds(0.0, 1.0) != Equal(Answer),
        "environment_eq": lambda: ts.PyEnvironment() != Equal(),
        "unraisable_hook": unraisable,
        "array_name": array_name,
        "constraint_key_drop": constraint_key,
        "contains": contained,
        "sequence_item_drop": lambda: separate(lambda x: Fresh(lambda: Holding(x))),
        "generator_close": lambda: separate(lambda x: Generated(None)),
        "samples_item_drop": lambda: ts.PySolution.from_dicts(
            Fresh(lambda: type("Sample", (dict,), {"__del__": fail})({"x": 0.0})), ts.PyEnvironment(), None, None,
            None, None, None, None),
        "collected": collected,
        "argument_error": argument_error,
        "union_error_drop": lambda: ts.PyLpTranslator.to_ts(Path(lambda: TypeError(Unprintable()))),
        "argument_text": lambda: ts.PyTimer.start().stop().add_qpu(Number(lambda: TypeError(Text()))),
        "error_cleared_drop": lambda: ts.PyBounds(Number(Dropped), 1.0),
        "fspath": lambda: ts.PyLpTranslator.from_ts(model()[0], Path()),
        "signal_in_read": lambda: on_alarm(lambda: ts.PyLpTranslator.to_ts(fifo())),
        "signal_in_power": lambda: on_alarm(power()),
        "fault_display": fault_display,
        "layout_warning": layout_warning,
        "datetime_import": datetime_import,
        "numpy_import": numpy_import,
        "numpy_bool": numpy_bool,
    }
else:
    def predicate():
        fail(None)
    def python_pass():
        fail()
    def from_dicts():
        float(Failing())
    Holder = dict

def drop():
    holder = Holder()
    holder["k"] = Failing()
    del holder["k"]

call = {"predicate": predicate, "pass": python_pass, "from_dicts": from_dicts, "drop": drop}.get(road)
if call is None:
    # The roads of Python code that the module runs for any call, below: without the module, the
    # program calls what that code calls.
    call = ROADS[road] if module == "with" else fail

if threads == 0:
    print("calling", flush=True)
    call()
    print("returned")
else:
    for _ in range(threads):
        threading.Thread(target=call, daemon=True).start()
    hold_finalizing()
    time.sleep(0.2)
    print("exiting")
"""

CALLED_ROADS = ["predicate", "pass", "from_dicts", "drop"]


def assert_ends_as_without_the_module(road, failure, lock, threads, compare=True):
    """Runs FOREIGN without the module and, side by side, twice with it: each ends by SIGABRT with
    the runtime's lines, and (`compare`) the same lines."""
    library = roads_library()
    children = [start(FOREIGN, road, failure, lock, module, threads, library)
                for module in ("without", "with", "with")]
    out_expected = "exiting\n" if threads else "calling\n"
    results = list(map(finish, children))
    expected = terminate_lines(results[0][2])
    for status, out, err in results:
        assert (status, out) == (-signal.SIGABRT, out_expected), err[-2000:]
        lines = terminate_lines(err)
        assert lines and lines[0].startswith("terminate called"), err[-2000:]
        if compare:
            assert lines == expected, err[-2000:]
    if failure == "throw" and compare:
        assert expected == ["terminate called after throwing an instance of 'std::runtime_error'",
                            "  what():  a call of another library failed"]


@pytest.mark.parametrize("lock", ["kept", "let_go"])
@pytest.mark.parametrize("failure", ["throw", "terminate"])
@pytest.mark.parametrize("road", CALLED_ROADS)
def test_a_failure_of_other_code_that_the_modules_call_reaches_ends_the_program_as_without_it(road, failure, lock):
    assert_ends_as_without_the_module(road, failure, lock, 0)


# Python code that the module runs for a call of the program: an attribute of an argument, its
# drop, an `__eq__` and the drop of its answer, the unraisable hook, a method of a type's name, the
# drop of a mapping's key, of a sequence's item and of a generator that is not done, the collector.
PYTHON_CODE_ROADS = ["env_attribute", "env_attribute_drop", "bounds_answer_drop", "environment_eq",
                     "unraisable_hook", "array_name", "constraint_key_drop", "contains", "sequence_item_drop",
                     "generator_close", "samples_item_drop", "collected"]


@pytest.mark.parametrize("road", PYTHON_CODE_ROADS)
def test_an_exception_of_other_code_on_each_road_of_python_code_ends_the_program_as_without_the_module(road):
    assert_ends_as_without_the_module(road, "throw", "let_go", 0)


# Python code that the module runs outside the calls it makes for it by design: the collector in
# the making of an argument error (chained to an exception being handled); the drop of an exception
# where the module clears it (the text of a union's error, a bound's value); the str() of an
# argument error that a text format reads; a path's `__fspath__`; a signal handler where the module
# looks for signals (a read that blocks, the products of a power); the traceback of a fault
# exception written to `sys.stderr`; a warning's display; the import of `datetime` and of NumPy's
# interface; the truth of an object that passes for a NumPy boolean.
OUTSIDE_ROADS = ["argument_error", "union_error_drop", "error_cleared_drop", "argument_text", "fspath",
                 "signal_in_read", "signal_in_power", "fault_display", "layout_warning", "datetime_import",
                 "numpy_import", "numpy_bool"]


@pytest.mark.parametrize("failure", ["throw", "terminate"])
@pytest.mark.parametrize("road", OUTSIDE_ROADS)
def test_a_failure_of_other_code_that_python_code_outside_the_door_reaches_ends_the_program_as_without_it(
        road, failure):
    assert_ends_as_without_the_module(road, failure, "let_go", 0)


# Another library's `pthread_exit` (a forced unwind, through ctypes, which lets go of the interpreter
# lock) in Python code that the module runs where it once could not throw: the truth of a NumPy
# boolean, the str() of an argument error, the making of that error's object, and of the module's
# own errors while an exception is handled (a cast error, a borrow error: the interpreter makes the
# object at once to chain it, and the collector's finalizers run there). The thread ends and the
# program goes on, as without the module.
ENDING = ARM_COLLECTOR + """
import ctypes, os, sys, threading, time

road, module = sys.argv[1:3]
libc = ctypes.CDLL(None)
ended = None

def end_thread(*args):
    if threading.current_thread() is ended:
        libc.pthread_exit(None)

if module == "with":
    import tessaro._ts as ts

    class Text:
        __str__ = end_thread

    class Number:
        def __float__(self):
            raise TypeError(Text())

    def normalised():
        timing = ts.PyTimer.start().stop()
        arm_collector(end_thread)
        timing.add_qpu("no number")  # its TypeError is made where the module takes it

    verdict = type("numpy.bool", (), {"__bool__": end_thread})()
    solution = ts.PySolution([{"x": 0.0}], None, None, None, None, None, None, None, None, None,
                             [ts.PyVtype.Real], None)
    add_variable, remove_var = ts.PyModel("m", ts.PySense.Min, ts.PyEnvironment()).add_variable, solution.remove_var
    call = {"numpy_bool": lambda: solution.filter(lambda view: verdict),
            "argument_text": lambda: ts.PyTimer.start().stop().add_qpu(Number()),
            "normalised": normalised,
            "cast_error": lambda: while_handling(end_thread, lambda: add_variable(5)),
            # The predicate's solution is borrowed for the filter: "Already borrowed".
            "borrow_error": lambda: solution.filter(
                lambda view: while_handling(end_thread, lambda: remove_var("x")))}[road]
else:
    call = end_thread

ended = threading.Thread(target=call, daemon=True)
ended.start()
task = f"/proc/self/task/{ended.native_id}"
while os.access(task, os.F_OK):
    time.sleep(0.01)
print("ended")
"""


@pytest.mark.skipif(SANITIZED, reason="a thread that pthread_exit ends through the module's frames keeps the "
                    "address sanitizer's marks of their stack, which the C library gives to the next thread")
@pytest.mark.parametrize("road", ["numpy_bool", "argument_text", "normalised", "cast_error", "borrow_error"])
def test_another_librarys_end_of_a_thread_in_python_code_of_the_module_ends_the_thread(road):
    for status, out, err in map(finish, [start(ENDING, road, module) for module in ("without", "with", "with")]):
        assert (status, out, err) == (0, "ended\n", ""), err[-2000:]


# A longjmp that leaves a call into the module (outside the language's rules for C++ frames) runs no
# destructor: the thread's count of calls into the module stays raised for good, and the
# interpreter's end of that thread at exit, where it meets another library's frame that may not
# throw, is parked as if the thread were inside the module, and the program exits; the same thread
# without the jump ends the program as without the module ("noexcept_caller" above).
def test_a_longjmp_over_the_module_leaves_its_thread_counted_inside_it():
    status, out, err = finish(start(ROADS, "noexcept_caller_after_jump", "with", roads_library()))
    assert (status, out, err) == (0, "exiting\n", ""), err[-2000:]


# The module's own call that lets out an exception that is none of its own (a container read out of
# its bounds, a payload that is no exception class): the trampoline cannot tell it from another
# library's, and the process ends with it, as the runtime reports it.
NOT_OWN = """
import sys
import tessaro_testhooks as hooks

print("calling", flush=True)
getattr(hooks.PyGuarded(2), sys.argv[1])()
print("returned")
"""


@pytest.mark.parametrize("member, lines", [
    ("out_of_range", ["terminate called after throwing an instance of 'std::out_of_range'"]),
    ("foreign_payload", ["terminate called after throwing an instance of 'int'"]),
])
def test_an_exception_that_is_none_of_the_modules_ends_the_process(member, lines):
    status, out, err = finish(start(NOT_OWN, member))
    assert (status, out) == (-signal.SIGABRT, "calling\n"), err[-2000:]
    assert terminate_lines(err)[:1] == lines, err[-2000:]


@pytest.mark.parametrize("threads", [1, 16])
@pytest.mark.parametrize("failure", ["throw", "terminate"])
@pytest.mark.parametrize("road", CALLED_ROADS)
def test_a_failure_of_other_code_on_daemon_threads_at_exit_ends_the_program_as_without_the_module(
        road, failure, threads):
    # With many threads failing at once the runtime's lines of one may cut into another's.
    assert_ends_as_without_the_module(road, failure, "let_go", threads, compare=threads == 1)


# The module's reading of the interpreter's records made wrong: the check at import refuses it,
# installs no handler, and warns once.
WRONG_LAYOUT = """
import sys, warnings
import tessaro._ts
import tessaro_testhooks as hooks

with warnings.catch_warnings(record=True) as caught:
    warnings.simplefilter("always")
    kept = [hooks.install_with_wrong_layout(sys.argv[1]) for _ in range(2)]
print(kept, [(w.category.__name__, str(w.message)) for w in caught])
"""


@pytest.mark.parametrize("which", ["lock_holder", "finalizing", "finalizing_on_a_zero_word", "version"])
def test_a_layout_of_the_interpreter_that_does_not_agree_installs_no_parking_and_warns_once(which):
    status, out, err = finish(start(WRONG_LAYOUT, which))
    assert (status, err) == (0, "")
    assert out == str([True, True], ) + " " + str([(
        "RuntimeWarning", "tessaro._ts does not know the internal layout of this interpreter (it was built for "
        "CPython 3.11): a thread that the interpreter ends at exit while it is inside the module may end the "
        "process")]) + "\n"
