"""Every script under examples/ runs to its end in a fresh interpreter against this build, prints
what it is there to show, and the README lists it."""
import itertools
import os
import pathlib
import re
import runpy
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
EXAMPLES = sorted((ROOT / "examples").glob("*.py"))

# A line each example prints when it went the whole road (the numbers follow from its input alone).
EXPECTED = {
    "quickstart.py": "content hash:",
    "lp_evaluate.py": "most violations in sample",
    "solution_table.py": "feasible samples only:",
    "transform_to_qubo.py": "best: {'x': 1, 'y': 1, 'n': 1} objective 6.0 feasible",
    "sample_with_dimod.py": "best: value",
}
# The module an example needs beyond the build and NumPy (a development requirement); without it
# the example's test is skipped.
NEEDS = {"sample_with_dimod.py": "dwave.samplers"}


def test_every_example_is_known_and_listed():
    assert sorted(path.name for path in EXAMPLES) == sorted(EXPECTED)
    readme = (ROOT / "README.md").read_text()
    assert [name for name in EXPECTED if f"examples/{name}" not in readme] == []


def run_python(args, cwd):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    return subprocess.run([sys.executable, *args], capture_output=True, text=True, env=env, cwd=cwd,
                          timeout=300)


def run_example(script, cwd):
    if script.name in NEEDS:
        pytest.importorskip(NEEDS[script.name], reason=f"{script.name} needs {NEEDS[script.name]}")
    done = run_python([str(script)], cwd)
    assert (done.returncode, done.stderr) == (0, "")
    return done.stdout


@pytest.mark.parametrize("script", EXAMPLES, ids=lambda path: path.name)
def test_example_runs(script, tmp_path):
    assert EXPECTED[script.name] in run_example(script, tmp_path)
    assert list(tmp_path.iterdir()) == []  # an example writes no files


def test_sampler_finds_the_knapsack_optimum(tmp_path):
    """The best feasible sample the annealer's samples map back to is a best packing, as trying
    every packing of the example's items finds it."""
    script = ROOT / "examples" / "sample_with_dimod.py"
    printed = run_example(script, tmp_path)
    example = runpy.run_path(str(script))  # the data only: main() runs as a program alone
    items, capacity = example["ITEMS"], example["CAPACITY"]
    fitting = [pick for pick in itertools.product((0, 1), repeat=len(items))
               if sum(w for bit, (_, w, _) in zip(pick, items) if bit) <= capacity]
    optimum = max(sum(v for bit, (_, _, v) in zip(pick, items) if bit) for pick in fitting)
    best = re.search(r"^best: value (\S+) weight (\d+) of \d+ items (.*)$", printed, re.M)
    taken = set(best[3].split())
    assert float(best[1]) == optimum
    # The printed packing is itself one that fits and reaches the optimum.
    assert sum(w for name, w, _ in items if name in taken) == int(best[2]) <= capacity
    assert sum(v for name, _, v in items if name in taken) == optimum


def test_sampler_example_without_dwave_samplers_names_the_projects_environment(tmp_path):
    """Without dwave-samplers the example says how to get it into the clone's environment (a bare
    `pip install` would reach the system's Python on a Debian machine), and does nothing else."""
    script = ROOT / "examples" / "sample_with_dimod.py"
    hide = ("import runpy, sys; sys.modules['dwave.samplers'] = None; "
            f"runpy.run_path({str(script)!r}, run_name='__main__')")
    done = run_python(["-c", hide], tmp_path)
    assert (done.returncode, done.stdout) == (0, "")
    assert done.stderr == ("sample_with_dimod.py needs dwave-samplers, a development requirement: run "
                           "`make test`, or `.venv/bin/pip install -r requirements-dev.txt`, in the clone\n")
