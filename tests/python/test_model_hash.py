"""The model hash against CPython's own hash() of the same bytes: under PYTHONHASHSEED=0 the hash
of a bytes object is SipHash-1-3 with the all-zero key, which the model hash uses over the
message's 8-byte little-endian length followed by the message."""
import os
import subprocess
import sys

import pytest

ORACLE = """
import sys
for line in sys.stdin:
    message = bytes.fromhex(line.strip())
    data = len(message).to_bytes(8, "little") + message
    print(hash(data) % 2**64)
"""


def test_random_models_hash_as_cpython_hashes_their_bytes():
    build = os.environ.get("TESSARO_BUILD_DIR")
    if not build:
        pytest.skip("the probe lives in the build folder; run through ctest")
    seeds = [str(seed) for seed in range(200)]
    probe = subprocess.run([os.path.join(build, "probe", "model_hash_probe"), *seeds],
                           capture_output=True, text=True, check=True)
    messages, hashes = zip(*(line.split() for line in probe.stdout.splitlines()))
    oracle = subprocess.run([sys.executable, "-c", ORACLE], input="\n".join(messages) + "\n",
                            capture_output=True, text=True, check=True,
                            env=dict(os.environ, PYTHONHASHSEED="0"))
    assert oracle.stdout.split() == list(hashes)
