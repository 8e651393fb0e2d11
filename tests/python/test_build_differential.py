"""Random models give the same answers as the build their digests were written with: those without
entries of bias zero the same specs, texts, bytes, hashes, pass and pipeline outputs and
translations (build_differential.py), those with inverted partners in use the same outputs of the
passes that exchange variables and the same decoded copies (pass_differential.py); each script also
compares two builds on more models by hand."""
import json

import pytest

import build_differential
import pass_differential


@pytest.mark.parametrize("family", [build_differential, pass_differential], ids=lambda m: m.__name__)
def test_random_models_give_the_answers_they_gave(family):
    kept = json.loads(family.FIXTURE.read_text())
    assert kept["seed"] == family.SEED
    now = family.digests(len(kept["digests"]))
    assert [i for i, (a, b) in enumerate(zip(now, kept["digests"])) if a != b] == []
