// `PyLpTranslator` and `PyMpsTranslator`: LP and MPS text, from a file or given as a str, into a
// new model; a model into text, returned or written to a file. The two classes differ only in the
// format translator they call and in the name of their argument union.
//
// A str names a file when the file system has an entry of that name (a status query, following
// links); otherwise it is the text itself. A path object always names a file.
#include <sys/stat.h>

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "python/args/arg_union.hpp"
#include "python/args/elementary.hpp"
#include "python/args/model.hpp"
#include "python/args/path.hpp"
#include "python/frame/bind.hpp"
#include "python/model/model.hpp"
#include "python/translate/translate.hpp"
#include "translate/lp/translator.hpp"
#include "translate/mps/translator.hpp"
#include "translate/read_file.hpp"

namespace tessaro_python::translate {
namespace {

using tessaro_translate::read_text_file;

template <frame::FixedString Name>
using FileInput = args::ArgUnion<Name, args::Alt<"Str", args::Str>, args::Alt<"Buf", args::FsPath>>;
using LpInput = FileInput<"PyLpTranslatorToTsInput">;
using MpsInput = FileInput<"PyMpsTranslatorToTsInput">;
// Both unions hold the same alternatives.
using FilePayload = LpInput::Payload;
static_assert(std::is_same_v<FilePayload, MpsInput::Payload>);

// Whether the file system has an entry named `text`. A name the system cannot take (one holding
// NUL, or too long) names nothing.
bool names_entry(const std::string& text) {
  if (text.find('\0') != std::string::npos) return false;
  struct stat status {};
  return ::stat(text.c_str(), &status) == 0;
}

std::string text_of(FilePayload file) {
  if (file.index() == 1) return read_text_file(std::get<1>(file));
  std::string& text = std::get<0>(file);
  if (names_entry(text)) return read_text_file(text);
  return std::move(text);
}

template <class Translator>
model::ModelContent to_ts(FilePayload file) {
  return model::content_of(Translator::translate(text_of(std::move(file))));
}

// The model's read lock is held for the whole of the text building and the file writing.
template <class Translator>
std::optional<std::string> from_ts(const model::ModelContent& model, std::optional<std::string> filepath) {
  const model::ModelRead held = model.cell.read();
  return Translator::back_translate(*held, std::move(filepath));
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
