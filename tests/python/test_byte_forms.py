"""Encoded bytes of every object kind, byte for byte as the reference build encoded the same objects
(tests/fixtures/gen_byte_forms.py made the fixture), raw and compressed, and read back."""
import pytest

import tessaro._ts as ts
from reference_fixtures import generator_and_table

gen, EXPECTED = generator_and_table("byte_forms")
CASES = gen.cases(ts)


def test_the_fixture_covers_every_kind_and_size():
    assert [name for name, _, _ in CASES] == list(EXPECTED)
    kinds = {name.split("/")[0] for name in EXPECTED}
    assert kinds == {"environment", "expression", "constraints", "model", "solution", "record"}
    raw_sizes = [int(entry[0].split()[0]) if " " in entry[0] else len(entry[0]) // 2 for entry in EXPECTED.values()]
    # Payloads from nothing to many pieces of the compressor's 128 KiB.
    assert min(raw_sizes) == 0 and max(raw_sizes) > 3 << 20


@pytest.mark.parametrize("name, obj, env", CASES, ids=[name for name, _, _ in CASES])
def test_bytes_as_the_reference_build_writes_and_reads_them(name, obj, env):
    assert gen.encodings(ts, obj, env) == EXPECTED[name]
