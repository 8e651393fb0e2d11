"""The artifact classes of the built-in transformations: their getters, bytes both ways, the bytes
they refuse and how, and the class settings (first use, no constructor, not subclassable).

Objects come from a hook of the test-only module, with contents no pass run makes (names and
offsets of every kind); the artifacts that `forward` makes are tested with the passes."""
import pytest
from tessaro_testhooks import PyHook
from test_serialization import container, delimited, hexbytes

import tessaro._ts as ts
from tessaro._ts import PyCompressionError, PyDecodeError, PyInternalPanicError, PyVtype

SPIN, SENSE, INTEGER, LE_TO_EQ, GE_TO_LE, REDUCE, PENALTY = PyHook.artifacts()
WITH_CONTENT = {  # artifact: {getter: value}
    SPIN: {"map": {"x": "b_x", "y": "b_y"}, "old_vtype": PyVtype.Spin, "new_vtype": PyVtype.Binary},
    SENSE: {"did_change": True},
    INTEGER: {"varmap": {"n": {"n_0": 1, "n_1": 2, "n_2": 5}, "k": {"k_0": 1}}, "offsetmap": {"n": -3, "k": 4}},
    LE_TO_EQ: {"slackvars": ["s1", "s0", ""]},
}
EMPTY = [GE_TO_LE, REDUCE, PENALTY]
NAMES = {SPIN: "PyBinarySpinPassArtifact", SENSE: "PyChangeSensePassArtifact", INTEGER: "PyArtifact",
         LE_TO_EQ: "PyArtifact", GE_TO_LE: "PyArtifact", REDUCE: "PyReduceInvertedBinaryPassArtifact",
         PENALTY: "PyEqualityConstraintsToQuadraticPenaltyArtifact"}


def getters(artifact):
    names = next(values for a, values in WITH_CONTENT.items() if type(a) is type(artifact))
    return {name: getattr(artifact, name) for name in names}


@pytest.mark.parametrize("artifact", list(WITH_CONTENT), ids=lambda a: type(a).__name__)
def test_getters_and_round_trip(artifact):
    assert getters(artifact) == WITH_CONTENT[artifact]
    data = artifact.serialize()
    assert type(data) is bytes and data == artifact.serialize()
    back = type(artifact).deserialize(data)
    assert type(back) is type(artifact) and back is not artifact and getters(back) == getters(artifact)
    assert getters(artifact.deserialize(buf=data)) == getters(artifact)
    # Every read is a new value; changing it changes nothing held.
    for name, value in getters(artifact).items():
        if isinstance(value, (dict, list)):
            assert getattr(artifact, name) is not getattr(artifact, name)
            value.clear()
            assert getattr(artifact, name) == WITH_CONTENT[artifact][name]


def test_artifact_bytes_are_the_library_form():
    # Version envelope (no version field), compression envelope marked compressed, one zstd frame.
    for artifact in WITH_CONTENT:
        data = artifact.serialize()
        assert data[0] == 0x12 and b"\x08\x01\x12" in data[:8] and b"\x28\xb5\x2f\xfd" in data
    # The same message uncompressed reads back alike; a payload that is no container is the message.
    message = delimited(3, b"Spin") + delimited(4, b"Binary") + delimited(1, b"a") + delimited(2, b"b")
    for data in (container(message), message):
        back = type(SPIN).deserialize(data)
        assert (back.map, back.old_vtype, back.new_vtype) == ({"a": "b"}, PyVtype.Spin, PyVtype.Binary)
    assert type(SENSE).deserialize(container(b"\x08\x01")).did_change is True
    assert type(INTEGER).deserialize(b"").varmap == {} and type(LE_TO_EQ).deserialize(b"").slackvars == []


@pytest.mark.parametrize("artifact", EMPTY, ids=lambda a: type(a).__name__)
def test_empty_artifacts(artifact):
    assert artifact.serialize() == b""
    for data in (b"", b"\x08\x02", b"anything at all", SPIN.serialize()):
        back = type(artifact).deserialize(data)
        assert type(back) is type(artifact) and back.serialize() == b""
    with pytest.raises(TypeError, match="^argument 'buf': "):
        type(artifact).deserialize(bytearray(b""))


class Bytes(bytes):
    pass


@pytest.mark.parametrize("data, exception, message", [
    (b"", PyDecodeError, "decoding failed: Matching variant not found"),
    (container(delimited(3, b"binary") + delimited(4, b"Binary")), PyDecodeError,
     "decoding failed: Matching variant not found"),
    (container(delimited(3, b"Binary") + delimited(4, b"spin")), PyDecodeError,
     "decoding failed: Matching variant not found"),
    (container(b"abc", compressed=True), PyCompressionError, None),
    (hexbytes("08 02"), PyInternalPanicError, "internal panic: unkown version"),
    (hexbytes("08 07 12 00"), PyInternalPanicError, "internal panic: unkown version"),
    (container(b"\x0a"), PyDecodeError, None),  # a length running past the end
])
def test_binary_spin_refusals(data, exception, message):
    with pytest.raises(exception) as raised:
        type(SPIN).deserialize(data)
    assert type(raised.value) is exception
    assert message is None or str(raised.value) == message
    assert str(raised.value).startswith({PyDecodeError: "decoding failed: ", PyCompressionError: "compression failed: ",
                                         PyInternalPanicError: "internal panic: "}[exception])


@pytest.mark.parametrize("artifact", list(WITH_CONTENT), ids=lambda a: type(a).__name__)
def test_every_reader_refuses_alike(artifact):
    cls = type(artifact)
    assert cls.deserialize(Bytes(artifact.serialize())).serialize() == artifact.serialize()
    for data, exception in ((container(b"abc", compressed=True), PyCompressionError),
                            (hexbytes("08 02"), PyInternalPanicError)):
        with pytest.raises(exception):
            cls.deserialize(data)
    for bad in (bytearray(artifact.serialize()), memoryview(b""), "text", None):
        with pytest.raises(TypeError, match=f"^argument 'buf': '{type(bad).__name__}' object"):
            cls.deserialize(bad)
    with pytest.raises(TypeError):
        cls.deserialize()
    with pytest.raises(TypeError):
        cls.deserialize(b"", b"")


def test_change_sense_reads_empty_bytes_as_no_change():
    assert type(SENSE).deserialize(b"").did_change is False


@pytest.mark.parametrize("artifact", list(NAMES), ids=lambda a: type(a).__name__)
def test_class_settings(artifact):
    cls = type(artifact)
    assert cls.__name__ == NAMES[artifact] and cls.__module__ == "builtins"
    assert not hasattr(ts, cls.__name__) or cls.__name__ == "PyArtifact" and not hasattr(ts, "PyArtifact")
    assert cls.__doc__ is None and cls.__base__ is object
    with pytest.raises(TypeError, match=f"^cannot create 'builtins.{NAMES[artifact]}' instances$"):
        cls()
    with pytest.raises(TypeError, match="is not an acceptable base type"):
        type("Sub", (cls,), {})
    assert cls.deserialize.__text_signature__ == "($cls, buf)"
    assert cls.serialize.__text_signature__ == "($self)"
    # No text forms or comparison of their own: the interpreter's defaults (identity).
    assert repr(artifact).startswith(f"<builtins.{NAMES[artifact]} object at ") and artifact != cls.deserialize(
        artifact.serialize())
    with pytest.raises(AttributeError):
        artifact.serialize = None


def test_the_three_classes_named_pyartifact_are_distinct():
    classes = {type(INTEGER), type(LE_TO_EQ), type(GE_TO_LE)}
    assert len(classes) == 3 and {cls.__name__ for cls in classes} == {"PyArtifact"}
    assert not hasattr(GE_TO_LE, "slackvars") and not hasattr(LE_TO_EQ, "varmap")
    # Bytes of one read by another class give that class's object.
    assert type(type(GE_TO_LE).deserialize(LE_TO_EQ.serialize())) is type(GE_TO_LE)
