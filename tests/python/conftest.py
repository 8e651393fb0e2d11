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
