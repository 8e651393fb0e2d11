"""A QUBO back into lists: `PyBqmTranslator.from_ts` on a model of 10^4 binary variables and about
10^6 quadratic terms (made by `to_ts` from random entries), against a baseline build (BASELINE, a
build directory; /work/base/build by default), each build in a process of its own, alternately.

Rows: the Python memory the returned lists hold per quadratic term (tracemalloc: the float and
int objects and the list slots), and the time of the call / the baseline's (lower is better).
"""
import json
import os

from _timing import baseline_build, child_result, sized

BASELINE = baseline_build()
VARIABLES = sized(10**4, 100)
ENTRIES = sized(10**6, 1000)

CHILD = r"""
import json, sys, tracemalloc
sys.path.insert(0, sys.argv[1])
from _timing import seconds
import numpy as np
from tessaro._ts import PyBqmTranslator, PyVtype

variables, entries = json.loads(sys.argv[2])
rng = np.random.default_rng(entries)
names = [f"x{i}" for i in range(variables)]
model = PyBqmTranslator.to_ts(names, PyVtype.Binary, 0.5, rng.normal(size=variables),
                              rng.permutation(variables).astype(np.uint64), rng.normal(size=entries),
                              rng.integers(0, variables, entries, dtype=np.uint64),
                              rng.integers(0, variables, entries, dtype=np.uint64), None)
tracemalloc.start()
lists = PyBqmTranslator.from_ts(model)
held = tracemalloc.get_traced_memory()[0]
tracemalloc.stop()
terms = len(lists[2])
del lists
print(json.dumps({"terms": terms, "held": held, "time": seconds(lambda: PyBqmTranslator.from_ts(model), 5)}))
"""


def child(build):
    return child_result(CHILD, build, json.dumps([VARIABLES, ENTRIES]))


def main():
    build = os.environ.get("PYTHONPATH", "build").split(os.pathsep)[0]
    ours = [child(build)]
    base = [child(BASELINE)] if BASELINE else []
    ours.append(child(build))
    if base:
        base.append(child(BASELINE))
    terms = ours[0]["terms"]
    line = f"bqm from_ts, {terms} quadratic terms: held {ours[0]['held'] / terms:.0f} B per term"
    if base:
        line += f" (baseline {base[0]['held'] / terms:.0f} B)"
    t = min(r["time"] for r in ours)
    line += f"; {t * 1e9 / terms:.0f} ns per term"
    if base:
        b = min(r["time"] for r in base)
        line += f", baseline {b * 1e9 / terms:.0f} ns, ratio {t / b:.2f}"
    print(line)


if __name__ == "__main__":
    main()
