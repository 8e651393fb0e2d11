"""`PyTransformationRecord` and its entries: the variant classes of `PyPassEntry`, `find`, the byte form
(also read in a fresh process), `PyErasedArtifact.restore()` and `backward`, checked against a brute-force
search of the original model."""
import itertools
import pathlib

import numpy as np
import pytest

from tessaro._ts import (PyChangeSensePass, PyComputationError, PyCompilationError, PyEnvironment,
                         PyInternalPanicError, PyLeToEqConstraintsPass,
                         PyModel, PyPassEntry, PyPassManager, PyReduceInvertedBinaryPass, PySense, PySolution,
                         PyTessaroError, PyToBinaryMinimizationPipeline, PyToUnconstrainedBinaryPipeline,
                         PyTransformationRecord, PyVtype)
from road_passes import CountsAsEnergies, records_of_every_kind
from test_module import run_python
from test_serialization import delimited

VARIANTS = [  # (class attribute, constructor arguments by field, text)
    ("Transform", ("pass_id", "pass_name", "artifact"), "TransformEntry({pass_name})"),
    ("Analysis", ("pass_name",), "AnalysisEntry({pass_name})"),
    ("MetaAnalysis", ("pass_name",), "MetaAnalysisEntry({pass_name})"),
    ("Pipeline", ("name", "record"), "PipelineEntry({name})"),
    ("ControlFlow", ("pass_name", "name", "record"), "ControlFlowEntry({pass_name})"),
    ("Composite", ("pass_id", "pass_name", "artifact"), "CompositeEntry({pass_name})"),
]


def solution(rows, env, obj_values=None):
    return PySolution(rows, None, None, obj_values, None, None, None, None, None, env, None, None)


def spin_max_model():
    m = PyModel("m", PySense.Max, PyEnvironment())
    m.objective = 2 * m.add_variable("s", PyVtype.Spin)
    return m


def binary_pipeline_record():
    return PyPassManager([PyToBinaryMinimizationPipeline()]).run(spin_max_model())


def constrained_model():
    """Maximize x + 2y + 3z - 2xz over binaries subject to x + y + z <= 2, x + y >= 1, y + z == 1."""
    m = PyModel("m", PySense.Max, PyEnvironment())
    x, y, z = (m.add_variable(name) for name in "xyz")
    m.objective = x + 2 * y + 3 * z - 2 * x * z
    m.add_constraint(x + y + z <= 2, "le")
    m.add_constraint(x + y >= 1, "ge")
    m.add_constraint(y + z == 1, "eq")
    return m


def test_the_variant_classes_and_their_texts():
    artifact = binary_pipeline_record().record.find("binary-spin", True).artifact
    record = binary_pipeline_record().record
    values = {"pass_id": "id", "pass_name": "p n", "name": "branch", "artifact": artifact, "record": record}
    for attribute, fields, text in VARIANTS:
        cls = getattr(PyPassEntry, attribute)
        assert cls.__name__ == "PyPassEntry_" + attribute and issubclass(cls, PyPassEntry)
        assert cls.__match_args__ == fields
        assert cls.__text_signature__ == "(" + ", ".join(fields) + ")"
        entry = cls(*(values[f] for f in fields))
        assert str(entry) == text.format(**values) and repr(entry).startswith("<builtins." + cls.__name__)
        for f in fields:
            got = getattr(entry, f)
            if f in ("artifact", "record"):
                assert got is not values[f] and got is not getattr(entry, f)
            else:
                assert got == values[f]
        with pytest.raises(TypeError):
            type("Sub", (cls,), {})
        with pytest.raises(AttributeError):
            setattr(entry, fields[0], "x")
    with pytest.raises(TypeError):
        PyPassEntry()
    module = __import__("tessaro._ts", fromlist=["_"]).__dict__
    assert "PyPassEntry_Transform" not in module and "PyErasedArtifact" not in module
    match PyPassEntry.Analysis("x"):
        case PyPassEntry.Analysis(name):
            assert name == "x"


def test_a_pipeline_run_leaves_one_pipeline_entry_with_its_record():
    out = binary_pipeline_record()
    [entry] = out.record.entries
    assert str(entry) == "PipelineEntry(to-binary-minimization)"
    kinds = []
    for inner in entry.record.entries:
        match inner:
            case PyPassEntry.Transform(pass_id, pass_name, artifact):
                kinds.append(("T", pass_name, pass_id == "tessaro::" + pass_name, type(artifact.data)))
            case PyPassEntry.Analysis(pass_name):
                kinds.append(("A", pass_name))
    assert kinds == [("A", "check-specs"), ("T", "change-sense", True, bytes), ("T", "binary-spin", True, bytes),
                     ("T", "integer-to-binary", True, bytes)]
    assert "b_s" in str(out.model.objective) and out.model.sense == PySense.Min


@pytest.mark.parametrize("query, exact, found", [
    ("SPIN", False, "binary-spin"), ("tessaro::", False, "change-sense"), ("tessaro::binary-spin", True, "binary-spin"),
    ("to-binary-minimization", True, None), ("CHECK", False, "check-specs"),
])
def test_find_searches_depth_first(query, exact, found):
    entry = binary_pipeline_record().record.find(query, exact)
    if found is None:
        assert str(entry) == "PipelineEntry(to-binary-minimization)"
    else:
        assert entry.pass_name == found


@pytest.mark.parametrize("query, exact, message", [
    ("SPIN", True, "no exact entry match found for query \n'SPIN'"),
    ("tessaro::", True, "no exact entry match found for query \n'tessaro::'"),
    ("Nothing", False, "no partial entry match found for query 'Nothing'"),
    ("", True, "query must not be empty"),
])
def test_find_failures(query, exact, message):
    with pytest.raises(PyComputationError) as raised:
        binary_pipeline_record().record.find(query, exact)
    assert str(raised.value) == "error during computation: " + message


def shape(record):
    """Kinds, texts, artifact bytes and nested records of every entry."""
    out = []
    for entry in record.entries:
        fields = []
        for name in type(entry).__match_args__:
            value = getattr(entry, name)
            if name == "artifact":
                value = (value.type_tag, value.data)
            elif name == "record":
                value = shape(value)
            fields.append(value)
        out.append((type(entry).__name__, fields))
    return out


def test_bytes_keep_the_record():
    record = binary_pipeline_record().record
    for data in (record.encode(), record.encode(compress=False), record.encode(True, 9)):
        assert shape(PyTransformationRecord.decode(data)) == shape(record)
    assert record.encode(compress=False) == record.encode(compress=None)
    assert record.encode() == record.encode(level=None) and record.encode() != record.encode(compress=False)
    with pytest.raises(TypeError) as raised:
        PyTransformationRecord.decode(bytearray(record.encode()))
    assert "argument 'data'" in str(raised.value)


def kinds_in(entries):
    """The class names in a record's shape, those of nested records included."""
    return {name for name, _ in entries}.union(
        *(kinds_in(field) for _, fields in entries for field in fields if isinstance(field, list)))


def test_records_of_every_kind_keep_their_bytes():
    """The bytes a reference build wrote (tests/fixtures/gen_record_vectors.py) are written again,
    read back into the same record, and written again from what was read."""
    lines = (pathlib.Path(__file__).resolve().parents[1] / "fixtures" / "record_vectors.txt").read_text().splitlines()
    expected = dict(line.split(" ") for line in lines if not line.startswith("#"))
    records = records_of_every_kind()
    assert [name for name, _ in records] == list(expected)
    for name, record in records:
        data = bytes.fromhex(expected[name])
        assert record.encode(compress=False) == data, name
        read = PyTransformationRecord.decode(data)
        assert shape(read) == shape(record) and read.encode(compress=False) == data, name
        assert PyTransformationRecord.decode(record.encode()).encode(compress=False) == data, name
    assert kinds_in(shape(dict(records)["every-kind"])) == {"PyPassEntry_" + attribute for attribute, _, _ in VARIANTS}


def test_an_entry_of_each_kind_keeps_its_bytes():
    """Every kind `PyPassEntry` names, the kinds of today and any added later: an entry of each, read
    from bytes holding all four parts (an empty content is both an empty artifact and an empty
    record), has its kind's class and keeps its texts, and the record holding them all reads back
    what it writes."""
    kinds = [name for name, value in vars(PyPassEntry).items()
             if isinstance(value, type) and issubclass(value, PyPassEntry)]
    assert set(kinds) >= {attribute for attribute, _, _ in VARIANTS}
    entry = delimited(2, b"the id") + delimited(3, b"the name") + delimited(4, b"")
    record = PyTransformationRecord.decode(
        b"".join(delimited(1, delimited(1, b"PassEntry::" + kind.encode()) + entry) for kind in kinds))
    assert [type(e) for e in record.entries] == [getattr(PyPassEntry, kind) for kind in kinds]
    for e in record.entries:
        texts = [getattr(e, f) for f in type(e).__match_args__ if f not in ("artifact", "record")]
        assert "the name" in texts and set(texts) <= {"the id", "the name"}, e
    data = record.encode(compress=False)
    read = PyTransformationRecord.decode(data)
    assert shape(read) == shape(record) and read.encode(compress=False) == data


def test_a_newer_envelope_is_refused():
    with pytest.raises(PyInternalPanicError) as raised:
        PyTransformationRecord.decode(b"\x08\x02" + delimited(2, delimited(2, b"")))
    assert str(raised.value) == "internal panic: unkown version"


def change_sense_record(tag=None):
    """The record of a change-sense run; with `tag` (as long as the real one) its artifact's tag replaced."""
    record = PyPassManager([PyChangeSensePass(PySense.Min)]).run(spin_max_model()).record
    if tag is None:
        return record
    old = b"tessaro::change-sense"
    raw = record.encode(compress=False)
    assert len(tag) == len(old) and raw.count(old) == 2  # the identifier, then the artifact's tag
    at = raw.rindex(old)
    return PyTransformationRecord.decode(raw[:at] + tag.encode() + raw[at + len(old):])


def test_restore_gives_the_artifact_of_the_tag():
    [entry] = change_sense_record().entries
    assert entry.artifact.restore().did_change is True
    le_eq = PyPassManager([PyToUnconstrainedBinaryPipeline(10.0)]).run(constrained_model()).record.find(
        "le-to-eq-constraints", True)
    artifact = le_eq.artifact
    assert le_eq.pass_id == "tessaro::le-to-eq-constraints"
    assert artifact.type_tag == "tessaro::equality-constraints-to-quadratic-penalty"
    assert type(artifact.restore()).__name__ == "PyEqualityConstraintsToQuadraticPenaltyArtifact"
    le_class = type(PyLeToEqConstraintsPass().forward(constrained_model(), le_context())[1])
    assert le_class.deserialize(artifact.data).slackvars == ["slack_le", "slack_ge"]


def test_restore_without_an_accepting_type():
    [entry] = change_sense_record("tessaro::change-sensX").entries
    with pytest.raises(PyTessaroError) as raised:
        entry.artifact.restore()
    assert str(raised.value) == "internal Tessaro error: 'failed to restore artifact for tag: tessaro::change-sensX'"
    assert raised.value.__cause__ is None
    with pytest.raises(PyCompilationError) as raised:
        change_sense_record("tessaro::change-sensX").backward(solution([{"s": 1}], spin_max_model().environment))
    assert str(raised.value) == ("compilation error: artifact type mismatch: expected 'tessaro::change-sense', "
                                 "found 'tessaro::change-sensX'")


def le_context():
    from tessaro._ts import PyMinValueForConstraintAnalysis
    return PyPassManager([PyMinValueForConstraintAnalysis()]).run(constrained_model()).context


# ---- backward ------------------------------------------------------------------------------------

def test_an_empty_record_moves_the_objective_values_into_the_energies():
    out = PyPassManager(None).run(spin_max_model())
    sol = solution([{"s": 1}, {"s": -1}], out.model.environment, [2.0, -2.0])
    back = out.record.backward(sol)
    assert list(back.raw_energies) == [2.0, -2.0] and back.obj_values is None
    assert sol.obj_values is not None and list(sol.obj_values) == [2.0, -2.0]


def brute_force_best_feasible(names, objective, feasible, maximize):
    best = None
    for values in itertools.product((0, 1), repeat=len(names)):
        row = dict(zip(names, values))
        if feasible(row) and (best is None or (objective(row) > best[0] if maximize else objective(row) < best[0])):
            best = (objective(row), row)
    return best[1]


def test_the_best_sample_of_the_unconstrained_model_maps_to_the_best_feasible_assignment():
    out = PyPassManager([PyToUnconstrainedBinaryPipeline(10.0)]).run(constrained_model())
    [entry] = out.record.entries
    assert entry.name == "constrained-to-unconstrained"
    tm = out.model
    assert tm.num_constraints == 0 or len(tm.constraints) == 0
    names = [v.name for v in tm.variables()]
    rows = [dict(zip(names, values)) for values in itertools.product((0, 1), repeat=len(names))]
    energies = list(tm.evaluate(solution(rows, tm.environment)).obj_values)
    best = rows[energies.index(min(energies))]
    back = out.record.backward(solution([best], tm.environment, [min(energies)]))
    [mapped] = [r.sample.to_dict() for r in back.results]
    expected = brute_force_best_feasible(
        "xyz", lambda r: r["x"] + 2 * r["y"] + 3 * r["z"] - 2 * r["x"] * r["z"],
        lambda r: r["x"] + r["y"] + r["z"] <= 2 and r["x"] + r["y"] >= 1 and r["y"] + r["z"] == 1, maximize=True)
    assert mapped == expected == {"x": 1, "y": 1, "z": 0}
    assert PyPassManager(None).backwards(solution([best], tm.environment), out).encode() == \
        out.record.backward(solution([best], tm.environment)).encode()


def all_seven_model():
    """A maximisation over spin, integer and binary variables with <=, >= and == constraints and an
    inverted binary: with the reduction of inverted binaries, the ready-made pipelines pass every
    built-in transformation."""
    m = PyModel("all", PySense.Max, PyEnvironment())
    s = m.add_variable("s", PyVtype.Spin)
    n = m.add_variable("n", PyVtype.Integer, 0, 3)
    b = m.add_variable("b")
    m.objective = 2 * s + n + 3 * b + 2 * ~b
    m.add_constraint(n + b <= 3, "le")
    m.add_constraint(n + b >= 1, "ge")
    m.add_constraint(b + n == 2, "eq")
    return m


def test_a_record_decoded_in_another_process_maps_back_alike(tmp_path):
    out = PyPassManager([PyReduceInvertedBinaryPass(), PyToBinaryMinimizationPipeline(),
                         PyToUnconstrainedBinaryPipeline(10.0)]).run(
        all_seven_model())
    names = sorted(v.name for v in out.model.variables())
    ids = set()

    def walk(record):
        for entry in record.entries:
            if hasattr(entry, "pass_id"):
                ids.add(entry.pass_id)
            if hasattr(entry, "record"):
                walk(entry.record)
    walk(out.record)
    sol = solution([{name: i % 2 for i, name in enumerate(names)}, {name: 1 for name in names}], out.model.environment,
                   [1.0, 2.0])
    here = out.record.backward(sol)
    (tmp_path / "record").write_bytes(out.record.encode())
    (tmp_path / "solution").write_bytes(sol.encode())
    child = run_python(f"""
        from tessaro._ts import PySolution, PyTransformationRecord
        record = PyTransformationRecord.decode(open({str(tmp_path / "record")!r}, "rb").read())
        sol = PySolution.decode(open({str(tmp_path / "solution")!r}, "rb").read())
        open({str(tmp_path / "back")!r}, "wb").write(record.backward(sol).encode())
    """)
    assert child.returncode == 0, child.stderr
    there = PySolution.decode((tmp_path / "back").read_bytes())
    assert [r.sample.to_dict() for r in there.results] == [r.sample.to_dict() for r in here.results]
    assert list(there.raw_energies) == list(here.raw_energies) and there.variable_names == here.variable_names
    assert len(ids) == 7, ids


def transform_entry_record(pass_id, name, tag, data):
    """The bare message of a record of one transformation entry."""
    artifact = delimited(1, tag.encode()) + (delimited(2, data) if data else b"")
    entry = delimited(1, b"PassEntry::Transform") + (delimited(2, pass_id.encode()) if pass_id is not None else b"")
    return delimited(1, entry + delimited(3, name.encode()) + delimited(4, artifact))


def single_entry_records(record):
    """A record of each transformation entry alone, depth-first in record order."""
    for entry in record.entries:
        if hasattr(entry, "record"):
            yield from single_entry_records(entry.record)
        elif hasattr(entry, "artifact"):
            artifact = entry.artifact
            yield PyTransformationRecord.decode(
                transform_entry_record(entry.pass_id, entry.pass_name, artifact.type_tag, artifact.data))


def test_backward_folds_rows_as_a_walk_step_by_step_does():
    """Built-in steps on both sides of a Python step whose backward reads the counts: the record's
    backward gives the rows, order, counts and energies of records of one entry each applied in
    turn, each folding equal rows after its own step."""
    out = PyPassManager([PyReduceInvertedBinaryPass(), PyToBinaryMinimizationPipeline(), CountsAsEnergies(),
                         PyToUnconstrainedBinaryPipeline(10.0)]).run(all_seven_model())
    names = [v.name for v in out.model.environment.variables()]
    bits = np.random.default_rng(5).integers(0, 2, (400, len(names))).astype(np.float64)
    sol = PySolution.from_arrays(bits, names, out.model.environment, None, None, None, None, None, None)
    step_by_step = sol
    for single in reversed(list(single_entry_records(out.record))):
        step_by_step = single.backward(step_by_step)
    back = out.record.backward(sol)
    assert back.variable_names == step_by_step.variable_names and sorted(back.variable_names) == ["b", "n", "s"]
    rows = back.samples.tolist()
    assert rows == step_by_step.samples.tolist() and len(set(map(tuple, rows))) == len(rows)
    assert back.counts.tolist() == step_by_step.counts.tolist() and sum(back.counts) == sum(sol.counts) == 400
    # The Python step saw equal rows folded: its energies are the counts it was given.
    assert back.raw_energies.tolist() == step_by_step.raw_energies.tolist() and max(back.raw_energies) > 1
    assert back.sense == step_by_step.sense == PySense.Max


def test_decoded_entries_select_the_backward_function_and_check_the_tag():
    out = PyPassManager([PyToUnconstrainedBinaryPipeline(10.0)]).run(constrained_model())
    le_eq = out.record.find("le-to-eq-constraints", True)
    sol = solution([{"x": 1, "y": 1, "z": 0, "slack_le": 0, "slack_ge": 1}], slack_environment())
    good = PyTransformationRecord.decode(transform_entry_record(
        "tessaro::le-to-eq-constraints", "le-to-eq-constraints", le_eq.artifact.type_tag, le_eq.artifact.data))
    assert good.backward(sol).variable_names == ["x", "y", "z"]
    wrong = PyTransformationRecord.decode(transform_entry_record(
        "tessaro::le-to-eq-constraints", "le-to-eq-constraints", "tessaro::le-to-eq-constraints", le_eq.artifact.data))
    with pytest.raises(PyCompilationError) as raised:
        wrong.backward(sol)
    assert str(raised.value) == ("compilation error: artifact type mismatch: expected "
                                 "'tessaro::equality-constraints-to-quadratic-penalty', found "
                                 "'tessaro::le-to-eq-constraints'")
    unknown = PyTransformationRecord.decode(transform_entry_record("nobody", "n", "t", b""))
    with pytest.raises(PyCompilationError) as raised:
        unknown.backward(sol)
    assert str(raised.value) == "compilation error: unregistered pass for backwards 'nobody'"
    with pytest.raises(PyInternalPanicError) as raised:
        PyTransformationRecord.decode(transform_entry_record(None, "n", "t", b""))
    assert str(raised.value) == "internal panic: id was not serialized"


def slack_environment():
    """An environment holding the original variables and the slack variables of the le-to-eq pass."""
    m = constrained_model()
    for name in ("slack_le", "slack_ge"):
        m.add_variable(name)
    return m.environment


def test_malformed_bytes_make_no_record():
    def pipeline_entry(record):
        return delimited(1, delimited(1, b"PassEntry::Pipeline") + delimited(3, b"p") + delimited(4, record))
    nested = b""
    for _ in range(100):
        nested = pipeline_entry(nested)
    assert len(PyTransformationRecord.decode(nested).entries) == 1
    from tessaro._ts import PyDecodeError
    with pytest.raises(PyDecodeError):
        PyTransformationRecord.decode(pipeline_entry(nested))
    newer_artifact = b"\x08\x02" + delimited(2, delimited(2, b"\x08\x01"))
    record = PyTransformationRecord.decode(transform_entry_record(
        "tessaro::change-sense", "change-sense", "tessaro::change-sense", newer_artifact))
    with pytest.raises(PyInternalPanicError) as raised:
        record.entries[0].artifact.restore()
    assert str(raised.value) == "internal panic: unkown version"
