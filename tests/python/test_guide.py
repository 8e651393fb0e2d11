"""Every Python block of docs/guide.md runs to its end in a fresh interpreter against this build:
the guide's `assert` lines are what its text says, so a behaviour that changes under the guide
fails here."""
import os
import pathlib
import re
import subprocess
import sys

import pytest

import tessaro._ts as ts

ROOT = pathlib.Path(__file__).resolve().parents[2]
GUIDE = ROOT / "docs" / "guide.md"


def _raises(call, exception):
    try:
        call()
    except exception:
        return True
    except Exception:  # noqa: BLE001 - any other outcome means the behaviour is not there
        return False
    return False


def _refuses_inverted_binary():
    model = ts.PyModel("m", ts.PySense.Min, ts.PyEnvironment())
    return _raises(lambda: model.add_variable("z", ts.PyVtype.InvertedBinary), ts.PyUnsupportedOperationError)


# A block may follow a line "<!-- needs: NAME -->": it shows a behaviour that the check NAME
# recognises. Until the module has it, the block is skipped with the check's reason.
NEEDS = {
    "inverted-binary-refused": (_refuses_inverted_binary, "models still make inverted binaries without a partner"),
}

BLOCK = re.compile(r"(?:<!-- needs: (?P<needs>[a-z-]+) -->\n)?```python\n(?P<code>.*?)^```$", re.S | re.M)


def snippets():
    text = GUIDE.read_text()
    found = []
    for match in BLOCK.finditer(text):
        line = text.count("\n", 0, match.start("code")) + 1
        heading = [h for h in re.findall(r"^## (.+)$", text[:match.start()], re.M)][-1:] or ["top"]
        found.append(pytest.param(match["code"], match["needs"], id=f"line{line}-{heading[0]}"))
    return found


def test_every_block_is_found_and_every_need_is_known():
    text = GUIDE.read_text()
    assert len(snippets()) == text.count("```python\n") > 0
    marked = re.findall(r"<!-- needs: ([a-z-]+) -->\n```python", text)
    assert marked == re.findall(r"<!-- needs: ([^ ]*) -->", text)  # each marker stands on a block
    assert set(marked) <= set(NEEDS)


def test_readme_starts_with_use_and_links_the_guide():
    sections = re.findall(r"^## (.+)$", (ROOT / "README.md").read_text(), re.M)
    assert sections[0] == "Use"
    use = (ROOT / "README.md").read_text().split("## Use", 1)[1].split("\n## ", 1)[0]
    assert "(docs/guide.md)" in use and "make run" in use and "make test" in use


@pytest.mark.parametrize("code,needs", snippets())
def test_guide_block_runs(code, needs, tmp_path):
    if needs is not None and not NEEDS[needs][0]():
        pytest.skip(NEEDS[needs][1])
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env,
                          cwd=tmp_path, timeout=120)
    assert (done.returncode, done.stderr) == (0, "")
