"""Argument adapters and argument unions. The unions are tried through methods of the test-only
module's `PyHook`, ahead of the module's own classes that take unions."""
import pytest
from tessaro_testhooks import PyHook

from tessaro._ts import PyBounds, PyEnvironment, PyVariable, PyVtype


class Holder:
    def __init__(self, **attributes):
        vars(self).update(attributes)


class Failing:
    """The private attributes raise when read."""

    def __getattr__(self, name):
        if name.startswith("__"):
            raise AttributeError(name)
        raise ValueError(f"no {name}")


class Dynamic:
    """Answers the attribute from a table, read afresh on every lookup."""

    def __init__(self, table):
        self.table = table

    def __getattr__(self, name):
        if name not in self.table:
            raise AttributeError(name)
        return self.table[name]


ENV = PyEnvironment()
X = PyVariable("x", PyVtype.Binary, env=ENV)


# ---- adapters ---------------------------------------------------------------------------------

@pytest.mark.parametrize("argument, accepted", [
    (ENV, True),
    (Holder(_env=ENV), True),
    (Dynamic({"_env": ENV}), True),
    (Holder(_env=Holder(_env=ENV)), False),  # not unwrapped twice
    (Holder(_b=ENV), False),  # the attribute of another adapter
    (Holder(_env=X), False),
    (Failing(), False),
    (X, False),
    (None, False),
    (3, False),
])
def test_environment_adapter(argument, accepted):
    if accepted:
        assert ENV.equal_contents(argument)
        return
    with pytest.raises(TypeError, match=r"^argument 'other': Expected \(Py\)Environment$") as raised:
        ENV.equal_contents(argument)
    assert raised.value.__cause__ is None and raised.value.__context__ is None


def test_attribute_is_read_on_every_conversion():
    table = {"_v": X}
    wrapper = Dynamic(table)
    assert X.is_equal(wrapper)
    table["_v"] = PyVariable("y", PyVtype.Binary, env=ENV)
    assert not X.is_equal(wrapper)


def test_adapters_yield_the_shared_object():
    bounds = PyBounds(1, 2)
    env = PyEnvironment()
    z = PyVariable("z", PyVtype.Integer, Holder(_b=bounds), Holder(_env=env))
    assert z.bounds == bounds and z.environment == env and env.num_variables == 1


# ---- unions -----------------------------------------------------------------------------------

NAME_IN_5 = ("argument 'name': failed to extract enum NameIn ('S | SV')\n"
             "- variant S (S): TypeError: failed to extract field NameIn::S.0, caused by TypeError: 'int' object "
             "cannot be cast as 'str'\n"
             "- variant SV (SV): TypeError: failed to extract field NameIn::SV.0, caused by TypeError: 'int' object "
             "cannot be cast as 'Sequence'")


@pytest.mark.parametrize("argument, expected", [
    ("c", ("S", "c")),  # a str is never a sequence of one-letter names
    (["a", "b"], ("SV", ["a", "b"])),
    (("a", "b"), ("SV", ["a", "b"])),
    ([], ("SV", [])),
])
def test_first_fitting_alternative(argument, expected):
    assert PyHook.name_in(argument) == expected


def test_combined_error_text():
    with pytest.raises(TypeError) as raised:
        PyHook.name_in(5)
    assert str(raised.value) == NAME_IN_5
    assert raised.value.__cause__ is None
    # The sequence alternative fails at the first item that does not convert.
    with pytest.raises(TypeError, match=r"variant SV \(SV\): TypeError: failed to extract field NameIn::SV.0, "
                                        r"caused by TypeError: 'int' object cannot be cast as 'str'$"):
        PyHook.name_in(["a", 1])


class ChainedError(Exception):
    pass


class Unprintable(Exception):
    def __str__(self):
        raise RuntimeError("no text")


class FloatRaises:
    def __init__(self, error):
        self.error = error

    def __float__(self):
        raise self.error


def chained():
    error = ChainedError("outer")
    error.__cause__ = KeyError("inner")
    return error


def operand_lines(argument):
    with pytest.raises(TypeError) as raised:
        PyHook.operand(argument)
    head, *lines = str(raised.value).split("\n")
    assert head == "argument 'other': failed to extract enum Operand ('Var | Env | Num | Named')"
    prefixes = [f"- variant {name} ({name}): TypeError: failed to extract field Operand::{name}.0, caused by "
                for name in ("Var", "Env", "Num", "Named")]
    assert [line[:len(prefix)] for line, prefix in zip(lines, prefixes)] == prefixes
    return [line[len(prefix):] for line, prefix in zip(lines, prefixes)]


@pytest.mark.parametrize("argument, num_line, named_line", [
    ("s", "TypeError: must be real number, not str", "TypeError: 'str' object cannot be cast as 'tuple'"),
    (2**1100, "OverflowError: int too large to convert to float",
     "TypeError: 'int' object cannot be cast as 'tuple'"),
    ((1, 2, 3), "TypeError: must be real number, not tuple",
     "ValueError: expected tuple of length 2, but got tuple of length 3"),
    ((1.0, 2), "TypeError: must be real number, not tuple", "TypeError: 'int' object cannot be cast as 'str'"),
    (FloatRaises(chained()), "ChainedError: outer, caused by KeyError: 'inner'",
     "TypeError: 'FloatRaises' object cannot be cast as 'tuple'"),
    (FloatRaises(Unprintable()), "Unprintable: <exception str() failed>",
     "TypeError: 'FloatRaises' object cannot be cast as 'tuple'"),
])
def test_every_reason_in_order(argument, num_line, named_line):
    assert operand_lines(argument) == ["TypeError: Expected (Py)Variable", "TypeError: Expected (Py)Environment",
                                       num_line, named_line]


@pytest.mark.parametrize("argument, expected", [
    (X, ("Var", (X.id, ENV.id))),
    (Holder(_v=X, _env=ENV), ("Var", (X.id, ENV.id))),  # declared order decides
    (Holder(_env=ENV), ("Env", ENV.id)),
    (ENV, ("Env", ENV.id)),
    (True, ("Num", 1.0)),
    (3, ("Num", 3.0)),
    ((2, "n"), ("Named", (2.0, "n"))),
])
def test_operand_alternatives(argument, expected):
    assert PyHook.operand(argument) == expected
    assert PyHook.quiet_operand(argument) == expected


def test_quiet_match_makes_no_error():
    for argument in ("s", [5], FloatRaises(ValueError("v"))):
        assert PyHook.quiet_operand(argument) is None


def test_nested_union_and_sequence_refusals():
    assert PyHook.operands([X, 2, (1, "a")]) == [("Var", (X.id, ENV.id)), ("Num", 2.0), ("Named", (1.0, "a"))]
    assert PyHook.operands(()) == []
    with pytest.raises(TypeError, match=r"^argument 'items': failed to extract enum Operand \('Var \| Env \| Num "
                                        r"\| Named'\)\n- variant Var"):
        PyHook.operands([1, "a"])
    with pytest.raises(TypeError, match="^argument 'items': Can't extract `str` to `Vec`$"):
        PyHook.operands("ab")
    with pytest.raises(TypeError, match="^argument 'items': 'generator' object cannot be cast as 'Sequence'$"):
        PyHook.operands(i for i in [1])


@pytest.mark.parametrize("argument, error, text", [
    (0, None, 0),
    (2**63 - 1, None, 2**63 - 1),
    (True, None, 1),
    (-3, ValueError, "^Expected a non-negative number, received: -3$"),
    (2**63, OverflowError, "^Python int too large to convert to C long$"),
    (3.0, TypeError, "^argument 'n': 'float' object cannot be interpreted as an integer$"),
])
def test_size(argument, error, text):
    if error is None:
        assert PyHook.size(argument) == text
        return
    with pytest.raises(error, match=text):
        PyHook.size(argument)

