"""LP and MPS reads linear in their size: the random models of the LP benchmark at 10^6 nonzeros
(10^5 columns and rows, 10 nonzeros a row) and at 10^7 (10^6 of each), written by HiGHS, read by
`PyLpTranslator.to_ts` and `PyMpsTranslator.to_ts`. Prints the cost per nonzero at 10^7 over the
cost at 10^6 (1.0 for a read linear in its size), for this build and for a baseline build
(BASELINE, a build directory; /work/base/build by default), each read in a process of its own.
"""
import os
import tempfile

import highspy

from _timing import baseline_build, child_result, sized
from lp_bench import random_highs

BASELINE = baseline_build()
SCALES = sized((100_000, 1_000_000), (100, 1000))
PER_ROW = 10

CHILD = r"""
import json, sys
sys.path.insert(0, sys.argv[1])
from _timing import seconds
from tessaro._ts import PyLpTranslator, PyMpsTranslator
translator = {"lp": PyLpTranslator, "mps": PyMpsTranslator}[sys.argv[2]]
print(json.dumps(seconds(lambda: translator.to_ts(sys.argv[3]), 3)))
"""


def main():
    build = os.environ.get("PYTHONPATH", "build").split(os.pathsep)[0]
    builds = [("this build", build)] + ([("baseline", BASELINE)] if BASELINE else [])
    with tempfile.TemporaryDirectory() as folder:
        paths = {}
        for scale in SCALES:
            h = random_highs(scale, scale, PER_ROW, seed=scale)
            for kind in ("lp", "mps"):
                paths[kind, scale] = os.path.join(folder, f"{scale}.{kind}")
                assert h.writeModel(paths[kind, scale]) == highspy.HighsStatus.kOk
            del h
        for kind in ("lp", "mps"):
            for label, path in builds:
                small, large = (child_result(CHILD, path, kind, paths[kind, scale]) for scale in SCALES)
                ratio = (large / (SCALES[1] * PER_ROW)) / (small / (SCALES[0] * PER_ROW))
                print(f"{kind} read, {label}: {small:.3f} s at 10^6 nonzeros, {large:.3f} s at 10^7; "
                      f"cost per nonzero at 10^7 / at 10^6 {ratio:.2f}")


if __name__ == "__main__":
    main()
