"""Every script under examples/ runs to its end in a fresh interpreter against this build, prints
what it is there to show, and the README lists it."""
import os
import pathlib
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
}


def test_every_example_is_known_and_listed():
    assert sorted(path.name for path in EXAMPLES) == sorted(EXPECTED)
    readme = (ROOT / "README.md").read_text()
    assert [name for name in EXPECTED if f"examples/{name}" not in readme] == []


@pytest.mark.parametrize("script", EXAMPLES, ids=lambda path: path.name)
def test_example_runs(script, tmp_path):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    done = subprocess.run([sys.executable, str(script)], capture_output=True, text=True, env=env,
                          cwd=tmp_path, timeout=120)
    assert (done.returncode, done.stderr) == (0, "")
    assert EXPECTED[script.name] in done.stdout
    assert list(tmp_path.iterdir()) == []  # an example writes no files
