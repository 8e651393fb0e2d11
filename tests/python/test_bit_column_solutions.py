"""Solutions from random arrays (binary and spin columns held one bit per value) byte for byte as a
build that held every column as doubles made them: folded, evaluated, merged and mapped back
through passes (tests/fixtures/gen_bit_column_solutions.py made the fixture with that build)."""
import importlib.util
import json
import pathlib

import pytest

import tessaro._ts as ts

FIXTURES = pathlib.Path(__file__).resolve().parents[1] / "fixtures"
_spec = importlib.util.spec_from_file_location("gen_bit_column_solutions", FIXTURES / "gen_bit_column_solutions.py")
gen = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(gen)
EXPECTED = json.loads((FIXTURES / "bit_column_solutions.json").read_text())
CASES = gen.cases(ts)


def test_the_fixture_has_every_case():
    assert [name for name, _ in CASES] == list(EXPECTED)


@pytest.mark.parametrize("name, solutions", CASES, ids=[name for name, _ in CASES])
def test_solutions_as_the_reference_build_makes_them(name, solutions):
    assert gen.encodings(solutions) == EXPECTED[name]
