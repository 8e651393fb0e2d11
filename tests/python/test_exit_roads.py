"""Every call of std::terminate that is not the interpreter ending a thread inside the module ends
the program as the same program without the module ends: the runtime's message, SIGABRT, at once.
Only a thread that the interpreter ends inside the module is parked (test_exit.py). The other C++
code of a program comes from a small library of the tests (tests/exit_roads), loaded with ctypes.
Each case runs in children, several side by side, and a child that has not ended within 10 s
hangs."""
import os
import signal
import subprocess
import sys
import textwrap

import pytest

LIMIT = 10  # seconds: a child still running then hangs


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


# `road` decides what calls std::terminate; `module` whether the program imports the module and
# calls into it ("with") or not ("without"); what the module would hold is a dict then.
ROADS = """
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
    # Holds the finalization open: a program that must abort never races a normal exit against it.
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
    keeps_finalizing = Teardown(wait_for_ever)  # only the thread's abort ends the program
elif road == "del_at_teardown":
    terminating = Teardown(lib.exit_roads_terminate_now)
elif road == "del_in_the_modules_drop":
    holder = Holder()
    holder["k"] = Teardown(lib.exit_roads_terminate_now)
elif road == "exit_handler_beside_daemons":
    for _ in range(16):
        threading.Thread(target=replace, daemon=True).start()
    lib.exit_roads_terminate_at_exit()
    time.sleep(0.2)
print("exiting")
"""

ROAD_NAMES = ["exit_handler", "static_destructor", "joinable_thread", "foreign_terminate", "foreign_throw",
              "del_at_teardown", "del_in_the_modules_drop", "exit_handler_beside_daemons"]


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
FAILING_INSIDE = """
import threading, time
import tessaro._ts
import tessaro_testhooks as hooks

class Teardown:
    def __del__(self):
        while True:
            time.sleep(1)

keeps_finalizing = Teardown()
threading.Thread(target=hooks.fail_while_finalizing, daemon=True).start()
time.sleep(0.2)
print("exiting")
"""


def test_an_exception_that_no_handler_takes_inside_the_module_ends_the_program_while_it_finalizes():
    for status, out, err in map(finish, [start(FAILING_INSIDE) for _ in range(3)]):
        assert (status, out) == (-signal.SIGABRT, "exiting\n"), err[-2000:]
        assert terminate_lines(err) == ["terminate called after throwing an instance of 'std::runtime_error'",
                                        "  what():  a call inside the module failed"], err[-2000:]


# Threads whose calls fail with a C++ exception that the module reports as a fault, to a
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
            hooks.throw_foreign_exception()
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
