"""The byte form at the speed of its bytes: a model of 20,000 variables and 2,000 constraints of 25
terms (each left-hand side written densely up to its highest id: about 350 MB of payload) encoded
at level 3 and decoded, and binary, spin and real solutions of 10**5 rows of 100 variables (and a real
one of 4 * 10**6 rows of 4) built from an array, encoded and decoded.

Model rows, each a ratio against a floor measured in the same run (lower is better):
  encode / the module's own libzstd (ctypes) compressing the same payload in 1 MB pieces with
           ZSTD_e_continue and closing the frame with an empty ZSTD_e_end (the same frame);
  peak memory the encode adds (VmHWM, reset before the call) / the uncompressed payload;
  decode / libzstd decompressing the frame into a buffer of the payload's size plus one read of it.
Raw rows (`encode(False)` of the same model) against a baseline build (BASELINE, a build directory;
/work/base/build by default), each build in a process of its own, alternately: the time, and the peak
memory the call adds (VmHWM, reset before the call) over the bytes it returns, in each build.
Dense QUBO rows (a model of n = 1000 binaries and all n(n - 1)/2 quadratic terms, built from arrays):
its decode against libzstd decompressing its frame plus one read, and its decode and the decode of
its raw payload (`encode(False)`) against the baseline build, each build in a process of its own,
alternately.
Solution rows (binary, spin, real, then the tall real one; each row with an energy): `from_arrays`,
encode and decode against the same steps of the baseline build, timed the same way;
`samples.tolist()` of the binary and spin ones against NumPy's `.tolist()` of the same cells as an
int8 matrix, in each build.
"""
import ctypes
import json
import os
import subprocess
import sys

from _timing import baseline_build, sized

BASELINE = baseline_build()
VARIABLES, ROWS, WIDTH = sized((20_000, 2_000, 25), (200, 20, 25))
QUBO = sized(1000, 40)
# Rows, columns and kind; the last one's columns of 32 MB each are backed by huge pages.
SOLUTIONS = sized([(10 ** 5, 100, "binary"), (10 ** 5, 100, "spin"), (10 ** 5, 100, "real"), (4 * 10 ** 6, 4, "real")],
                  [(100, 10, "binary"), (100, 10, "spin"), (100, 10, "real"), (1000, 4, "real")])

CHILD = r"""
import ctypes, json, random, sys, time
sys.path.insert(0, sys.argv[2])
from _timing import seconds
import numpy as np
import tessaro._ts as ts

def model(variables, rows, width):
    rng = random.Random(1)
    env = ts.PyEnvironment()
    m = ts.PyModel("m", ts.PySense.Min, env)
    xs = [m.add_variable(f"x{i}", ts.PyVtype.Binary) for i in range(variables)]
    m.objective = ts.quicksum(rng.uniform(-1, 1) * x for x in rng.sample(xs, 100))
    for r in range(rows):
        lhs = ts.quicksum(rng.uniform(-5, 5) * x for x in rng.sample(xs, width))
        m.add_constraint(lhs <= 1.0, f"c{r}")
    return m

def solution_builder(rows, columns, kind):
    rng = np.random.default_rng(2)
    env = ts.PyEnvironment()
    vtype = {"binary": ts.PyVtype.Binary, "spin": ts.PyVtype.Spin, "real": ts.PyVtype.Real}[kind]
    for j in range(columns):
        ts.PyVariable(f"v{j}", vtype, env=env)
    if kind == "real":
        samples = rng.random((rows, columns))
    else:
        samples = rng.integers(0, 2, size=(rows, columns)).astype(np.float64)
    if kind == "spin":
        samples = 2 * samples - 1
    names = [f"v{j}" for j in range(columns)]
    energies = rng.random(rows)  # a sampler's rows come with their energies
    return lambda: ts.PySolution.from_arrays(samples, names, env, None, None, None, None, energies, None)

def resident(key):
    for line in open("/proc/self/status"):
        if line.startswith(key + ":"):
            return int(line.split()[1]) * 1024

z = ctypes.CDLL("libzstd.so.1")
z.ZSTD_createCCtx.restype = ctypes.c_void_p
z.ZSTD_createDCtx.restype = ctypes.c_void_p
z.ZSTD_compressStream2.restype = ctypes.c_size_t
z.ZSTD_compressStream2.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int]
z.ZSTD_CCtx_setParameter.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
z.ZSTD_freeCCtx.argtypes = [ctypes.c_void_p]
z.ZSTD_decompressDCtx.restype = ctypes.c_size_t
z.ZSTD_decompressDCtx.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p,
                                  ctypes.c_size_t]
z.ZSTD_isError.argtypes = [ctypes.c_size_t]

class Buffer(ctypes.Structure):
    _fields_ = [("data", ctypes.c_void_p), ("size", ctypes.c_size_t), ("pos", ctypes.c_size_t)]

def zstd_streamed(payload, level=3, piece=1 << 20):
    ctx = z.ZSTD_createCCtx()
    z.ZSTD_CCtx_setParameter(ctx, 100, level)  # ZSTD_c_compressionLevel
    base = ctypes.cast(ctypes.c_char_p(payload), ctypes.c_void_p).value
    chunk = ctypes.create_string_buffer(1 << 20)
    parts = []
    def run(start, size, mode):
        inp = Buffer(base + start if size else None, size, 0)
        while True:
            out = Buffer(ctypes.addressof(chunk), len(chunk), 0)
            left = z.ZSTD_compressStream2(ctx, ctypes.byref(out), ctypes.byref(inp), mode)
            assert not z.ZSTD_isError(left)
            parts.append(ctypes.string_at(ctypes.addressof(chunk), out.pos))
            if (left == 0) if mode == 2 else (inp.pos == inp.size):
                return
    for start in range(0, len(payload), piece):
        run(start, min(piece, len(payload) - start), 0)
    run(0, 0, 2)
    z.ZSTD_freeCCtx(ctx)
    return b"".join(parts)

def inner_of(container, compressed):
    # SerVersioned {data: SerCompressed {compressed, data}}: the keys and lengths skipped.
    def field(data, at):
        at += 1
        size = shift = 0
        while True:
            byte = data[at]
            size, shift, at = size | (byte & 0x7F) << shift, shift + 7, at + 1
            if byte < 0x80:
                return at, size
    at, _ = field(container, 0)
    at, size = field(container, at + 2 if compressed else at)
    return container[at:at + size]

def zstd_decompressed_and_read(frame, size):
    ctx = z.ZSTD_createDCtx()
    out = np.empty(size, np.uint8)
    got = z.ZSTD_decompressDCtx(ctx, out.ctypes.data, size, ctypes.cast(ctypes.c_char_p(frame), ctypes.c_void_p),
                                len(frame))
    assert got == size
    return int(out.max())

what = sys.argv[1]
result = {}
if what == "model":
    m = model(*json.loads(sys.argv[3]))
    raw = inner_of(m.encode(False), False)
    packed = m.encode()
    frame = inner_of(packed, True)
    assert zstd_streamed(raw) == frame
    before = resident("VmRSS")
    open("/proc/self/clear_refs", "w").write("5")
    data = m.encode()
    result["peak"] = resident("VmHWM") - before  # the raw payload is held here, its pages all touched
    del data
    result["payload"] = len(raw)
    result["encode"] = seconds(lambda: m.encode(), repeat=3)
    result["zstd"] = seconds(lambda: zstd_streamed(raw), repeat=3)
    result["decode"] = seconds(lambda: ts.PyModel.decode(packed), repeat=3)
    result["unzstd"] = seconds(lambda: zstd_decompressed_and_read(frame, len(raw)), repeat=3)
elif what == "qubo":
    n = json.loads(sys.argv[3])[0]
    rng = np.random.default_rng(3)
    i, j = np.triu_indices(n, 1)
    m = ts.PyBqmTranslator.to_ts([f"x{k}" for k in range(n)], ts.PyVtype.Binary, 0.0, rng.uniform(-1, 1, n),
                                 np.arange(n, dtype=np.uint64), rng.uniform(-1, 1, len(i)), i.astype(np.uint64),
                                 j.astype(np.uint64), None)
    raw, packed = m.encode(False), m.encode()
    assert ts.PyModel.decode(raw).encode(False) == raw
    frame = inner_of(packed, True)
    result["decode"] = seconds(lambda: ts.PyModel.decode(packed), repeat=7)
    result["raw_decode"] = seconds(lambda: ts.PyModel.decode(raw), repeat=7)
    result["unzstd"] = seconds(lambda: zstd_decompressed_and_read(frame, len(inner_of(raw, False))), repeat=7)
elif what == "raw":
    m = model(*json.loads(sys.argv[3]))
    result["size"] = len(m.encode(False))
    before = resident("VmRSS")
    open("/proc/self/clear_refs", "w").write("5")
    data = m.encode(False)
    result["peak"] = resident("VmHWM") - before
    del data
    result["encode"] = seconds(lambda: m.encode(False), repeat=3)
else:
    rows, columns, kind = json.loads(sys.argv[3])
    build = solution_builder(rows, columns, kind)
    s = build()
    assert ts.PySolution.decode(s.encode()).samples.tolist() == s.samples.tolist()
    packed = s.encode()
    result["from_arrays"] = seconds(build, repeat=5)
    result["encode"] = seconds(lambda: s.encode(), repeat=5)
    result["decode"] = seconds(lambda: ts.PySolution.decode(packed), repeat=5)
    if kind != "real":
        cells = s.samples.tolist()
        as_int8 = np.array(cells, np.int8)
        assert as_int8.tolist() == cells
        del cells
        result["tolist"] = seconds(lambda: s.samples.tolist(), repeat=5)
        result["numpy"] = seconds(lambda: as_int8.tolist(), repeat=5)
print(json.dumps(result))
"""


def child(build, what, shape):
    env = dict(os.environ, PYTHONPATH=build)
    done = subprocess.run([sys.executable, "-P", "-c", CHILD, what, os.path.dirname(os.path.abspath(__file__)),
                           json.dumps(shape)], env=env, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"the {what} child on {build} failed:\n{done.stderr}")
    return json.loads(done.stdout.splitlines()[-1])


def turns(build, what, shape):
    """The results of two children of this build and two of the baseline, alternately."""
    ours, base = [], []
    for _ in range(2):
        ours.append(child(build, what, shape))
        base.append(child(BASELINE, what, shape))
    return ours, base


def main():
    build = os.environ.get("PYTHONPATH", "build").split(os.pathsep)[0]
    only = sys.argv[1] if len(sys.argv) > 1 else None  # `qubo`, `raw` or `solutions` runs those rows only
    if only is None:
        m = child(build, "model", [VARIABLES, ROWS, WIDTH])
        print(f"model {VARIABLES} variables, {ROWS} x {WIDTH}: payload {m['payload'] / 1e6:.0f} MB")
        print(f"  encode {m['encode'] * 1e3:8.1f} ms  / zstd streamed {m['zstd'] * 1e3:8.1f} ms   "
              f"ratio {m['encode'] / m['zstd']:.2f}")
        print(f"  encode peak memory added {m['peak'] / 1e6:8.1f} MB / payload            "
              f"ratio {m['peak'] / m['payload']:.3f}")
        print(f"  decode {m['decode'] * 1e3:8.1f} ms  / zstd + one read {m['unzstd'] * 1e3:8.1f} ms  "
              f"ratio {m['decode'] / m['unzstd']:.2f}")
    if not BASELINE:
        print("raw and solution rows skipped: no built baseline (BASELINE, else /work/base/build)")
        return
    if only in (None, "qubo"):
        ours, base = turns(build, "qubo", [QUBO])
        print(f"dense QUBO, n = {QUBO}")
        a, b = min(r["decode"] for r in ours), min(r["unzstd"] for r in ours)
        print(f"  decode {a * 1e3:8.1f} ms  / zstd + one read {b * 1e3:8.1f} ms  ratio {a / b:.2f}")
        for step in ("decode", "raw_decode"):
            a, b = min(r[step] for r in ours), min(r[step] for r in base)
            print(f"  {step} {a * 1e3:8.1f} ms  / baseline {b * 1e3:8.1f} ms   ratio {a / b:.2f}")
    if only in (None, "raw"):
        ours, base = turns(build, "raw", [VARIABLES, ROWS, WIDTH])
        print(f"raw encode, the same model: {ours[0]['size'] / 1e6:.0f} MB")
        a, b = min(r["encode"] for r in ours), min(r["encode"] for r in base)
        print(f"  encode(False) {a * 1e3:8.1f} ms  / baseline {b * 1e3:8.1f} ms   ratio {a / b:.2f}")
        a, b = (min(r["peak"] / r["size"] for r in runs) for runs in (ours, base))
        ratio = a / b if b else float("nan")  # a small model (the smoke run's) may add no page
        print(f"  peak memory added / bytes returned {a:.3f}  / baseline {b:.3f}   ratio {ratio:.2f}")
    for rows, columns, kind in SOLUTIONS if only in (None, "solutions") else ():
        ours, base = turns(build, "solution", [rows, columns, kind])
        print(f"solution {rows} x {columns} {kind}")
        for step in ("from_arrays", "encode", "decode"):
            a, b = min(r[step] for r in ours), min(r[step] for r in base)
            print(f"  {step} {a * 1e3:8.1f} ms  / baseline {b * 1e3:8.1f} ms   ratio {a / b:.2f}")
        if kind == "real":
            continue
        for name, runs in (("", ours), ("baseline ", base)):
            a, b = min(r["tolist"] for r in runs), min(r["numpy"] for r in runs)
            print(f"  {name}samples.tolist() {a * 1e3:8.1f} ms / NumPy int8 .tolist() {b * 1e3:8.1f} ms   "
                  f"ratio {a / b:.2f}")


if __name__ == "__main__":
    main()
