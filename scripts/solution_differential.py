"""Random differential of solutions, evaluations and model hashes between two builds, each in a
process of its own: `solution_differential.py BUILD_A BUILD_B [--seeds N]`. Each child runs the
same random cases (solutions from arrays and from dicts, with the environment and with the
model, over every variable kind, inverted binaries and removed variables, names missing, extra,
repeated and in any order; `PyModel.evaluate` with constraints of every sense, with bound results,
feasibility and statistics; model hashes) and prints what a user sees of each (values as the bits
of their floats, texts, errors with their class and text, bytes); the two outputs must be equal."""
import json
import os
import random
import struct
import subprocess
import sys

CASES_PER_SEED = 12


def bits(values):
    return None if values is None else [struct.pack("<d", float(v)).hex() for v in values]


def outcome(call):
    try:
        return ["ok", call()]
    except Exception as error:  # the class and text are what is compared
        return ["error", type(error).__name__, str(error)]


def seen(solution):
    """What a user reads of a solution."""
    rows = []
    for view in solution:
        sample = view.sample
        rows.append({
            "sample": [[name, bits([sample[name]])[0], type(sample[name]).__name__] for name in solution.variable_names],
            "count": int(view.counts),
            "obj": bits([view.obj_value])[0] if view.obj_value is not None else None,
            "energy": bits([view.raw_energy])[0] if view.raw_energy is not None else None,
            "feasible": view.feasible,
            "constraints": sorted(view.constraints.items()) if view.constraints is not None else None,
            "bounds": list(view.variable_bounds.items()) if view.variable_bounds is not None else None,
        })
    statistics = {}
    import tessaro._ts as ts
    for name, call in (("expectation", lambda: solution.expectation_value(ts.PyValueSource.Obj)),
                       ("feasibility", solution.feasibility_ratio),
                       ("violation", solution.highest_constraint_violation),
                       ("best", lambda: solution.best_sample_idx)):
        result = outcome(call)
        if result[0] == "ok" and isinstance(result[1], float):
            result[1] = bits([result[1]])[0]
        statistics[name] = result
    return {"names": solution.variable_names, "rows": rows, "statistics": statistics, "text": str(solution),
            "bytes": solution.encode(False).hex()}


def build_model(rng, ts):
    model = ts.PyModel("m", ts.PySense.Min if rng.random() < 0.5 else ts.PySense.Max, ts.PyEnvironment())
    kinds = [ts.PyVtype.Binary, ts.PyVtype.Spin, ts.PyVtype.Integer, ts.PyVtype.Real]
    variables = []
    # A few variables as a rule; now and then more than a short list of columns is searched through.
    for i in range(rng.randint(1, 9) if rng.random() < 0.8 else rng.randint(10, 30)):
        kind = rng.choice(kinds)
        if kind == ts.PyVtype.Integer:
            variables.append(model.add_variable(f"v{i}", kind, lower=rng.randint(-3, 0), upper=rng.randint(0, 3)))
        elif kind == ts.PyVtype.Real:
            variables.append(model.add_variable(f"v{i}", kind, lower=rng.choice([-2.0, ts.PyUnbounded]), upper=2.5))
        else:
            variables.append(model.add_variable(f"v{i}", kind))
    inverted = []
    if rng.random() < 0.3:
        binaries = [v for v in variables if v.vtype == ts.PyVtype.Binary]
        if binaries:
            inverted.append(~binaries[0])
    objective = rng.uniform(-1, 1)
    for _ in range(rng.randint(0, 12)):
        a, b = rng.choice(variables), rng.choice(variables)
        objective = objective + rng.choice([0.0, rng.uniform(-2, 2), 1.0]) * (a if rng.random() < 0.4 else a * b)
    if inverted and rng.random() < 0.5:
        objective = objective + 0.5 * inverted[0]
    model.objective = objective
    for c in range(rng.randint(0, 4)):
        lhs = ts.quicksum(rng.randint(-2, 2) * v for v in rng.sample(variables, min(len(variables), 3)))
        rhs = rng.randint(-2, 2)
        model.add_constraint(rng.choice([lhs <= rhs, lhs >= rhs, lhs == rhs]), f"c{c}")
    if rng.random() < 0.15 and len(variables) > 1:
        model.substitute(variables[-1], 1.0 * variables[0])  # a removed variable: a gap in the ids
    return model


class Name(str):
    """A name given as an instance of a str subclass."""


def value_for(rng, vtype, ts, refused=True):
    if refused and rng.random() < 0.03:
        return rng.choice([0.5, float("nan"), 7.0])
    # Now and then a whole number off by less than the tolerance, which converts to it.
    near = rng.choice([1e-9, -1e-9]) if rng.random() < 0.05 else 0.0
    if vtype == ts.PyVtype.Binary:
        return float(rng.randint(0, 1)) + near
    if vtype == ts.PyVtype.Spin:
        return rng.choice([-1.0, 1.0]) + near
    if vtype == ts.PyVtype.Integer:
        return float(rng.randint(-4, 4)) + near
    return rng.choice([rng.uniform(-3, 3), -0.0, 2.5])


def case(seed):
    import numpy as np
    import tessaro._ts as ts

    rng = random.Random(seed)
    model = build_model(rng, ts)
    env = model.environment
    variables = [v for v in env.variables() if v.vtype != ts.PyVtype.InvertedBinary] if hasattr(ts.PyVtype, "InvertedBinary") else env.variables()
    out = {"hash": outcome(lambda: hash(model)), "model hash": outcome(model.hash)}
    names = [v.name for v in variables]
    listed = list(names)
    choice = rng.random()
    if choice < 0.2:
        rng.shuffle(listed)
    elif choice < 0.3 and listed:
        listed.pop(rng.randrange(len(listed)))
    elif choice < 0.4:
        listed.append("extra")
    elif choice < 0.45 and listed:
        listed.append(listed[0])
    elif choice < 0.5 and env.variables():
        listed = [v.name for v in env.variables()]  # inverted binaries too
    # A few rows as a rule; now and then as many as one word of bits holds, or one more.
    rows = rng.choice([64, 65]) if rng.random() < 0.05 else rng.randint(1, 5)
    vtype_of = {v.name: v.vtype for v in env.variables()}
    columns = len(listed) - (1 if rng.random() < 0.05 and listed else 0)
    matrix = np.array([[value_for(rng, vtype_of.get(name, ts.PyVtype.Real), ts) for name in listed[:columns]]
                       for _ in range(rows)]).reshape(rows, columns)
    if rng.random() < 0.3 and rows > 1:
        matrix[-1] = matrix[0]  # rows that fold
    counts = None if rng.random() < 0.7 else [rng.randint(1, 3) for _ in range(rows + (rng.random() < 0.2))]
    choice = rng.random()
    if choice < 0.7 or ("extra" in listed and choice < 0.8):
        keys = listed
    elif choice < 0.8:
        keys = [env.get_variable(n) for n in listed]
    else:  # names, variables and names of a str subclass, mixed
        keys = [rng.choice([n, Name(n), env.get_variable(n)]) if n in vtype_of else n for n in listed]
    with_env = rng.random() < 0.5
    out["from_arrays"] = outcome(lambda: seen(ts.PySolution.from_arrays(
        matrix, keys, env if with_env else None, None if with_env else model, None, counts, None, None, None)))
    out["from_arrays all"] = outcome(lambda: seen(ts.PySolution.from_arrays(
        matrix, None, env, None, None, None, None, None, None)))
    dicts = [{name: matrix[r][k] for k, name in enumerate(listed[:columns])} for r in range(rows)]
    if rng.random() < 0.1 and len(dicts) > 1 and dicts[1]:
        dicts[1].pop(next(iter(dicts[1])), None)
    out["from_dicts"] = outcome(lambda: seen(ts.PySolution.from_dicts(dicts, env, None, None, None, None, None, None)))
    out["from_dicts model"] = outcome(lambda: seen(ts.PySolution.from_dicts(dicts, None, model, None, None, None, None,
                                                                            None)))
    solution = ts.PySolution.from_dicts(
        [{name: value_for(rng, v.vtype, ts, False) for name, v in zip(names, variables)} for _ in range(rows)], env,
        None, None, None, None, None, None)
    if rng.random() < 0.2 and names:
        solution.remove_var(rng.choice(names))
    if rng.random() < 0.1 and solution.variable_names:
        solution.add_var("zz", [0.0] * len(solution), ts.PyVtype.Real)
    out["evaluate"] = outcome(lambda: seen(model.evaluate(solution)))
    out["objective"] = outcome(lambda: bits(model.objective.evaluate(solution)))

    def evaluated_after():
        """An evaluated solution read back from its bytes, filtered, merged with another and
        changed; the solution it was made from read last (a change of the copy never shows in it)."""
        evaluated = model.evaluate(solution)
        got = {"decoded": seen(ts.PySolution.decode(evaluated.encode(rng.random() < 0.5)))}
        got["feasible"] = outcome(lambda: seen(evaluated.filter_feasible()))
        got["filtered"] = outcome(lambda: seen(evaluated.filter(lambda view: view.counts % 2 == 1)))
        got["merged"] = outcome(lambda: seen(ts.PySolution.from_many([evaluated, model.evaluate(solution)], None)))
        got["merged model"] = outcome(lambda: seen(ts.PySolution.from_many([evaluated, solution], model)))
        if evaluated.variable_names:
            evaluated.remove_var(evaluated.variable_names[0])
        got["changed"] = outcome(lambda: seen(evaluated))
        got["input"] = seen(solution)
        return got

    out["evaluated after"] = outcome(evaluated_after)
    return out


def child(seeds):
    print(json.dumps([case(seed) for seed in seeds]))


def main():
    builds = sys.argv[1:3]
    seeds = int(sys.argv[sys.argv.index("--seeds") + 1]) if "--seeds" in sys.argv else 400
    outputs = []
    for build in builds:
        env = dict(os.environ, PYTHONPATH=os.path.abspath(build), PYTHONHASHSEED="0", TESSARO_NUM_THREADS="1")
        done = subprocess.run([sys.executable, os.path.abspath(__file__), "--child", str(seeds)], env=env,
                              capture_output=True, text=True)
        if done.returncode != 0:
            raise SystemExit(f"{build}:\n{done.stderr[-3000:]}")
        outputs.append(json.loads(done.stdout))
    differing = 0
    errors = 0
    for seed, (a, b) in enumerate(zip(*outputs)):
        errors += sum(1 for key in a if a[key][0] == "error")
        for key in a:
            if a[key] != b[key]:
                differing += 1
                if differing <= 5:
                    print(f"seed {seed}, {key}:\n  {json.dumps(a[key])[:1500]}\n  {json.dumps(b[key])[:1500]}")
    print(f"{seeds} seeds, {sum(len(a) for a in outputs[0])} results ({errors} of them errors): {differing} differ")
    sys.exit(1 if differing else 0)


if __name__ == "__main__":
    if sys.argv[1:2] == ["--child"]:
        child(range(int(sys.argv[2])))
    else:
        main()
