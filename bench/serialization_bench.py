"""Expressions, models and environments to bytes and back through `encode` and `decode`.

Expression: 10**6 random quadratic terms over 10**5 binary variables plus 10**5 linear terms, and
one tenth of it (the time per term should stay flat). Model: 1000 binaries, a dense quadratic
objective (499,500 terms) and 500 linear constraints of 1000 terms, with the time of hash() beside
it. Each encoded and decoded uncompressed and at level 3, in MB/s of payload, against a copy of the
same number of bytes made in the same run (bytearray(data): one allocation and one memcpy); ratio =
ours / the copy (lower is better). At level 3 the time beyond the uncompressed road is zstd's share,
shown apart.

Environment: decoding 10**6 variables of the four types with bounds, time per variable, and the
peak memory of the decode beside the footprint of the environment it leaves (measured in a fresh
interpreter, so that no earlier peak hides it)."""
import os
import random
import subprocess
import sys
import tempfile

from _timing import seconds, sized
from tessaro._ts import (PyBounds, PyEnvironment, PyExpression, PyModel, PySense, PyUnbounded, PyVariable,
                         PyVtype, quicksum)

MB = 1e6


def expression(x, rng, quadratic, linear):
    n = len(x)
    pairs = [(rng.randrange(n), rng.randrange(n), rng.uniform(-1, 1)) for _ in range(quadratic)]
    e = quicksum(c * x[i] * x[j] for i, j, c in pairs if i != j)
    return e + quicksum(rng.uniform(-1, 1) * x[i] for i in rng.sample(range(n), linear))


def bench_bytes(title, obj, read, terms):
    """`obj.encode` and `read(data)` uncompressed and at level 3 against a copy of the payload; the
    copy's time and the payload's size in MB are returned for the lines that follow."""
    plain = obj.encode(compress=False)
    copy = seconds(lambda: bytearray(plain))
    size = len(plain) / MB
    print(f"{title}, {size:.1f} MB payload; copy {size / copy:6.0f} MB/s")
    uncompressed = {}
    for label, compress in (("uncompressed", False), ("level 3", True)):
        data = obj.encode(compress=compress)
        assert read(data).encode(compress=False) == plain
        steps = (("encode", lambda: obj.encode(compress=compress)), ("decode", lambda: read(data)))
        for step, run in steps:
            took = seconds(run)
            share = ""
            if compress:
                share = (f"   zstd's share {(took - uncompressed[step]) / took:4.0%}, "
                         f"frame {len(data) / len(plain):.0%} of the payload")
            else:
                uncompressed[step] = took
            print(f"  {step} {label:<12} {size / took:6.0f} MB/s  {took / terms * 1e9:6.1f} ns/term   "
                  f"ratio {took / copy:6.2f}{share}")
    return copy, size


def bench_expression(env, x, rng, quadratic, linear):
    e = expression(x, rng, quadratic, linear)
    bench_bytes(f"expression, {quadratic} quadratic + {linear} linear terms", e,
                lambda data: PyExpression.decode(data, env), quadratic + linear)


def bench_model(rng, n, constraints):
    """A model of `n` binaries, a dense quadratic objective over all pairs and `constraints` linear
    constraints over all `n` variables; hash() (which streams a near twin of the message) beside it."""
    model = PyModel("bench", PySense.Min, None)
    x = list(model.add_variables("x", n))
    model.set_objective(quicksum(rng.uniform(-1, 1) * x[i] * x[j] for i in range(n) for j in range(i + 1, n)))
    for k in range(constraints):
        model.add_constraint(quicksum(rng.uniform(-1, 1) * v for v in x) <= rng.uniform(-5, 5), f"k{k}")
    terms = n * (n - 1) // 2 + constraints * n
    copy, size = bench_bytes(f"model, {n} binaries, {terms} terms", model, PyModel.decode, terms)
    took = seconds(model.hash)
    print(f"  {'hash()':<19} {size / took:6.0f} MB/s  {took / terms * 1e9:6.1f} ns/term   ratio {took / copy:6.2f}")


# The decode of environment bytes read from a file, in a fresh interpreter: its time, the peak
# resident memory above what the interpreter held before, and the memory the environment keeps.
CHILD = """
import resource, sys
from tessaro._ts import PyEnvironment
def rss():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * resource.getpagesize()
data = open(sys.argv[1], "rb").read()
before = rss()
env = PyEnvironment.decode(data)
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
print(peak - before, rss() - before, env.num_variables)
"""


def bench_environment(count):
    env = PyEnvironment()
    kinds = [(PyVtype.Binary, None), (PyVtype.Spin, None), (PyVtype.Integer, PyBounds(-5, 100)),
             (PyVtype.Real, PyBounds(-1.5, PyUnbounded))]
    for i in range(count):
        vtype, bounds = kinds[i % 4]
        PyVariable(f"x{i}", vtype, bounds, env=env)
    data = env.encode(compress=False)
    copy = seconds(lambda: bytearray(data))
    took = seconds(lambda: PyEnvironment.decode(data))
    with tempfile.TemporaryDirectory() as folder:
        script, path = os.path.join(folder, "child.py"), os.path.join(folder, "environment.bin")
        with open(script, "w") as f:
            f.write(CHILD)
        with open(path, "wb") as f:
            f.write(data)
        out = subprocess.run([sys.executable, script, path], capture_output=True, text=True, check=True,
                             env=dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p)))
    peak, footprint, variables = map(int, out.stdout.split())
    assert variables == count
    print(f"environment, {count} variables, {len(data) / MB:.1f} MB payload: decode {took / count * 1e9:6.1f} "
          f"ns/variable  {len(data) / MB / took:5.0f} MB/s   ratio {took / copy:6.2f}")
    print(f"  in a fresh interpreter: peak {peak / MB:6.1f} MB beside the environment's footprint of "
          f"{footprint / MB:6.1f} MB   ratio {peak / max(footprint, 1):4.2f}")


def main():
    rng = random.Random(7)
    env = PyEnvironment()
    x = [PyVariable(f"x{i}", PyVtype.Binary, env=env) for i in range(sized(100_000, 1000))]
    for quadratic, linear in sized(((100_000, 10_000), (1_000_000, 100_000)), ((1000, 100), (10_000, 1000))):
        bench_expression(env, x, rng, quadratic, linear)
    bench_model(rng, *sized((1000, 500), (40, 4)))
    bench_environment(sized(1_000_000, 1000))


main()
