"""Where two NaNs meet in one sum (an offset, a linear or quadratic term, a product's terms), a
scaling or a substitution, the NaN kept is the same whichever way the result is built (small or
large expressions, `+` or `+=`, additions placed at once or held back and placed at a read): the
bytes, which store every NaN's bits, are those of the reference build
(tests/fixtures/gen_nan_signs.py)."""
import importlib.util
import json
import pathlib

import pytest

FIXTURES = pathlib.Path(__file__).resolve().parents[1] / "fixtures"
_spec = importlib.util.spec_from_file_location("gen_nan_signs", FIXTURES / "gen_nan_signs.py")
gen = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(gen)
_CASES = json.loads((FIXTURES / "nan_signs.json").read_text())["cases"]


@pytest.mark.parametrize("title", [title for title, _ in gen.PROGRAMS])
def test_nans_meeting_in_a_sum_keep_the_reference_bits(title):
    cases = [(i, j, data) for i, j, t, data in _CASES if t == title]
    assert len(cases) == len(gen.NANS) * (len(gen.NANS) - 1)
    for i, j, data in cases:
        assert gen.build(i, j, title).encode().hex() == data, (gen.NANS[i], gen.NANS[j])
