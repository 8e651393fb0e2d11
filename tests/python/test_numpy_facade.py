"""The NumPy facade, through the test-only module: which arrays each array argument takes, how it
reads them in place, the contiguity test, the NumPy boolean scalars and the arrays it makes."""
import re

import numpy as np
import pytest
from tessaro_testhooks import PyHook

from test_module import run_python

F64_1 = "ndarray[float64, ndim=1]"


def refused(kind_text, type_name="ndarray"):
    return re.escape(f"argument 'array': '{type_name}' object cannot be cast as '{kind_text}'")


@pytest.mark.parametrize("make, shape, contiguous, values", [
    (lambda: np.array([1.5, -2.0, 3.0]), [3], True, [1.5, -2.0, 3.0]),
    (lambda: np.asfortranarray(np.array([1.5, -2.0])), [2], True, [1.5, -2.0]),
    (lambda: np.array([1.5, -2.0, 3.0])[::-1], [3], False, [3.0, -2.0, 1.5]),
    (lambda: np.arange(6.0)[::2], [3], False, [0.0, 2.0, 4.0]),
    (lambda: np.array([], dtype=np.float64), [0], True, []),
    (lambda: np.array([1.0, 2.0]).view(np.matrix)[0].A1, [2], True, [1.0, 2.0]),
    (lambda: np.array([np.nan, -0.0, np.inf]), [3], True, [np.nan, -0.0, np.inf]),
])
def test_float_arrays_read_in_place(make, shape, contiguous, values):
    got_shape, got_contiguous, got = PyHook.array_f64_1(make())
    assert (got_shape, got_contiguous) == (shape, contiguous)
    np.testing.assert_array_equal(np.array(got), np.array(values))
    assert [np.signbit(v) for v in got] == [np.signbit(v) for v in values]


class SubArray(np.ndarray):
    pass


def test_subclasses_and_equivalent_types_are_taken():
    assert PyHook.array_f64_1(np.arange(2.0).view(SubArray))[2] == [0.0, 1.0]
    for code in ("l", "q"):  # both int64 on this platform
        assert PyHook.array_i64_2(np.array([[1, -2]], dtype=code))[2] == [[1, -2]]
    assert PyHook.array_u64_1(np.array([2**64 - 1], dtype=np.uint64))[2] == [2**64 - 1]


def test_two_dimensional_arrays_in_either_order():
    c = np.arange(6.0).reshape(2, 3)
    for array in (c, np.asfortranarray(c), c[:, ::2]):
        shape, contiguous, rows = PyHook.array_f64_2(array)
        assert shape == list(array.shape) and rows == array.tolist()
        assert contiguous == (array.flags.c_contiguous or array.flags.f_contiguous)


@pytest.mark.parametrize("value, type_name", [
    (np.array([1.0], dtype=">f8"), "ndarray"),
    (np.array([1.0], dtype=np.float32), "ndarray"),
    (np.array([1], dtype=np.int32), "ndarray"),
    (np.array([True]), "ndarray"),
    (np.zeros((1, 1)), "ndarray"),
    (np.array(1.0), "ndarray"),
    (np.array([1.0], dtype=object), "ndarray"),
    ([1.0, 2.0], "list"),
    (np.float64(1.0), "float64"),
    (memoryview(np.array([1.0])), "memoryview"),
])
def test_refused_float_arrays(value, type_name):
    with pytest.raises(TypeError, match="^" + refused(F64_1, type_name) + "$"):
        PyHook.array_f64_1(value)


@pytest.mark.parametrize("call, value, wanted", [
    (PyHook.array_u64_1, np.array([1], dtype=np.int64), "ndarray[uint64, ndim=1]"),
    (PyHook.array_f64_2, np.zeros(2), "ndarray[float64, ndim=2]"),
    (PyHook.array_i64_2, np.zeros((1, 1), dtype=np.uint64), "ndarray[int64, ndim=2]"),
    (PyHook.array_object_1, np.zeros(1), "ndarray[object, ndim=1]"),
    (PyHook.array_object_1, np.empty((1, 1), dtype=object), "ndarray[object, ndim=1]"),
])
def test_refused_arrays_name_what_was_wanted(call, value, wanted):
    with pytest.raises(TypeError, match="^" + refused(wanted) + "$"):
        call(value)


def test_object_arrays_any_stride():
    array = np.empty(3, dtype=object)
    array[:] = ["a", 1, None]
    assert PyHook.array_object_1(array) is array
    assert PyHook.array_object_1(array[::2]).tolist() == ["a", None]


def test_contiguity_test():
    assert PyHook.contiguous_f64_1(np.array([1.0, 2.0])) == [1.0, 2.0]
    assert PyHook.contiguous_f64_1(np.asfortranarray(np.array([1.0]))) == [1.0]
    with pytest.raises(TypeError, match="^The given array is not contiguous$"):
        PyHook.contiguous_f64_1(np.array([1.0, 2.0])[::-1])


@pytest.mark.parametrize("value, expected", [
    (True, True), (False, False), (np.True_, True), (np.False_, False), (np.bool_(1), True),
])
def test_bool_scalars(value, expected):
    assert PyHook.bool_scalar(value) is expected


@pytest.mark.parametrize("value", [1, 0, 1.0, np.int8(1), np.array([True]), None])
def test_numbers_are_no_bools(value):
    with pytest.raises(TypeError, match="^argument 'value': '.*' object cannot be cast as 'PyBool'$"):
        PyHook.bool_scalar(value)


def test_new_arrays_own_their_data():
    arrays = PyHook.new_arrays()
    expected = [(np.float64, (2,)), (np.uint64, (2,)), (np.int64, (1,)), (np.float64, (2, 3)), (object, (2,))]
    for array, (dtype, shape) in zip(arrays, expected):
        assert type(array) is np.ndarray and array.dtype == np.dtype(dtype) and array.shape == shape
        assert array.dtype.isnative
        assert array.flags.owndata and array.flags.writeable and array.flags.c_contiguous
    assert arrays[0].tolist() == [1.5, -0.0] and np.signbit(arrays[0][1])
    assert arrays[1].tolist() == [0, 2**64 - 1] and arrays[2].tolist() == [-2**63]
    assert arrays[3].tolist() == [[0, 1, 2], [3, 4, 5]] and arrays[4].tolist() == ["p", "q"]


def test_nothing_is_an_array_before_numpy_is_imported():
    out = run_python("""
        import sys
        from tessaro_testhooks import PyHook
        assert 'numpy' not in sys.modules
        for call in (PyHook.array_f64_1, PyHook.array_object_1):
            try:
                call([1.0])
            except TypeError as error:
                print(error)
        print(PyHook.bool_scalar(True), 'numpy' in sys.modules)
    """)
    assert out.returncode == 0, out.stderr
    assert out.stdout.splitlines() == [
        "argument 'array': 'list' object cannot be cast as 'ndarray[float64, ndim=1]'",
        "argument 'array': 'list' object cannot be cast as 'ndarray[object, ndim=1]'",
        "True False",
    ]


def test_without_numpy():
    out = run_python("""
        import sys
        sys.modules['numpy'] = None  # blocks the import
        from tessaro._ts import PySolution, PyVtype
        from tessaro_testhooks import PyHook
        s = PySolution([{"a": 1}], None, None, None, None, None, None, None, None, None, [PyVtype.Binary], None)
        print(len(s), s.variable_names)
        for read in (lambda: s.counts, lambda: PyHook.array_f64_1([1.0])):
            try:
                read()
            except Exception as error:
                print(type(error).__name__)
    """)
    assert out.returncode == 0, out.stderr
    assert out.stdout.splitlines() == ["1 ['a']", "ModuleNotFoundError", "TypeError"]
