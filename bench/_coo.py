"""The NumPy floor of a model built from coefficient arrays, which the Python benchmarks share.
Imported by them, not run by `make bench`."""
import numpy as np


def coo_build(quads, rows, cols, variables):
    """The COO form of the quadratic entries `quads` at (`rows`, `cols`) over `variables` variables,
    each unordered pair once: the pairs ordered (key = smaller * variables + larger), a stable argsort
    of the keys, the unique keys and the sums of their coefficients by np.add.reduceat, in key
    order. Returns (smaller, larger, sums)."""
    low, high = np.minimum(rows, cols), np.maximum(rows, cols)
    keys = low * np.uint64(variables) + high
    order = np.argsort(keys, kind="stable")
    sorted_keys = keys[order]
    starts = np.flatnonzero(np.concatenate(([True], sorted_keys[1:] != sorted_keys[:-1])))
    sums = np.add.reduceat(quads[order], starts)
    unique = sorted_keys[starts]
    return unique // np.uint64(variables), unique % np.uint64(variables), sums
