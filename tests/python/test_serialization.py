"""Environments, expressions, constraint collections and models to bytes and back: the container
and message bytes written out by hand from the protobuf rules, the zstd tool reading our frames (and
we reading its), the arguments and their errors, the errors of the read road, and property tests
over random environments, expressions and models."""
import itertools
import random
import re
import shutil
import struct
import subprocess

import numpy as np
import pytest
import tessaro._ts as ts
import tessaro_testhooks as th
from hypothesis import given, settings
from hypothesis import strategies as st

from tessaro._ts import (PyBounds, PyComparator, PyConstraint, PyConstraintCollection, PyDecodeError,
                         PyDifferentEnvsError, PyEnvironment, PyExpression, PyInternalPanicError, PyModel, PySense,
                         PyIntegerToBinaryPass, PyPassManager, PySolution, PyUnbounded, PyVariable,
                         PyVariableNotExistingError, PyVtype)

import pass_differential

CLASSES = [PyEnvironment, PyExpression, PyConstraintCollection, PyModel]
ON_ENV = (PyExpression, PyConstraintCollection)  # read against an environment given to `decode`
LE, EQ, GE = PyComparator.Le, PyComparator.Eq, PyComparator.Ge


# ---- protobuf by hand -------------------------------------------------------------------------

def varint(n):
    out = bytearray()
    while True:
        low, n = n & 0x7F, n >> 7
        out.append(low | (0x80 if n else 0))
        if not n:
            return bytes(out)


def delimited(number, payload):
    return varint(number << 3 | 2) + varint(len(payload)) + payload


def container(payload, compressed=False):
    """SerVersioned {version 0, SerCompressed {compressed, payload}}; empty fields left out."""
    inner = (b"\x08\x01" if compressed else b"") + (delimited(2, payload) if payload else b"")
    return delimited(2, inner) if inner else b""


def fields(message):
    """(number, value) of each varint or length-delimited field of a message."""
    at, out = 0, []
    while at < len(message):
        key, at = read_varint(message, at)
        if key & 7 == 0:
            value, at = read_varint(message, at)
        else:
            assert key & 7 == 2
            size, at = read_varint(message, at)
            value, at = message[at:at + size], at + size
        out.append((key >> 3, value))
    return out


def read_varint(data, at):
    value = shift = 0
    while True:
        byte = data[at]
        value, shift, at = value | (byte & 0x7F) << shift, shift + 7, at + 1
        if byte < 0x80:
            return value, at


def payload_of(data):
    """The payload and the compressed flag of a version-0 container."""
    (outer,) = fields(data) or [(2, b"")]
    inner = dict(fields(outer[1]))
    return inner.get(2, b""), bool(inner.get(1, 0))


def hexbytes(text):
    return bytes.fromhex(text.replace(" ", ""))


def double(value):
    return struct.pack("<d", value).hex()


# ---- fixtures -----------------------------------------------------------------------------------

def env_of(*specs):
    """An environment of (name, vtype, bounds) variables."""
    env = PyEnvironment()
    for name, vtype, *bounds in specs:
        PyVariable(name, vtype, *bounds, env=env)
    return env


def described(env):
    """Everything an environment holds, in its order."""
    return [(v.id, v.name, int(v.vtype), side(v.bounds.lower), side(v.bounds.upper)) for v in env.variables()]


def side(value):
    return "unbounded" if value is PyUnbounded else value


def terms(e):
    """The terms of an expression by variable id, without the zero biases, which a reader drops."""
    return (e.get_offset(),
            {v.id: b for v, b in e.linear_items() if b != 0.0},
            {(u.id, v.id): b for u, v, b in e.quadratic_items() if b != 0.0},
            {tuple(v.id for v in vs): b for vs, b in e.higher_order_items() if b != 0.0})


def has_zero_bias(e):
    return (any(b == 0.0 for _, b in e.linear_items()) or any(b == 0.0 for _, _, b in e.quadratic_items())
            or any(b == 0.0 for _, b in e.higher_order_items()))


def removed(env, *names):
    for name in names:
        th.remove_variable(env.get_variable(name))
    return env


# ---- bytes written ------------------------------------------------------------------------------

def test_empty_environment_and_expression():
    env = PyEnvironment()
    assert env.encode(compress=False) == hexbytes("12 05 12 03 98 01 01")
    assert PyExpression(env).encode(compress=False) == b""
    for data in (b"", env.encode(), env.encode(False)):
        decoded = PyEnvironment.decode(data)
        assert described(decoded) == [] and decoded.id != env.id
        assert PyVariable("a", PyVtype.Binary, env=decoded).id == 0
    e = PyExpression.decode(b"", env)
    assert terms(e) == (0.0, {}, {}, {}) and not e.has_quadratic() and not e.has_higher_order()


# (environment, its payload in hexadecimal); the fields by number: 2 varcount, 3 binary,
# 5 integer, 7 binary_names, 9 integer_names, 11/12 integer_bounds_has_lower/upper,
# 13/14 integer_bounds_lower/upper, 19 variables_len, 20 ghosts, 21/22 inverted_binary and names.
ENVIRONMENTS = [
    pytest.param(lambda: removed(env_of(("x0", PyVtype.Binary), ("x1", PyVtype.Binary), ("x2", PyVtype.Binary)), "x1"),
                 "10 02 1a 02 00 02 3a 02 78 30 3a 02 78 32 98 01 03 a2 01 01 01", id="ghost"),
    pytest.param(lambda: removed(env_of(("a", PyVtype.Binary), ("b", PyVtype.Binary)), "a"),
                 "10 01 1a 01 01 3a 01 62 98 01 02 a2 01 01 00", id="ghost-0"),
    pytest.param(lambda: env_of(("n", PyVtype.Integer, PyBounds(PyUnbounded, 5))),
                 f"10 01 2a 01 00 4a 01 6e 5a 01 00 62 01 01 72 08 {double(5.0)} 98 01 01", id="bounds"),
    pytest.param(lambda: env_of(("m", PyVtype.Integer, PyBounds(PyUnbounded, 1)),
                                ("n", PyVtype.Integer, PyBounds(2, 3))),
                 f"10 02 2a 02 00 01 4a 01 6d 4a 01 6e 5a 02 00 01 62 02 01 01 6a 08 {double(2.0)} "
                 f"72 10 {double(1.0)}{double(3.0)} 98 01 02", id="bounds-in-order"),
]


@pytest.mark.parametrize("make, payload", ENVIRONMENTS)
def test_environment_bytes(make, payload):
    env = make()
    assert env.encode(compress=False) == container(hexbytes(payload))
    decoded = PyEnvironment.decode(env.encode())
    assert described(decoded) == described(env) and decoded.encode(False) == env.encode(False)


def test_inverted_partner_and_next_id():
    env = env_of(("x", PyVtype.Binary))
    ~env.get_variable("x")
    assert env.encode(False) == container(hexbytes("10 02 1a 01 00 3a 01 78 98 01 02 aa 01 01 01 b2 01 02 7e 78"))
    decoded = PyEnvironment.decode(env.encode())
    assert (~decoded.get_variable("x")).is_equal(decoded.get_variable("~x"))
    assert decoded.get_variable("~x").vtype == PyVtype.InvertedBinary
    # Ids 0 to 9 with 9 removed: `variables_len` 9, and the next variable takes id 9 again.
    env = removed(env_of(*[(f"v{i}", PyVtype.Spin) for i in range(10)]), "v9")
    assert payload_of(env.encode(False))[0].endswith(hexbytes("98 01 09"))
    assert PyVariable("w", PyVtype.Spin, env=PyEnvironment.decode(env.encode())).id == 9


@pytest.mark.parametrize("build, payload", [
    (lambda x: 2 * x, "08 01 12 01 01 22 08 00 00 00 00 00 00 00 40"),
    (lambda x: PyExpression.const(2.5, x.environment), "19" + double(2.5)),
    (lambda x: x - x + 1, "08 01 12 01 01 19" + double(1.0) + "22 08" + double(0.0)),
])
def test_expression_bytes(build, payload):
    env = env_of(("x0", PyVtype.Binary))
    e = build(env.get_variable("x0"))
    assert e.encode(compress=False) == container(hexbytes(payload))
    decoded = PyExpression.decode(e.encode(), env)
    assert terms(decoded) == terms(e) and not has_zero_bias(decoded)


# ---- the zstd frame -----------------------------------------------------------------------------

@pytest.mark.skipif(shutil.which("zstd") is None, reason="no zstd tool")
def test_frames_read_by_the_zstd_tool_and_back():
    env = env_of(*[(f"x{i}", PyVtype.Binary) for i in range(50)])
    xs = env.variables()
    e = sum((i * xs[i] * xs[(i * 7) % 50] for i in range(1, 50)), xs[0] * xs[1] * xs[2])
    for obj in (env, e):
        plain, _ = payload_of(obj.encode(False))
        for data in (obj.encode(), obj.encode(True, None), obj.encode(level=1), obj.encode(compress=np.True_)):
            frame, compressed = payload_of(data)
            assert compressed and subprocess.run(["zstd", "-d", "-c"], input=frame, capture_output=True,
                                                 check=True).stdout == plain
    frame = subprocess.run(["zstd", "-19", "-c"], input=payload_of(e.encode(False))[0], capture_output=True,
                           check=True).stdout
    assert PyExpression.decode(container(frame, compressed=True), env).encode(False) == e.encode(False)


# ---- arguments ----------------------------------------------------------------------------------

ENCODE_DOC = {
    PyEnvironment: "Serialize the environment into a compact binary format.\n\nThis is the preferred method for "
                   "persisting an environment's state.\n\nParameters\n----------\ncompress : bool, optional\n    "
                   "Whether to compress the binary output. Default is `True`.\nlevel : int, optional\n    Compression "
                   "level (e.g., from 0 to 9). Default is `3`.\n\nReturns\n-------\nbytes\n    Encoded binary "
                   "representation of the environment.\n\nRaises\n------\nIOError\n    If serialization fails.",
    PyExpression: "Serialize the expression into a compact binary format.\n\nParameters\n----------\ncompress : bool, "
                  "optional\n    Whether to compress the data. Default is True.\nlevel : int, optional\n    "
                  "Compression level (0\u20139). Default is 3.\n\nReturns\n-------\nbytes\n    Encoded representation "
                  "of the expression.\n\nRaises\n------\nIOError\n    If serialization fails.",
    PyConstraintCollection: "Serialize the constraint collection to a binary blob.\n\nParameters\n----------\n"
                            "compress : bool, optional\n    Whether to compress the result. Default is True.\nlevel : "
                            "int, optional\n    Compression level (0\u20133). Default is 3.\n\nReturns\n-------\n"
                            "bytes\n    Encoded representation of the constraints.\n\nRaises\n------\nIOError\n    "
                            "If serialization fails.",
    PyModel: "Serialize the model into a compact binary format.\n\nParameters\n----------\ncompress : bool, optional"
             "\n    Whether to compress the binary output. Default is True.\nlevel : int, optional\n    Compression "
             "level (0\u20139). Default is 3.\n\nReturns\n-------\nbytes\n    Encoded model representation.\n\n"
             "Raises\n------\nIOError\n    If serialization fails.",
}
DECODE_DOC = {
    PyEnvironment: None,
    PyExpression: "Reconstruct an expression from encoded bytes.\n\nParameters\n----------\ndata : bytes\n    Binary "
                  "blob returned by `encode()`.\n\nReturns\n-------\nExpression\n    Deserialized expression object."
                  "\n\nRaises\n------\nDecodeError\n    If decoding fails due to corruption or incompatibility.",
    PyConstraintCollection: None,
    PyModel: "Reconstruct a model from encoded bytes.\n\nParameters\n----------\ndata : bytes\n    Binary blob "
             "returned by `encode()`.\n\nReturns\n-------\nModel\n    Deserialized model object.\n\nRaises\n"
             "------\nDecodeError\n    If decoding fails due to corruption or incompatibility.",
}
# The closing words of the two alias docstrings: "See `encode()` for {}." and "See `decode()` for {}.".
DETAILS = {PyEnvironment: ("full usage details",) * 2, PyExpression: ("full documentation",) * 2,
           PyConstraintCollection: ("details", "usage"), PyModel: ("full documentation",) * 2}


@pytest.mark.parametrize("cls", CLASSES)
def test_signatures_and_docstrings(cls):
    decode_parameters = "data, env" if cls in ON_ENV else "data"
    assert cls.encode.__text_signature__ == cls.serialize.__text_signature__ == "($self, compress=True, level=3)"
    assert cls.decode.__text_signature__ == cls.deserialize.__text_signature__ == f"($cls, {decode_parameters})"
    assert (cls.encode.__doc__, cls.decode.__doc__) == (ENCODE_DOC[cls], DECODE_DOC[cls])
    assert cls.serialize.__doc__ == f"Alias for `encode()`.\n\nSee `encode()` for {DETAILS[cls][0]}."
    assert cls.deserialize.__doc__ == f"Alias for `decode()`.\n\nSee `decode()` for {DETAILS[cls][1]}."


@pytest.fixture(params=CLASSES)
def sample(request):
    env = env_of(("x", PyVtype.Binary), ("y", PyVtype.Real))
    x, y = env.variables()
    e = 2 * x * y + 3 * y + 1
    if request.param is PyEnvironment:
        return env, env
    if request.param is PyExpression:
        return e, env
    collection = PyConstraintCollection()
    collection.add_constraint(e <= 4, "a")
    collection.add_constraint(x * y >= 0, "b")
    if request.param is PyConstraintCollection:
        return collection, env
    model = PyModel("m", PySense.Max, env)
    model.set_objective(e)
    model.constraints = collection
    return model, env


def decode(obj, data, env):
    cls = type(obj)
    return cls.decode(data, env) if cls in ON_ENV else cls.decode(data)


def test_compress_and_level(sample):
    obj, env = sample
    plain = obj.encode(compress=False)
    assert obj.encode(None) == obj.serialize(compress=None) == plain == obj.encode(np.False_)
    assert obj.encode(level=None) == obj.encode() == obj.encode(True, 3) == obj.serialize(compress=np.True_)
    assert not payload_of(plain)[1] and payload_of(obj.encode(level=-5))[1]
    assert decode(obj, obj.encode(level=-5), env).encode(False) == plain
    with pytest.raises(TypeError) as raised:
        obj.encode(True, 3, 1)
    assert str(raised.value) == f"{type(obj).__name__}.encode() takes from 0 to 2 positional arguments but 3 were given"
    with pytest.raises(TypeError, match="^argument 'compress': 'int' object cannot be cast as 'PyBool'$"):
        obj.encode(1)
    with pytest.raises(TypeError, match="^argument 'level': 'float' object cannot be interpreted as an integer$"):
        obj.serialize(level=3.0)
    for level in (2 ** 31, -2 ** 31 - 1, 2 ** 64):
        with pytest.raises(OverflowError, match="^(?!argument)"):
            obj.encode(level=level)


def test_data_and_env_arguments():
    env = env_of(("x", PyVtype.Binary))
    data = (4 * env.get_variable("x")).encode()
    for call in (lambda d: PyEnvironment.decode(d), lambda d: PyExpression.deserialize(d, env),
                 lambda d: PyExpression.decode(d, 5), lambda d: PyConstraintCollection.decode(d, 5),
                 lambda d: PyModel.deserialize(d)):  # `data` is checked before `env`
        for wrong in (bytearray(data), memoryview(data), "text"):
            with pytest.raises(TypeError, match=f"^argument 'data': '{type(wrong).__name__}' object cannot be cast as "
                                                "'bytes'$"):
                call(wrong)
    with pytest.raises(TypeError) as raised:
        PyExpression.decode(data, 5)
    assert str(raised.value) == (
        "argument 'env': failed to extract enum DecodeEnvData ('Env | Bytes')\n"
        "- variant Env (Env): TypeError: failed to extract field DecodeEnvData::Env.0, caused by TypeError: "
        "Expected (Py)Environment\n"
        "- variant Bytes (Bytes): TypeError: failed to extract field DecodeEnvData::Bytes.0, caused by TypeError: "
        "'int' object cannot be cast as 'bytes'")
    with pytest.raises(TypeError, match="^argument 'env': failed to extract enum DecodeEnvData"):
        PyExpression.decode(data, bytearray(env.encode()))

    class Bytes(bytes):
        pass

    class Holder:
        _env = env

    assert PyExpression.decode(Bytes(data), Holder()).environment.id == env.id
    assert PyEnvironment.decode(Bytes(env.encode())).equal_contents(env)


# ---- decoding -----------------------------------------------------------------------------------

def test_decoded_objects():
    env = env_of(("x", PyVtype.Binary), ("n", PyVtype.Integer, PyBounds(-2, 7)))
    x, n = env.variables()
    e = 3 * x * n + n
    decoded = PyEnvironment.deserialize(env.serialize())
    assert decoded != env and decoded.equal_contents(env) and env.equal_contents(decoded)
    # Against the environment object: the same environment, so the terms combine with its variables.
    same = PyExpression.decode(e.encode(), env)
    assert same.environment == env and terms(same + x) == terms(e + x)

    class Sub(PyExpression):
        pass

    assert type(Sub.decode(e.encode(), env)) is PyExpression
    # Against environment bytes: a new environment at every call.
    env_bytes = env.encode()
    first, second = (PyExpression.decode(e.encode(), env_bytes) for _ in range(2))
    assert first.environment != second.environment and first.environment.equal_contents(env)
    assert terms(first) == terms(e)
    with pytest.raises(PyDifferentEnvsError, match="^different environments encountered$"):
        first + second


def test_view_writes_the_model_objective():
    model = PyModel("m", PySense.Min, PyEnvironment())
    x = model.add_variable("x")
    model.set_objective(2 * x + 1)
    view = model.objective
    assert view.encode(False) == (2 * x + 1).encode(False)
    model.objective = 3 * x
    assert terms(PyExpression.decode(view.encode(), model.environment)) == terms(3 * x)


def test_expression_over_a_removed_variable():
    env = env_of(("a", PyVtype.Binary), ("b", PyVtype.Binary))
    a, b = env.variables()
    e = a + 2 * b
    th.remove_variable(a)
    with pytest.raises(PyVariableNotExistingError, match="^variable does not exist: 0$"):
        e.encode()
    assert e.get_linear(b) == 2.0


BAD_DATA = [  # (data, exception, message)
    (container(b"\x18\x01"), PyDecodeError, "decoding failed: failed to decode Protobuf message: SerExpression.offset: "
                                            "invalid wire type: Varint (expected SixtyFourBit)"),
    (hexbytes("12 02 08 01"), OSError, "incomplete frame"),
    (hexbytes("08 02"), PyInternalPanicError, "internal panic: unkown version"),
]


@pytest.mark.parametrize("data, exception, message", BAD_DATA)
def test_read_errors(data, exception, message):
    env = env_of(("x", PyVtype.Binary))
    before = env.encode()
    with pytest.raises(exception) as raised:
        PyExpression.decode(data, env)
    assert type(raised.value) is exception and str(raised.value) == message
    if exception is not PyDecodeError:  # the same road for every class, and for the environment read first
        for call in (lambda: PyEnvironment.decode(data), lambda: PyModel.decode(data),
                     lambda: PyConstraintCollection.decode(data, env),
                     lambda: PyExpression.decode(b"\x18\x01", data),
                     lambda: PyConstraintCollection.decode(b"\x0a", data)):
            with pytest.raises(exception, match=f"^{message}$"):
                call()
    assert env.encode() == before and PyVariable("y", PyVtype.Binary, env=env).id == 1


@pytest.mark.parametrize("cls, payload, exception, message", [
    (PyEnvironment, "1a 01", PyDecodeError,  # `binary` runs past the end
     "decoding failed: failed to decode Protobuf message: SerEnvironment.binary: buffer underflow"),
    (PyEnvironment, "1a 02 00 00 3a 01 61 3a 01 62", PyDecodeError,
     "decoding failed: SerEnvironment: variable id 0 occurs twice"),
    (PyEnvironment, "1a 02 00 01 3a 01 61 3a 01 61", PyDecodeError,
     "decoding failed: SerEnvironment: variable name 'a' occurs twice"),
    (PyExpression, f"50 01 5a 08 {double(1.0)} 62 02 00 01 6a 01 02", PyDecodeError,
     "decoding failed: SerExpression: higher-order term 0 has 2 ids, at least 3 are needed"),
    # A name list shorter than its ids: no decode error but a broken message.
    (PyEnvironment, "1a 02 00 01 3a 01 78", PyInternalPanicError,
     "internal panic: SerEnvironment: binary_names has no entry at position 1"),
])
def test_message_errors(cls, payload, exception, message):
    data = container(hexbytes(payload))
    with pytest.raises(exception) as raised:
        PyEnvironment.decode(data) if cls is PyEnvironment else PyExpression.decode(data, PyEnvironment())
    assert type(raised.value) is exception and str(raised.value) == message


# ---- collections and models ---------------------------------------------------------------------

def expression_message(linear, offset=0.0):
    """A layout-0 expression message of linear terms {id: bias} and an offset."""
    top = max(linear) + 1 if linear else 0
    return ((b"\x08" + varint(len(linear)) + delimited(2, bytes(int(i in linear) for i in range(top)))
             if linear else b"")
            + (b"\x19" + struct.pack("<d", offset) if offset else b"")
            + (delimited(4, b"".join(struct.pack("<d", linear.get(i, 0.0)) for i in range(top))) if linear else b""))


def collection_message(lhsides, rhsides, codes, names):
    """A constraint collection message from its four lists (their lengths need not agree)."""
    return (b"".join(delimited(1, lhs) for lhs in lhsides)
            + (delimited(2, b"".join(struct.pack("<d", rhs) for rhs in rhsides)) if rhsides else b"")
            + (delimited(3, b"".join(varint(code) for code in codes)) if codes else b"")
            + b"".join(delimited(4, name.encode()) for name in names))


def model_message(objective=b"", constraints=b"", environment=b"", name=b"", sense=b""):
    """A model message; empty fields are left out."""
    values = (objective, constraints, environment, name, sense)
    return b"".join(delimited(number, value) for number, value in enumerate(values, 1) if value)


def keys(collection):
    return [key for key, _ in collection.items()]


def listed(collection):
    return [(key, str(c)) for key, c in collection.items()]


X0 = {0: 1.0}
ENV_X0 = hexbytes("10 01 1a 01 00 3a 02 78 30 98 01 01")  # one binary variable x0
A_LE_1 = "0A 0F 08 01 12 01 01 22 08 00 00 00 00 00 00 F0 3F 12 08 00 00 00 00 00 00 F0 3F 1A 01 00 22 01 61"


def xs(count=3):
    return env_of(*[(f"x{i}", PyVtype.Binary) for i in range(count)])


def test_collection_bytes_written():
    env = xs()
    x0, x1, x2 = env.variables()
    c = PyConstraintCollection()
    assert c.encode(False) == b"" and listed(PyConstraintCollection.decode(b"", env)) == []
    c.add_constraint(PyConstraint(x0, 1, LE, "a"), None)
    assert c.encode(False) == container(hexbytes(A_LE_1))
    assert collection_message([expression_message(X0)], [1.0], [0], ["a"]) == hexbytes(A_LE_1)
    c = PyConstraintCollection()
    for name, constraint in (("cap", x0 <= 3), ("c0", x1 == 1), ("low", x2 >= 2)):
        c.add_constraint(constraint, name)
    payload = payload_of(c.encode(False))[0]
    assert [(n, v) for n, v in fields(payload) if n in (3, 4)] == [(3, b"\x00\x01\x02"), (4, b"cap"), (4, b"c0"),
                                                                    (4, b"low")]
    assert listed(PyConstraintCollection.decode(c.encode(), env)) == [("cap", "x0 <= 3"), ("c0", "x1 == 1"),
                                                                      ("low", "x2 >= 2")]


# (the collection message, what it reads as); left-hand sides over x0, x1, x2.
COLLECTION_READS = [
    pytest.param(collection_message([expression_message({i: 1.0}) for i in range(3)], [1.0, 2.0, 3.0], [0, 2],
                                    ["a", "b", "c"]),
                 [("a", "x0 <= 1"), ("b", "x1 >= 2")], id="shortest-list"),
    pytest.param(collection_message([expression_message(X0, offset=2.0)], [5.0], [0], ["a"]), [("a", "x0 + 2 <= 5")],
                 id="constant-kept"),
    pytest.param(collection_message([expression_message({i: 1.0}) for i in range(3)], [1.0] * 3, [0, 1, 2],
                                    ["a", "b", "a"]),
                 [("a", "x2 >= 1"), ("b", "x1 == 1")], id="repeated-name-replaces"),
]


@pytest.mark.parametrize("message, expected", COLLECTION_READS)
def test_collection_bytes_read(message, expected):
    assert listed(PyConstraintCollection.decode(container(message), xs())) == expected


def test_collection_comparator_code_out_of_range():
    message = collection_message([expression_message(X0)], [1.0], [3], ["a"])
    with pytest.raises(PyInternalPanicError) as raised:
        PyConstraintCollection.decode(container(message), xs())
    assert str(raised.value) == "internal panic: internal error: entered unreachable code: undefined comparator '3'"


def test_unnamed_entries_never_replace_a_constraint():
    env = xs()
    unnamed = container(collection_message([expression_message(X0), expression_message({1: 1.0})], [1.0, 2.0],
                                           [0, 0], ["<NN>", "<NN>"]))
    first, second = (keys(PyConstraintCollection.decode(unnamed, env)) for _ in range(2))
    assert len(set(first)) == len(set(second)) == 2 and not set(first) & set(second)
    assert all(re.fullmatch(r"c\d+", key) for key in first + second)
    # "c{k}" for the counter's next value k beside an unnamed entry, in either order: two constraints.
    for explicit_first in (True, False):
        k = int(keys(PyConstraintCollection.decode(unnamed, env))[-1][1:]) + 1
        names = [f"c{k}", "<NN>"] if explicit_first else ["<NN>", f"c{k}"]
        c = PyConstraintCollection.decode(container(collection_message(
            [expression_message(X0), expression_message({1: 1.0})], [1.0, 2.0], [0, 0], names)), env)
        assert len(c) == 2 and f"c{k}" in keys(c) and str(c.get(f"c{k}")) == ("x0 <= 1" if explicit_first else
                                                                                "x1 <= 2")


def test_entries_keep_their_left_side_constants_named_or_not():
    # As the bytes hold them: moved to the right, the constants would read x0 <= 0.3, x1 >= 3.5, x2 == -3.
    message = collection_message([expression_message(X0, offset=0.2), expression_message({1: 1.0}, offset=-1.5),
                                  expression_message({2: 1.0}, offset=4.0)], [0.5, 2.0, 1.0], [0, 2, 1],
                                 ["<NN>", "b", "<NN>"])
    rows = [row for _, row in PyConstraintCollection.decode(container(message), xs()).items()]
    assert [str(row) for row in rows] == ["x0 + 0.2 <= 0.5", "x1 - 1.5 >= 2", "x2 + 4 == 1"]
    assert [(row.lhs.get_offset(), row.rhs) for row in rows] == [(0.2, 0.5), (-1.5, 2.0), (4.0, 1.0)]


def test_constraints_under_keys_other_than_their_names():
    env = xs()
    x0, x1, _ = env.variables()
    c = PyConstraintCollection()
    c.add_constraint(PyConstraint(x0, 1, LE, "other"), None)
    c.add_constraint(x1 >= 0, "k")
    c["k"] = PyConstraint(x1, 1, EQ, "other")
    decoded = PyConstraintCollection.decode(c.encode(), env.encode())
    assert listed(decoded) == [("other", "x0 <= 1"), ("k", "x1 == 1")] and decoded.get("k").name == "k"


def test_decoded_collections():
    model = PyModel("m", PySense.Min, xs())
    x0, x1, _ = model.environment.variables()
    model.add_constraint(x1 == 1, "b")
    model.add_constraint(x0 <= 1, "a")
    view = model.constraints
    copy = PyConstraintCollection()
    copy += view
    assert view.encode(False) == copy.encode(False)
    # On environment bytes: a new environment, keys and order kept; a standalone collection.
    decoded = PyConstraintCollection.decode(view.encode(), model.environment.encode())
    assert listed(decoded) == [("b", "x1 == 1"), ("a", "x0 <= 1")]
    (_, b), (_, a) = decoded.items()
    assert b.lhs.environment.id != model.environment.id and b.lhs.environment == a.lhs.environment
    decoded.remove("a")
    assert model.num_constraints == 2
    # Environment bytes that fail to decode are reported, not the malformed `data` after them.
    with pytest.raises(PyDecodeError, match="SerEnvironment.binary: buffer underflow$"):
        PyConstraintCollection.decode(b"\x0a", container(hexbytes("1a 01")))
    # On the environment itself: the same environment.
    assert PyConstraintCollection.decode(view.encode(), model.environment).get("a").lhs.environment == \
        model.environment


def test_decoded_models():
    model = PyModel("m", PySense.Max, xs())
    x0, x1, x2 = model.environment.variables()
    model.set_objective(x0 * x1 * x2 + 2 * x0 - 1)
    model.add_constraint(x0 + x1 <= 1, "a")
    plain, hashed = model.encode(False), model.hash()
    model._metadata["k"] = "v"
    assert (model.encode(False), model.hash()) == (plain, hashed)
    first, second = PyModel.decode(model.encode()), PyModel.deserialize(model.serialize())
    assert len(first._metadata) == 0
    assert len({model.environment.id, first.environment.id, second.environment.id}) == 3
    for decoded in (first, second):
        assert decoded.equal_contents(model) and decoded.hash() == hashed and decoded.encode(False) == plain
        assert decoded.objective.environment == decoded.constraints.get("a").lhs.environment == decoded.environment


@pytest.mark.parametrize("cls", [PyConstraintCollection, PyModel])
def test_version_1_reads_layout_0(cls):
    env = xs()
    x0, x1, _ = env.variables()
    model = PyModel("m", PySense.Min, env)
    model.set_objective(x0 * x1)
    model.add_constraint(x0 - x1 >= 0, "a")
    obj = model if cls is PyModel else model.constraints
    payload = payload_of(obj.encode(False))[0]
    version_1 = b"\x08\x01" + delimited(2, delimited(2, payload))
    decoded = PyModel.decode(version_1) if cls is PyModel else PyConstraintCollection.decode(version_1, env)
    assert decoded.encode(False) == obj.encode(False)


NOT_FOUND = "decoding failed: Matching variant not found"
# (the model message, (name, sense, number of variables, number of constraints) or the error message)
MODEL_READS = [
    pytest.param(model_message(name=b"m"), NOT_FOUND, id="no-sense"),
    pytest.param(b"", NOT_FOUND, id="empty"),
    *(pytest.param(model_message(sense=text), NOT_FOUND, id=text.decode())
      for text in (b"minimize", b"MAXIMIZE", b"min", b"MAX", b"Maximize ")),
    pytest.param(model_message(environment=b"\x1a\x01", sense=b"max"), NOT_FOUND, id="sense-before-environment"),
    pytest.param(model_message(sense=b"\xff"), "decoding failed: failed to decode Protobuf message: SerModel.sense: "
                                              "invalid string value: data is not UTF-8 encoded", id="not-utf8"),
    pytest.param(model_message(sense=b"Max"), ("", PySense.Max, 0, 0), id="only-max"),
    pytest.param(model_message(environment=ENV_X0, name=b"n", sense=b"Min",
                               constraints=collection_message([expression_message(X0)], [1.0], [0], ["a"])),
                 ("n", PySense.Min, 1, 1), id="min"),
    pytest.param(model_message(objective=expression_message(X0), sense=b"Min"),
                 "decoding failed: SerModel: variable id 0 is not in the model's environment", id="objective-id"),
    pytest.param(model_message(environment=ENV_X0, sense=b"Min",
                               constraints=collection_message([expression_message({1: 1.0})], [1.0], [0], ["a"])),
                 "decoding failed: SerModel: variable id 1 is not in the model's environment", id="constraint-id"),
]


@pytest.mark.parametrize("message, expected", MODEL_READS)
def test_model_bytes_read(message, expected):
    if isinstance(expected, str):
        with pytest.raises(PyDecodeError) as raised:
            PyModel.decode(container(message))
        assert type(raised.value) is PyDecodeError and str(raised.value) == expected
        return
    m = PyModel.decode(container(message))
    assert (m.name, m.sense, m.environment.num_variables, m.num_constraints) == expected
    assert m.objective.is_constant() and m.objective.get_offset() == 0.0


def test_model_bytes_written():
    env = xs(1)
    (x0,) = env.variables()
    for name, sense, text in (("", PySense.Max, b"Maximize"), ("m", PySense.Min, b"Minimize")):
        model = PyModel(name, sense, env)
        model.set_objective(1 * x0)
        model.add_constraint(PyConstraint(x0, 1, LE, "a"), "a")
        assert model.encode(False) == container(model_message(expression_message(X0), hexbytes(A_LE_1), ENV_X0,
                                                              name.encode(), text))
        assert (PyModel.decode(model.encode()).name, PyModel.decode(model.encode(False)).sense) == (name, sense)


# ---- property -----------------------------------------------------------------------------------

coefficient = st.sampled_from([1.0, -2.5, 0.125, 3.0])


@st.composite
def integer_bounds(draw):
    lower, upper = sorted(draw(st.lists(st.integers(-5, 5), min_size=2, max_size=2)))
    return PyBounds(draw(st.sampled_from([lower, PyUnbounded])), draw(st.sampled_from([upper, PyUnbounded])))


@st.composite
def real_bounds(draw):
    lower, upper = sorted(draw(st.lists(st.floats(-1e6, 1e6), min_size=2, max_size=2)))
    return PyBounds(draw(st.sampled_from([lower, PyUnbounded])), draw(st.sampled_from([upper, PyUnbounded])))


KINDS = [(PyVtype.Binary, None), (PyVtype.Spin, None), (PyVtype.Integer, integer_bounds()),
         (PyVtype.Real, real_bounds())]


@st.composite
def cases(draw):
    """An environment (four types, unbounded sides, ~x partners, removed ids) and an expression on
    what is left of it (linear, quadratic and higher-order terms, zero biases among them)."""
    env = PyEnvironment()
    for i, (kind, bounds) in enumerate(draw(st.lists(st.sampled_from(KINDS), max_size=12))):
        var = PyVariable(f"v{i}", kind, None if bounds is None else draw(bounds), env=env)
        if kind == PyVtype.Binary and draw(st.booleans()):
            ~var
    for var in env.variables():
        if var.vtype != PyVtype.InvertedBinary and draw(st.integers(0, 4)) == 0:
            th.remove_variable(var)
    e = PyExpression.const(draw(st.sampled_from([0.0, -0.0, 2.5])), env)
    alive = [v for v in env.variables() if v.vtype != PyVtype.InvertedBinary or v.name[1:] in env]
    if alive:
        for product in draw(st.lists(st.lists(st.sampled_from(alive), min_size=1, max_size=4), max_size=10)):
            term = draw(coefficient)
            for var in product:
                term = term * var
            e += term
            if draw(st.integers(0, 4)) == 0:
                e -= term  # a zero bias left in the store
    return env, e


@settings(max_examples=80, deadline=None)
@given(cases(), st.sampled_from([True, False, None]))
def test_round_trip(case, compress):
    env, e = case
    decoded_env = PyEnvironment.decode(env.encode(compress))
    assert described(decoded_env) == described(env)
    assert decoded_env.encode(False) == env.encode(False)
    ids = [v.id for v in env.variables()]
    assert PyVariable("new", PyVtype.Real, env=decoded_env).id == (max(ids) + 1 if ids else 0)

    data = e.encode(compress)
    decoded = PyExpression.decode(data, env)
    assert decoded.environment == env and terms(decoded) == terms(e) and not has_zero_bias(decoded)
    on_copy = PyExpression.decode(data, env.encode(compress))
    assert on_copy.equal_contents(e) and e.equal_contents(on_copy)
    if not has_zero_bias(e):
        assert decoded.encode(False) == on_copy.encode(False) == e.encode(False)


@st.composite
def models(draw):
    """A model over variables of the four types with bounds: an objective and constraints of every
    comparator, each filed under its own name, made of distinct linear, quadratic and higher-order
    terms with non-zero biases."""
    env = PyEnvironment()
    variables = [PyVariable(f"v{i}", kind, None if bounds is None else draw(bounds), env=env)
                 for i, (kind, bounds) in enumerate(draw(st.lists(st.sampled_from(KINDS), min_size=1, max_size=8)))]
    products = st.lists(st.sampled_from(variables), min_size=1, max_size=4, unique_by=lambda v: v.id)

    def expression():
        e = PyExpression.const(draw(st.sampled_from([0.0, 2.5])), env)
        for product in draw(st.lists(products, max_size=6, unique_by=lambda p: frozenset(v.id for v in p))):
            term = draw(coefficient)
            for var in product:
                term = term * var
            e += term
        return e

    model = PyModel(draw(st.sampled_from(["", "m", "µ model"])), draw(st.sampled_from([PySense.Min, PySense.Max])),
                    env)
    model.set_objective(expression())
    for i, comparator in enumerate(draw(st.lists(st.sampled_from([LE, EQ, GE]), max_size=4))):
        model.add_constraint(PyConstraint(expression(), draw(coefficient), comparator, f"k{i}"), f"k{i}")
    return model


@settings(max_examples=150, deadline=None)
@given(models(), st.sampled_from([True, False, None]))
def test_model_round_trip(model, compress):
    decoded = PyModel.decode(model.encode(compress))
    assert decoded.equal_contents(model) and model.equal_contents(decoded)
    assert decoded.hash() == model.hash() and decoded.encode(False) == model.encode(False)
    assert (decoded.name, decoded.sense) == (model.name, model.sense) and decoded.environment.id != model.environment.id


@pytest.mark.parametrize("place", ["objective", "constraint"])
def test_model_over_two_environments_is_never_made(place):
    # The encoder refuses such a model too; the model refuses to become one first.
    model = PyModel("m", PySense.Min, xs(1))
    (elsewhere,) = xs(1).variables()
    with pytest.raises(PyDifferentEnvsError, match="^different environments encountered$"):
        if place == "objective":
            model.objective = 2 * elsewhere
        else:
            constraints = PyConstraintCollection()
            constraints.add_constraint(elsewhere <= 1, "a")
            model.constraints = constraints
    assert PyModel.decode(model.encode()).equal_contents(model)


def every_assignment(model):
    names = [v.name for v in model.environment.variables() if v.vtype != PyVtype.InvertedBinary]
    domains = [(-1, 1) if model.get_variable(n).vtype == PyVtype.Spin else (0, 1) for n in names]
    return [dict(zip(names, values)) for values in itertools.product(*domains)]


def answers(model, samples):
    """Per sample: the objective value, feasibility, and each row's left-hand value and result."""
    solution = PySolution.from_dicts(samples, None, model, None, None, None, None, None)
    rows = [c.lhs.evaluate(solution).tolist() for _, c in model.constraints.items()]
    return [(view.obj_value, view.feasible) for view in solution], rows


def zero_entries(model):
    """Whether an expression of the model stores an entry of bias zero (which a decoded copy drops)."""
    return any(item[-1] == 0 for e in [model.objective] + [c.lhs for _, c in model.constraints.items()]
               for items in (e.linear_items(), e.quadratic_items(), e.higher_order_items()) for item in items)


def left_constant_models():
    """0.1 x + 0.2 y + 0.2 <= 0.5 (a third binary replaced by 1), a row of a constant alone, and
    random models (without entries of bias zero) through the integer expansion and a binary replaced
    by a constant, whose rows keep the constants the substitutions leave."""
    model = PyModel("m", PySense.Min, PyEnvironment())
    x, y, z, w = (model.add_variable(n) for n in "xyzw")
    model.add_constraint(0.1 * x + 0.2 * y + 0.2 * z <= 0.5, "a")
    model.add_constraint(2 * z - x <= 1, "b")
    model.add_constraint(2 * w <= 1, "d")
    model.substitute(z, PyExpression.const(1, model.environment))
    model.substitute(w, PyExpression.const(-1, model.environment))
    yield "0.1 x + 0.2 y + 0.2 <= 0.5", model
    rng = random.Random(7101)
    made = 0
    while made < 60:
        source = pass_differential.random_model(ts, rng)
        model = PyPassManager([PyIntegerToBinaryPass()]).run(source).model
        binaries = [v for v in model.environment.variables() if v.vtype == PyVtype.Binary]
        if binaries:
            model.substitute(rng.choice(binaries), PyExpression.const(rng.choice([0.3, 1.0, -2.5]), model.environment))
        if len(every_assignment(model)) <= 2 ** 12 and not zero_entries(model):
            made += 1
            yield f"random {made}", model


def test_a_decoded_copy_is_the_model_with_its_left_side_constants():
    with_constants = 0
    for what, model in left_constant_models():
        copy = PyModel.decode(model.encode())
        with_constants += any(c.lhs.get_offset() != 0 for _, c in model.constraints.items())
        assert [(k, str(c)) for k, c in copy.constraints.items()] == [(k, str(c)) for k, c in model.constraints.items()]
        assert (str(copy), copy.encode(False), copy.hash()) == (str(model), model.encode(False), model.hash()), what
        assert copy.equal_contents(model) and model.equal_contents(copy), what
        samples = every_assignment(model)
        assert answers(copy, samples) == answers(model, samples), what
    assert with_constants > 20
    # The first, whose constants moved to the right would round (0.5 - 0.2) or leave no row.
    copy = PyModel.decode(next(left_constant_models())[1].encode())
    assert [str(c) for _, c in copy.constraints.items()] == ["0.1 x + 0.2 y + 0.2 <= 0.5", "-x + 2 <= 1", "-2 <= 1"]
