"""What the Python benchmarks share: the smoke run's switch, the peers they may lack, the build they
compare with, the time of a step, and the best times of this build and another measured in turns.
Imported by them, not run by `make bench`."""
import argparse
import glob
import importlib
import json
import os
import subprocess
import sys
import time

# The smoke run (`make test`): every benchmark runs once at its smallest size, so that one that
# raises fails the tests; what it prints is judged by nobody.
SMOKE = os.environ.get("TESSARO_BENCH_SMOKE") == "1"


def sized(full, smoke):
    """A benchmark's size (a number, or a tuple of them): `full`, or `smoke` in the smoke run."""
    return smoke if SMOKE else full


def peer(name):
    """The module `name` that a benchmark compares with, or None when it cannot be imported (saying
    so): the benchmark then skips that peer's rows and runs its own."""
    try:
        return importlib.import_module(name)
    except Exception as error:  # not installed, or broken
        print(f"{name} rows skipped: {error} (`make bench` installs requirements-bench.txt)")
        return None


def this_build():
    """The build folder of the module that `import tessaro` finds."""
    import tessaro
    return os.path.dirname(os.path.dirname(os.path.abspath(tessaro.__file__)))


def baseline_build():
    """The build folder of the baseline that some rows compare with (BASELINE, else /work/base/build),
    None when it holds no built module (those rows are then left out); this build itself in the smoke
    run, so that every row runs wherever the smoke run does."""
    if SMOKE:
        return this_build()
    folder = os.environ.get("BASELINE", "/work/base/build")
    return folder if glob.glob(os.path.join(folder, "tessaro", "_ts.*.so")) else None


def child_result(code, build, *args):
    """What the last line of the output of `code` holds as JSON, `code` run by `python -P -c` in a
    new process on the module of the build folder `build`, with this folder (for `_timing`) and
    `args` as its arguments; the benchmark ends with the child's error output when it fails."""
    done = subprocess.run([sys.executable, "-P", "-c", code, os.path.dirname(os.path.abspath(__file__)), *args],
                          env=dict(os.environ, PYTHONPATH=build), capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"the child on {build} failed:\n{done.stderr}")
    return json.loads(done.stdout.splitlines()[-1])


def seconds(step, repeat=3, budget=None, keep=False):
    """The best of `repeat` runs of `step()` (one in the smoke run); each result is freed after the
    clock has stopped, so that a run is not charged with freeing what the run before it made. With
    `budget` (seconds), no further run starts once two or more runs have taken that long together.
    With `keep`, the first run's result is kept and `(best, result)` returned, for checking the
    values."""
    best, spent, kept = float("inf"), 0.0, None
    for run in range(1 if SMOKE else repeat):
        start = time.perf_counter()
        result = step()
        took = time.perf_counter() - start
        best, spent = min(best, took), spent + took
        if keep and run == 0:
            kept = result
        del result
        if budget is not None and run >= 1 and spent >= budget:
            break
    return (best, kept) if keep else best


def best_against(script, other, turns):
    """Runs `script --child` (which prints a JSON map of times) in new processes on this build (the
    module `import tessaro` finds) and on the build folder `other`, taking turns `turns` times; the
    best time of each key for each side, as (ours, theirs)."""
    def child(build):
        env = dict(os.environ, PYTHONPATH=os.path.abspath(build))
        done = subprocess.run([sys.executable, "-P", os.path.abspath(script), "--child"], env=env,
                              capture_output=True, text=True, check=True)
        return json.loads(done.stdout)

    pairs = [(child(this_build()), child(other)) for _ in range(turns)]
    return tuple({key: min(times[side][key] for times in pairs) for key in pairs[0][side]} for side in (0, 1))


def against_argument(timed):
    """The build folder that `--against PATH` names, None without it. Run with `--child` (as
    best_against runs it), the process prints the JSON of `timed()` and ends."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--against", help="a build folder of another version of the module")
    parser.add_argument("--child", action="store_true", help=argparse.SUPPRESS)
    arguments = parser.parse_args()
    if arguments.child:
        print(json.dumps(timed()))
        sys.exit(0)
    return arguments.against
