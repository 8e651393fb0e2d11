"""Random models whose binaries have their inverted partners in use, beside spins and integers, and
what the passes that exchange variables make of each: the bytes and hash of the output of the
binary-spin pass both ways, of the inverted-binary reduction, of the integer expansion and of that
expansion followed by the others, and the bytes and hash of the model's decoded copy, as one digest
per model. These passes substitute every pair of a variable and its replacement at once; a change to
substitution that is to leave them alone keeps every digest.

Its commands are build_differential.py's (compare BUILD_A BUILD_B [COUNT], print, write); its
digests are kept in tests/fixtures/pass_differential.json, checked by test_build_differential.py.
"""
import hashlib
import pathlib
import random
import sys

import build_differential
from build_differential import outcome

FIXTURE = pathlib.Path(__file__).resolve().parents[1] / "fixtures" / "pass_differential.json"
SEED = 7100


def random_model(ts, rng):
    """2 to 7 variables (binaries, a partner made for some, spins, integers with small bounds), an
    objective and up to three rows of terms of one to three factors over them and the partners,
    with coefficients of a few decimals."""
    model = ts.PyModel("p", rng.choice([ts.PySense.Min, ts.PySense.Max]), ts.PyEnvironment())
    factors = []
    for i in range(rng.randint(2, 7)):
        kind = rng.choice(["binary", "binary", "spin", "integer"])
        if kind == "binary":
            x = model.add_variable(f"v{i}")
            factors.append(x)
            if rng.random() < 0.6:
                factors.append(~x)
        elif kind == "spin":
            factors.append(model.add_variable(f"v{i}", ts.PyVtype.Spin))
        else:
            lower = rng.randint(-2, 1)
            factors.append(model.add_variable(f"v{i}", ts.PyVtype.Integer, lower, lower + rng.randint(1, 6)))

    def expression(degree):
        e = ts.PyExpression.const(rng.choice([0, 0, 0.3, -2]), model.environment)
        for _ in range(rng.randint(1, 6)):
            term = rng.choice([-1, 1]) * round(rng.uniform(0.1, 4.0), rng.choice([0, 1, 3]))
            for factor in rng.choices(factors, k=rng.randint(1, degree)):
                term = term * factor
            e += term
        return e

    model.objective = expression(3)
    for k in range(rng.randint(0, 3)):
        lhs, rhs = expression(rng.choice([1, 2, 3])), rng.randint(-2, 3)
        model.add_constraint(rng.choice([lhs <= rhs, lhs >= rhs, lhs == rhs]), f"c{k}")
    return model


def fingerprint(ts, model):
    def passes(*steps):
        def run():
            out = ts.PyPassManager(list(steps)).run(model).model
            return out.encode(compress=False), out.hash()
        return run

    def copy():
        decoded = ts.PyModel.decode(model.encode())
        return decoded.encode(compress=False), decoded.hash()

    parts = [
        outcome(lambda: model.encode(compress=False)),
        outcome(model.hash),
        outcome(copy),
        outcome(passes(ts.PyBinarySpinPass(ts.PyVtype.Spin))),
        outcome(passes(ts.PyBinarySpinPass(ts.PyVtype.Binary))),
        outcome(passes(ts.PyReduceInvertedBinaryPass())),
        outcome(passes(ts.PyIntegerToBinaryPass())),
        outcome(passes(ts.PyIntegerToBinaryPass(), ts.PyBinarySpinPass(ts.PyVtype.Spin))),
        outcome(passes(ts.PyIntegerToBinaryPass(), ts.PyReduceInvertedBinaryPass(),
                       ts.PyBinarySpinPass(ts.PyVtype.Spin), ts.PyBinarySpinPass(ts.PyVtype.Binary))),
    ]
    return "\n".join(parts)


def digests(count):
    import tessaro._ts as ts
    rng = random.Random(SEED)
    return [hashlib.sha256(fingerprint(ts, random_model(ts, rng)).encode()).hexdigest() for _ in range(count)]


if __name__ == "__main__":
    sys.exit(build_differential.main(sys.argv[1:], digests, FIXTURE, SEED, __file__, __doc__))
