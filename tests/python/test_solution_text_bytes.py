"""PySolution.print, str() and repr(); == and != between solutions; encode and decode; the capsule pair."""
import math
import re
import shutil
import subprocess

import numpy as np
import pytest
import tessaro_testhooks as th

from tessaro._ts import (PyDecodeError, PyEnvironment, PyInternalPanicError, PyModel, PySense, PySolution, PyTimer,
                         PyVtype)

R = PyVtype.Real


def solution(samples, counts=None, obj=None, feasible=None, sense=None, vtypes=None):
    if vtypes is None and samples:
        vtypes = [R] * len(samples[0])
    return PySolution(samples, counts, None, obj, feasible, None, None, None, sense, None, vtypes, None)


@pytest.fixture
def pair():
    return solution([{"x": 0.0, "y": 1.5}, {"x": 1.0, "y": -2.0}], counts=[1, 3], obj=[2.0, 4.0])


def evaluated():
    """An evaluated solution over a model with one constraint: flags derived from its results."""
    m = PyModel("m", PySense.Min, PyEnvironment())
    x, y = m.add_variable("x"), m.add_variable("y")
    m.objective = x + 2 * y
    m.add_constraint(x + y <= 1, "c")
    return m.evaluate(PySolution.from_dicts([{"x": 1, "y": 1}, {"x": 0, "y": 1}], m.environment, None, None, None,
                                            None, None, None))


# ---- texts --------------------------------------------------------------------------------------

def test_print_str_and_repr(pair):
    assert PySolution.print.__text_signature__ == (
        "($self, layout, max_line_len, max_col_len, max_lines, max_var_name_len, show_metadata)")
    assert str(pair) == pair.print("column", 80, 5, 10, 10, "after")
    assert repr(pair).startswith("Solution(samples=")
    row = pair.print(layout="row", max_line_len=5, max_col_len=1, max_lines=1, max_var_name_len=1,
                     show_metadata="before")
    assert isinstance(row, str) and row != str(pair)
    assert pair.print("column", 80, 5, 10, 10, "hide") != str(pair)


@pytest.mark.parametrize("args, error, text", [
    (("Row", 80, 5, 10, 10, "after"), ValueError, "Invalid spec 'Row'. Expected one of 'row', 'column'."),
    (("row", 80, 5, 10, 10, "Hide"), ValueError, "Invalid spec 'Hide'. Expected one of 'before', 'after', 'hide'."),
    (("row", 4, 5, 10, 10, "after"), ValueError, "`max_line_len needs` to be at least 5; actual value: 4"),
    (("row", 80, 0, 0, 10, "after"), ValueError, "`max_col_len` needs to be at least 1; actual value: 0"),
    (("row", 80, 5, 0, 0, "after"), ValueError, "`max_lines` needs to be at least 1; actual value: 0"),
    (("row", 80, 5, 10, 0, "after"), ValueError, "`max_var_name_len` needs to be at least 1; actual value: 0"),
    (("row", -1, 0, 10, 10, "after"), ValueError, "Expected a non-negative number, received: -1"),
    (("row", 4, 5, 10, -3, "after"), ValueError, "Expected a non-negative number, received: -3"),
    (("row", 4, 5, 10, 10, "x"), ValueError, "Invalid spec 'x'. Expected one of 'before', 'after', 'hide'."),
    ((None, 80, 5, 10, 10, "after"), TypeError, "argument 'layout': 'NoneType' object cannot be cast as 'str'"),
    (("row", None, 5, 10, 10, "after"), TypeError,
     "argument 'max_line_len': 'NoneType' object cannot be interpreted as an integer"),
    (("row", 80, 5, 10, 10, None), TypeError, "argument 'show_metadata': 'NoneType' object cannot be cast as 'str'"),
    (("row", 80.0, 5, 10, 10, "after"), TypeError,
     "argument 'max_line_len': 'float' object cannot be interpreted as an integer"),
    ((), TypeError, "PySolution.print() missing 6 required positional arguments: 'layout', 'max_line_len', "
                    "'max_col_len', 'max_lines', 'max_var_name_len', and 'show_metadata'"),
])
def test_print_refusals(pair, args, error, text):
    with pytest.raises(error) as raised:
        pair.print(*args)
    assert str(raised.value) == text


def test_print_accepts_the_least_limits(pair):
    assert pair.print("row", 5, 1, 1, 1, "after") and pair.print("column", 5, 1, 1, 1, "hide")


# ---- comparison ---------------------------------------------------------------------------------

def test_equality(pair):
    same = solution([{"x": 0.0, "y": 1.5}, {"x": 1.0, "y": -2.0}], counts=[1, 3], obj=[2.0, 4.0])
    assert pair == same and not pair != same and pair == pair
    assert (pair == 5) is False and (pair != 5) is True and pair != "x"
    for op in (lambda: pair < pair, lambda: pair <= same, lambda: pair > 5, lambda: hash(pair)):
        with pytest.raises(TypeError):
            op()

    class Holder:
        _s = same

    assert pair == Holder() and Holder() == pair

    other_sense = solution([{"x": 0.0, "y": 1.5}, {"x": 1.0, "y": -2.0}], counts=[1, 3], obj=[2.0, 4.0],
                           sense=PySense.Max)
    assert pair != other_sense
    timed = solution([{"x": 0.0, "y": 1.5}, {"x": 1.0, "y": -2.0}], counts=[1, 3], obj=[2.0, 4.0])
    timed.runtime = PyTimer.start().stop()
    assert pair != timed and timed == timed

    pair.obj_values = np.array([2.0, math.nan])
    assert not pair == pair and pair != pair


def test_capsule_twin_is_equal_and_shares_edits(pair):
    capsule = pair._to_capsule()
    assert re.fullmatch(r'<capsule object "builtins.capsule.PySolution" at 0x[0-9a-f]+>', repr(capsule))
    twin = PySolution._from_capsule(capsule)
    assert type(twin) is PySolution and twin is not pair and twin == pair
    twin.add_var("z", [1, 0], None)
    assert pair.variable_names == ["x", "y", "z"] and twin == pair
    assert pair._from_capsule(capsule=capsule) == pair
    with pytest.raises(ValueError):
        PySolution._from_capsule(PyEnvironment()._to_capsule())
    with pytest.raises(TypeError, match="^argument 'capsule': 'str' object cannot be cast as 'PyCapsule'$"):
        PySolution._from_capsule("builtins.capsule.PySolution")


# ---- bytes --------------------------------------------------------------------------------------

def test_byte_member_signatures():
    assert PySolution.encode.__text_signature__ == PySolution.serialize.__text_signature__ == (
        "($self, compress=True, level=3)")
    assert PySolution.decode.__text_signature__ == PySolution.deserialize.__text_signature__ == "($cls, data)"
    assert PySolution.encode.__doc__ is None and PySolution.decode.__doc__ is None
    assert PySolution.serialize.__doc__ == "Alias for `encode()`.\n\nSee `encode()` for full documentation."
    assert PySolution.deserialize.__doc__ == "Alias for `decode()`.\n\nSee `decode()` for full documentation."


def test_encode_and_decode(pair):
    plain = pair.encode(compress=None)
    assert plain == pair.encode(compress=False) == pair.serialize(False) and plain[:2] == b"\x08\x01"
    packed = pair.encode()
    assert packed == pair.encode(level=None) == pair.encode(True, 3) and packed[:2] == b"\x08\x01"
    for data in (plain, packed):
        back = PySolution.decode(data)
        assert back == pair and back is not pair and PySolution.deserialize(data=data) == pair

    class Data(bytes):
        pass

    assert PySolution.decode(Data(plain)) == pair
    for data, name in ((bytearray(plain), "bytearray"), ("text", "str"), (memoryview(plain), "memoryview")):
        with pytest.raises(TypeError, match=f"^argument 'data': '{name}' object cannot be cast as 'bytes'$"):
            PySolution.decode(data)
    with pytest.raises(TypeError, match="^argument 'compress': 'int' object cannot be cast as 'PyBool'$"):
        pair.encode(1)


def test_what_the_bytes_keep():
    s = evaluated()
    assert [v.feasible for v in s] == [False, True]
    assert PySolution.decode(s.encode()) == s

    flags_only = solution([{"x": 0.0}, {"x": 1.0}], feasible=[True, False])
    back = PySolution.decode(flags_only.encode())
    assert back != flags_only and [v.feasible for v in back] == [None, None]
    timed = solution([{"x": 0.0}])
    timed.runtime = PyTimer.start().stop()
    # The timing travels as float seconds since the epoch: kept to within a microsecond, and read
    # back unchanged from then on.
    back = PySolution.decode(timed.encode())
    assert back.runtime is not None and PySolution.decode(back.encode()) == back


@pytest.mark.parametrize("rows", [1, 7, 63, 64, 65, 130])
def test_evaluated_results_read_back_as_evaluation_made_them(rows):
    """Random models of up to 70 constraints and bounded integers evaluated on random rows: every
    row's constraint and bound results and feasibility flag read back from the bytes as the
    evaluation made them (the rows of a result field cross word edges at every width)."""
    rng = np.random.default_rng(rows)
    for trial in range(6):
        m = PyModel("m", PySense.Min, PyEnvironment())
        b = [m.add_variable(f"b{k}") for k in range(8)]
        n = [m.add_variable(f"n{k}", PyVtype.Integer, lower=0, upper=3) for k in range(int(rng.integers(1, 5)))]
        terms = b + n
        for c in range(int(rng.integers(1, 71))):
            picked = [terms[int(k)] for k in rng.choice(len(terms), 3, replace=False)]
            lhs = picked[0] + picked[1] - picked[2]
            kind = int(rng.integers(3))
            m.add_constraint(lhs <= 1 if kind == 0 else lhs >= 0 if kind == 1 else lhs == 1, f"k{c}")
        X = np.concatenate([rng.integers(0, 2, (rows, len(b))), rng.integers(-1, 5, (rows, len(n)))], axis=1)
        s = m.evaluate(PySolution.from_arrays(X.astype(np.float64), [v.name for v in terms], m.environment, None,
                                              None, None, None, None, None))
        back = PySolution.decode(s.encode(trial % 2 == 0))
        assert back == s
        seen = [(v.constraints, v.variable_bounds, v.feasible) for v in s]
        assert [(v.constraints, v.variable_bounds, v.feasible) for v in back] == seen
        assert any(not feasible for _, _, feasible in seen) or rows < 7


def test_columns_removed_after_evaluation_keep_their_rows_in_bytes():
    s = evaluated()
    s.remove_vars(["x", "y"])
    back = PySolution.decode(s.encode())
    assert back == s and len(back) == len(s) == 2
    assert [(v.constraints, v.feasible) for v in back] == [(v.constraints, v.feasible) for v in s]


def test_bad_payloads(pair):
    # A compressed flag over bytes that are no zstd frame.
    with pytest.raises(OSError):
        PySolution.decode(bytes.fromhex("0801 1206 0801 1202 abcd"))
    with pytest.raises(PyInternalPanicError, match="^internal panic: unkown version$"):
        PySolution.decode(bytes.fromhex("0802"))
    with pytest.raises(PyDecodeError, match="^decoding failed: "):
        PySolution.decode(b"\x08\x01\x12\x03\xff\xff\xff")


@pytest.mark.skipif(shutil.which("zstd") is None, reason="needs the zstd tool")
def test_the_zstd_tool_reads_the_frame(pair):
    packed, plain = pair.encode(), pair.encode(False)
    # The version envelope (08 01, 12 len) around the compression envelope (08 01, 12 len, frame).
    frame = packed[packed.index(b"\x28\xb5\x2f\xfd"):]
    out = subprocess.run(["zstd", "-d", "-c"], input=frame, capture_output=True, check=True).stdout
    assert plain.endswith(out)
