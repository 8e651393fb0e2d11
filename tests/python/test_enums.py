"""The six enumeration classes: values, integer conversion, texts, comparison, and what they refuse."""
import operator

import pytest

from tessaro._ts import PyComparator, PyCtype, PySense, PyTranslationTarget, PyValueSource, PyVtype

VALUES = {
    PyVtype: ["Binary", "InvertedBinary", "Spin", "Integer", "Real"],
    PySense: ["Min", "Max"],
    PyCtype: ["Unconstrained", "Equality", "Inequality", "LessEqual", "GreaterEqual"],
    PyComparator: ["Eq", "Le", "Ge"],
    PyValueSource: ["Raw", "Obj"],
    PyTranslationTarget: ["Qubo", "Lp", "Mps", "Bqm", "Cqm"],
}
COMPARING = [cls for cls in VALUES if cls is not PyValueSource]


class Index:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        if isinstance(self.value, BaseException):
            raise self.value
        return self.value


@pytest.mark.parametrize("cls", VALUES, ids=lambda cls: cls.__name__)
def test_values(cls):
    names = VALUES[cls]
    assert [name for name in vars(cls) if not name.startswith("_")] == names
    for number, name in enumerate(names):
        value = getattr(cls, name)
        assert type(value) is cls
        assert value is getattr(cls, name)
        assert int(value) == number and type(int(value)) is int
        assert repr(value) == str(value) == f"{cls.__name__}.{name}"
        assert bool(value)
        with pytest.raises(TypeError):
            operator.index(value)
        with pytest.raises(AttributeError):
            value.other = 1


@pytest.mark.parametrize("expression, expected", [
    ("PyVtype.Spin == 2", True),
    ("2 == PyVtype.Spin", True),
    ("PyVtype.Spin != 2", False),
    ("2 != PyVtype.Spin", False),
    ("PyComparator.Le == 1", True),
    ("PyComparator.Le != 1", False),
    ("PyTranslationTarget.Cqm == 4", True),
    ("PySense.Max == PySense.Max", True),
    ("PySense.Max != PySense.Min", True),
    ("PyVtype.Binary == PySense.Min", False),
    ("PyComparator.Le == PyCtype.Equality", False),
    ("PyVtype.InvertedBinary == True", True),
    ("PyVtype.Binary == False", True),
    ("PyVtype.Spin == Index(2)", True),
    ("PyVtype.Spin == Index(ValueError())", False),
    ("PyVtype.Spin == 2.0", False),
    ("PyVtype.Spin == 2**64 + 2", False),
    ("PyVtype.Spin != 2**64 + 2", True),
    ("PyVtype.Spin == 'Spin'", False),
    ("PyVtype.Spin == None", False),
    # No comparison of its own: identity.
    ("PyValueSource.Raw == PyValueSource.Raw", True),
    ("PyValueSource.Raw == 0", False),
    ("PyValueSource.Obj != 1", True),
])
def test_comparison(expression, expected):
    assert eval(expression) is expected


@pytest.mark.parametrize("cls", VALUES, ids=lambda cls: cls.__name__)
def test_refusals(cls):
    first, last = getattr(cls, VALUES[cls][0]), getattr(cls, VALUES[cls][-1])
    for order in (operator.lt, operator.le, operator.gt, operator.ge):
        with pytest.raises(TypeError):
            order(first, last)
        with pytest.raises(TypeError):
            order(first, 1)
    with pytest.raises(TypeError):
        cls()
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})
    if cls in COMPARING:
        with pytest.raises(TypeError, match="unhashable"):
            hash(first)
    else:
        assert {first, last} == {cls.Raw, cls.Obj}


@pytest.mark.parametrize("cls", VALUES, ids=lambda cls: cls.__name__)
def test_class_settings(cls):
    assert cls.__module__ == "builtins"
    assert cls.__qualname__ == cls.__name__
    assert cls.__text_signature__ is None
    assert cls.__doc__ is None
