"""The rows that binary and spin columns held one bit per value touch, against another build of the
module in turns:

- `PySolution.from_arrays` with a model: the end-to-end road's output model (a QUBO of about 260
  binaries) and SAMPLES random assignments of it with their energies, evaluated as they are read;
- `record.backward` the same way Python reaches it, `pm.backwards` of those samples to the first
  model's variables (integer-to-binary among the steps);
- the Google Benchmark rows `BM_IntegerToBinaryBackward` and `BM_BinarySpinBackward` of each build's
  bench/tessaro_bench (their times include the columns made for them).

Without `--against PATH`, this build's times alone. With it (a build folder of another version of
the module, with its bench/tessaro_bench), child processes of this build and of the one at PATH
take turns, TURNS of each, and the best time of each side and their ratio ours / theirs are printed
(the best, as the machine's other load only ever adds time). TESSARO_BENCH_SMOKE=1 runs each row
once at its smallest size."""
import json
import os
import subprocess
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "python"))
from _timing import against_argument, best_against, seconds  # noqa: E402

SMOKE = os.environ.get("TESSARO_BENCH_SMOKE") == "1"
SAMPLES = 10**2 if SMOKE else 10**4
TURNS = 1 if SMOKE else 5
REPEAT = 1 if SMOKE else 5
ROWS = "BM_IntegerToBinaryBackward|BM_BinarySpinBackward"


def timed_rows():
    """The best of REPEAT runs of each Python row, in seconds, on the module `import tessaro` finds."""
    import tessaro._ts as ts
    from _road import road_model
    from road_passes import ScaleObjective

    rng = np.random.default_rng(11)
    model = road_model(rng, 200, 20, 50)
    pm = ts.PyPassManager([ScaleObjective(0.5), ts.PyToUnconstrainedBinaryPipeline(10.0)])
    out = pm.run(model)
    names = [v.name for v in out.model.variables()]
    bits = rng.integers(0, 2, (SAMPLES, len(names))).astype(np.float64)
    energies = rng.random(SAMPLES)

    def from_arrays():
        return ts.PySolution.from_arrays(bits, names, None, out.model, None, None, None, energies, None)

    solution = from_arrays()
    return {"from_arrays with a model": seconds(from_arrays, repeat=REPEAT),
            "pm.backwards": seconds(lambda: pm.backwards(solution, out), repeat=REPEAT)}


def benchmark_rows(build):
    """Each Google Benchmark row of the build's tessaro_bench: its CPU time in milliseconds."""
    binary = os.path.join(build, "bench", "tessaro_bench")
    arguments = [binary, f"--benchmark_filter={ROWS}", "--benchmark_format=json"]
    if SMOKE:
        arguments[1] = "--benchmark_filter=(BM_IntegerToBinaryBackward/10000|BM_BinarySpinBackward/100000)/"
    done = subprocess.run(arguments, capture_output=True, text=True, check=True)
    return {row["name"]: row["cpu_time"] for row in json.loads(done.stdout)["benchmarks"]}


def main():
    against = against_argument(timed_rows)
    import tessaro

    here = os.path.dirname(os.path.dirname(os.path.abspath(tessaro.__file__)))  # the build folder
    if not against:
        for key, took in timed_rows().items():
            print(f"{key:28} {took * 1e3:8.2f} ms")
        for key, took in benchmark_rows(here).items():
            print(f"{key:40} {took:8.2f} ms CPU")
        return
    ours, theirs = best_against(__file__, against, TURNS)
    print(f"{SAMPLES} samples of the road's QUBO, best of {TURNS} turns of each build:")
    for key in ours:
        print(f"  {key:28} {ours[key] * 1e3:8.2f} ms, other build {theirs[key] * 1e3:8.2f} ms, "
              f"ratio {ours[key] / theirs[key]:5.2f}")
    pairs = [(benchmark_rows(here), benchmark_rows(against)) for _ in range(TURNS)]
    print(f"Google Benchmark rows, CPU time, best of {TURNS} turns of each build:")
    for key in pairs[0][0]:
        a, b = (min(p[side][key] for p in pairs) for side in (0, 1))
        print(f"  {key:40} {a:8.2f} ms, other build {b:8.2f} ms, ratio {a / b:5.2f}")


if __name__ == "__main__":
    main()
