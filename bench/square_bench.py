"""(quicksum(x))**2 over n integer variables: n**2 products into n*(n+1)/2 terms, through the
public API, timed against a pure-Python loop that multiplies n**2 pairs of floats and appends them
to a list, in the same run (ratio = ours / baseline, lower is better). Each size runs in a process
of its own, so that the growth of the peak resident memory during the square, printed per term,
is the square's. Two sizes show whether time and memory per term stay flat."""
import resource
import subprocess
import sys
import time

from _timing import sized


def peak_bytes():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024


def run(n):
    from tessaro._ts import PyEnvironment, PyVariable, PyVtype, quicksum

    env = PyEnvironment()
    x = [PyVariable(f"x{i}", PyVtype.Integer, env=env) for i in range(n)]
    products, terms = n * n, n * (n + 1) // 2

    s = quicksum(x)
    before = peak_bytes()
    start = time.perf_counter()
    square = s ** 2
    mine = time.perf_counter() - start
    grown = peak_bytes() - before
    assert len(square.quadratic_items()) == terms

    f = [1.0 + i / n for i in range(n)]
    start = time.perf_counter()
    out = []
    for a in f:
        for b in f:
            out.append(a * b)
    base = time.perf_counter() - start
    print(f"n={n:5} (quicksum(x))**2 {products:>8} products, {terms:>8} terms  {mine:6.3f} s  "
          f"{mine / products * 1e9:5.1f} ns/product   baseline {base / products * 1e9:5.1f} ns/product   "
          f"ratio {mine / base:5.2f}   peak memory +{grown / terms:5.1f} bytes/term", flush=True)


if len(sys.argv) > 1:
    run(int(sys.argv[1]))
else:
    for size in sized((1000, 2000), (20, 40)):
        subprocess.run([sys.executable, __file__, str(size)], check=True)
