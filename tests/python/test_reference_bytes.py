"""The random programs of reference_programs.py, as an older build made them
(tests/fixtures/make_reference_programs.py wrote the fixture): the same texts, the same encoded bytes
and model hashes, compared NaN-blind, and the bits of every NaN either the same or different by a
documented rule, each difference tagged with its rule:

- "quiet": a signalling NaN's payload is kept with the quiet bit set;
- "first NaN": quicksum keeps the first NaN where two meet, as `+=` does (a program that sums with
  quicksum may hold another of its NaNs than the older build);
- "negative NaN": a linear or quadratic term, or the offset, that `a - a`, `-=` or a negation made NaN
  holds the negative NaN.

Higher-order terms keep the NaN the older build gave them: a difference there has no rule."""
import collections
import json
import lzma
import os
import pathlib
import sys

import pytest

import tessaro._ts as ts

FIXTURES = pathlib.Path(__file__).resolve().parents[1] / "fixtures"
sys.path.insert(0, str(FIXTURES))
import make_reference_programs as gen  # noqa: E402

EXPECTED = json.loads(lzma.decompress((FIXTURES / "reference_programs.json.xz").read_bytes()))
SANITIZED = "libasan" in os.environ.get("LD_PRELOAD", "")
CHUNK = 100
# The sanitizer build runs every fourth chunk: the same roads, in a quarter of the time.
CHUNKS = [list(gen.SEEDS)[k:k + CHUNK] for k in range(0, len(gen.SEEDS), CHUNK * (4 if SANITIZED else 1))]

QUIET = 0x0008000000000000
SIGN = 0x8000000000000000
SUBTRACTING = ("-", "*= -1", "-e")
PROGRAM_NANS = {(gen.rp.bits_of(n) | QUIET) & ~SIGN for n in gen.rp.NANS}


def rule(key, old, new, log):
    """The rule that explains a NaN of `new` bits where the older build had `old`, or None."""
    old, new = int(old, 16), int(new, 16)
    if new == old | QUIET:
        return "quiet"
    if len(key.split("*")) > 2:
        return None
    if new == old | QUIET | SIGN and any(token in op for op in log for token in SUBTRACTING):
        return "negative NaN"
    # The items of quicksum, and the kept expressions (which quicksum built), may meet in
    # another order: any NaN of the program, of either sign.
    if any("quicksum" in op or "kept" in op for op in log) and new & ~SIGN in PROGRAM_NANS:
        return "first NaN"
    return None


def compare(seed, want, got):
    """The differences of one program, as (what, detail); NaN differences with a rule are
    counted in `tags` instead."""
    where = f"seed {seed} ({'; '.join(want['log'])})"
    if "error" in got or "error" in want:
        return ([f"{where}: raised {got.get('error')} after {'; '.join(got['log'])}, the older build "
                 f"{want.get('error')}"] if got != want else []), {}
    if got["log"] != want["log"]:
        return [f"{where}: another program was made: {got['log']}"], {}
    faults, tags = [], collections.Counter()
    for field in ("text", "model_text", "model_repr", "expr", "model", "hash", "zst"):
        if got[field] != want[field]:
            faults.append(f"{where}: {field} {got[field]!r}, the older build {want[field]!r}")
    if set(got["nans"]) != set(want["nans"]):
        faults.append(f"{where}: NaN terms {sorted(got['nans'])}, the older build {sorted(want['nans'])}")
        return faults, tags
    for key, bits in want["nans"].items():
        if got["nans"][key] != bits:
            tag = rule(key, bits, got["nans"][key], want["log"])
            if tag is None:
                kind = "a higher-order term keeps the older build's NaN" if key.count("*") > 1 else "no rule"
                faults.append(f"{where}: the NaN of {key} is {got['nans'][key]}, the older build's {bits} ({kind})")
            tags[tag] += 1
    if not tags and got["exact"] != want["exact"]:
        faults.append(f"{where}: bytes or hash {got['exact']}, the older build {want['exact']}, with the same NaNs")
    return faults, tags


def test_the_fixture_holds_every_road_nans_and_negative_zeros():
    assert len(EXPECTED) >= 1000
    logs = " ".join(op for entry in EXPECTED.values() for op in entry["log"])
    for road in ("+= ", "-= ", "e + ", " - e", "*= 0", "*= -0.0", "0.0 * e", "-e", "e -= e", "sum(items, e)",
                 "@ [e", "np.dot", "quicksum(", "e at [", "start=e", "start=it", "substitute", "model.substitute",
                 "model.objective = e", "set_objective", "add_objective", "add_constraint", "rows", "keep"):
        assert road in logs, road
    assert sum(bool(entry.get("nans")) for entry in EXPECTED.values()) >= 100
    assert not [seed for seed, entry in EXPECTED.items() if "error" in entry]


@pytest.mark.parametrize("seeds", CHUNKS, ids=[f"{c[0]}-{c[-1]}" for c in CHUNKS])
def test_programs_as_the_older_build_made_them(seeds):
    faults, tags = [], collections.Counter()
    for seed in seeds:
        more, counted = compare(seed, EXPECTED[str(seed)], gen.record(ts, seed))
        faults += more
        tags.update(counted)
    tags.pop(None, None)
    assert not faults, f"{len(faults)} differences (NaN differences by rule: {dict(tags)}):\n" + "\n".join(faults[:20])
