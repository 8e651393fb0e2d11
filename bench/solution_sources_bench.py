"""Solutions from a NumPy matrix, from bit-string counts and from random draws, each against a
baseline of the same run.

from_arrays: a 10**5 x 100 float64 matrix of random 0/1 values (so the rows are distinct) over 100
Binary variables, in C order, in F order and as reversed rows (X[::-1], negative row stride),
against np.copy(X); ratio = from_arrays / copy. The peak memory the call adds is measured with the
process's resident high-water mark (reset before the call); it should stay near the solution's own
80 MB, since the matrix is read in place.

from_counts: 10**5 keys of 100 bits against a plain Python loop over the same keys' characters;
ratio = from_counts / loop.

from_random(10**5, 7, env, None, None) over 100 Binary variables against
np.random.default_rng(7).integers(0, 2, (10**5, 100)); ratio = from_random / integers."""
import subprocess
import sys

import numpy as np

from _timing import seconds, sized
from tessaro._ts import PyEnvironment, PySolution, PyVariable, PyVtype

ROWS = sized(10**5, 100)
VARIABLES = 100


def status_kb(field):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return None


def peak_added_mb(layout):
    """The resident high-water mark that one from_arrays call adds, in MB, measured in a new process
    (memory that earlier calls freed would hide it here), or None where it cannot be measured."""
    done = subprocess.run([sys.executable, __file__, "peak", layout], capture_output=True, text=True)
    return float(done.stdout) if done.returncode == 0 and done.stdout.strip() else None


def measure_peak(layout):
    """In the new process: reset the high-water mark, make the solution, print what it added."""
    env = environment()
    data = layouts(matrix())[layout]
    try:
        with open("/proc/self/clear_refs", "w") as clear:
            clear.write("5")
    except OSError:
        return
    before = status_kb("VmRSS")
    made = PySolution.from_arrays(data, None, env, None, None, None, None, None, None)
    peak = status_kb("VmHWM")
    assert len(made) == ROWS
    if before is not None and peak is not None:
        print((peak - before) / 1024)


def matrix():
    return (np.random.default_rng(3).random((ROWS, VARIABLES)) < 0.5).astype(np.float64)


def layouts(data):
    return {"C order": data, "F order": np.asfortranarray(data), "reversed rows": data[::-1]}


def environment():
    env = PyEnvironment()
    for i in range(VARIABLES):
        PyVariable(f"x{i}", PyVtype.Binary, env=env)
    return env


def bench_from_arrays(env):
    data = matrix()
    theirs = seconds(lambda: np.copy(data))
    for layout, view in layouts(data).items():
        build = lambda: PySolution.from_arrays(view, None, env, None, None, None, None, None, None)  # noqa: E731
        made = build()
        assert len(made) == ROWS and list(made.samples[0]) == view[0].astype(int).tolist()
        del made
        ours = seconds(build)
        peak = peak_added_mb(layout)
        peak_text = "n/a" if peak is None else f"{peak:5.1f} MB"
        print(f"from_arrays {ROWS} x {VARIABLES} {layout + ':':<14} {ours * 1e3:7.1f} ms  np.copy {theirs * 1e3:6.1f} ms"
              f"  ratio {ours / theirs:5.2f}  peak added {peak_text} (the solution's values: "
              f"{ROWS * VARIABLES * 8 / 1e6:.0f} MB)")


def bench_from_counts(env):
    rng = np.random.default_rng(5)
    keys = ["".join("01"[b] for b in row) for row in rng.integers(0, 2, (ROWS, VARIABLES))]
    data = dict.fromkeys(keys, 1)

    def loop():
        lists = [[] for _ in range(VARIABLES)]
        for key in data:
            for k, char in enumerate(key):
                lists[k].append(char == "1")
        return lists

    made = PySolution.from_counts(data, env, None, None, None, "LTR", None, None)
    assert len(made) == len(data)
    del made
    ours = seconds(lambda: PySolution.from_counts(data, env, None, None, None, "LTR", None, None))
    theirs = seconds(loop)
    print(f"from_counts {len(data)} keys of {VARIABLES} bits: {ours * 1e3:7.1f} ms  Python loop {theirs * 1e3:7.1f} ms"
          f"  ratio {ours / theirs:5.2f}")


def bench_from_random(env):
    made = PySolution.from_random(ROWS, 7, env, None, None)
    assert sum(made.counts.tolist()) == ROWS
    del made
    ours = seconds(lambda: PySolution.from_random(ROWS, 7, env, None, None))
    theirs = seconds(lambda: np.random.default_rng(7).integers(0, 2, (ROWS, VARIABLES)))
    print(f"from_random {ROWS} x {VARIABLES} Binary: {ours * 1e3:7.1f} ms  rng.integers {theirs * 1e3:7.1f} ms"
          f"  ratio {ours / theirs:5.2f}")


if sys.argv[1:2] == ["peak"]:
    measure_peak(sys.argv[2])
else:
    env = environment()
    bench_from_arrays(env)
    bench_from_counts(env)
    bench_from_random(env)
