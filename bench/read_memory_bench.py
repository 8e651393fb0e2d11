"""Peak memory and time of an LP and an MPS read, each a whole process, against HiGHS's.

The LP benchmark's random model at 5 * 10^4 columns, 5 * 10^4 rows and 5 * 10^5 nonzeros is written as
LP and as MPS by HiGHS. Every read then runs in a fresh process of its own that imports the reader,
reads the file and reports how long the read took; the peak resident memory of that process is
the kernel's (the child's ru_maxrss). The readers take turns, REPEAT processes each, and the least of
each figure is printed (the machine's other load only ever adds to them), with ours over HiGHS's.
Beside them, the peak of a process that only imports the reader. The files are made in a process
of their own, and this one imports neither reader: a child's peak starts at its parent's.

With `--against PATH` (a build folder of another version of the module), that version reads the
same files in the same turns, and ours over its figures is printed too.
"""
import argparse
import importlib.util
import json
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from _timing import sized  # noqa: E402

REPEAT = sized(5, 1)
FLOOR_REPEAT = sized(2, 1)  # processes that only import the reader
COLUMNS = ROWS = sized(50_000, 500)
PER_ROW = 10


def child(reader, kind, path):
    """Runs in the child process: one read, its seconds printed as JSON."""
    if reader == "highs":
        import highspy

        h = highspy.Highs()
        h.setOptionValue("output_flag", False)
        read = lambda: h.readModel(path)  # noqa: E731
    else:
        from tessaro._ts import PyLpTranslator, PyMpsTranslator

        translator = PyLpTranslator if kind == "lp" else PyMpsTranslator
        read = lambda: translator.to_ts(path)  # noqa: E731
    took = 0.0
    if path:
        start = time.perf_counter()
        result = read()
        took = time.perf_counter() - start
        del result
    print(json.dumps(took))


def write_files(folder):
    import highspy
    from lp_bench import random_highs

    h = random_highs(COLUMNS, ROWS, PER_ROW, seed=COLUMNS)
    for kind in ("lp", "mps"):
        assert h.writeModel(os.path.join(folder, f"model.{kind}")) == highspy.HighsStatus.kOk


def run(build, reader, kind, path):
    """(peak MiB, read seconds) of one child process."""
    env = dict(os.environ)
    if build:
        env["PYTHONPATH"] = build
    process = subprocess.Popen([sys.executable, "-P", os.path.abspath(__file__), "--child", reader, kind, path],
                               env=env, stdout=subprocess.PIPE, text=True)
    out = process.stdout.read()
    process.stdout.close()
    _, status, usage = os.wait4(process.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        raise RuntimeError(f"{reader} {kind} read failed")
    return usage.ru_maxrss / 1024, json.loads(out.splitlines()[-1])  # HiGHS prints a banner first


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--against", help="a build folder of another version of the module")
    parser.add_argument("--child", nargs=3, help=argparse.SUPPRESS)
    parser.add_argument("--write", help=argparse.SUPPRESS)
    arguments = parser.parse_args()
    if arguments.child:
        child(*arguments.child)
        return
    if arguments.write:
        write_files(arguments.write)
        return

    package = importlib.util.find_spec("tessaro")  # found, not imported
    ours = os.path.dirname(os.path.abspath(package.submodule_search_locations[0]))  # this build folder
    readers = {"ours": ("ours", ours), "HiGHS": ("highs", None)}
    if arguments.against:
        readers["other build"] = ("ours", os.path.abspath(arguments.against))
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([sys.executable, "-P", os.path.abspath(__file__), "--write", folder], check=True,
                       stdout=subprocess.DEVNULL, env=dict(os.environ, PYTHONPATH=ours))
        for kind in ("lp", "mps"):
            path = os.path.join(folder, f"model.{kind}")
            floors = {name: min(run(build, reader, kind, "")[0] for _ in range(FLOOR_REPEAT))
                      for name, (reader, build) in readers.items()}
            figures = {name: [] for name in readers}
            for _ in range(REPEAT):
                for name, (reader, build) in readers.items():
                    figures[name].append(run(build, reader, kind, path))
            best = {name: (min(p for p, _ in runs), min(t for _, t in runs)) for name, runs in figures.items()}
            print(f"{kind} read: {COLUMNS} columns, {ROWS} rows, {ROWS * PER_ROW} nonzeros, "
                  f"{os.path.getsize(path) / 1e6:.1f} MB (HiGHS's text)")
            for name, (peak, seconds) in best.items():
                print(f"  {name:12} peak {peak:7.1f} MiB (import alone {floors[name]:5.1f})  read {seconds:.3f} s")
            (peak, seconds) = best["ours"]
            line = f"  ours / HiGHS: peak {peak / best['HiGHS'][0]:.2f}, time {seconds / best['HiGHS'][1]:.2f}"
            if arguments.against:
                other = best["other build"]
                line += f"; ours / other build: peak {peak / other[0]:.2f}, time {seconds / other[1]:.2f}"
            print(line)


if __name__ == "__main__":
    main()
