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
