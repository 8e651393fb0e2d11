"""The generators of tests/fixtures and the tables they wrote with a reference build, for the tests
that make the same objects with the build under test. Imported by them, not collected."""
import importlib.util
import json
import pathlib

FIXTURES = pathlib.Path(__file__).resolve().parents[1] / "fixtures"


def generator_and_table(name):
    """The module tests/fixtures/gen_{name}.py and the JSON table tests/fixtures/{name}.json."""
    spec = importlib.util.spec_from_file_location(f"gen_{name}", FIXTURES / f"gen_{name}.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module, json.loads((FIXTURES / f"{name}.json").read_text())
