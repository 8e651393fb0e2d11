"""Products of a number and one or two variables are held in the expression object until something
other than a sum reads them; whatever reads them sees what the general operators make. Every form
and use is compared with the text and bytes a reference build wrote (tests/fixtures)."""
import importlib.util
import json
import pathlib
import struct

import pytest

import tessaro._ts as ts

FIXTURES = pathlib.Path(__file__).resolve().parents[1] / "fixtures"
_spec = importlib.util.spec_from_file_location("gen_small_products", FIXTURES / "gen_small_products.py")
gen = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(gen)
FORMS, uses, variables = gen.FORMS, gen.uses, gen.variables
_DATA = json.loads((FIXTURES / "small_products.json").read_text())
NUMBERS = [struct.unpack(">d", bytes.fromhex(bits))[0] for bits in _DATA["numbers"]]
FORM = dict(FORMS)


def _expected():
    by_case = {}
    for k, title, use, text, data in _DATA["cases"]:
        by_case.setdefault((k, title), {})[use] = (text, data)
    return by_case


EXPECTED = _expected()


@pytest.mark.parametrize("title", list(FORM))
def test_every_use_of_a_product_is_the_reference(title):
    for k, c in enumerate(NUMBERS):
        _, v = variables()
        made = uses(c, v, FORM[title])
        want = EXPECTED[(k, title)]
        assert set(made) == set(want)
        for use, e in made.items():
            assert (str(e), e.encode().hex()) == want[use], (c, use)


def test_a_product_shares_its_content_once_handed_out():
    """A capsule, an argument kept by a constraint, or another name: each holds the same content
    as the product's object, before and after it is changed in place."""
    _, v = variables()
    p = 3 * v["x"] * v["y"]
    other = ts.PyExpression._from_capsule(p._to_capsule())
    p += v["x"]
    assert str(other) == str(p) == "3 x y + x"
    q = 2 * v["x"]
    constraint = q <= 1
    q += v["y"]
    assert str(constraint.lhs) == "2 x"
    assert str(q) == "2 x + y"


def test_errors_leave_the_operands_as_they_were():
    _, v = variables()
    _, w = variables()
    p = 2 * v["x"]
    e = 1 + w["x"]
    with pytest.raises(ts.PyTessaroError):
        e += p
    with pytest.raises(ts.PyTessaroError):
        p * w["y"]
    assert (str(p), str(e)) == ("2 x", "x + 1")


@pytest.mark.parametrize("reduce", ["accumulate", "cumsum"])
def test_running_sums_of_products_keep_each_prefix(reduce):
    """NumPy hands the previous total borrowed from its output, whose first item is the first
    product itself: every prefix keeps its own value, and so does every product."""
    import numpy as np

    _, v = variables()
    terms = [2 * v["x"], 3 * v["x"] * v["y"], -1 * v["y"], v["x"] * v["y"], 0.5 * v["b"]]
    texts = [str(t) for t in terms]
    array = np.empty(len(terms), dtype=object)
    array[:] = terms
    prefixes = np.add.accumulate(array) if reduce == "accumulate" else np.cumsum(array)
    for k, prefix in enumerate(prefixes):
        assert str(prefix) == str(ts.quicksum(terms[: k + 1])), k
    assert [str(t) for t in terms] == texts
