"""MPS writing against HiGHS and PuLP on the same models.

The LP benchmark's two random models (10^5 columns, 10^5 rows and 10^6 nonzeros, and a tenth of
that), built with highspy. In this run: HiGHS writes each as MPS (`writeModel`), PuLP writes the
same model (`writeMPS`, its model building not timed), and `PyMpsTranslator.from_ts` writes the
model that `to_ts` read from HiGHS's file. Prints each time, our time over
HiGHS's and over PuLP's, and our large time over our small one (about 10 when writing is linear in
the model; HiGHS's own figure is printed beside it).
"""
import os
import tempfile

import highspy

from _timing import seconds
from lp_bench import SCALES, pulp_model, random_highs
from tessaro._ts import PyMpsTranslator

REPEAT = 3


def main():
    ours, highs = {}, {}
    with tempfile.TemporaryDirectory() as folder:
        for label, scale in SCALES:
            h = random_highs(scale, scale, 10, seed=scale)
            path = os.path.join(folder, f"{label}.mps")
            highs[label] = highs_write = seconds(lambda: h.writeModel(path), REPEAT)

            problem = pulp_model(h)
            pulp_path = os.path.join(folder, f"{label}_pulp.mps")
            pulp_write = seconds(lambda: problem.writeMPS(pulp_path), 1 if label == "large" else REPEAT)

            out = os.path.join(folder, f"{label}_ours.mps")
            model = PyMpsTranslator.to_ts(path)
            ours[label] = seconds(lambda: PyMpsTranslator.from_ts(model, out), REPEAT)
            print(f"mps {label}: {scale} columns, {scale} rows, {10 * scale} nonzeros, "
                  f"{os.path.getsize(out) / 1e6:.1f} MB written")
            print(f"  write ours {ours[label]:.3f} s  HiGHS {highs_write:.3f} s  ratio {ours[label] / highs_write:.2f}  "
                  f"PuLP {pulp_write:.3f} s  ratio {ours[label] / pulp_write:.3f}")
    print(f"mps large over small: write {ours['large'] / ours['small']:.1f}  "
          f"HiGHS {highs['large'] / highs['small']:.1f}")


if __name__ == "__main__":
    main()
