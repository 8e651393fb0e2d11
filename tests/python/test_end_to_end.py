"""The road from a model to a solver and back in one piece: a model, a pass manager of a pass
written in Python and the ready-made pipeline to an unconstrained binary model, the QUBO of its
output, every assignment of the QUBO's variables enumerated with NumPy, the lowest as a solution
of the output model, mapped back through the record and evaluated on the first model; the record
and the solution carried as bytes into a fresh interpreter and mapped back there."""
import itertools
import json
import os
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import tessaro._ts as ts
from road_passes import Factor, ScaleObjective
from test_environment import resident_bytes, under_sanitizer

PassEntry = ts.PyPassEntry
ADAPTER = "tessaro::PyTransformationPassAdapter"
LOWEST = 8


def make_toy():
    """Max 3x + 2y + n over x, y Binary and n Integer in [0, 3], subject to cap: x + y + n <= 3."""
    toy = ts.PyModel("toy", ts.PySense.Max, ts.PyEnvironment())
    x = toy.add_variable("x", ts.PyVtype.Binary)
    y = toy.add_variable("y", ts.PyVtype.Binary)
    n = toy.add_variable("n", ts.PyVtype.Integer, 0, 3)
    toy.objective = 3 * x + 2 * y + n
    toy.add_constraint(x + y + n <= 3, "cap")
    return toy


def plain_enumeration_of_toy():
    """The best feasible assignments of "toy" by looping over its values, without the library."""
    feasible = [(3 * x + 2 * y + n, {"x": x, "y": y, "n": n})
                for x, y, n in itertools.product((0, 1), (0, 1), range(4)) if x + y + n <= 3]
    best = max(value for value, _ in feasible)
    return best, [sample for value, sample in feasible if value == best]


def qubo_samples(out):
    """The QUBO of the output model; all its assignments and their energies x·Q·x + offset."""
    qubo = ts.PyQuboTranslator.from_ts(out.model)
    matrix = np.asarray(qubo.matrix)
    assignments = np.array(list(itertools.product((0.0, 1.0), repeat=len(qubo.variable_names))))
    energies = np.einsum("si,ij,sj->s", assignments, matrix, assignments) + qubo.offset
    return qubo, assignments, energies


def road(toy, pm):
    """One turn: run, QUBO, enumeration, the lowest energies as a solution, backward, evaluation."""
    out = pm.run(toy)
    qubo, assignments, energies = qubo_samples(out)
    lowest = np.argsort(energies, kind="stable")[:LOWEST]
    timer = ts.PyTimer.start()
    timing = timer.stop()
    sol = ts.PySolution.from_arrays(assignments[lowest], qubo.variable_names, None, out.model, timing, None,
                                    None, energies[lowest], None)
    back = pm.backwards(sol, out)
    return out, qubo, (assignments, energies), sol, back, toy.evaluate(back)


def columns(solution):
    return {name: [row[i] for row in solution.samples.tolist()]
            for i, name in enumerate(solution.variable_names)}


def test_the_road_from_toy_to_a_qubo_and_back():
    toy = make_toy()
    text, digest = str(toy), toy.hash()
    pm = ts.PyPassManager([ScaleObjective(0.5), ts.PyToUnconstrainedBinaryPipeline(10.0)])
    out, qubo, (assignments, energies), sol, back, result = road(toy, pm)

    # The input model is unchanged by the run; the output is an unconstrained binary minimisation.
    assert (str(toy), toy.hash()) == (text, digest)
    assert out.model.sense == ts.PySense.Min and out.model.num_constraints == 0
    assert all(vtype == ts.PyVtype.Binary for vtype in out.model.vtypes())
    # The matrix and the output model agree on every assignment.
    everything = ts.PySolution.from_arrays(assignments, qubo.variable_names, None, out.model, None, None, None,
                                           None, None)
    assert len(everything) == len(assignments)
    np.testing.assert_allclose(np.asarray(everything.obj_values), energies)

    # Back through the record: the manager and the record map the same way; the timing rides along.
    assert back == out.record.backward(sol)
    assert back.variable_names == ["x", "y", "n"] and len(back) == LOWEST
    assert back.runtime == sol.runtime
    # The best sample is the one plain enumeration of "toy" finds.
    best_value, best_samples = plain_enumeration_of_toy()
    assert (best_value, best_samples) == (6, [{"x": 1, "y": 1, "n": 1}])
    (best,) = result.best()
    assert (best.sample.to_dict(), best.obj_value, best.feasible) == (best_samples[0], best_value, True)
    # Every sample of the lowest energies is feasible and carries the energy the objective scaled by
    # 0.5 and negated for minimisation gave: the Python pass's backward divided it back.
    assert all(view.feasible for view in result)
    assert [view.raw_energy for view in result] == [-view.obj_value for view in result]

    # The record's entries, read with `match`.
    match out.record.entries:
        case [PassEntry.Transform(ADAPTER, "scale-objective", artifact),
              PassEntry.Pipeline("constrained-to-unconstrained", inner)]:
            restored = artifact.restore()
            assert type(restored).__name__ == "PyTransformationPassAdapterArtifact"
        case entries:
            raise AssertionError(f"unexpected entries {entries}")
    steps = []
    for entry in inner.entries:
        match entry:
            case PassEntry.Transform(pass_id=pass_id, pass_name=name):
                assert pass_id == f"tessaro::{name}"
                steps.append(name)
            case PassEntry.Analysis(name):
                pass
            case _:
                raise AssertionError(f"unexpected entry {entry}")
    assert steps[-1] == "equality-constraints-to-quadratic-penalty"
    assert {"change-sense", "le-to-eq-constraints", "integer-to-binary"} <= set(steps)


FRESH = """
    import json, sys
    import tessaro._ts as ts
    assert "road_passes" not in sys.modules
    record = ts.PyTransformationRecord.decode(open(sys.argv[1], "rb").read())
    sol = ts.PySolution.decode(open(sys.argv[2], "rb").read())
    back = record.backward(sol)
    assert "road_passes" in sys.modules  # imported by the backward road, by the artifact's module name
    print(json.dumps({"names": back.variable_names, "samples": back.samples.tolist(),
                      "counts": back.counts.tolist(), "energies": list(back.raw_energies)}))
"""


def test_record_and_solution_map_back_in_a_fresh_interpreter(tmp_path):
    pm = ts.PyPassManager([ScaleObjective(0.5), ts.PyToUnconstrainedBinaryPipeline(10.0)])
    out, _, _, sol, back, _ = road(make_toy(), pm)
    (tmp_path / "record").write_bytes(out.record.encode())
    (tmp_path / "solution").write_bytes(sol.encode())
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    done = subprocess.run([sys.executable, "-c", textwrap.dedent(FRESH), str(tmp_path / "record"),
                           str(tmp_path / "solution")], capture_output=True, text=True, env=env, timeout=300)
    assert done.returncode == 0, done.stderr
    there = json.loads(done.stdout)
    # Columns and counts, not ==: the bytes carry no feasibility flags, which nothing maps back.
    assert there["names"] == back.variable_names
    assert {name: [row[i] for row in there["samples"]] for i, name in enumerate(there["names"])} == columns(back)
    assert there["counts"] == back.counts.tolist()
    assert there["energies"] == list(back.raw_energies)


# Every variable an integer of one value: the pipeline leaves no variables, and a sampler's empty
# samples (counted, but without columns) come back with the fixed values, one row per count.
@pytest.mark.parametrize("rows, counts", [(1, None), (3, [2, 0, 5])])
def test_a_model_of_fixed_integers_maps_back(rows, counts):
    model = ts.PyModel("fixed", ts.PySense.Min, ts.PyEnvironment())
    n = model.add_variable("n", ts.PyVtype.Integer, 2, 2)
    m = model.add_variable("m", ts.PyVtype.Integer, -4, -4)
    model.objective = 3 * n + m
    out = ts.PyPassManager([ts.PyToUnconstrainedBinaryPipeline(2.0)]).run(model)
    assert ts.PyQuboTranslator.from_ts(out.model).variable_names == []
    sample = ts.PySolution.from_arrays(np.zeros((rows, 0)), [], None, out.model, None, counts, None, None, None)
    taken = int(sample.counts.sum())
    assert taken == (sum(counts) if counts else rows)
    back = out.record.backward(sample)  # the rows, all alike, fold into one
    assert back.variable_names == ["n", "m"] and back.samples.tolist() == [[2, -4]]
    assert back.counts.tolist() == [taken]
    checked = model.evaluate(back)
    assert checked.obj_values.tolist() == [2.0] and checked.feasibility_ratio() == 1.0
    assert [view.sample.to_dict() for view in checked.best()] == [{"n": 2, "m": -4}]
    # Evaluated without columns, the sample has a row per count: its objective values (the
    # constant) come back as energies, folded with the rows.
    assert back.raw_energies.tolist() == [2.0] and back[0].feasible is True
    # Energies given for each counted sample, not evaluated: they stay.
    energies = [6.0] * len(sample.counts)
    unevaluated = ts.PySolution.from_arrays(np.zeros((len(energies), 0)), [], out.model.environment, None, None,
                                            sample.counts.tolist(), None, energies, None)
    assert out.record.backward(unevaluated).raw_energies.tolist() == [6.0]


def test_a_thousand_turns_keep_resident_memory_flat():
    toy = make_toy()
    scale = ScaleObjective(0.5)
    pm = ts.PyPassManager([scale, ts.PyToUnconstrainedBinaryPipeline(10.0)])

    def turns(count):
        for _ in range(count):
            road(toy, pm)

    turns(100)
    held = [sys.getrefcount(obj) for obj in (scale, ScaleObjective, Factor, toy, pm)]
    before = resident_bytes()
    turns(10**3)
    grown = resident_bytes() - before
    assert [sys.getrefcount(obj) for obj in (scale, ScaleObjective, Factor, toy, pm)] == held
    # The sanitizer keeps freed memory in quarantine: there the turns only run.
    if not under_sanitizer():
        assert grown < 4 * 2**20, f"resident memory grew by {grown} bytes"
