"""Solutions from random arrays (binary and spin columns held one bit per value) byte for byte as a
build that held every column as doubles made them: folded, evaluated, merged and mapped back
through passes (tests/fixtures/gen_bit_column_solutions.py made the fixture with that build)."""
import pytest

import tessaro._ts as ts
from reference_fixtures import generator_and_table

gen, EXPECTED = generator_and_table("bit_column_solutions")
CASES = gen.cases(ts)


def test_the_fixture_has_every_case():
    assert [name for name, _ in CASES] == list(EXPECTED)


@pytest.mark.parametrize("name, solutions", CASES, ids=[name for name, _ in CASES])
def test_solutions_as_the_reference_build_makes_them(name, solutions):
    assert gen.encodings(solutions) == EXPECTED[name]
