"""Every call of the module that runs Python code goes through the door (src/python/frame/
into_python.hpp): no source of the module but that header names a function of the interpreter that
the header lists as running Python code. A call made past the door lets another library's C++
exception cross the interpreter into the module."""
import pathlib
import re

SOURCES = pathlib.Path(__file__).resolve().parents[2] / "src" / "python"
DOOR = SOURCES / "frame" / "into_python.hpp"


def door_names():
    """The header's patterns, between its marks "door names:" and "end of door names"."""
    text = DOOR.read_text()
    block = text[text.index("// door names:\n"):text.index("// end of door names")]
    return [line.removeprefix("//").strip() for line in block.splitlines()[1:]]


def code_of(text):
    """The text without its comments (`//` to the end of the line, `/* */`) and string literals."""
    return re.sub(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"', lambda m: re.sub(r"[^\n]", " ", m.group()), text,
                  flags=re.S)


def calls_past_the_door(root, door):
    names = re.compile(r"(?<![\w])(?:" + "|".join(f"(?:{name})" for name in door_names()) + r")(?!\w)")
    found = []
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".cpp", ".hpp", ".c", ".h") or path == door:
            continue
        for number, line in enumerate(code_of(path.read_text()).splitlines(), 1):
            found += [f"{path.relative_to(root)}:{number}: {match.group()}" for match in names.finditer(line)]
    return found


def test_the_door_lists_the_calls_that_run_python_code():
    names = door_names()
    for name in ["PyObject_CallOneArg", "PyObject_Vectorcall", "_PyObject_LookupAttr", "PyObject_RichCompare",
                 "PyObject_IsTrue", "PyObject_Str", "PyObject_Repr", "PyObject_GetIter", "PyIter_Next",
                 "PyNumber_Index", "PyLong_AsLongLong", "PyFloat_AsDouble", "_PySequence_IterSearch",
                 "PySequence_Contains", "PyErr_WriteUnraisable", "PyImport_Import", "Py_DECREF", "Py_XDECREF"]:
        assert any(re.fullmatch(pattern, name) for pattern in names), name
    assert not any(re.fullmatch(pattern, "PyNumber_Check") for pattern in names)  # runs no Python code


def test_every_call_that_runs_python_code_goes_through_the_door():
    assert calls_past_the_door(SOURCES, DOOR) == []


def test_a_call_past_the_door_is_found_wherever_it_is(tmp_path):
    # A source beside the door's header in the frame's own folder, with the names in a comment and a
    # text, which are no calls.
    (tmp_path / "frame").mkdir()
    door = tmp_path / "frame" / "into_python.hpp"
    door.write_text("PyObject_Str(x);\n")
    (tmp_path / "frame" / "compare.cpp").write_text(
        '// PyObject_RichCompare\nconst char* t = "Py_DECREF(x)";\n'
        "PyObject* e = PyObject_RichCompare(a, b, Py_EQ);\nPy_XDECREF(e); PyNumber_Check(e);\n")
    assert calls_past_the_door(tmp_path, door) == ["frame/compare.cpp:3: PyObject_RichCompare",
                                                   "frame/compare.cpp:4: Py_XDECREF"]
