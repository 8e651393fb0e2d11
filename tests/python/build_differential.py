"""Random models without entries of bias zero, and what the module makes of each: its specs, text,
bytes and hash, the output of every built-in pass and of both ready-made pipelines, and its QUBO,
BQM, LP and MPS translations (or the class and text of the error each raises), as one digest per
model. A change that is to leave such models alone keeps every digest.

By hand, against another build (each build in a process of its own):
    .venv/bin/python tests/python/build_differential.py compare BUILD_A BUILD_B [COUNT]
The digests of the first models are kept in tests/fixtures/build_differential.json, which
test_build_differential.py checks in `make test`; `write` makes that file again with this build:
    PYTHONPATH=build .venv/bin/python tests/python/build_differential.py write [COUNT]
"""
import hashlib
import json
import os
import pathlib
import random
import subprocess
import sys

import numpy as np

FIXTURE = pathlib.Path(__file__).resolve().parents[1] / "fixtures" / "build_differential.json"
SEED = 6300


def random_model(ts, rng):
    """2 to 6 variables of mixed types, an objective of linear, quadratic and now and then cubic
    terms, and up to three constraints, mostly linear; coefficients that never sum to zero."""
    vtypes = rng.choice([[ts.PyVtype.Binary], [ts.PyVtype.Spin], [ts.PyVtype.Binary, ts.PyVtype.Integer],
                         [ts.PyVtype.Binary, ts.PyVtype.Spin, ts.PyVtype.Integer, ts.PyVtype.Real]])
    model = ts.PyModel(f"r{rng.randint(0, 99)}", rng.choice([ts.PySense.Min, ts.PySense.Max]), ts.PyEnvironment())
    xs = []
    for i in range(rng.randint(2, 6)):
        vtype = rng.choice(vtypes)
        if vtype in (ts.PyVtype.Integer, ts.PyVtype.Real):
            lower = rng.randint(-2, 1)
            xs.append(model.add_variable(f"v{i}", vtype, lower, lower + rng.randint(0, 5)))
        else:
            xs.append(model.add_variable(f"v{i}", vtype))

    def coefficient():
        return rng.choice([-1, 1]) * (round(rng.uniform(0.25, 4.0), rng.choice([0, 1, 3])) or 1.0)

    def expression(degree, terms):
        e = ts.PyExpression.const(rng.choice([0, 0, 1.5, -2]), model.environment)
        used = set()  # each product once, so that no two terms cancel
        for _ in range(terms):
            factors = rng.sample(xs, min(len(xs), rng.randint(1, degree)))
            key = frozenset(x.name for x in factors)
            if key in used:
                continue
            used.add(key)
            term = coefficient() * factors[0]
            for factor in factors[1:]:
                term = term * factor
            e += term
        return e

    model.objective = expression(rng.choice([1, 2, 2, 2, 3]), rng.randint(0, 6))
    for k in range(rng.randint(0, 3)):
        lhs = expression(rng.choice([1, 1, 1, 2]), rng.randint(1, 4))
        rhs = rng.randint(-2, 3)
        constraint = rng.choice([lhs <= rhs, lhs >= rhs, lhs == rhs])
        model.add_constraint(constraint, f"c{k}")
    return model


def outcome(call):
    try:
        return repr(call())
    except Exception as error:
        return f"{type(error).__name__}: {error}"


def fingerprint(ts, model):
    """Every answer the module gives about `model`, as text."""
    def passes(*steps):
        def run():
            out = ts.PyPassManager(list(steps)).run(model).model
            return out.encode(compress=False), str(out), out.hash(), str(out.get_specs())
        return run

    def qubo():
        q = ts.PyQuboTranslator.from_ts(model)
        return np.asarray(q.matrix).tobytes(), q.offset, q.variable_names, q.vtype, q.name

    parts = [
        outcome(lambda: str(model.get_specs())),
        outcome(lambda: str(model)),
        outcome(lambda: model.encode(compress=False)),
        outcome(model.hash),
        outcome(lambda: [(c.lhs.degree(), c.lhs.is_constant(), c.lhs.has_quadratic(), c.lhs.has_higher_order())
                         for _, c in model.constraints.items()]),
        outcome(lambda: (model.objective.degree(), model.objective.is_constant(), model.objective.has_quadratic(),
                         model.objective.has_higher_order())),
        outcome(passes(ts.PyToBinaryMinimizationPipeline())),
        outcome(passes(ts.PyToUnconstrainedBinaryPipeline(2.0))),
        outcome(passes(ts.PyIntegerToBinaryPass())),
        outcome(passes(ts.PyBinarySpinPass(ts.PyVtype.Spin))),
        outcome(passes(ts.PyChangeSensePass(ts.PySense.Min))),
        outcome(passes(ts.PyGeToLeConstraintsPass())),
        outcome(passes(ts.PyMinValueForConstraintAnalysis(), ts.PyLeToEqConstraintsPass())),
        outcome(passes(ts.PyMaxBiasAnalysis(), ts.PyEqualityConstraintsToQuadraticPenaltyPass(1.5))),
        outcome(passes(ts.PyReduceInvertedBinaryPass())),
        outcome(qubo),
        outcome(lambda: ts.PyBqmTranslator.from_ts(model)),
        outcome(lambda: ts.PyLpTranslator.from_ts(model)),
        outcome(lambda: ts.PyMpsTranslator.from_ts(model)),
    ]
    return "\n".join(parts)


def digests(count):
    import tessaro._ts as ts
    rng = random.Random(SEED)
    return [hashlib.sha256(fingerprint(ts, random_model(ts, rng)).encode()).hexdigest() for _ in range(count)]


def of_build(build, count, script=__file__):
    """The digests of `count` models made by the module of the build folder `build` through the
    `print` command of `script`, in a process of its own."""
    env = dict(os.environ, PYTHONPATH=build)
    done = subprocess.run([sys.executable, script, "print", str(count)], env=env, capture_output=True, text=True,
                          check=True)
    return json.loads(done.stdout)


def main(argv, make=digests, fixture=FIXTURE, seed=SEED, script=__file__, doc=__doc__):
    """The commands print, write and compare for the digests `make(count)` of a family of models."""
    if argv[:1] == ["print"]:
        print(json.dumps(make(int(argv[1]))))
    elif argv[:1] == ["write"]:
        count = int(argv[1]) if len(argv) > 1 else 200
        fixture.write_text(json.dumps({"seed": seed, "digests": make(count)}, indent=0) + "\n")
    elif argv[:1] == ["compare"]:
        count = int(argv[3]) if len(argv) > 3 else 1000
        a, b = of_build(argv[1], count, script), of_build(argv[2], count, script)
        differing = [i for i, (x, y) in enumerate(zip(a, b)) if x != y]
        print(f"{count} models, {len(differing)} differ{': ' + str(differing[:20]) if differing else ''}")
        return 1 if differing else 0
    else:
        print(doc)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
