"""Passes written in Python: the five base classes, the transformation and composite adapters,
their artifacts and the backward road through them."""
import sys

import pytest

import tessaro._ts as ts

BASES = (ts.PyTransformationPass, ts.PyCompositePass, ts.PyAnalysisPass, ts.PyMetaAnalysisPass,
         ts.PyControlFlowPass)


@pytest.mark.parametrize("base", BASES)
def test_base_constructor_ignores_its_arguments(base):
    class Pass(base):
        def __init__(self, a, b=0):
            self.a, self.b = a, b

    assert base.__text_signature__ == "(*args, **kwargs)"
    assert type(base(1, 2, x=3)) is base
    made = Pass(1, b=2)
    assert type(made) is Pass and (made.a, made.b) == (1, 2)
    assert not [name for name in vars(base) if not name.startswith("__")]
    before = sys.getrefcount(Pass)
    for _ in range(1000):
        Pass(1)
    assert sys.getrefcount(Pass) == before
