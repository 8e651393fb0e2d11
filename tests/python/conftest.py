"""Makes the build folder that ctest names the first place to import tessaro from."""
import os
import sys

_build = os.environ.get("TESSARO_BUILD_DIR")
if _build:
    for path in (os.path.join(_build, "testhooks"), _build):
        sys.path.insert(0, path)
