"""A program that exits with threads inside the module: every reference the module drops before
the interpreter ends a thread runs its finalizers, and a thread that the interpreter ends inside a
frame of the module that may not throw does not end the process. Each case runs in children,
several side by side."""
import os
import subprocess
import sys
import textwrap

import pytest


def start(code, *args):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    return subprocess.Popen([sys.executable, "-P", "-c", textwrap.dedent(code), *map(str, args)], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


# Seconds after which a child still running hangs: a child takes about a second alone, and a minute
# among many more busy processes than the machine has cores.
LIMIT = 300


def finish(child):
    out, err = child.communicate(timeout=LIMIT)
    return child.returncode, out, err


# Four lines, each written to a buffered file that only the module holds once the program lets go
# of its holders (a Python pass of a pass manager owns one, a metadata value is one): they reach
# the disk when the module's drop closes the file. `road` decides on which thread and when the
# holders go, each after whatever the module's import registered for exit.
DROPS_AT_EXIT = """
import atexit, queue, sys, threading

road, log = sys.argv[1], sys.argv[2]
jobs = queue.Queue()
gate = threading.Event()

def worker():
    gate.wait()
    while (job := jobs.get()) is not None:
        job()

thread = threading.Thread(target=worker, daemon=True)
thread.start()

def drain():
    gate.set()
    jobs.put(None)
    thread.join()

def started_and_joined():
    holders = jobs.get()
    joined = threading.Thread(target=holders.clear)
    joined.start()
    joined.join()

if road == "worker_drained_by_callback":
    atexit.register(drain)
elif road == "thread_of_callback":
    atexit.register(started_and_joined)

import tessaro._ts as ts

class Logging(ts.PyTransformationPass):
    def __init__(self, line):
        super().__init__()
        self.file = open(log, "a")
        self.file.write(line)
    def name(self):
        return "Logging"
    def requires(self):
        return []
    def invalidates(self):
        return []
    def _forward(self, model, ctx):
        return model, None

holders = [ts.PyPassManager([Logging("pass 1\\n")]), ts.PyPassManager([Logging("pass 2\\n")])]
for i in (1, 2):
    md = ts.PyModelMetadata()
    md["file"] = open(log, "a")
    md["file"].write(f"value {i}\\n")
    holders.append(md)
del md

if road == "worker_drained_by_callback":
    jobs.put(holders.clear)
elif road == "thread_of_callback":
    jobs.put(holders)
elif road == "after_run_exitfuncs":
    atexit._run_exitfuncs()
    dropping = threading.Thread(target=holders.clear)
    dropping.start()
    dropping.join()
del holders
print("exiting")
"""


@pytest.mark.parametrize("road", ["worker_drained_by_callback", "thread_of_callback", "after_run_exitfuncs"])
def test_drops_off_the_main_thread_during_exit_run_their_finalizers(road, tmp_path):
    logs = [tmp_path / f"log{i}" for i in range(4)]
    for status, out, err in map(finish, [start(DROPS_AT_EXIT, road, log) for log in logs]):
        assert (status, out, err) == (0, "exiting\n", "")
    for log in logs:
        assert sorted(log.read_text().splitlines()) == ["pass 1", "pass 2", "value 1", "value 2"]


# Threads that replace metadata values, whose finalizer lets go of the interpreter lock: at exit the
# interpreter ends most of them inside the module's drop of the old value. In this program and the
# next the threads wait at a gate until all are started: the main thread, which waits for each
# start, would otherwise win the interpreter lock from the busy ones once per thread (seconds on a
# loaded machine, minutes on a very loaded one).
REPLACING_AT_EXIT = """
import sys, threading, time
import tessaro._ts as ts

class Value:
    def __del__(self):
        time.sleep(0)

def replace():
    gate.wait()
    md = ts.PyModelMetadata()
    while True:
        md["k"] = Value()

gate = threading.Event()
for _ in range(int(sys.argv[1])):
    threading.Thread(target=replace, daemon=True).start()
gate.set()
time.sleep(0.2)
print("exiting")
"""


# Threads whose calls fail to convert an argument: the module makes the error's objects in frames
# that may not throw, and making an object may run the collector there, with the finalizers of the
# garbage it finds, which let go of the interpreter lock.
COLLECTING_AT_EXIT = """
import gc, sys, threading, time
import tessaro._ts as ts

class Cycle:
    def __del__(self):
        time.sleep(0)

def convert():
    gate.wait()
    while True:
        cycle = Cycle()
        cycle.me = cycle
        del cycle
        try:
            ts.PyVariable("x", 123)
        except TypeError:
            pass

gate = threading.Event()
gc.set_threshold(1)
for _ in range(int(sys.argv[1])):
    threading.Thread(target=convert, daemon=True).start()
gate.set()
time.sleep(0.2)
print("exiting")
"""


@pytest.mark.parametrize("program, threads, children", [(REPLACING_AT_EXIT, 48, 6), (COLLECTING_AT_EXIT, 16, 20)],
                         ids=["drop", "collector"])
def test_threads_ended_inside_a_frame_that_may_not_throw_do_not_end_the_process(program, threads, children):
    for status, out, err in map(finish, [start(program, threads) for _ in range(children)]):
        assert (status, out) == (0, "exiting\n"), err[-2000:]
        assert err == ""


# Ten exits of a forked child, before and while a thread of the parent is inside a drop of the
# module (a finalizer that sleeps for an hour): the child holds only the forking thread, and its
# exit waits for nothing. An exit that waited for the thread hangs; one that waited for any time of
# its own, or for a lock, blocks: a voluntary context switch more (getrusage's ru_nvcsw, which no
# load of the machine adds to: being preempted counts apart). The kernel's own exit counts one
# switch, or none when the parent reads the count first, and a page read back from disk counts one
# more: the middle count of ten is compared, with the kernel's one allowed.
FORKED_EXIT = """
import os, threading, time
import tessaro._ts as ts

def middle_waits():
    waits = []
    for _ in range(10):
        pid = os.fork()
        if pid == 0:
            raise SystemExit(0)  # the interpreter's whole exit
        _, status, usage = os.wait4(pid, 0)
        assert status == 0, status
        waits.append(usage.ru_nvcsw)
    return sorted(waits)[5]

inside = threading.Event()

class Sleeping:
    def __del__(self):
        inside.set()
        time.sleep(3600)

def drop():
    md = ts.PyModelMetadata()
    md["k"] = Sleeping()
    del md["k"]

without = middle_waits()
threading.Thread(target=drop, daemon=True).start()
inside.wait()
print(without, middle_waits())
"""


def test_a_forked_child_exits_without_waiting_while_a_thread_is_inside_a_drop():
    status, out, err = finish(start(FORKED_EXIT))
    assert (status, err) == (0, "")
    without, inside = map(int, out.split())
    assert inside <= max(1, without), (without, inside)
