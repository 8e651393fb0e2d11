"""The cost of the call path of the class machinery, against built-ins of the same calling form
measured in the same run: ratio = our time / the built-in's time (lower is better)."""
import os
import sys
import timeit

import tessaro
from tessaro._ts import PyVtype

from _timing import sized

build = os.path.dirname(os.path.dirname(os.path.abspath(tessaro.__file__)))
sys.path.insert(0, os.path.join(build, "testhooks"))
try:
    from tessaro_testhooks import PyHook
except ImportError:  # an installed package has no test module
    PyHook = None

NUMBER = sized(200_000, 10)
REPEAT = sized(7, 1)


def best(statement, namespace):
    return min(timeit.repeat(statement, globals=namespace, number=NUMBER, repeat=REPEAT)) / NUMBER


def compare(title, ours, baseline, namespace):
    mine, theirs = best(ours, namespace), best(baseline, namespace)
    print(f"{title:<40} {mine * 1e9:7.1f} ns  vs {theirs * 1e9:7.1f} ns  ratio {mine / theirs:5.2f}"
          f"   ({ours}  vs  {baseline})")


namespace = {"V": PyVtype, "spin": PyVtype.Spin, "binary": PyVtype.Binary, "f": 2.5, "a": 2, "b": 3}
compare("enumeration ==", "spin == binary", "a == b", namespace)
compare("enumeration == int", "spin == 2", "f == 2", namespace)
compare("int() of an enumeration value", "int(spin)", "int(f)", namespace)
compare("class attribute read", "V.Spin", "float.hex", namespace)
if PyHook is not None:
    namespace.update(hook=PyHook(3), PyHook=PyHook, n=5)
    compare("method, positional and keyword", "hook.encode(True, level=3)", "n.to_bytes(2, byteorder='little')",
            namespace)
    compare("method without arguments", "hook.inv()", "n.bit_length()", namespace)
    compare("property read", "hook.value", "n.real", namespace)
    compare("constructor with a keyword", "PyHook(value=3)", "complex(real=3)", namespace)
