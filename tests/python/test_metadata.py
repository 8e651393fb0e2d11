"""Model metadata: text keys to Python objects held as given, item access by method and subscript,
membership, length, `to_dict`, the wrapped text, and Python code (str() of values, finalisers of
released values) that uses the very map it is run from."""
import gc
import operator
import sys
import weakref

import pytest

from tessaro._ts import PyModelMetadata


class Value:
    """An object that can be weakly referenced and has a fixed str()."""

    def __init__(self, text="v"):
        self.text = text

    def __str__(self):
        return self.text


class Sub(PyModelMetadata):
    pass


def filled(**entries):
    md = PyModelMetadata()
    for key, value in entries.items():
        md[key] = value
    return md


# ---- access -----------------------------------------------------------------------------------

def test_missing_keys_are_no_error():
    md = PyModelMetadata()
    assert (md.get_item("x"), md["x"], "x" in md, len(md)) == (None, None, False, 0)
    assert md.del_item("x") is None
    del md["x"]
    assert md.to_dict() == {} and len(md) == 0


@pytest.mark.parametrize("store", [
    lambda md, key, value: md.set_item(key, value),
    lambda md, key, value: md.set_item(value=value, key=key),
    lambda md, key, value: md.__setitem__(key, value),
])
def test_setting_twice_keeps_one_entry(store):
    md = PyModelMetadata()
    first, second = Value(), Value()
    assert store(md, "k", first) is None
    store(md, "k", second)
    assert len(md) == 1 and md["k"] is second and md.get_item(key="k") is second
    assert "k" in md and "K" not in md


@pytest.mark.parametrize("remove", [lambda md, key: md.del_item(key), lambda md, key: md.__delitem__(key)])
def test_removal(remove):
    md = filled(a=1, b=2, c=3)
    remove(md, "b")
    assert md.to_dict() == {"a": 1, "c": 3} and md["b"] is None and "b" not in md
    remove(md, "b")
    assert len(md) == 2


def test_values_are_not_copied():
    md = PyModelMetadata()
    items = [1]
    md["list"] = items
    items.append(2)
    assert md.to_dict()["list"] is items and md.to_dict()["list"] == [1, 2]
    assert md["list"] is items


def test_to_dict_is_a_new_dict_in_the_order_keys_were_first_set():
    md = filled(b=1, a=2, c=3)
    md["b"] = 4  # keeps its place
    del md["a"]
    md["a"] = 5  # goes last
    result = md.to_dict()
    assert list(result.items()) == [("b", 4), ("c", 3), ("a", 5)]
    result["z"] = 0
    assert "z" not in md and md.to_dict() is not md.to_dict()


def test_keys_are_any_text():
    md = PyModelMetadata()
    keys = ["", "é", "a b", "'", "\0", "🙂"]
    for i, key in enumerate(keys):
        md[key] = i
    assert md.to_dict() == {key: i for i, key in enumerate(keys)}

    class Text(str):
        pass

    md[Text("sub")] = 1
    assert md["sub"] == 1 and type(list(md.to_dict())[-1]) is str


@pytest.mark.parametrize("key", [1, None, b"k", ("k",), 1.5])
@pytest.mark.parametrize("call", [
    lambda md, key: md.get_item(key),
    lambda md, key: md.set_item(key, 1),
    lambda md, key: md.del_item(key),
    lambda md, key: md[key],
    lambda md, key: md.__setitem__(key, 1),
    lambda md, key: md.__delitem__(key),
    lambda md, key: key in md,
], ids=["get_item", "set_item", "del_item", "subscript", "assign", "delete", "contains"])
def test_non_str_key_is_refused_naming_key(call, key):
    md = filled(k=1)
    with pytest.raises(TypeError) as raised:
        call(md, key)
    assert str(raised.value) == f"argument 'key': '{type(key).__name__}' object cannot be cast as 'str'"
    assert md.to_dict() == {"k": 1}


def test_argument_errors():
    md = PyModelMetadata()
    with pytest.raises(TypeError, match=r"^PyModelMetadata.set_item\(\) missing 1 required positional argument: "
                                        r"'value'$"):
        md.set_item("k")
    with pytest.raises(TypeError, match="unexpected keyword argument 'name'"):
        md.get_item(name="k")
    with pytest.raises(TypeError):
        md.to_dict(1)
    for call in (lambda: PyModelMetadata(1), lambda: PyModelMetadata(key="k")):
        with pytest.raises(TypeError):
            call()
    assert len(md) == 0


def test_class_shape():
    md = filled(k=1)
    with pytest.raises(TypeError):
        list(md)  # no iteration: integer items are refused as keys
    other = PyModelMetadata()
    assert md == md and md != other and hash(md) == hash(md)
    for compare in (operator.lt, operator.le, operator.gt, operator.ge):
        with pytest.raises(TypeError):
            compare(md, other)
    assert not hasattr(md, "_to_capsule")
    assert PyModelMetadata.__text_signature__ == "()"
    assert PyModelMetadata.set_item.__text_signature__ == "($self, key, value)"


def test_subclass():
    md = Sub()
    assert type(md) is Sub and isinstance(md, PyModelMetadata)
    md.extra = 1
    md["k"] = 2
    assert (md["k"], len(md), str(md)) == (2, 1, "{'k': '2'}")


# ---- references -------------------------------------------------------------------------------

@pytest.mark.parametrize("release", [
    lambda md: md.del_item("k"),
    lambda md: md.__delitem__("k"),
    lambda md: md.set_item("k", 0),
    lambda md: md.__setitem__("k", 0),
])
def test_released_values_are_freed(release):
    md, value = PyModelMetadata(), Value()
    md["k"] = value
    alive = weakref.ref(value)
    del value
    assert alive() is not None
    release(md)
    assert alive() is None


def test_values_live_as_long_as_the_map():
    md, value = PyModelMetadata(), Value()
    md["k"] = value
    alive = weakref.ref(value)
    del value
    md.to_dict(), str(md), md["k"]  # reading takes no reference of its own
    assert alive() is not None
    del md
    assert alive() is None


# ---- text -------------------------------------------------------------------------------------

def entry(key, length):
    """A (key, value) pair whose entry text "'key': 'value'" is `length` bytes long."""
    return key, "v" * (length - len(key.encode()) - 6)


def text_of(*pairs):
    md = PyModelMetadata()
    for key, value in pairs:
        md[key] = value
    assert str(md) == repr(md)
    return str(md)


@pytest.mark.parametrize("pairs, text", [
    ([], "{}"),
    ([("k", 1)], "{'k': '1'}"),
    ([("a'b", "x\ny"), ("n", None)], "{'a'b': 'x\ny', 'n': 'None'}"),
    ([("k", [1, "s"])], "{'k': '[1, 's']'}"),
    ([("k", Value(""))], "{'k': ''}"),
])
def test_text(pairs, text):
    assert text_of(*pairs) == text


def pairs_of(*lengths):
    return [entry(chr(ord("a") + i), n) for i, n in enumerate(lengths)]


def entry_text(key, value):
    return f"'{key}': '{value}'"


@pytest.mark.parametrize("lengths, breaks", [
    ((30, 30, 30), [False, False, True]),  # 1 + 30 + 2 + 30 = 63; a third needs 95
    ((79,), [False]),                       # "{" + 79 bytes fills the line
    ((80,), [True]),                        # the first entry itself goes to the next line
    ((120, 10), [True, True]),              # after a long line everything starts afresh
    ((30, 47), [False, False]),             # 31 + 2 + 47 = 80 exactly
    ((30, 48), [False, True]),              # 81
    ((76, 10, 10, 10, 10, 10, 10, 10), [False, True, False, False, False, False, False, True]),
    ((7, 7, 7, 7, 7, 7, 7, 7, 7, 7), [False] * 9 + [True]),
])
def test_lines_of_at_most_80_bytes(lengths, breaks):
    pairs = pairs_of(*lengths)
    expected = "{"
    for i, (pair, broken) in enumerate(zip(pairs, breaks)):
        separator = ("," if i else "") + ("\n  " if broken else (" " if i else ""))
        expected += separator + entry_text(*pair)
    assert text_of(*pairs) == expected + "}"


def test_width_counts_utf8_bytes():
    first = ("é" * 10, "v" * 50)  # 76 bytes but 66 characters
    second = ("b", "")  # 7 bytes: 1 + 76 + 2 + 7 = 86 bytes, 76 characters
    assert text_of(first, second) == "{" + entry_text(*first) + ",\n  " + entry_text(*second) + "}"
    multi = ("k", "🙂" * 18)  # 6 + 1 + 72 = 79 bytes
    assert text_of(multi) == "{" + entry_text(*multi) + "}"
    assert text_of(("k", "🙂" * 19)) == "{\n  " + entry_text("k", "🙂" * 19) + "}"


def test_lone_surrogates_are_replaced():
    assert text_of(("k", "a\ud800b")) == "{'k': 'a\ufffd\ufffd\ufffdb'}"


class Unprintable:
    def __str__(self):
        raise ValueError("no text")


def test_value_whose_str_raises(monkeypatch):
    seen = []
    monkeypatch.setattr(sys, "unraisablehook", seen.append)
    bad = Unprintable()
    md = filled(a=1, bad=bad)
    text = "{'a': '1', 'bad': '<unprintable Unprintable object>'}"
    assert str(md) == text and len(seen) == 1
    assert repr(md) == text and len(seen) == 2
    assert all(type(hook.exc_value) is ValueError and hook.object is bad for hook in seen)


# ---- Python code run by the map uses the map ----------------------------------------------------

class Meddler:
    """str() reads and changes the map that holds it."""

    def __init__(self, md):
        self.md = md

    def __str__(self):
        self.md["seen"] = self.md["other"]
        return f"{len(self.md)}"


def test_str_of_a_value_may_use_the_map():
    md = PyModelMetadata()
    md["m"] = Meddler(md)
    md["other"] = 5
    # The text shows the entries as they were when it started.
    assert str(md) == "{'m': '3', 'other': '5'}"
    assert md.to_dict()["seen"] == 5 and len(md) == 3
    md.to_dict()["m"].md = None


class Finaliser:
    """Its finaliser writes into, reads from and removes from the map that held it."""

    def __init__(self, md, log):
        self.md, self.log = md, log

    def __del__(self):
        md = self.md
        md["after"] = md.get_item("other")
        md.del_item("gone")
        self.log.append(("k" in md, len(md), str(md)))


@pytest.mark.parametrize("release", [
    lambda md: md.set_item("k", 1),
    lambda md: md.__setitem__("k", 1),
    lambda md: md.del_item("k"),
    lambda md: md.__delitem__("k"),
])
def test_finaliser_of_a_released_value_may_use_the_map(release):
    md, log = PyModelMetadata(), []
    md["k"] = Finaliser(md, log)
    md["other"] = 7
    md["gone"] = 0
    release(md)
    gc.collect()
    assert len(log) == 1
    present, count, text = log[0]
    assert text == ("{'k': '1', 'other': '7', 'after': '7'}" if present else "{'other': '7', 'after': '7'}")
    assert count == (3 if present else 2)
    assert md["after"] == 7 and "gone" not in md
