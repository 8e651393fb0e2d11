"""Environments: creation, access, the active environment of `with env:`, comparison, text, and the
resident memory of many short-lived handles."""
import gc
import os
import threading

import pytest
import tessaro_testhooks as th

from tessaro._ts import (PyBounds, PyEnvironment, PyMultipleActiveEnvironmentsError,
                         PyNoActiveEnvironmentFoundError, PyVariable, PyVariableNotExistingError, PyVtype)


def active():
    """The id of the active environment, or None."""
    try:
        return PyEnvironment._from_ctx().id
    except PyNoActiveEnvironmentFoundError as error:
        assert str(error) == "no active environment found."
        return None


class Wrapper:
    def __init__(self, env):
        self._env = env


def env_with(*names, vtype=PyVtype.Integer, bounds=None):
    env = PyEnvironment()
    for name in names:
        PyVariable(name, vtype, bounds, env)
    return env


# ---- creation and access ----------------------------------------------------------------------

def test_empty_environment():
    env = PyEnvironment()
    assert (env.num_variables, env.variables()) == (0, [])
    assert str(env) == f"Environment {env.id}\n  "
    assert repr(env).startswith("<builtins.PyEnvironment object at 0x")
    with pytest.raises(TypeError):
        PyEnvironment(1)
    with pytest.raises(TypeError):
        type("Sub", (PyEnvironment,), {})


def test_ids_increase():
    ids = [PyEnvironment().id for _ in range(5)]
    assert ids == sorted(ids) and len(set(ids)) == 5


def test_variables_by_name_and_in_order():
    env = PyEnvironment()
    x = PyVariable("x", PyVtype.Binary, env=env)
    PyVariable("y", PyVtype.Spin, env=env)
    inverted = ~x
    assert env.num_variables == 3
    assert [v.name for v in env.variables()] == ["x", "y", "~x"]
    assert env.get_variable("~x").is_equal(inverted)
    assert env.get_variable("x").is_equal(x) and env.get_variable("x") is not x
    assert ("~x" in env, "y" in env, "z" in env) == (True, True, False)
    assert str(env) == f"Environment {env.id}\n  x, y, ~x"
    with pytest.raises(PyVariableNotExistingError, match="^variable does not exist: z$"):
        env.get_variable("z")
    with pytest.raises(TypeError, match="^argument 'varname': 'PyVariable' object cannot be cast as 'str'$"):
        x in env
    with pytest.raises(TypeError, match="^argument 'name': 'int' object cannot be cast as 'str'$"):
        env.get_variable(1)


# ---- the active environment -------------------------------------------------------------------

def test_with_gives_another_object_on_the_same_environment():
    env = PyEnvironment()
    assert active() is None
    with env as entered:
        assert entered == env and entered is not env and entered.id == env.id
        assert active() == env.id and PyEnvironment._from_ctx() is not env
        x = PyVariable("x", PyVtype.Binary)
        other = PyEnvironment()
        PyVariable("y", PyVtype.Binary, env=other)  # an explicit env wins over the active one
    assert active() is None
    assert x.environment == env and [v.name for v in env.variables()] == ["x"]
    assert other.num_variables == 1
    with pytest.raises(PyNoActiveEnvironmentFoundError, match="^no active environment found.$"):
        PyVariable("z", PyVtype.Binary)


@pytest.mark.parametrize("same", [True, False], ids=["same", "other"])
def test_nested_with_is_refused_and_keeps_the_outer_environment(same):
    outer = PyEnvironment()
    inner = outer if same else PyEnvironment()
    with outer:
        with pytest.raises(PyMultipleActiveEnvironmentsError, match="^multiple active environments are not allowed$"):
            with inner:
                pass
        assert active() == outer.id
    assert active() is None


def test_leaving_any_block_empties_the_slot():
    a, b = PyEnvironment(), PyEnvironment()
    assert b.__exit__(None, None, None) is None  # outside any block: nothing happens
    with a:
        assert b.__exit__(1, "two", object()) is None
        assert active() is None
    with pytest.raises(KeyError) as raised:
        with a:
            raise KeyError("k")
    assert raised.value.args == ("k",)
    assert active() is None


def test_active_environment_stays_alive_without_other_references():
    with PyEnvironment():
        PyVariable("x", PyVtype.Binary)
        gc.collect()
        assert [v.name for v in PyEnvironment._from_ctx().variables()] == ["x"]


def test_threads_do_not_share_the_active_environment():
    env = PyEnvironment()
    seen = {}

    def other_thread():
        seen["before"] = active()
        with PyEnvironment() as own:
            seen["own"] = active() == own.id
        try:
            PyVariable("t", PyVtype.Binary)
        except PyNoActiveEnvironmentFoundError:
            seen["variable"] = "refused"

    with env:
        thread = threading.Thread(target=other_thread)
        thread.start()
        thread.join()
        assert active() == env.id
    assert seen == {"before": None, "own": True, "variable": "refused"}


# ---- comparison -------------------------------------------------------------------------------

def test_equal_contents_is_one_sided():
    a = env_with("x")
    b = env_with("x", "y")
    assert a.equal_contents(b) and not b.equal_contents(a)
    assert PyEnvironment().equal_contents(a)
    assert a.equal_contents(Wrapper(b))
    assert not a.equal_contents(env_with("x", vtype=PyVtype.Real))
    assert not a.equal_contents(env_with("x", bounds=PyBounds(0, 5)))
    nan = env_with("x", vtype=PyVtype.Real, bounds=PyBounds(upper=float("nan")))
    assert not nan.equal_contents(nan)
    with pytest.raises(TypeError, match=r"^argument 'other': Expected \(Py\)Environment$"):
        a.equal_contents(5)


@pytest.mark.parametrize("other, equal", [
    (lambda env: env, True),
    (lambda env: PyVariable("v", PyVtype.Binary, env=env).environment, True),
    (lambda env: Wrapper(env), True),
    (lambda env: PyEnvironment(), False),  # same (empty) contents, another id
    (lambda env: 5, False),
    (lambda env: None, False),
    (lambda env: Wrapper(Wrapper(env)), False),
])
def test_equality(other, equal):
    env = PyEnvironment()
    operand = other(env)
    assert (env == operand) is equal and (env != operand) is (not equal)
    assert (operand == env) is equal


def test_no_order_and_no_hash():
    env = PyEnvironment()
    for compare in ("env < env", "env <= env", "env > env", "env >= env"):
        with pytest.raises(TypeError):
            eval(compare)
    with pytest.raises(TypeError):
        hash(env)


# ---- memory -----------------------------------------------------------------------------------

def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def under_sanitizer():
    return "asan" in os.environ.get("LD_PRELOAD", "")


def test_handles_leave_memory_flat():
    env = PyEnvironment()
    x = PyVariable("x", PyVtype.Binary, env=env)
    PyVariable("n", PyVtype.Integer, PyBounds(upper=3), env=env)

    def handles(rounds):
        for _ in range(rounds):
            env.get_variable("n")
            ~x
            x.bounds

    def environments(rounds):
        for _ in range(rounds):
            fresh = PyEnvironment()
            for name in ("a", "b", "c"):
                PyVariable(name, PyVtype.Binary, env=fresh)
            ~fresh.get_variable("a")
            assert th.handle_count(fresh) == 1  # every variable object has let go of it

    # The sanitizer keeps freed memory in quarantine: there the loops only run.
    rounds = 10**5 if under_sanitizer() else 10**6
    handles(rounds // 10)
    environments(10**3)
    before, count = resident_bytes(), th.handle_count(env)
    handles(rounds)
    environments(10**4)
    grown = resident_bytes() - before
    assert (env.num_variables, th.handle_count(env)) == (3, count)
    if not under_sanitizer():
        assert grown < 16 * 2**20, f"resident memory grew by {grown} bytes"
