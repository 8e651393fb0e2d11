"""Random models without entries of bias zero give the same specs, texts, bytes, hashes, pass and
pipeline outputs and translations as the build their digests were written with (see
build_differential.py, which also compares two builds on more models by hand)."""
import json

import build_differential


def test_random_models_give_the_answers_they_gave():
    kept = json.loads(build_differential.FIXTURE.read_text())
    assert kept["seed"] == build_differential.SEED
    now = build_differential.digests(len(kept["digests"]))
    assert [i for i, (a, b) in enumerate(zip(now, kept["digests"])) if a != b] == []
