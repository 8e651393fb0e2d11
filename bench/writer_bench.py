"""LP and MPS writing against HiGHS, and how the cost per nonzero grows, in one run.

The LP benchmark's random models (`lp_bench.random_highs`: as many rows as columns, 10 nonzeros a
row, a fifth of the columns integer) at 10^5, 5*10^5 and 10^6 nonzeros. HiGHS writes each as LP
and as MPS (`writeModel`); our build reads HiGHS's LP file and writes the model it read with
`PyLpTranslator.from_ts` and `PyMpsTranslator.from_ts` (to a path, and as text alone), in a process
of its own. Prints each time, our time over HiGHS's at 5*10^5 nonzeros (targets: LP <= 0.4,
MPS <= 0.3) and our time per nonzero at 10^6 over that at 10^5 (target <= 1.2; flat is 1.0).

A write repeated on the same model finds at 10^5 nonzeros the model and the writer's tables in the
processor's caches, at 10^6 it does not; so the files are also written once more with the caches
emptied before each write (512 MB written over first), as a program writes a model it built a while
before, and that growth printed beside. Pending writes of other files are flushed to the disk
(`os.sync`) before each build's run, since the flush of our file waits for them.

`--baseline <build folder>` times a second build the same way in the same run (for instance the
build of an earlier commit), and prints its figures beside ours.
"""
import json
import os
import subprocess
import sys
import tempfile
import time

from _timing import seconds, sized

SCALES = sized((10_000, 50_000, 100_000), (100, 500, 1000))  # rows (= columns); 10 nonzeros a row
# Best of more runs where a run is short, so that the figures per nonzero compare best times.
REPEATS = dict(zip(SCALES, sized((21, 7, 5), (1, 1, 1))))
# Written over before each cold write: more than the processor's caches hold.
JUNK_BYTES = sized(512 << 20, 1 << 20)


def cold_seconds(step, repeat, junk):
    """The best of `repeat` runs of `step()`, each after every cache line of `junk` was written."""
    best = float("inf")
    for _ in range(repeat):
        junk += 1.0
        start = time.perf_counter()
        step()
        best = min(best, time.perf_counter() - start)
    return best


def child(lp_path, folder, repeat):
    """Prints the best times of our two writers on the model of `lp_path`, as JSON."""
    import numpy as np

    from tessaro._ts import PyLpTranslator, PyMpsTranslator

    model = PyLpTranslator.to_ts(lp_path)
    repeat = int(repeat)
    lp_out, mps_out = os.path.join(folder, "ours.lp"), os.path.join(folder, "ours.mps")
    write_lp = lambda: PyLpTranslator.from_ts(model, lp_out)
    write_mps = lambda: PyMpsTranslator.from_ts(model, mps_out)
    times = {"lp": seconds(write_lp, repeat),
             "mps": seconds(write_mps, repeat),
             "lp text": seconds(lambda: PyLpTranslator.from_ts(model), repeat),
             "mps text": seconds(lambda: PyMpsTranslator.from_ts(model), repeat)}
    junk = np.zeros(JUNK_BYTES // 8)
    times["lp cold"] = cold_seconds(write_lp, repeat, junk)
    times["mps cold"] = cold_seconds(write_mps, repeat, junk)
    print(json.dumps(times))


def ours(build, lp_path, folder, repeat):
    os.sync()
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([build, os.path.dirname(os.path.abspath(__file__))]))
    command = [sys.executable, "-P", os.path.abspath(__file__), "--child", lp_path, folder, str(repeat)]
    done = subprocess.run(command, env=env, check=True, capture_output=True, text=True)
    return json.loads(done.stdout)


def report(label, times, highs):
    middle = SCALES[1] * 10
    for kind, target in (("lp", 0.4), ("mps", 0.3)):
        per = {scale: times[scale][kind] / (scale * 10) for scale in SCALES}
        ratio = times[SCALES[1]][kind] / highs[SCALES[1]][kind]
        growth = per[SCALES[-1]] / per[SCALES[0]]
        print(f"{label:>8} {kind} write: " + "  ".join(f"{times[s][kind]:.3f} s" for s in SCALES)
              + f"   / HiGHS at {middle:.0e} nonzeros {ratio:.2f} (target <= {target})"
              + f"   per nonzero 10^6 / 10^5 {growth:.2f} (target <= 1.2)")
        cold = f"{kind} cold"
        if cold in times[SCALES[1]]:
            per = {scale: times[scale][cold] / (scale * 10) for scale in SCALES}
            print(f"{label:>8} {kind} write, caches emptied first: "
                  + "  ".join(f"{times[s][cold]:.3f} s" for s in SCALES)
                  + f"   per nonzero 10^6 / 10^5 {per[SCALES[-1]] / per[SCALES[0]]:.2f}")
        text = f"{kind} text"
        if text in times[SCALES[1]]:
            # The text alone, without the file (which ours syncs to the disk before it replaces the old one).
            print(f"{label:>8} {kind} text only: " + "  ".join(f"{times[s][text]:.3f} s" for s in SCALES)
                  + f"   / HiGHS's file at {middle:.0e} nonzeros {times[SCALES[1]][text] / highs[SCALES[1]][kind]:.2f}")


def main():
    import highspy

    from lp_bench import random_highs

    import tessaro._ts

    builds = {"ours": os.path.dirname(os.path.dirname(os.path.abspath(tessaro._ts.__file__)))}
    if "--baseline" in sys.argv:
        builds["baseline"] = sys.argv[sys.argv.index("--baseline") + 1]
    results = {label: {} for label in builds}
    highs = {}
    with tempfile.TemporaryDirectory() as folder:
        for scale in SCALES:
            h = random_highs(scale, scale, 10, seed=scale)
            lp_path, mps_path = os.path.join(folder, f"{scale}.lp"), os.path.join(folder, f"{scale}.mps")
            highs[scale] = {"lp": seconds(lambda: h.writeModel(lp_path), REPEATS[scale]),
                            "mps": seconds(lambda: h.writeModel(mps_path), REPEATS[scale])}
            for label, build in builds.items():
                results[label][scale] = ours(build, lp_path, folder, REPEATS[scale])
    print("nonzeros: " + "  ".join(f"{s * 10:.0e}" for s in SCALES))
    print("   HiGHS lp write: " + "  ".join(f"{highs[s]['lp']:.3f} s" for s in SCALES)
          + "   mps write: " + "  ".join(f"{highs[s]['mps']:.3f} s" for s in SCALES))
    for label in builds:
        report(label, results[label], highs)
    if "baseline" in builds:
        for kind in ("lp", "mps"):
            print(f"ours / baseline {kind} write: "
                  + "  ".join(f"{results['ours'][s][kind] / results['baseline'][s][kind]:.2f}" for s in SCALES))


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--child":
        child(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        main()
