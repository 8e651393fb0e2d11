"""A program that embeds the interpreter (tests/embed/embed_reinit.c, built with the tests) finds
the module working, or refused with an ImportError that says why: after Py_FinalizeEx and
Py_Initialize, and in the main interpreter after a sub-interpreter asked for it first. Never a
module of None attributes."""
import os
import subprocess
import sys

import pytest

WORKS = "works: PyExpression 1"
SUB_REFUSED = ("sub-interpreter ImportError: tessaro._ts does not support sub-interpreters: it can be imported in "
               "the main interpreter only")


def embed(road):
    build = os.environ.get("TESSARO_BUILD_DIR")
    program = os.path.join(build, "testlib", "embed_reinit") if build else None
    if program is None or not os.path.exists(program):
        pytest.skip("no embedding program: the build found no embedding library of the interpreter")
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    run = subprocess.run([program, road], env=env, capture_output=True, text=True, timeout=300)
    assert (run.returncode, run.stderr) == (0, ""), run.stderr[-3000:]
    return run.stdout.splitlines()


def test_an_interpreter_initialised_again_is_refused_the_module_with_the_reason():
    first, second = embed("reinit")
    assert first == WORKS
    assert second == ("ImportError: tessaro._ts cannot be imported again after the interpreter that imported it "
                      "was finalized (Py_FinalizeEx): its classes and objects were that interpreter's and are gone, "
                      "and it makes them once per process; import it in a new process")


@pytest.mark.parametrize("road", ["sub_first", "sub_alive"])
def test_a_sub_interpreter_that_asks_first_does_not_lock_the_main_interpreter_out(road):
    assert embed(road) == [SUB_REFUSED, WORKS]
