"""MPS reading against HiGHS on the same files.

The LP benchmark's two random models (10^5 columns, 10^5 rows and 10^6 nonzeros, and a tenth of
that) are written as MPS by HiGHS. Then, in this run, HiGHS reads each file and
`PyMpsTranslator.to_ts` reads it into a model. Prints each time, our time over
HiGHS's, and our large time over our small one (about 10 when reading is linear in the text; the
name tables of the large model outgrow the processor's caches, so HiGHS's own figure, printed
beside it, is the one to compare with).
"""
import os
import tempfile

import highspy

from _timing import seconds
from lp_bench import SCALES, random_highs
from tessaro._ts import PyMpsTranslator

REPEAT = 3


def main():
    ours, highs = {}, {}
    with tempfile.TemporaryDirectory() as folder:
        for label, scale in SCALES:
            path = os.path.join(folder, f"{label}.mps")
            assert random_highs(scale, scale, 10, seed=scale).writeModel(path) == highspy.HighsStatus.kOk

            reader = highspy.Highs()
            reader.setOptionValue("output_flag", False)
            highs[label] = highs_read = seconds(lambda: reader.readModel(path), REPEAT)

            ours[label] = seconds(lambda: PyMpsTranslator.to_ts(path), REPEAT)
            print(f"mps {label}: {scale} columns, {scale} rows, {10 * scale} nonzeros, "
                  f"{os.path.getsize(path) / 1e6:.1f} MB")
            print(f"  read  ours {ours[label]:.3f} s  HiGHS {highs_read:.3f} s  ratio {ours[label] / highs_read:.2f}")
    print(f"mps large over small: read {ours['large'] / ours['small']:.1f}  "
          f"HiGHS {highs['large'] / highs['small']:.1f}")


if __name__ == "__main__":
    main()
