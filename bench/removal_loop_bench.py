"""Removal one call at a time, the loops users write: PySolution.remove_var of the first tenth of
10**5 columns (100 rows) one call each against remove_vars of the same names in one call, and
`model.constraints.remove` of every key of 10**5 constraints first to last against last to first;
then, under callgrind (instruction_counts.py's rows of those names; left out without valgrind or
in the smoke run), the instructions per call at 10**3, 10**4 and 10**5 columns and constraints,
each size against the smallest. A removal that costs the same wherever it stands keeps both loops
within a few times their counterparts, and the instructions per call flat across the sizes; one
that moves what stands after it makes the first-to-last loop squared."""
import shutil
import time

from _timing import SMOKE, sized, this_build
import instruction_counts
from instruction_counts import REMOVE_SIZES, remove_constraints_case, remove_vars_case

COLUMNS = sized(10**5, 1000)
CONSTRAINTS = sized(10**5, 1000)


def once(step):
    start = time.perf_counter()
    step()
    return time.perf_counter() - start


def columns_row():
    one_by_one, first = remove_vars_case(COLUMNS, first=True)
    at_once, _ = remove_vars_case(COLUMNS, first=True)

    def loop():
        for name in first:
            one_by_one.remove_var(name)

    loop_time, bulk_time = once(loop), once(lambda: at_once.remove_vars(first))
    assert one_by_one.variable_names == at_once.variable_names
    print(f"remove_var of {len(first)} of {COLUMNS} columns one by one: {loop_time * 1e3:8.2f} ms, "
          f"remove_vars of the same names {bulk_time * 1e3:8.2f} ms: {loop_time / max(bulk_time, 1e-9):5.2f}x")


def constraints_row():
    forward, _ = remove_constraints_case(CONSTRAINTS)
    backward, _ = remove_constraints_case(CONSTRAINTS)
    keys = [f"c{k}" for k in range(CONSTRAINTS)]

    def first_to_last():
        for key in keys:
            forward.remove(key)

    def last_to_first():
        for key in reversed(keys):
            backward.remove(key)

    ahead, behind = once(first_to_last), once(last_to_first)
    assert len(forward) == len(backward) == 0
    print(f"constraints.remove of {CONSTRAINTS} keys first to last: {ahead * 1e3:8.2f} ms "
          f"({ahead / CONSTRAINTS * 1e6:.2f} us a key), last to first {behind * 1e3:8.2f} ms "
          f"({behind / CONSTRAINTS * 1e6:.2f} us a key): {ahead / max(behind, 1e-9):5.2f}x")


def main():
    columns_row()
    constraints_row()
    if SMOKE or shutil.which("valgrind") is None:
        print("instructions per call: left out (smoke run, or no valgrind)")
        return
    for kind in ("remove_var", "constraints.remove"):
        instruction_counts.per_unit_by_size(this_build(), kind, REMOVE_SIZES, lambda n: n // 10)

if __name__ == "__main__":
    main()
