"""A knapsack through a sampler: the model goes through the ready-made pipeline to a binary quadratic
model, dwave-samplers' simulated annealing samples it (with a fixed seed, so the run repeats), the
samples come back with `from_arrays` and are mapped back through the transformation record to the
knapsack's own variables, where the best feasible one is printed as a table. Needs dwave-samplers,
a development requirement that `make test` installs into the clone's `.venv`; without it the script
says so and does nothing else."""
import sys

import numpy as np

import tessaro._ts as ts

# (name, weight, value) of each item, and what the bag holds.
ITEMS = [("tent", 5, 10), ("stove", 3, 7), ("rope", 2, 3), ("lamp", 2, 4), ("book", 1, 1), ("camera", 4, 8)]
CAPACITY = 9
# The penalty's weight is this factor times the largest objective coefficient (here the largest
# value, 10): a unit of overweight must cost more than any item is worth, so the factor is above 1.
PENALTY_SCALING = 2.0


def build_model():
    model = ts.PyModel("knapsack", ts.PySense.Max, ts.PyEnvironment())
    take = [model.add_variable(name, ts.PyVtype.Binary) for name, _, _ in ITEMS]
    model.objective = ts.quicksum(value * x for x, (_, _, value) in zip(take, ITEMS))
    model.add_constraint(ts.quicksum(weight * x for x, (_, weight, _) in zip(take, ITEMS)) <= CAPACITY, "capacity")
    return model


def main():
    try:
        import dimod
        from dwave.samplers import SimulatedAnnealingSampler
    except ImportError:
        print("sample_with_dimod.py needs dwave-samplers, a development requirement: run `make test`, or "
              "`.venv/bin/pip install -r requirements-dev.txt`, in the clone", file=sys.stderr)
        return
    model = build_model()
    print(model)

    # Maximisation to minimisation, the inequality to an equality with a slack integer, the slack to
    # binaries, the equality to a penalty: an unconstrained binary model, which the record can undo.
    pm = ts.PyPassManager([ts.PyToUnconstrainedBinaryPipeline(PENALTY_SCALING)])
    out = pm.run(model)
    offset, linear, quads, rows, cols, vtype, names = ts.PyBqmTranslator.from_ts(out.model)
    print(f"binary quadratic model: {len(names)} variables, {len(quads)} couplings, offset {offset}")

    bqm = dimod.BinaryQuadraticModel.from_numpy_vectors(
        np.array(linear), (np.array(rows), np.array(cols), np.array(quads)), offset, dimod.BINARY,
        variable_order=names)
    sampleset = SimulatedAnnealingSampler().sample(bqm, num_reads=200, seed=1234)

    # dimod's samples are small integers: `from_arrays` takes float64 only. Every variable of the
    # pipeline's model needs a column; the sampler saw all of them, as the BQM lists them all.
    timer = ts.PyTimer.start()
    samples = sampleset.record.sample.astype(np.float64)
    solution = ts.PySolution.from_arrays(samples, list(sampleset.variables), None, out.model, timer.stop(),
                                         sampleset.record.num_occurrences.tolist(), None,
                                         sampleset.record.energy.tolist(), None)

    # Back through the record: the slack's columns go, the sense comes back; then evaluated on the
    # knapsack, whose capacity constraint decides what is feasible.
    back = model.evaluate(out.record.backward(solution))
    print(f"{len(back)} distinct samples, {back.feasibility_ratio():.0%} feasible")
    # best() is None both for a solution never evaluated (no objective values, no feasibility) and
    # for one evaluated where no sample is feasible; `back` was evaluated on the knapsack just above.
    best = back.best()
    if best is None:
        print("no feasible sample" if back.obj_values is not None else "the samples were not evaluated")
        return
    sample = best[0].sample.to_dict()
    print(f"{'item':8} {'weight':>6} {'value':>6}  taken")
    for name, weight, value in ITEMS:
        print(f"{name:8} {weight:6} {value:6}  {'yes' if sample[name] else '-'}")
    weight = sum(w for name, w, _ in ITEMS if sample[name])
    taken = " ".join(name for name, _, _ in ITEMS if sample[name])
    print(f"best: value {best[0].obj_value:g} weight {weight} of {CAPACITY} items {taken}")


if __name__ == "__main__":
    main()
