"""Instructions per term of the dense QUBO of peers.py ([1] quicksum over a generator of
c[i][j] * x[i] * x[j], [2] `+=` in a loop) against the pure-Python list of the same float products, and the
instructions of a chain of sums: CHAIN rows of `c0*x[a] + c1*x[b] + c2*x[c]*x[d] + x[e] + 1`. Each
build runs in a process of its own, counted by `perf stat -e instructions:u` where the machine
exposes the counter, else by valgrind's cachegrind (user-space instructions alike); the count of a
process that only makes the data and the variables (for the chain, one that also makes the rows'
picks) is taken off. Skipped when neither counter is available."""
import random
import re
import shutil
import subprocess
import sys

from _timing import SMOKE, sized

N = sized(1000, 30)
CHAIN = sized(10**5, 100)


def child(mode, n):
    from tessaro._ts import PyEnvironment, PyExpression, PyVariable, PyVtype, quicksum

    rng = random.Random(n)
    c = [[rng.uniform(-1, 1) for _ in range(n)] for _ in range(n)]
    f = [1.0 + i / n for i in range(n)]
    env = PyEnvironment()
    x = [PyVariable(f"x{i}", PyVtype.Binary, env=env) for i in range(n)]
    if mode.startswith("chain"):  # the rows' picks, made only where they are used
        picks = [(rng.random(), rng.random(), rng.random(), *(rng.randrange(n) for _ in range(5)))
                 for _ in range(CHAIN)]
    if mode == "quicksum":
        quicksum(c[i][j] * x[i] * x[j] for i in range(n) for j in range(i + 1, n))
    elif mode == "+=":
        q = PyExpression(env)
        for i in range(n):
            ci, xi = c[i], x[i]
            for j in range(i + 1, n):
                q += ci[j] * xi * x[j]
    elif mode == "list":
        list(c[i][j] * f[i] * f[j] for i in range(n) for j in range(i + 1, n))
    elif mode == "chain":
        [c0 * x[a] + c1 * x[b] + c2 * x[k] * x[d] + x[e] + 1 for c0, c1, c2, a, b, k, d, e in picks]


def perf_count(argv):
    out = subprocess.run(["perf", "stat", "-x", ",", "-e", "instructions:u", "--"] + argv, capture_output=True,
                         text=True)
    for line in out.stderr.splitlines():
        fields = line.split(",")
        if len(fields) > 2 and fields[2].startswith("instructions") and fields[0].isdigit():
            return int(fields[0])
    return None


def cachegrind_count(argv):
    out = subprocess.run(["valgrind", "--tool=cachegrind", "--cache-sim=no", "--cachegrind-out-file=/dev/null"] + argv,
                         capture_output=True, text=True)
    found = re.search(r"I\s+refs:\s+([\d,]+)", out.stderr)
    return int(found.group(1).replace(",", "")) if found else None


def main():
    argv = lambda mode: [sys.executable, __file__, "child", mode, str(N)]
    if SMOKE:  # each child once, uncounted: a count under valgrind takes longer than the smoke run may
        for mode in ("setup", "list", "quicksum", "+=", "chain setup", "chain"):
            subprocess.run(argv(mode), check=True)
        print(f"dense QUBO n={N}: the children ran, uncounted (smoke run)")
        return
    counters = []
    if shutil.which("perf"):
        counters.append(("perf stat", perf_count))
    if shutil.which("valgrind"):
        counters.append(("cachegrind", cachegrind_count))
    for name, count in counters:
        setup = count(argv("setup"))
        if setup is None:
            continue
        terms = N * (N - 1) // 2
        per_term = {mode: (count(argv(mode)) - setup) / terms for mode in ("list", "quicksum", "+=")}
        print(f"dense QUBO n={N} ({name}): instructions per term: list {per_term['list']:6.0f}   "
              f"quicksum {per_term['quicksum']:6.0f} -> ratio {per_term['quicksum'] / per_term['list']:5.2f}   "
              f"+= {per_term['+=']:6.0f} -> ratio {per_term['+='] / per_term['list']:5.2f}")
        chain = count(argv("chain")) - count(argv("chain setup"))
        print(f"chain of sums, {CHAIN} rows ({name}): {chain / 1e6:7.1f} M instructions")
        return
    print("no instruction counter available (perf stat, valgrind): skipped")


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "child":
        child(sys.argv[2], int(sys.argv[3]))
    else:
        main()
