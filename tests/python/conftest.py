"""Makes the build folder that ctest names the first place to import tessaro from; fixtures that
several test files share."""
import os
import sys

import pytest

_build = os.environ.get("TESSARO_BUILD_DIR")
if _build:
    for path in (os.path.join(_build, "testhooks"), _build):
        sys.path.insert(0, path)


@pytest.fixture
def binary_model():
    """Maximize x + 2y over binaries x, y, subject to c: x + y <= 1."""
    from tessaro._ts import PyEnvironment, PyModel, PySense

    model = PyModel("m", PySense.Max, PyEnvironment())
    x, y = model.add_variable("x"), model.add_variable("y")
    model.objective = x + 2 * y
    model.add_constraint(x + y <= 1, "c")
    return model


def _entries(record):
    """The entries of a record as (kind, names..., nested entries), the kind without its
    "PyPassEntry_" prefix; artifacts and pass identifiers left out."""
    shaped = []
    for e in record.entries:
        kind = type(e).__name__.removeprefix("PyPassEntry_")
        names = [getattr(e, f) for f in type(e).__match_args__ if f not in ("pass_id", "artifact", "record")]
        nested = [_entries(e.record)] if "record" in type(e).__match_args__ else []
        shaped.append((kind, *names, *nested))
    return shaped


@pytest.fixture
def entries():
    """The shape of a record's entries (`_entries`)."""
    return _entries
