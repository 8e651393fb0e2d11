"""PySolution.remove_vars of the last tenth of the columns of a solution of 100 rows over 10**3,
10**4 and 10**5 real columns (instruction_counts.py's rows of that name), against remove_var of the
same names one after another: the time per removed column of each, and the instructions per removed
column of remove_vars under callgrind (one thread, PYTHONHASHSEED=0; left out without valgrind),
each size against the smallest. One pass over the columns keeps both flat across the sizes; a
search of the later columns per removed one would make each tenfold size about tenfold slower per
column."""
import shutil

from _timing import SMOKE, seconds, this_build
import instruction_counts
from instruction_counts import REMOVE_SIZES, remove_vars_case


def timed(columns, one_by_one, repeat=3):
    """The best time per removed column, each run on a solution of its own made before the clock
    starts."""
    cases = [remove_vars_case(columns) for _ in range(1 if SMOKE else repeat)]

    def step():
        solution, last = cases.pop()
        if one_by_one:
            for name in last:
                solution.remove_var(name)
        else:
            solution.remove_vars(last)

    return seconds(step, repeat=repeat) / (columns // 10)


def main():
    per_column = {}
    for n in REMOVE_SIZES:
        solution, last = remove_vars_case(n)
        solution.remove_vars(last)
        assert solution.variable_names == [f"x{k}" for k in range(n - n // 10)]
        ours, loop = timed(n, False), timed(n, True)
        print(f"remove_vars of {n // 10} of {n} columns: {ours * 1e9:9.1f} ns per column, "
              f"remove_var one by one {loop * 1e9:9.1f} ns")
        per_column[n] = ours
    smallest, largest = REMOVE_SIZES[0], REMOVE_SIZES[-1]
    print(f"time per removed column, {largest} columns against {smallest}: "
          f"{per_column[largest] / max(per_column[smallest], 1e-12):5.2f} (one pass: about 1)")
    if SMOKE or shutil.which("valgrind") is None:
        print("instructions per removed column: left out (smoke run, or no valgrind)")
        return
    instruction_counts.per_unit_by_size(this_build(), "remove_vars", REMOVE_SIZES, lambda n: n // 10)


if __name__ == "__main__":
    main()
