#include "translate/lp/reader.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <exception>
#include <utility>

#include "core/name_numbering.hpp"
#include "error/error.hpp"
#include "types/excerpt.hpp"
#include "types/number_parse.hpp"
#include "types/text_case.hpp"
#include "types/white_space.hpp"

namespace tessaro_translate::lp {
namespace {

using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;
using tessaro_types::Comparator;
using tessaro_types::excerpt;
using tessaro_types::parse_float;
using tessaro_types::Sense;
using tessaro_types::trim_white_space;
using Kind = LpToken::Kind;

[[noreturn]] void fail(std::string message) { throw TessaroError(ErrorKind::Translation, std::move(message)); }

constexpr const char* kMultipleObjectives =
    "Multiple objectives found in LP file. Only a single objective is supported.";

using Section = LpSection;

struct Keyword {
  std::string_view text;
  Section section;
};

constexpr Keyword kKeywords[] = {
    {"MIN", Section::Minimize},
    {"MINIMUM", Section::Minimize},
    {"MINIMIZE", Section::Minimize},
    {"MAX", Section::Maximize},
    {"MAXIMUM", Section::Maximize},
    {"MAXIMIZE", Section::Maximize},
    {"ST", Section::Constraints},
    {"S.T.", Section::Constraints},
    {"SUCH THAT", Section::Constraints},
    {"SUBJECT TO", Section::Constraints},
    {"BOUND", Section::Bounds},
    {"BOUNDS", Section::Bounds},
    {"GEN", Section::Generals},
    {"GENERAL", Section::Generals},
    {"GENERALS", Section::Generals},
    {"INTEGER", Section::Generals},
    {"INTEGERS", Section::Generals},
    {"BIN", Section::Binaries},
    {"BINARY", Section::Binaries},
    {"BINARIES", Section::Binaries},
    {"END", Section::End},
    {"SOS", Section::Unsupported},
    {"G.C.", Section::Unsupported},
    {"SCENARIO", Section::Unsupported},
    {"USER CUTS", Section::Unsupported},
    {"MULTI-OBJECTIVES", Section::Unsupported},
    {"LAZY CONSTRAINTS", Section::Unsupported},
    {"GENERAL CONSTRAINT", Section::Unsupported},
    {"GENERAL CONSTRAINTS", Section::Unsupported},
    // Semi-continuous variables: other tools write an empty such section, passed over.
    {"SEMI", Section::SemiContinuous},
    {"SEMIS", Section::SemiContinuous},
    {"SEMI-CONTINUOUS", Section::SemiContinuous},
};

// The ASCII bytes that start a keyword, in either letter case.
constexpr std::array<bool, 128> kKeywordInitials = [] {
  std::array<bool, 128> initials{};
  for (const Keyword& keyword : kKeywords) {
    const char first = keyword.text[0];
    initials[static_cast<unsigned char>(first)] = true;
    if (first >= 'A' && first <= 'Z') initials[static_cast<unsigned char>(first | 0x20)] = true;
  }
  return initials;
}();

constexpr std::size_t kLongestKeyword = 19;
// Longer words cannot be a keyword.
constexpr std::size_t kLongestHeaderLine = tessaro_types::longest_upper_case_source(kLongestKeyword);

// The section of an upper-cased keyword text, or none.
std::optional<Section> section_of_keyword(std::string_view upper) {
  for (const Keyword& keyword : kKeywords) {
    if (keyword.text == upper) return keyword.section;
  }
  return std::nullopt;
}

// The section of a header line: its words, upper-cased and joined by one blank in `scratch`, are a
// keyword ('Subject  To' is "SUBJECT TO").
std::optional<Section> header_section(std::string_view line, std::string& scratch) {
  scratch.clear();
  std::string_view rest = line;
  for (std::string_view word; !(word = tessaro_types::next_word(rest)).empty();) {
    if (!scratch.empty()) scratch += ' ';
    if (scratch.size() + word.size() > kLongestHeaderLine) return std::nullopt;
    tessaro_types::append_upper_case(scratch, word);
  }
  return section_of_keyword(scratch);
}

bool is_objective(Section section) noexcept { return section == Section::Minimize || section == Section::Maximize; }

// The operators of a row, in the order they are looked for.
constexpr std::array<std::pair<std::string_view, Comparator>, 6> kOperators = {{
    {"==", Comparator::Eq},
    {"<=", Comparator::Le},
    {">=", Comparator::Ge},
    {"=", Comparator::Eq},
    {"<", Comparator::Le},
    {">", Comparator::Ge},
}};

// How often each operator occurs in a text, counted as splitting the text at it would: "=="
// without overlaps ("===" holds one). Texts joined with a blank add up, as no operator spans the
// blank, so a pending row is never scanned twice.
struct OperatorCounts {
  std::array<std::size_t, 6> counts{};

  void add(std::string_view line) {
    std::size_t equals_run = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (c == '=') {
        ++equals_run;
        ++counts[3];
        continue;
      }
      counts[0] += equals_run / 2;
      equals_run = 0;
      const bool equals_next = i + 1 < line.size() && line[i + 1] == '=';
      if (c == '<') {
        ++counts[4];
        counts[1] += equals_next;
      } else if (c == '>') {
        ++counts[5];
        counts[2] += equals_next;
      }
    }
    counts[0] += equals_run / 2;
  }

  // Whether the first operator that occurs splits the text into exactly two pieces.
  bool completes_row() const {
    for (std::size_t count : counts) {
      if (count != 0) return count == 1;
    }
    return false;
  }
};

// `text` split at every occurrence of `separator`.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(separator, start)) != std::string_view::npos; start = at + separator.size()) {
    pieces.push_back(text.substr(start, at - start));
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

std::optional<double> value_of(std::string_view piece) { return parse_float(trim_white_space(piece)); }

// Calls `each` with every trimmed, non-empty line of `text` until it returns false; false then.
template <typename F>
bool for_each_line(std::string_view text, F&& each) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = trim_white_space(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && !each(line)) return false;
  }
  return true;
}

// What the sections say of a name.
struct NameFacts {
  std::optional<ParsedLpBounds> bounds;
  bool general = false;
  bool binary = false;
};

class Reader {
 public:
  ParsedLp read(std::string_view text) {
    text_ = text;
    const bool ended = !for_each_line(text, [&](std::string_view line) { return line_(line); });
    if (!ended) {
      // A row still waiting for its operator is part of the rest.
      if (!pending_.empty()) {
        keep_rest(" ");
        keep_rest(pending_);
      }
      if (last_row_ || !buffer_is_blank()) fail("unexpected rest in LP file: " + excerpt(buffer_));
    }
    file_names();
    return std::move(lp_);
  }

 private:
  // Handles one trimmed line; false once "END" stops reading.
  bool line_(std::string_view line) {
    if (line[0] == '\\') {
      comment(line);
      return true;
    }
    const std::size_t comment = line.find('\\');
    line = trim_white_space(line.substr(0, comment));
    if (line.empty()) return true;
    cut_ = comment != std::string_view::npos;
    if (is_type_section(section_)) check_type_line(line);
    if (const auto header = header_section(line, scratch_)) return open(*header);
    if (section_ == Section::None) {
      // Before the first section, an objective may stand on its header line ('Minimize 3 a + 2 b').
      std::string_view rest = line;
      const auto keyword = header_section(tessaro_types::next_word(rest), scratch_);
      if (!keyword || !is_objective(*keyword)) fail("Unexpected content before first section: " + excerpt(line));
      open(*keyword);
      line = trim_white_space(rest);
    }
    content(line);
    return true;
  }

  // Other tools write a variable named as a keyword as it is: alone on its line of a type section
  // when it is the section's only name ("Generals" / " Scenario" / "End"), or first on the line
  // (" semi x2", which a reader that takes a header from a line's first word reads as the header
  // of semi-continuous variables and "x2"). A line that a header leads is read as a header only
  // where no variable of its first word was seen before; the name of such a variable is either,
  // and the file is refused.
  void check_type_line(std::string_view line) {
    std::string_view rest = line;
    const std::string_view first = tessaro_types::next_word(rest);
    const std::string_view second = tessaro_types::next_word(rest);
    const bool whole = header_section(line, scratch_).has_value();
    const bool leads = whole || header_section(first, scratch_).has_value() ||
                       (!second.empty() && header_section(line.substr(0, static_cast<std::size_t>(
                                                                        second.data() + second.size() - line.data())),
                                                          scratch_).has_value());
    if (!leads) return;
    const bool seen = names_.find(first, tessaro_core::NameNumbering::hash(first)).has_value();
    if (whole ? !seen : seen) return;
    fail((whole ? "Line of a type section that is both a section header and the name of a variable: "
                : "Line of a type section that starts with a section header: ") +
         excerpt(line));
  }

  // A row's name does not run across a comment: a line that would join a name begun before a
  // comment (a name "a\b" that another tool wrote as it is reads as "a" and a comment) is refused,
  // as the row would be read under a name of both lines' words.
  void check_row_name(std::string_view line) {
    if (!pending_cut_ || pending_.empty() || pending_.find(':') != std::string::npos) return;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || line.substr(0, colon).find_first_of("<>=") != std::string_view::npos) {
      return;
    }
    fail("Constraint name across lines: " + excerpt(trim_white_space(pending_)) + " / " + excerpt(line));
  }

  static bool is_type_section(Section section) noexcept {
    return section == Section::Generals || section == Section::Binaries || section == Section::SemiContinuous;
  }

  // Ends the current section at a header and starts the next; false at "END".
  bool open(Section section) {
    end_section();
    if (section == Section::End) return false;
    // The first objective header gives the sense, also when its section stays empty; a section
    // with content gives it in turn.
    if (is_objective(section) && !objective_header_seen_) {
      objective_header_seen_ = true;
      lp_.sense = section == Section::Maximize ? Sense::Maximize : Sense::Minimize;
    }
    section_ = section;
    return true;
  }

  // The name comes from a comment that mentions the problem name. The writer's own lines are read
  // as it writes them: "\ Problem name: " followed by the name, which is the rest of the line
  // whatever it holds (":", "Problem name", white space at its ends; a "\r" that ends the line
  // is the line break's), and "\ Model " followed by the name again, which gives nothing. Another
  // such comment gives the text between its first and second ":".
  void comment(std::string_view line) {
    constexpr std::string_view kProblemName = "\\ Problem name:";
    constexpr std::string_view kModel = "\\ Model";
    if (line.starts_with(kProblemName)) {
      // The line as the text holds it, before its trimming.
      const std::size_t start = static_cast<std::size_t>(line.data() - text_.data());
      std::string_view rest = text_.substr(start, text_.find('\n', start) - start).substr(kProblemName.size());
      if (rest.ends_with('\r')) rest.remove_suffix(1);
      if (rest.starts_with(' ')) rest.remove_prefix(1);
      lp_.name = std::string(rest);
      return;
    }
    if (line.starts_with(kModel) && (line.size() == kModel.size() || line[kModel.size()] == ' ')) return;
    if (!tessaro_types::upper_case_contains(line, "PROBLEM NAME")) return;
    const std::size_t first = line.find(':');
    if (first == std::string_view::npos) fail("Invalid problem name comment: " + excerpt(line));
    const std::size_t second = line.find(':', first + 1);
    const std::string_view piece =
        line.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
    lp_.name = std::string(trim_white_space(piece));
  }

  void content(std::string_view line) {
    switch (section_) {
      case Section::None:  // refused by the caller
      case Section::End:
        return;
      case Section::Minimize:
      case Section::Maximize: {
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
          if (label_seen_) fail(kMultipleObjectives);
          label_seen_ = true;
          line.remove_prefix(colon + 1);
        }
        buffer_ += ' ';
        buffer_ += line;
        return;
      }
      case Section::Constraints:
        check_row_name(line);
        pending_cut_ = cut_;
        pending_ += ' ';
        pending_ += line;
        pending_counts_.add(line);
        if (pending_counts_.completes_row()) complete_row();
        return;
      case Section::Bounds:
        buffer_ += '\n';
        buffer_ += line;
        return;
      case Section::Generals:
      case Section::Binaries:
        buffer_ += ' ';
        buffer_ += line;
        return;
      case Section::SemiContinuous:
      case Section::Unsupported:
        fail("Unsupported section '" + excerpt(line) + "'");
    }
  }

  void end_section() {
    if (last_row_) {
      end_rows();
      return;
    }
    buffer_ += ' ';
    buffer_ += pending_;
    pending_.clear();
    pending_counts_ = {};
    if (buffer_is_blank()) return;
    switch (section_) {
      case Section::Minimize:
      case Section::Maximize: parse_objective(); break;
      case Section::Constraints: parse_constraints(); break;
      case Section::Bounds: parse_bounds(); break;
      case Section::Generals: parse_names(&NameFacts::general); break;
      case Section::Binaries: parse_names(&NameFacts::binary); break;
      case Section::None:
      case Section::SemiContinuous:
      case Section::Unsupported:
      case Section::End: break;
    }
    buffer_.clear();
    blank_prefix_ = 0;
  }

  // The rows of a constraints section are read as they come, not kept as text: a row is read once
  // the next one is complete (a rest that never finds its operator goes on the last row's line),
  // and the last one at the end of the section. Each row is read as the section's text, joined
  // into a buffer and read at its end, would be: a failure waits for the end of the section (a
  // text ending without "END" fails for its rest instead, and a bad comment after the row fails
  // first), and the buffer keeps the text's head that the message on an unexpected rest quotes.
  void complete_row() {
    if (last_row_) {
      read_row(*last_row_);
    } else {
      last_row_.emplace();
    }
    keep_rest("\n");
    keep_rest(pending_);
    last_row_->swap(pending_);
    pending_.clear();
    pending_counts_ = {};
  }

  void end_rows() {
    if (!pending_.empty()) {
      *last_row_ += ' ';
      *last_row_ += pending_;
    }
    read_row(*last_row_);
    last_row_.reset();
    pending_.clear();
    pending_counts_ = {};
    buffer_.clear();
    blank_prefix_ = 0;
    if (row_failure_) std::rethrow_exception(std::exchange(row_failure_, nullptr));
  }

  // Reads a row, its leading blank passed over, unless one before it failed.
  void read_row(std::string_view text) {
    if (row_failure_) return;
    try {
      parse_row(text.substr(1));
    } catch (const TessaroError&) {
      row_failure_ = std::current_exception();
    }
  }

  // Appends `piece` to the buffer; while rows are read as they come, only as far as the buffer's
  // first 4 * (kExcerptLength + 1) bytes, which hold more than a message quotes of it (its first
  // kExcerptLength characters, and whether more follow).
  void keep_rest(std::string_view piece) {
    constexpr std::size_t kHead = 4 * (tessaro_types::kExcerptLength + 1);
    if (!last_row_) {
      buffer_ += piece;
    } else if (buffer_.size() < kHead) {
      buffer_ += piece.substr(0, kHead - buffer_.size());
    }
  }

  // Whether the buffer holds only white space. Blanks carried from header to header are looked
  // at once, so a text of many headers reads in linear time.
  bool buffer_is_blank() {
    const std::string_view unseen = std::string_view(buffer_).substr(blank_prefix_);
    blank_prefix_ = buffer_.size() - tessaro_types::trim_leading_white_space(unseen).size();
    return blank_prefix_ == buffer_.size();
  }

  // The number of `name` among the record's names, given now when the name is new. A name is met
  // once per term while a model has far fewer names than terms: it is hashed once, and the
  // numbering finds it in one probe of a flat table.
  std::uint32_t add_name(std::string_view name) {
    const auto [number, fresh] = names_.number(name);
    if (fresh) facts_.emplace_back();
    return number;
  }

  // The tokens of `text`, their identifiers numbered among the record's names. Read into a list
  // kept from text to text, then copied with their terms folded, at their exact size: the record
  // holds every token of the text at once. `whole` is the text a refusal quotes: the row, or the
  // objective.
  std::vector<LpToken> tokenize(std::string_view text, std::string_view whole) {
    scratch_tokens_.clear();
    append_lp_tokens(text, names_, scratch_tokens_);
    facts_.resize(names_.size());
    check_stars(whole);
    return fold_terms(scratch_tokens_);
  }

  // A "*" stands between two factors: other readers refuse one first or last, or next to a sign,
  // a comparator or a bracket's end (' - o *', ' * o', '[ o * ] / 2'), and so does this one, as
  // dropping it would read a name that holds a "*" ('o*\-1e', its rest taken for a comment) as
  // another.
  void check_stars(std::string_view whole) const {
    const auto factor_or = [](Kind kind, Kind paren) {
      return kind == Kind::Number || kind == Kind::Ident || kind == paren;
    };
    const std::vector<LpToken>& tokens = scratch_tokens_;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      if (tokens[i].kind != Kind::Star) continue;
      if (i == 0 || i + 1 == tokens.size() || !factor_or(tokens[i - 1].kind, Kind::RParen) ||
          !factor_or(tokens[i + 1].kind, Kind::LParen)) {
        fail("'*' without a factor on each side: " + excerpt(trim_white_space(whole)));
      }
    }
  }

  void parse_objective() {
    if (objective_parsed_) fail(kMultipleObjectives);
    objective_parsed_ = true;
    lp_.sense = section_ == Section::Maximize ? Sense::Maximize : Sense::Minimize;
    lp_.objective = tokenize(buffer_, buffer_);
  }

  void parse_constraints() {
    for_each_line(buffer_, [&](std::string_view line) {
      parse_row(line);
      return true;
    });
  }

  // One row, trimmed.
  void parse_row(std::string_view line) {
    ParsedLpRow row;
    std::string_view rest = line;
    if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
      row.name = std::string(trim_white_space(line.substr(0, colon)));
      rest = trim_white_space(line.substr(colon + 1));
    }
    std::size_t at = std::string_view::npos;
    std::size_t length = 0;
    for (const auto& [op, comparator] : kOperators) {
      at = rest.find(op);
      if (at != std::string_view::npos) {
        length = op.size();
        row.comparator = comparator;
        break;
      }
    }
    if (at == std::string_view::npos) fail("No comparison operator found in constraint: " + excerpt(line));
    row.tokens = tokenize(rest.substr(0, at), line);
    const std::string_view rhs = rest.substr(at + length);
    const auto value = value_of(rhs);
    if (!value) fail("Invalid RHS value '" + excerpt(rhs) + "' for constraint '" + excerpt(line) + "'");
    row.rhs = *value;
    lp_.rows.push_back(std::move(row));
  }

  ParsedLpBounds& bounds_entry(std::string_view name) {
    std::optional<ParsedLpBounds>& bounds = facts_[add_name(name)].bounds;
    if (!bounds) bounds.emplace();
    return *bounds;
  }

  // Every side given must be a number, and a line names one variable: a line that says more or
  // other is refused with its text ("x <= y", "x => 1", 'FREE x', 'x free y').
  void parse_bounds() {
    for_each_line(buffer_, [&](std::string_view line) {
      const auto refuse = [&] { fail("unexpected bounds entry: " + excerpt(line)); };
      const auto number = [&](std::string_view piece) {
        const auto value = value_of(piece);
        if (!value) refuse();
        return *value;
      };
      if (line.find('=') == std::string_view::npos) {
        // 'x free'
        std::string_view rest = line;
        const std::string_view name = tessaro_types::next_word(rest);
        const std::string_view word = tessaro_types::next_word(rest);
        constexpr std::string_view kFree = "FREE";
        scratch_.clear();
        if (word.size() <= tessaro_types::longest_upper_case_source(kFree.size())) {
          tessaro_types::append_upper_case(scratch_, word);
        }
        if (scratch_ != kFree || !tessaro_types::next_word(rest).empty()) refuse();
        bounds_entry(name) = ParsedLpBounds{std::nullopt, std::nullopt, true};
        return true;
      }
      const bool at_most = line.find("<=") != std::string_view::npos;
      const bool at_least = !at_most && line.find(">=") != std::string_view::npos;
      const auto pieces = split(line, at_most ? "<=" : at_least ? ">=" : "=");
      if (at_most && pieces.size() == 3) {
        bounds_entry(trim_white_space(pieces[1])) = ParsedLpBounds{number(pieces[0]), number(pieces[2])};
        return true;
      }
      if (pieces.size() != 2) {
        fail("invalid bounds with '" + std::to_string(pieces.size()) + "' parts, expected '2" +
             (at_most ? "' or '3': " : "': ") + excerpt(line));
      }
      // A number first and a name second reads the other way round: '0 <= k', '5 >= x', '3 = x'.
      const bool mirrored = value_of(pieces[0]) && !value_of(pieces[1]);
      ParsedLpBounds& entry = bounds_entry(trim_white_space(pieces[mirrored ? 1 : 0]));
      const double value = number(pieces[mirrored ? 0 : 1]);
      if (!at_most && !at_least) {
        entry = ParsedLpBounds{value, value};
      } else if (at_most != mirrored) {
        entry.upper = value;
      } else {
        entry.lower = value;
      }
      return true;
    });
  }

  void parse_names(bool NameFacts::*listed) {
    std::string_view rest = buffer_;
    for (std::string_view word; !(word = tessaro_types::next_word(rest)).empty();) {
      facts_[add_name(word)].*listed = true;
    }
  }

  // The names, each with what the sections said of it, into the record.
  void file_names() {
    std::vector<std::string> texts = std::move(names_).release();
    lp_.names.reserve(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      NameFacts& facts = facts_[i];
      lp_.names.push_back({std::move(texts[i]), std::move(facts.bounds), facts.general, facts.binary});
    }
  }

  ParsedLp lp_;
  std::string_view text_;  // the whole text read
  Section section_ = Section::None;
  std::string buffer_;   // the content of the current section
  std::size_t blank_prefix_ = 0;  // the length of the buffer's start known to be white space
  std::string pending_;  // a row whose operator has not come yet
  std::optional<std::string> last_row_;  // the last complete row of a constraints section, unread
  std::exception_ptr row_failure_;       // the failure of a row read before its section ended
  bool cut_ = false;          // a comment ended the line being read
  bool pending_cut_ = false;  // a comment ended the last line of pending_
  OperatorCounts pending_counts_;
  bool label_seen_ = false;
  bool objective_parsed_ = false;
  bool objective_header_seen_ = false;
  std::string scratch_;
  std::vector<LpToken> scratch_tokens_;
  tessaro_core::NameNumbering names_;
  std::vector<NameFacts> facts_;  // by name number
};

}  // namespace

std::optional<LpSection> lp_header(std::string_view line) {
  std::string scratch;
  return header_section(line, scratch);
}

bool is_lp_header(std::string_view line) { return lp_header(line).has_value(); }

bool may_start_lp_header(std::string_view word) noexcept {
  if (word.empty()) return false;
  const auto first = static_cast<unsigned char>(word[0]);
  return first >= 0x80 || kKeywordInitials[first];
}

ParsedLp read_lp(std::string_view text) { return Reader().read(text); }

}  // namespace tessaro_translate::lp
