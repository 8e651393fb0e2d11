#include "translate/written_names.hpp"

#include <algorithm>
#include <string>

#include "types/excerpt.hpp"
#include "types/number_text.hpp"
#include "types/text_case.hpp"
#include "types/white_space.hpp"

namespace tessaro_translate {

namespace {

bool is_ascii_letter(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The words of `text` in upper case, one blank between two.
std::string upper_words(std::string_view text) {
  std::string out;
  for (std::string_view word; !(word = tessaro_types::next_word(text)).empty();) {
    if (!out.empty()) out += ' ';
    tessaro_types::append_upper_case(out, word);
  }
  return out;
}

}  // namespace

ReservedWords::ReservedWords(std::initializer_list<std::string_view> words) : words_(words.begin(), words.end()) {
  compute_filter();
}

void ReservedWords::compute_filter() {
  initials_.fill(false);
  longest_ = 0;
  for (const std::string& word : words_) {
    const char first = word[0];
    initials_[static_cast<unsigned char>(first) & 0x7f] = true;
    if (is_ascii_letter(first)) initials_[static_cast<unsigned char>(first | 0x20)] = true;
    // Each code point of the word may come from up to four bytes; the blank of a word of two from a
    // run of white space of any length.
    const bool pair = word.find(' ') != std::string::npos;
    longest_ = std::max(longest_, pair ? std::string_view::npos : tessaro_types::longest_upper_case_source(word.size()));
  }
}

// Most names start with a letter that starts no word, or are too long for any: passed over.
bool ReservedWords::may_hold(std::string_view name) const noexcept {
  if (name.empty() || name.size() > longest_) return false;
  const auto first = static_cast<unsigned char>(name[0]);
  return first >= 0x80 || initials_[first];
}

bool ReservedWords::contains(std::string_view name) const {
  // Text around the words ("end " or " end") is no word of its own.
  if (!may_hold(name) || tessaro_types::trim_white_space(name).size() != name.size()) return false;
  const std::string upper = upper_words(name);
  return std::find(words_.begin(), words_.end(), upper) != words_.end();
}

bool ReservedWords::begins_pair(std::string_view word) const {
  if (!may_hold(word)) return false;
  const std::string upper = tessaro_types::upper_case(word);
  return std::any_of(words_.begin(), words_.end(), [&](const std::string& pair) {
    return pair.size() > upper.size() && pair.starts_with(upper) && pair[upper.size()] == ' ';
  });
}

bool ReservedWords::is_pair(std::string_view first, std::string_view second) const {
  if (!may_hold(first)) return false;
  std::string upper = tessaro_types::upper_case(first);
  upper += ' ';
  tessaro_types::append_upper_case(upper, second);
  return std::find(words_.begin(), words_.end(), upper) != words_.end();
}

void ReservedWords::add(std::string_view word) {
  words_.emplace_back(word);
  compute_filter();
}

void ReservedWords::remove(std::string_view word) {
  words_.erase(std::remove(words_.begin(), words_.end(), word), words_.end());
  compute_filter();
}

ReservedWords& lp_keywords() {
  // Tried: HiGHS, SCIP, Gurobi, CPLEX, Xpress, CBC and GLPK. "Generals" / " gen gen" left gen real
  // to SCIP, "Binaries" / " x Integer" left Integer real to Gurobi, " 1 x + 1 End" ended the file,
  // "maximize" in a Min objective turned the sense, " 1 x + 1 int" in the objective lost the term
  // to SCIP (and a line " int" of Generals the type to CPLEX).
  static ReservedWords words{"MIN",      "MINIMUM", "MINIMIZE", "MAX",      "MAXIMUM", "MAXIMIZE",        "BOUND",
                             "BOUNDS",   "GEN",     "GENERAL",  "GENERALS", "INTEGER", "INTEGERS",        "BIN",
                             "BINARY",   "BINARIES", "SEMI",    "SEMIS",    "SOS",     "SEMI-CONTINUOUS", "END",
                             "SCENARIO", "GENCONS", "PWLOBJ",   "ST",       "S.T.",    "ST.",     "INT"};
  return words;
}

ReservedWords& lp_lone_line_words() {
  static ReservedWords words{"INTS", "PWL"};
  return words;
}

ReservedWords& lp_number_words() {
  static ReservedWords words{"INF", "INFINITY", "NAN"};
  return words;
}

ReservedWords& lp_header_pairs() {
  static ReservedWords words{"SUBJECT TO", "SUCH THAT", "LAZY CONSTRAINTS", "USER CUTS"};
  return words;
}

ReservedWords& mps_column_keywords() {
  static ReservedWords words{"NAME", "OBJSENSE", "QSECTION", "QCMATRIX", "CSECTION"};
  return words;
}

tessaro_error::TessaroError unwritable_name(std::string_view what, std::string_view name, std::string_view format,
                                            std::string_view reason) {
  std::string text = "cannot write the ";
  text += what;
  text += " '";
  tessaro_types::append_excerpt(text, name);
  text += "' to an ";
  text += format;
  text += " file";
  if (!reason.empty()) {
    text += ": ";
    text += reason;
  }
  return tessaro_error::TessaroError(tessaro_error::ErrorKind::Translation, std::move(text));
}

void refuse_name(std::string_view what, std::string_view name, std::string_view format, std::string_view reason,
                 std::string_view note) {
  tessaro_error::TessaroError error = unwritable_name(what, name, format, reason);
  if (!note.empty()) error.add_note(std::string(note));
  throw error;
}

bool has_control_character(std::string_view name) noexcept {
  if (is_printable_ascii(name)) return false;
  return std::any_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && (byte < '\t' || byte > '\r')) || byte == 0x7f;
  });
}

void check_control_characters(std::string_view what, std::string_view name, std::string_view format) {
  if (!has_control_character(name)) return;
  refuse_name(what, name, format, "it holds a control character, at which Gurobi and SCIP end the name or the line",
              {});
}

void check_model_name(std::string_view name, std::string_view format) {
  if (name.find_first_of("\n\r") != std::string_view::npos) throw unwritable_name("model name", name, format);
  check_control_characters("model name", name, format);
}

void refuse_non_finite(double value, std::string_view format) {
  std::string text = "cannot write the non-finite coefficient ";
  tessaro_types::append_plain(text, value);
  text += " to an ";
  text += format;
  text += " file";
  throw tessaro_error::TessaroError(tessaro_error::ErrorKind::Translation, std::move(text));
}

void refuse_row_constant(std::string_view key, double rhs, double constant, std::string_view format) {
  if (!std::isfinite(constant)) refuse_non_finite(constant, format);
  std::string reason = "its right-hand side ";
  tessaro_types::append_debug(reason, rhs);
  reason += " less its constant ";
  tessaro_types::append_debug(reason, constant);
  reason += " is not finite";
  throw unwritable_name("constraint", key, format, reason);
}

void refuse_nan_bound(std::string_view name, bool lower, std::string_view format) {
  throw unwritable_name("variable", name, format, lower ? "its lower bound is NaN" : "its upper bound is NaN");
}

bool is_one_word(std::string_view name) noexcept {
  // Most names are of printable ASCII characters, none of them white space.
  if (!name.empty() && is_printable_ascii(name)) return true;
  std::string_view rest = name;
  return !name.empty() && tessaro_types::next_word(rest).size() == name.size();
}

}  // namespace tessaro_translate
