"""The module's handlers take its own exceptions only (src/unwind/own_exceptions.hpp). Another
library's exception, thrown in Python code that the module ran, then finds no handler on its way and
the runtime ends the process at its throw, before any frame of the module is unwound, on every road
(test_exit_roads.py runs them). A `catch (...)` (or a `catch` of `std::exception`, the base of other
libraries' exceptions) anywhere in the sources would take it, rethrowing or not: this test refuses
every one but those listed below with their reason."""
import pathlib
import re

SOURCES = pathlib.Path(__file__).resolve().parents[2] / "src"

# The handlers of any exception that the module keeps, by file: each ends the process at once with
# the exception current, and no frame of the module lies between it and the interpreter's call that
# runs the Python code, so that the handler unwinds no frame of the module.
KEPT = {
    "python/frame/into_python.hpp": "the door's frame around a call of the interpreter that runs Python "
                                    "code: ends the process there on any exception, another library's "
                                    "std::bad_alloc and std::length_error included, which no type tells "
                                    "from the module's own",
    "python/frame/at_exit.hpp": "the parking frame around a final drop, which may not throw: ends the "
                                "process with the exception current, as the frame's own end would not",
}

# `catch (...)`, a catch of std::exception, and a catch whose declaration is a macro's name alone
# (`catch (ANY)`, `catch (__VA_ARGS__)`), which may stand for either.
TAKES_ANY = re.compile(r"\bcatch\s*\(\s*(?:\.\.\."
                       r"|(?:const\s+)?(?:::)?std\s*::\s*exception\b[^)]*"
                       r"|[A-Z_][A-Z0-9_]*)\s*\)")


def code_of(text):
    """The text without its comments (`//` to the end of the line, `/* */`) and string literals,
    each replaced by spaces so that lines keep their numbers."""
    return re.sub(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"', lambda m: re.sub(r"[^\n]", " ", m.group()), text,
                  flags=re.S)


def handlers_of_any_exception(root):
    found = []
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".cpp", ".hpp", ".c", ".h", ".inc"):
            continue
        code = code_of(path.read_text())
        found += [f"{path.relative_to(root)}:{code.count(chr(10), 0, match.start()) + 1}"
                  for match in TAKES_ANY.finditer(code)]
    return found


def test_no_handler_of_the_module_takes_an_exception_that_is_not_its_own():
    found = handlers_of_any_exception(SOURCES)
    assert sorted({place.split(":")[0] for place in found}) == sorted(KEPT), found
    assert len(found) == len(KEPT), found  # one each


def test_every_spelling_of_a_handler_of_any_exception_is_found(tmp_path):
    (tmp_path / "core").mkdir()
    (tmp_path / "core" / "a.cpp").write_text(
        '// catch (...) in a comment\nconst char* t = "catch (...)";\n'
        "try { f(); } catch (const std::bad_alloc&) {}\n"
        "try { f(); } catch(\n  ... ) { throw; }\n"
        "try { f(); } catch (/* any */ ...) {}\n"
        "try { f(); } catch (const std::exception& e) {}\n"
        "#define ANY ...\ntry { f(); } catch (ANY) {}\n"
        "#define CATCH(...) catch (__VA_ARGS__) {}\n")
    (tmp_path / "core" / "b.inc").write_text("} catch (...) {\n")
    assert handlers_of_any_exception(tmp_path) == ["core/a.cpp:4", "core/a.cpp:6", "core/a.cpp:7", "core/a.cpp:9",
                                                   "core/a.cpp:10", "core/b.inc:1"]
