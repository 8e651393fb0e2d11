// `PyLpTranslator` and `PyMpsTranslator`: LP and MPS text, from a file or given as a str, into a
// new model; a model into text, returned or written to a file. The two classes differ only in the
// format translator they call and in the name of their argument union.
//
// Every str is taken by the `Str` alternative. It names a file when the file system has an entry
// of that name (a status query, following links), asked with the file-system encoding, so that a
// str holding escaped bytes (lone surrogates U+DC80 to U+DCFF) names the file whose name it was
// decoded from; otherwise the str is the text itself, and a text that is not UTF-8 is refused
// with the UTF-8 encoder's error (by both alternatives: a str never becomes a path object). A
// path object always names a file.
//
// Files are queried, opened, read and written without the interpreter lock, so that other
// threads run while a call waits (a FIFO, a slow disk); a call that a signal interrupts runs the
// signal handlers and is retried, or ends with what a handler raised, and so does a long read or
// write between its chunks (a slow reader of a FIFO, a device without end). `from_ts` builds the
// text under the model's read lock and writes it after the lock is released.
#include <sys/stat.h>

#include <climits>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "python/args/arg_union.hpp"
#include "python/args/elementary.hpp"
#include "python/args/model.hpp"
#include "python/args/path.hpp"
#include "python/classes.hpp"
#include "python/errors/captured.hpp"
#include "python/frame/arguments.hpp"
#include "python/frame/py_ref.hpp"
#include "python/frame/bind.hpp"
#include "python/model/model.hpp"
#include "python/translate/translate.hpp"
#include "translate/lp/translator.hpp"
#include "translate/mps/translator.hpp"
#include "translate/text_file.hpp"

namespace tessaro_python::translate {
namespace {

// Whether the file system has an entry named `path` (file-system bytes). A name the system cannot
// take (one holding NUL, or of `PATH_MAX` bytes or more) names nothing.
bool names_entry(const std::string& path) {
  if (path.size() >= PATH_MAX || path.find('\0') != std::string::npos) return false;
  // The lock is let go: only the path, a C++ string, lives in the scope. No borrow of an object
  // and no reference may end inside it, since ending one may run Python code, which needs the lock.
  return errors::Detached::run([&](errors::Detached&) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
  });
}

// The `Str` alternative: the file-system name of an existing entry, or the str's UTF-8 text.
struct StrInput {
  struct Payload {
    std::string content;
    bool names_file = false;
  };
  static bool extract(PyObject* object, std::optional<Payload>& out) {
    // A str of `PATH_MAX` code points or more names nothing, as each takes a byte or more in the
    // file-system encoding: a huge text is not encoded to find that out.
    if (PyUnicode_Check(object) && PyUnicode_GET_LENGTH(object) < PATH_MAX) {
      // A str the file-system encoding cannot take (U+D800) names nothing.
      const frame::PyRef encoded = frame::PyRef::steal(PyUnicode_EncodeFSDefault(object));
      if (!encoded) PyErr_Clear();
      if (encoded) {
        std::string path(PyBytes_AS_STRING(encoded.get()), static_cast<std::size_t>(PyBytes_GET_SIZE(encoded.get())));
        if (names_entry(path)) {
          out.emplace(Payload{std::move(path), true});
          return true;
        }
      }
    }
    std::string text;
    if (!frame::extract_str(object, text)) return false;
    out.emplace(Payload{std::move(text), false});
    return true;
  }
};

// The `Buf` alternative: a path object. A str reaches it only when it is no UTF-8 text (`Str`
// takes every other), and is refused with the UTF-8 encoder's error as well.
struct PathInput {
  using Payload = std::string;
  static bool extract(PyObject* object, std::optional<Payload>& out) {
    if (PyUnicode_Check(object)) {
      static_cast<void>(PyUnicode_AsUTF8AndSize(object, nullptr));
      return false;
    }
    return args::FsPath::extract(object, out);
  }
};

template <frame::FixedString Name>
using FileInput = args::ArgUnion<Name, args::Alt<"Str", StrInput>, args::Alt<"Buf", PathInput>>;
using LpInput = FileInput<"PyLpTranslatorToTsInput">;
using MpsInput = FileInput<"PyMpsTranslatorToTsInput">;
// Both unions hold the same alternatives.
using FilePayload = LpInput::Payload;
static_assert(std::is_same_v<FilePayload, MpsInput::Payload>);

std::string read_file(const std::string& path) {
  // Only the path and the text, C++ strings, live in the scope where the lock is let go: no borrow
  // or reference may end there (ending one may run Python code, which needs the lock).
  return errors::Detached::run([&](errors::Detached& detached) {
    return tessaro_translate::read_text_file(path, [&] { detached.run_signal_handlers(); });
  });
}

std::string text_of(FilePayload file) {
  if (file.index() == 1) return read_file(std::get<1>(file));
  StrInput::Payload& given = std::get<0>(file);
  if (given.names_file) return read_file(given.content);
  return std::move(given.content);
}

template <class Translator>
model::ModelContent to_ts(FilePayload file) {
  return model::content_of(Translator::translate(text_of(std::move(file))));
}

// The model's read lock is held while the text is built, not while the file is written.
template <class Translator>
std::optional<std::string> from_ts(const model::ModelContent& model, std::optional<std::string> filepath) {
  std::optional<std::string> text;
  {
    const model::ModelRead held = model.cell.read();
    text = Translator::back_translate(*held, std::nullopt);
  }
  if (!filepath) return text;
  // The model's borrow ended with the block above: no borrow or reference may end in the scope
  // where the lock is let go (ending one may run Python code, which needs the lock), so only the
  // text and the path, C++ strings, live in it.
  errors::Detached::run([&](errors::Detached& detached) {
    tessaro_translate::write_text_file(*text, *filepath, [&] { detached.run_signal_handlers(); });
  });
  return std::nullopt;
}

using tessaro_translate::lp::LpTranslator;
using tessaro_translate::mps::MpsTranslator;

const frame::Block<PyLpTranslator, frame::Method<"to_ts(file)", &to_ts<LpTranslator>, LpInput>,
                   frame::Method<"from_ts(model, filepath=None)", &from_ts<LpTranslator>, args::PyModelRef,
                                 args::FsPath>>
    lp_block;

const frame::Block<PyMpsTranslator, frame::Method<"to_ts(file)", &to_ts<MpsTranslator>, MpsInput>,
                   frame::Method<"from_ts(model, filepath=None)", &from_ts<MpsTranslator>, args::PyModelRef,
                                 args::FsPath>>
    mps_block;

}  // namespace
}  // namespace tessaro_python::translate
