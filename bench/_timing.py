"""What the Python benchmarks share: the time of a step, and the best times of this build and another
measured in turns. Imported by them, not run by `make bench`."""
import argparse
import json
import os
import subprocess
import sys
import time


def seconds(step, repeat=3, budget=None, keep=False):
    """The best of `repeat` runs of `step()`; each result is freed after the clock has stopped, so
    that a run is not charged with freeing what the run before it made. With `budget` (seconds), no
    further run starts once two or more runs have taken that long together. With `keep`, the first
    run's result is kept and `(best, result)` returned, for checking the values."""
    best, spent, kept = float("inf"), 0.0, None
    for run in range(repeat):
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
    import tessaro

    def child(build):
        env = dict(os.environ, PYTHONPATH=os.path.abspath(build))
        done = subprocess.run([sys.executable, "-P", os.path.abspath(script), "--child"], env=env,
                              capture_output=True, text=True, check=True)
        return json.loads(done.stdout)

    here = os.path.dirname(os.path.dirname(os.path.abspath(tessaro.__file__)))  # the build folder
    pairs = [(child(here), child(other)) for _ in range(turns)]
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
