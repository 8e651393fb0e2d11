"""LP and MPS texts, and the texts of expressions, byte for byte as the reference build wrote them
for the same seeded random models (tests/fixtures/gen_writer_texts.py made the fixture), but for
the LP texts of the models with an inverted binary variable, which the LP writer now refuses (its
name "~b" would not read back, and HiGHS reads it as a variable of its own), and the MPS texts of
the models with a variable of quadratic terms only, which now has a COLUMNS line of coefficient 0
in the objective row, between the markers when integer (without it, HiGHS and this module's reader
read a free or fixed integer one as real, SCIP dropped a real one with its products, Gurobi refused
the file), and of the models with an inf or NaN coefficient, or a product's coefficient whose halves
would not add up to it, which the MPS writer now refuses as the LP writer does, and the LP texts of
the models with a constraint name with white space, which CPLEX reads as another name: refused.
The LP texts that held two signs side by side lose the "+" that joined the objective's products to
a term showing its own sign ("] / 2 + + 0 c", "] / 2 +" then " - 4 x" on the next line; Gurobi and
CPLEX refuse them). The MPS texts of the models with a real variable of lower bound 0 and a negative
upper bound write the lower bound on a line of its own before the UP line (Gurobi, CPLEX and CBC read
a lone negative UP line as the upper bound of a column of lower bound -inf)."""
import importlib.util
import json
import lzma
import pathlib
import re

import pytest

import tessaro._ts as ts

FIXTURES = pathlib.Path(__file__).resolve().parents[1] / "fixtures"
_spec = importlib.util.spec_from_file_location("gen_writer_texts", FIXTURES / "gen_writer_texts.py")
gen = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(gen)
EXPECTED = json.loads(lzma.decompress((FIXTURES / "writer_texts.json.xz").read_bytes()))


def test_the_fixture_covers_every_form():
    lp = [entry["lp"] for entry in EXPECTED.values()]
    mps = [entry["mps"] for entry in EXPECTED.values()]
    written = [text for text in lp if not text.startswith("error")]
    assert len(EXPECTED) == gen.COUNT
    for part in (" free", "-inf <= ", "] / 2", "Generals", "Binaries", "\n + ", "\n - ", "(", ")"):
        assert any(part in text for text in written), part
    for refusal in ("non-finite", "higher order", "SPIN", "constraint name", "variable name '~"):
        assert any(refusal in text for text in lp), refusal
    for part in ("QUADOBJ", "QCMATRIX", "INTORG", " FR ", " MI ", " FX ", " LI ", "NaN", "inf", "higher-order",
                 "InvertedBinary", "Spin", "constraint name"):
        assert any(part in text for text in mps), part


def without_sign_pairs(texts):
    """The texts with the "+" left out that stood before another sign, on its line or the next."""
    return {**texts, "lp": re.sub(r" \+(?=\n? [+-] )", "", texts["lp"])}


def with_lower_lines(texts):
    """The texts with the line " LO <vector> <name>  0.0" before each UP line of a negative value that
    follows no LO or MI line of its variable."""
    lines = []
    for line in texts["mps"].split("\n"):
        up = re.fullmatch(r" UP( \S+ +)(\S+)  (\S+)", line)
        if up and float(up.group(3)) < 0 and not re.fullmatch(
                rf" (?:LO|MI){re.escape(up.group(1) + up.group(2))}(?:  \S+)?", lines[-1]):
            lines.append(f" LO{up.group(1)}{up.group(2)}  0.0")
        lines.append(line)
    return {**texts, "mps": "\n".join(lines)}


@pytest.mark.parametrize("seed", range(gen.COUNT))
def test_texts_as_the_reference_build_writes_them(seed):
    assert gen.texts(ts, gen.random_model(ts, seed)) == with_lower_lines(without_sign_pairs(EXPECTED[str(seed)]))
