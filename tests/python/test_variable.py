"""Variables: creation and its order of checks, the properties, inversion, hashing, `is_equal`, the
texts, and handles whose variable is gone."""
import os
import random
import string
import subprocess
import sys

import pytest

from tessaro._ts import (PyBounds, PyEnvironment, PyNoActiveEnvironmentFoundError, PyUnbounded,
                         PyUnsupportedOperationError, PyVariable, PyVariableCreationError, PyVariableExistsError,
                         PyVariableNamesError, PyVariableNotExistingError, PyVtype)

START = "must start with an alphabetic character."
CONTENT = "must only contain alphanumeric characters, '_', ',', ')' or '('"
INVERTED = ("cannot create an inverted binary variable directly. Use the '.inv` method or the '~' "
            "operator.")


class Holder:
    def __init__(self, **attributes):
        vars(self).update(attributes)


class FailingAttribute:
    @property
    def _v(self):
        raise ValueError("not now")


def var_capsule(env):
    return PyVariable("probe", PyVtype.Binary, env=env)._to_capsule()[1]


# ---- creation ---------------------------------------------------------------------------------

@pytest.mark.parametrize("name", ["x", "X", "x1", "a_b", "x(1,2)", "x,y", "Ab_9(,)"])
def test_accepted_names(name):
    env = PyEnvironment()
    assert PyVariable(name, PyVtype.Binary, env=env).name == name
    assert name in env


@pytest.mark.parametrize("name, reason", [
    ("1x", START), ("_x", START), ("", START), ("~x", START), ("(x", START), ("éx", START),
    ("x y", CONTENT), ("x-y", CONTENT), ("xé", CONTENT), ("x~", CONTENT), ("x.y", CONTENT),
])
def test_refused_names(name, reason):
    env = PyEnvironment()
    with pytest.raises(PyVariableNamesError) as error:
        PyVariable(name, PyVtype.Binary, env=env)
    assert str(error.value) == f"variable name '{name}' invalid: {reason}"
    assert env.num_variables == 0


@pytest.mark.parametrize("vtype, bounds, error, text", [
    (PyVtype.Binary, PyBounds(0, 1), PyVariableCreationError, "invalid bounds: cannot set bounds for vtype Binary"),
    (PyVtype.Binary, PyBounds.binary(), PyVariableCreationError,
     "invalid bounds: cannot set bounds for vtype Binary"),
    (PyVtype.Spin, PyBounds(), PyVariableCreationError, "invalid bounds: cannot set bounds for vtype Spin"),
    (PyVtype.Integer, PyBounds(0.5), PyVariableCreationError,
     "invalid bounds: Invalid lower bound for integer variable."),
    (PyVtype.InvertedBinary, None, PyUnsupportedOperationError, "unsupported operation: " + INVERTED),
])
def test_refused_creations(vtype, bounds, error, text):
    env = PyEnvironment()
    with pytest.raises(error) as raised:
        PyVariable("x", vtype, bounds, env)
    assert str(raised.value) == text
    assert env.num_variables == 0


def test_order_of_checks():
    # Argument types first, in parameter order; then inversion; then the environment.
    with pytest.raises(TypeError, match="^argument 'name': 'int' object cannot be cast as 'str'$"):
        PyVariable(1, 0)
    with pytest.raises(TypeError, match="^argument 'vtype': 'int' object cannot be cast as 'PyVtype'$"):
        PyVariable("x", 0, bounds=5)
    with pytest.raises(TypeError, match=r"^argument 'bounds': Expected \(Py\)Bounds$"):
        PyVariable("x", PyVtype.Binary, 5, 5)
    with pytest.raises(TypeError, match=r"^argument 'env': Expected \(Py\)Environment$"):
        PyVariable("x", PyVtype.InvertedBinary, None, 5)
    with pytest.raises(PyUnsupportedOperationError):
        PyVariable("x", PyVtype.InvertedBinary)  # no environment anywhere
    with pytest.raises(PyNoActiveEnvironmentFoundError, match="^no active environment found.$"):
        PyVariable("1x", PyVtype.Binary, PyBounds())
    env = PyEnvironment()
    with pytest.raises(PyVariableNamesError):
        PyVariable("1x", PyVtype.Binary, PyBounds(), env)  # the name before the bounds
    PyVariable("x", PyVtype.Real, env=env)
    with pytest.raises(PyVariableExistsError, match="^variable exists: x$"):
        PyVariable("x", PyVtype.Binary, PyBounds(), env)  # a taken name before the bounds
    assert env.num_variables == 1


def test_arguments_by_keyword_and_wrapper():
    env = PyEnvironment()
    z = PyVariable(env=Holder(_env=env), bounds=Holder(_b=PyBounds(upper=7)), vtype=PyVtype.Integer, name="z")
    assert z.environment == env and z.bounds == PyBounds(0, 7)
    with pytest.raises(TypeError):
        type("Sub", (PyVariable,), {})


@pytest.mark.parametrize("vtype, bounds, expected", [
    (PyVtype.Binary, None, PyBounds.binary()),
    (PyVtype.Spin, None, PyBounds.spin()),
    (PyVtype.Integer, None, PyBounds.integer()),
    (PyVtype.Real, PyBounds(lower=-2.5), PyBounds(-2.5, PyUnbounded)),
    (PyVtype.Integer, PyBounds(upper=4), PyBounds(0, 4)),
    (PyVtype.Integer, PyBounds.spin(), PyBounds(-1, 1)),  # concrete bounds count as two given sides
])
def test_bounds_of_new_variables(vtype, bounds, expected):
    x = PyVariable("x", vtype, bounds, PyEnvironment())
    assert x.bounds == expected
    assert x.bounds is not x.bounds
    assert repr(x.bounds).startswith("Bounds(")  # concrete


# ---- properties, inversion, equality ----------------------------------------------------------

def test_properties():
    env = PyEnvironment()
    PyVariable("a", PyVtype.Spin, env=env)
    x = PyVariable("x", PyVtype.Real, env=env)
    assert (x.name, x.id) == ("x", 1)
    assert x.vtype == PyVtype.Real and x.vtype is not PyVtype.Real and type(x.vtype) is PyVtype
    assert x.environment == env and x.environment is not env and x.environment.id == env.id


def test_inversion():
    env = PyEnvironment()
    x = PyVariable("x", PyVtype.Binary, env=env)
    PyVariable("y", PyVtype.Binary, env=env)
    inverted = ~x
    assert (inverted.name, inverted.id, inverted.vtype) == ("~x", 2, PyVtype.InvertedBinary)
    assert inverted.bounds == PyBounds.binary()
    assert (~x).id == 2 and x.inv().is_equal(inverted) and env.num_variables == 3
    assert (~inverted).is_equal(x) and inverted.inv().is_equal(x)
    for vtype in (PyVtype.Spin, PyVtype.Integer, PyVtype.Real):
        other = PyVariable(f"v{int(vtype)}", vtype, env=env)
        for invert in (lambda v: ~v, lambda v: v.inv()):
            with pytest.raises(PyUnsupportedOperationError, match="^unsupported operation: not$"):
                invert(other)
    assert env.num_variables == 6


def test_is_equal():
    a, b = PyEnvironment(), PyEnvironment()
    x = PyVariable("x", PyVtype.Binary, env=a)
    y = PyVariable("y", PyVtype.Binary, env=a)
    x_in_b = PyVariable("x", PyVtype.Binary, env=b)
    PyVariable("y", PyVtype.Binary, env=b)
    assert x.is_equal(a.get_variable("x")) and x.is_equal(Holder(_v=x))
    assert not x.is_equal(y)
    assert x.is_equal(x_in_b)  # the same id, and a's contents are in b
    PyVariable("z", PyVtype.Binary, env=a)
    assert not x.is_equal(x_in_b) and x_in_b.is_equal(x)  # one-sided
    for other in (5, None, "x", Holder(_v=Holder(_v=x)), FailingAttribute(), a):
        with pytest.raises(TypeError, match=r"^argument 'other': Expected \(Py\)Variable$") as raised:
            x.is_equal(other)
        assert raised.value.__cause__ is None


# ---- hashing ----------------------------------------------------------------------------------

def test_hash_is_the_hash_of_the_name():
    rng = random.Random(20240501)
    names = list(dict.fromkeys(
        rng.choice(string.ascii_letters) + "".join(rng.choices(string.ascii_letters + string.digits + "_,()",
                                                               k=rng.randint(0, 40)))
        for _ in range(50)))
    env = PyEnvironment()
    variables = [PyVariable(name, PyVtype.Binary, env=env) for name in names]
    variables.append(~variables[0])
    # Equal names hash alike whatever the environment and the type.
    assert hash(PyVariable(names[0], PyVtype.Real, env=PyEnvironment())) == hash(variables[0])
    script = ("import sys\n"
              "for line in sys.stdin.read().splitlines():\n"
              "    print(hash(line.encode() + b'\\xff'))\n")
    oracle = subprocess.run([sys.executable, "-c", script], input="\n".join(v.name for v in variables),
                            capture_output=True, text=True, check=True,
                            env=dict(os.environ, PYTHONHASHSEED="0"))
    assert [int(h) for h in oracle.stdout.split()] == [hash(v) for v in variables]


# ---- texts ------------------------------------------------------------------------------------

@pytest.mark.parametrize("name, vtype, bounds, text", [
    ("x", PyVtype.Binary, None, "x: Binary"),
    ("s", PyVtype.Spin, None, "s: Spin"),
    ("z", PyVtype.Integer, None, "z: Integer(lower=0)"),
    ("z", PyVtype.Integer, PyBounds(-0.0, 10), "z: Integer(lower=0, upper=10)"),
    ("r", PyVtype.Real, PyBounds(lower=-1.5), "r: Real(lower=-1.5)"),
    ("w", PyVtype.Real, PyBounds(PyUnbounded, 5), "w: Real(upper=5)"),
    ("v", PyVtype.Real, PyBounds(PyUnbounded), "v: Real"),
])
def test_texts(name, vtype, bounds, text):
    env = PyEnvironment()
    var = PyVariable(name, vtype, bounds, env)
    assert str(var) == text
    assert repr(var) == f'Variable(name="{name}", vtype={repr(vtype).split(".")[1]}, id=0, env={env.id})'


# ---- handles whose variable is gone -----------------------------------------------------------

DEAD_USES = {
    "name": lambda v: v.name,
    "id": lambda v: v.id,
    "vtype": lambda v: v.vtype,
    "bounds": lambda v: v.bounds,
    "environment": lambda v: v.environment,
    "hash": hash,
    "str": str,
    "repr": repr,
    "invert": lambda v: ~v,
    "inv": lambda v: v.inv(),
}


@pytest.mark.parametrize("use", DEAD_USES.values(), ids=DEAD_USES.keys())
def test_dead_handle(use):
    env = PyEnvironment()
    dead = PyVariable._from_capsule((10**9, var_capsule(env)))
    with pytest.raises(PyVariableNotExistingError, match="^variable does not exist: 1000000000$"):
        use(dead)
    assert dead.is_equal(dead) and env.num_variables == 1
