import os
import subprocess
import sys

import tessaro._ts as ts


def test_module_identity():
    assert ts.__version__ == "0.6.0"
    assert ts.__doc__ == ""
    assert ts.__all__ == ["__version__"]


def test_import_does_not_import_numpy():
    code = "import sys, tessaro._ts; print('numpy' in sys.modules)"
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                         check=True, env=env)
    assert out.stdout.strip() == "False"
