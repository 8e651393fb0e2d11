"""Every Python block of docs/guide.md runs to its end in a fresh interpreter against this build:
the guide's `assert` lines are what its text says, so a behaviour that changes under the guide
fails here."""
import os
import pathlib
import re
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
GUIDE = ROOT / "docs" / "guide.md"
BLOCK = re.compile(r"^```python\n(.*?)^```$", re.S | re.M)


def snippets():
    text = GUIDE.read_text()
    found = []
    for match in BLOCK.finditer(text):
        line = text.count("\n", 0, match.start(1)) + 1
        heading = re.findall(r"^## (.+)$", text[:match.start()], re.M)[-1:] or ["top"]
        found.append(pytest.param(match[1], id=f"line{line}-{heading[0]}"))
    return found


def test_every_block_is_found():
    assert len(snippets()) == GUIDE.read_text().count("```python\n") > 0


def test_readme_starts_with_use_and_links_the_guide():
    readme = (ROOT / "README.md").read_text()
    assert re.findall(r"^## (.+)$", readme, re.M)[0] == "Use"
    use = readme.split("## Use", 1)[1].split("\n## ", 1)[0]
    assert "(docs/guide.md)" in use and "make run" in use and "make test" in use


@pytest.mark.parametrize("code", snippets())
def test_guide_block_runs(code, tmp_path):
    """A block runs cleanly and leaves no file behind: not in the folder it runs in (a reader who
    saves it in the clone's root would find them there), nor in the temporary folder."""
    work, scratch = tmp_path / "work", tmp_path / "tmp"
    work.mkdir()
    scratch.mkdir()
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path), TMPDIR=str(scratch))
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env,
                          cwd=work, timeout=300)
    assert (done.returncode, done.stderr) == (0, "")
    assert sorted(path.name for path in work.iterdir()) == []
    assert sorted(path.name for path in scratch.iterdir()) == []
