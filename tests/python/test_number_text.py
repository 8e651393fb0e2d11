"""The plain, debug and MPS texts of doubles against Python's own: repr gives the shortest round-trip
digits, and Decimal lays them out without an exponent. The C++ side is a test-only probe of the
build folder that turns bit patterns into both texts."""
import math
import multiprocessing
import os
import random
import subprocess
import sys
from array import array
from decimal import Decimal

import pytest

RANDOM_COUNT = 1_000_000

EDGES = [
    0.0, 1.0, 0.5, 0.1, 1e-7, 1e20, 1e23,
    1e-4, math.nextafter(1e-4, 0.0), 1e16, math.nextafter(1e16, 0.0),
    2.0**53 - 1, 2.0**53, 2.0**53 + 2, 5e-324, sys.float_info.min, sys.float_info.max,
]


def plain(text):
    plain = format(Decimal(text), "f")
    return plain[:-2] if plain.endswith(".0") else plain


def debug(text):
    mantissa, e, exponent = text.partition("e")
    return f"{mantissa}e{int(exponent)}" if e else mantissa


def mps(x):
    # Whole numbers to one decimal place, every other number in plain form.
    return format(x, ".1f") if x.is_integer() else plain(repr(x))


def expected_line(x):
    text = repr(x)
    return f"{plain(text)}\t{debug(text)}\t{mps(x)}"


def probe_path():
    build = os.environ.get("TESSARO_BUILD_DIR")
    if not build:
        pytest.skip("the probe lives in the build folder; run through ctest")
    return os.path.join(build, "probe", "number_text_probe")


def random_finite(count, seed):
    rng = random.Random(seed)
    return [x for x in memoryview(rng.randbytes(8 * count)).cast("d") if math.isfinite(x)]


def random_whole(count, seed):
    # Whole numbers take a path of their own up to 2^53; these reach a little past it.
    rng = random.Random(seed)
    return [float(rng.choice((1, -1)) * rng.getrandbits(rng.randrange(1, 56))) for _ in range(count)]


def random_short_decimals(count, seed):
    # Values written with 1 to 17 significant digits across the magnitudes where the digits are
    # looked for first among short decimals, with their neighbours and the powers of ten.
    rng = random.Random(seed)
    values = []
    for _ in range(count):
        digits = rng.randint(1, 17)
        x = float(f"{rng.randrange(10 ** (digits - 1), 10 ** digits)}e{rng.randint(-27, 16)}")
        values += [x, math.nextafter(x, math.inf), -x]
    powers = [10.0 ** e for e in range(-10, 17)]
    return values + powers + [math.nextafter(p, 0.0) for p in powers] + [math.nextafter(p, math.inf) for p in powers]


def probe_lines(values):
    # One 16-hex-digit pattern per line: the big-endian bytes of each double, in hex.
    patterns = array("d", values)
    if sys.byteorder == "little":
        patterns.byteswap()
    run = subprocess.run([probe_path()], input=patterns.tobytes().hex("\n", 8).encode() + b"\n",
                         capture_output=True, check=True)
    lines = run.stdout.decode().split("\n")
    assert lines.pop() == ""
    return lines


# repr of a random double costs microseconds, so the reference texts are computed in worker
# processes; forked, they inherit the values and the probe's lines instead of receiving copies.
_shared = {}


def _share(values, lines):
    _shared["values"], _shared["lines"] = values, lines


def _mismatches(span):
    values, lines = _shared["values"], _shared["lines"]
    wrong = []
    for i in range(*span):
        want = expected_line(values[i])
        if lines[i] != want:
            wrong.append((values[i].hex(), lines[i], want))
    return wrong


def test_oracle():
    # The reference texts themselves, on cases known by heart.
    assert [plain(repr(x)) for x in (-0.0, 1.0, 1e23, 1.5e-7)] == ["-0", "1", "1" + "0" * 23, "0.00000015"]
    assert [debug(repr(x)) for x in (-0.0, 1e16, 1.5e-7, 2.5e-100)] == ["-0.0", "1e16", "1.5e-7", "2.5e-100"]
    assert [mps(x) for x in (-0.0, 3.0, 1e23, 1e-20, 0.5)] == [
        "-0.0", "3.0", "99999999999999991611392.0", "0.00000000000000000001", "0.5"]


def test_texts_match_python():
    values = (EDGES + [-x for x in EDGES] + random_whole(20_000, seed=53) + random_short_decimals(100_000, seed=7)
              + random_finite(RANDOM_COUNT, seed=20240611))
    lines = probe_lines(values)
    assert len(lines) == len(values)
    workers = min(os.cpu_count() or 1, 8)
    step = -(-len(values) // (4 * workers))
    spans = [(start, min(start + step, len(values))) for start in range(0, len(values), step)]
    with multiprocessing.get_context("fork").Pool(workers, _share, (values, lines)) as pool:
        wrong = [w for part in pool.map(_mismatches, spans) for w in part]
    assert wrong[:5] == [], f"{len(wrong)} of {len(values)} texts differ"
