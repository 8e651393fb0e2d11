"""Passes written in Python for the end-to-end tests, importable by name as the backward road needs
(also in a fresh interpreter): one scales the objective, its backward divides the energies back;
one changes nothing, its backward reads the counts of the rows it is given."""
import struct

import numpy as np

import tessaro._ts as ts


class Factor:
    """The artifact: the factor the objective was scaled by, as eight bytes."""

    def __init__(self, factor):
        self.factor = factor

    def serialize(self):
        return struct.pack("<d", self.factor)

    @classmethod
    def deserialize(cls, buf):
        return cls(struct.unpack("<d", buf)[0])


class ScaleObjective(ts.PyTransformationPass):
    def __init__(self, factor):
        self.factor = factor

    def name(self):
        return "scale-objective"

    def requires(self):
        return []

    def invalidates(self):
        return []

    def _forward(self, model, ctx):
        model.objective = self.factor * model.objective
        return model, Factor(self.factor)

    @staticmethod
    def _backward(artifact, solution):
        solution.raw_energies = np.asarray(solution.raw_energies, dtype=float) / artifact.factor
        return solution


class CountsAsEnergies(ScaleObjective):
    """Forward: nothing changes. Backward: each row's raw energy becomes its count, which shows
    whether equal rows were folded before this step."""

    def __init__(self):
        super().__init__(1.0)

    def name(self):
        return "counts-as-energies"

    @staticmethod
    def _backward(artifact, solution):
        solution.raw_energies = np.asarray(solution.counts, dtype=float)
        return solution


class Summary(ts.PyCompositePass):
    """A composite pass: scales the objective by 1 and provides the number of variables."""

    def name(self):
        return "summary"

    def requires(self):
        return []

    def provides(self):
        return "summary::count"

    def invalidates(self):
        return ["tessaro::max-bias"]

    def _forward(self, model, ctx):
        return model, Factor(1.0), len(model.variables())

    @staticmethod
    def _backward(artifact, solution):
        return solution


class StepCount(ts.PyMetaAnalysisPass):
    def name(self):
        return "step-count"

    def provides(self):
        return "steps"

    def _run(self, passes):
        return len(passes)


class Branch(ts.PyControlFlowPass):
    """A control-flow pass that always takes the branch "scaled", which scales the objective by 3."""

    def name(self):
        return "branch"

    def requires(self):
        return []

    def invalidates(self):
        return []

    def provides(self):
        return []

    def _run(self, model, ctx):
        return ts.PyControlFlowPlan("scaled", [ScaleObjective(3.0)])


def records_of_every_kind():
    """(name, record) pairs: records holding entries of every kind, each kind alone at the top and all
    of them nested in one pipeline, from runs of built-in passes and passes written in Python."""
    def model():
        m = ts.PyModel("m", ts.PySense.Max, ts.PyEnvironment())
        s, x = m.add_variable("s", ts.PyVtype.Spin), m.add_variable("x", ts.PyVtype.Integer, 0, 3)
        m.objective = 2 * s + x - 0.5 * s * x
        m.add_constraint(s + x <= 2, "le")
        return m

    def if_else(branch):
        return ts.PyIfElsePass(lambda m, ctx: branch, [ts.PyMaxBiasAnalysis()], [StepCount()], "choice")

    every_kind = ts.PyPipeline("outer", [
        ts.PySpecsAnalysis(), ScaleObjective(2.0), ts.PyChangeSensePass(ts.PySense.Min), StepCount(), Branch(),
        if_else(True), if_else(False), Summary(), ts.PyPipeline("inner", [ts.PyMaxBiasAnalysis()]),
        ts.PyPipeline("", []), ts.PyToUnconstrainedBinaryPipeline(2.5)])
    top = [("transform", ScaleObjective(0.25)), ("builtin-transform", ts.PyBinarySpinPass(ts.PyVtype.Binary, "b_")),
           ("analysis", ts.PyMaxBiasAnalysis()), ("meta-analysis", StepCount()), ("pipeline", ts.PyPipeline("p", [])),
           ("control-flow", Branch()), ("if-else", if_else(True)), ("composite", Summary()),
           ("every-kind", every_kind)]
    return [(name, ts.PyPassManager([step]).run(model()).record) for name, step in top]
