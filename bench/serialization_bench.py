"""Expressions and environments to bytes and back through `encode` and `decode`.

Expression: 10**6 random quadratic terms over 10**5 binary variables plus 10**5 linear terms, and
one tenth of it (the time per term should stay flat). Encoded and decoded uncompressed and at
level 3, in MB/s of payload, against a copy of the same number of bytes made in the same run
(bytearray(data): one allocation and one memcpy); ratio = ours / the copy (lower is better). At
level 3 the time beyond the uncompressed road is zstd's share, shown apart.

Environment: decoding 10**6 variables of the four types with bounds, time per variable, and the
peak memory of the decode beside the footprint of the environment it leaves (measured in a fresh
interpreter, so that no earlier peak hides it)."""
import os
import random
import subprocess
import sys
import tempfile
import time

from tessaro._ts import PyBounds, PyEnvironment, PyExpression, PyUnbounded, PyVariable, PyVtype, quicksum

REPEAT = 3
MB = 1e6


def seconds(step):
    """The best of REPEAT runs of `step()`; each result is freed after the clock has stopped, so that
    a decode is not charged with freeing the object the run before it made."""
    best = float("inf")
    for _ in range(REPEAT):
        start = time.perf_counter()
        result = step()
        best = min(best, time.perf_counter() - start)
        del result
    return best


def expression(x, rng, quadratic, linear):
    n = len(x)
    pairs = [(rng.randrange(n), rng.randrange(n), rng.uniform(-1, 1)) for _ in range(quadratic)]
    e = quicksum(c * x[i] * x[j] for i, j, c in pairs if i != j)
    return e + quicksum(rng.uniform(-1, 1) * x[i] for i in rng.sample(range(n), linear))


def bench_expression(env, x, rng, quadratic, linear):
    e = expression(x, rng, quadratic, linear)
    terms = quadratic + linear
    plain = e.encode(compress=False)
    copy = seconds(lambda: bytearray(plain))
    size = len(plain) / MB
    print(f"expression, {quadratic} quadratic + {linear} linear terms, {size:.1f} MB payload; "
          f"copy {size / copy:6.0f} MB/s")
    uncompressed = {}
    for label, compress in (("uncompressed", False), ("level 3", True)):
        data = e.encode(compress=compress)
        assert PyExpression.decode(data, env).encode(compress=False) == plain
        steps = (("encode", lambda: e.encode(compress=compress)), ("decode", lambda: PyExpression.decode(data, env)))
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
    x = [PyVariable(f"x{i}", PyVtype.Binary, env=env) for i in range(100_000)]
    for quadratic, linear in ((100_000, 10_000), (1_000_000, 100_000)):
        bench_expression(env, x, rng, quadratic, linear)
    bench_environment(1_000_000)


main()
