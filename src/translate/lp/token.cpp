#include "translate/lp/token.hpp"

#include <algorithm>
#include <utility>

#include "error/error.hpp"
#include "types/excerpt.hpp"
#include "types/number_parse.hpp"
#include "types/numeric_chars.hpp"
#include "types/text_case.hpp"
#include "types/unicode.hpp"
#include "types/white_space.hpp"

namespace tessaro_translate::lp {
namespace {

using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;
using Kind = LpToken::Kind;

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char32_t c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool starts_name(char32_t c) noexcept {
  return is_ascii_letter(c) || (c >= 0xaa && tessaro_types::is_alphabetic(c));
}

// A character that goes on an identifier, "," included; parentheses are handled apart.
bool continues_name(char32_t c) noexcept {
  if (c < 0x80) return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '_' || c == ',';
  return c != 0xfffd && (tessaro_types::is_alphabetic(c) || (c >= 0xb2 && tessaro_types::is_numeric(c)));
}

class Tokenizer {
 public:
  Tokenizer(std::string_view text, tessaro_core::NameNumbering& names, std::vector<LpToken>& tokens)
      : text_(text), names_(&names), tokens_(&tokens) {}

  void run() {
    std::size_t pos = 0;
    while (true) {
      if (pos >= (bracket_.open ? bracket_.end : text_.size())) {
        if (!bracket_.open) break;
        pos = close_bracket();
        continue;
      }
      const char c = text_[pos];
      switch (c) {
        case ' ': ++pos; continue;
        case '(':
          if (in_paren_ || bracket_.open) unexpected(c);
          in_paren_ = true;
          paren_ = pos;
          push(Kind::LParen);
          ++pos;
          continue;
        case ')':
        case ']':  // a "]" is only met outside a bracket
          if (!in_paren_) unexpected(c);
          in_paren_ = false;
          push(Kind::RParen);
          ++pos;
          continue;
        case '*': push(Kind::Star); ++pos; continue;
        case '+': push(Kind::Plus); ++pos; continue;
        case '-': push(Kind::Minus); ++pos; continue;
        case '^': push(Kind::Caret); ++pos; continue;
        case '[':
          open_bracket(pos);
          ++pos;
          continue;
        default: break;
      }
      if (is_digit(c) || c == '.') {
        pos = number(pos);
        continue;
      }
      std::size_t length;
      const char32_t code_point = tessaro_types::first_code_point(text_.substr(pos), length);
      if (code_point == 0xfffd || !starts_name(code_point)) unexpected(code_point);
      pos = identifier(pos, pos + length);
    }
    // An open "(" would be dropped with what follows it: '2 x( + 1 y' is no product of x and y.
    if (in_paren_) {
      const std::string_view rest = tessaro_types::trim_white_space(text_.substr(paren_));
      throw TessaroError(ErrorKind::Translation, "Unclosed parenthesis: " + tessaro_types::excerpt(rest));
    }
  }

  // Whether the whole text is one identifier.
  bool one_identifier() {
    std::size_t length;
    const char32_t code_point = tessaro_types::first_code_point(text_, length);
    return !text_.empty() && code_point != 0xfffd && starts_name(code_point) && identifier_end(length) == text_.size();
  }

 private:
  void push(Kind kind) { tokens_->push_back(LpToken::of(kind)); }

  // The "[" at `pos`: outside a bracket it opens one, reading up to its "]" (or the end of the
  // text) and halved when "/ 2" follows the "]"; inside one it opens a group.
  void open_bracket(std::size_t pos) {
    if (in_paren_) unexpected('[');
    if (bracket_.open) {
      push(Kind::LParen);
      ++bracket_.groups;
      return;
    }
    const std::size_t close = text_.find(']', pos + 1);
    bracket_ = Bracket{};
    bracket_.open = true;
    bracket_.end = bracket_.after = close == std::string_view::npos ? text_.size() : close;
    if (close != std::string_view::npos) {
      const std::size_t halving = halving_end(close + 1);
      bracket_.halved = halving != std::string_view::npos;
      bracket_.after = bracket_.halved ? halving : close + 1;
    }
    push(Kind::LParen);
    if (bracket_.halved) {
      tokens_->push_back(LpToken::of_number(0.5));
      push(Kind::Star);
      push(Kind::LParen);
    }
  }

  // The end of the "/ 2" that follows a bracket's "]" from `from` on, npos when none does. The
  // divisor is a whole number ("2", "2.0"); any other one ("20", "2.5") leaves the "/" to be
  // refused.
  std::size_t halving_end(std::size_t from) const {
    std::string_view rest = tessaro_types::trim_leading_white_space(text_.substr(from));
    if (rest.empty() || rest[0] != '/') return std::string_view::npos;
    rest = tessaro_types::trim_leading_white_space(rest.substr(1));
    const std::size_t divisor = text_.size() - rest.size();
    const std::size_t divisor_end = number_end(divisor);
    if (divisor_end > divisor && tessaro_types::parse_float(text_.substr(divisor, divisor_end - divisor)) == 2.0) {
      return divisor_end;
    }
    return std::string_view::npos;
  }

  // At the end of the bracket's inner text: its groups and itself closed. Returns where reading
  // goes on.
  std::size_t close_bracket() {
    tokens_->insert(tokens_->end(), bracket_.groups + (bracket_.halved ? 2 : 1), LpToken::of(Kind::RParen));
    const std::size_t after = bracket_.after;
    bracket_ = Bracket{};
    return after;
  }

  [[noreturn]] static void unexpected(char32_t c) {
    std::string message = "Unexpected character: ";
    tessaro_types::append_utf8(message, c);
    throw TessaroError(ErrorKind::Translation, std::move(message));
  }

  // The byte length of the character at `pos` when it goes on an identifier, else 0.
  std::size_t name_char_length(std::size_t pos) const {
    const auto byte = static_cast<unsigned char>(text_[pos]);
    if (byte < 0x80) return continues_name(byte) ? 1 : 0;
    std::size_t length;
    return continues_name(tessaro_types::first_code_point(text_.substr(pos), length)) ? length : 0;
  }

  // The end of the number text at `start`: a run of digits and "." and, glued to a run that holds
  // a digit, an exponent ("e" or "E", an optional sign, digits). A "." right after an exponent
  // goes on the run, which then is no number ("2e3.5"). `start` itself when no run starts there.
  std::size_t number_end(std::size_t start) const {
    std::size_t pos = start;
    bool digits = false;
    for (; pos < text_.size() && (is_digit(text_[pos]) || text_[pos] == '.'); ++pos) digits |= text_[pos] != '.';
    if (!digits || pos + 1 >= text_.size() || (text_[pos] != 'e' && text_[pos] != 'E')) return pos;
    std::size_t exponent = pos + 1;
    if (text_[exponent] == '+' || text_[exponent] == '-') ++exponent;
    if (exponent >= text_.size() || !is_digit(text_[exponent])) return pos;
    for (pos = exponent; pos < text_.size() && (is_digit(text_[pos]) || text_[pos] == '.'); ++pos) {
    }
    return pos;
  }

  std::size_t number(std::size_t start) {
    const std::size_t pos = number_end(start);
    const std::string_view run = text_.substr(start, pos - start);
    const auto value = tessaro_types::parse_float(run);
    if (!value) throw TessaroError(ErrorKind::Translation, "Invalid number: " + tessaro_types::excerpt(run));
    tokens_->push_back(LpToken::of_number(*value));
    return pos;
  }

  // The end of the identifier whose first character ends at `pos`.
  std::size_t identifier_end(std::size_t pos) {
    while (pos < text_.size()) {
      if (text_[pos] == '(') {
        const std::size_t close = closing_paren(pos);
        if (close == std::string_view::npos) break;
        pos = close + 1;
        continue;
      }
      const std::size_t length = name_char_length(pos);
      if (length == 0) break;
      pos += length;
    }
    return pos;
  }

  std::size_t identifier(std::size_t start, std::size_t pos) {
    pos = identifier_end(pos);
    // Other readers take "." and "[" into a name ("x.1", "x[1]"), which no variable name holds:
    // such a name is refused rather than read as a product.
    if (pos < text_.size() && (text_[pos] == '.' || text_[pos] == '[')) {
      const std::size_t end = std::min(text_.find_first_of(" +-*^", pos), text_.size());
      throw TessaroError(ErrorKind::Translation,
                         "Invalid name: " + tessaro_types::excerpt(text_.substr(start, end - start)));
    }
    tokens_->push_back(LpToken::of_name(names_->number(text_.substr(start, pos - start)).first));
    return pos;
  }

  // The position of the ")" that closes the "(" at `open` within the run of name characters and
  // parentheses around it, npos when the run ends first. Each run is matched once, when the
  // first identifier reaches into it, so reading stays linear.
  std::size_t closing_paren(std::size_t open) {
    if (open >= run_end_) {
      matches_.clear();
      std::vector<std::size_t> stack;
      std::size_t pos = open;
      while (pos < text_.size()) {
        const char c = text_[pos];
        if (c == '(') {
          stack.push_back(pos++);
        } else if (c == ')') {
          if (!stack.empty()) {
            matches_.emplace_back(stack.back(), pos);
            stack.pop_back();
          }
          ++pos;
        } else {
          const std::size_t length = name_char_length(pos);
          if (length == 0) break;
          pos += length;
        }
      }
      run_end_ = pos;
      std::sort(matches_.begin(), matches_.end());
    }
    auto it = std::lower_bound(matches_.begin(), matches_.end(), std::pair{open, std::size_t{0}});
    return it != matches_.end() && it->first == open ? it->second : std::string_view::npos;
  }

  // The bracket being read: its inner text ends at `end` (its "]", or the end of the text), and
  // reading goes on at `after`. A "[" inside it opens a group that the end of the inner text
  // closes, so a run of "[" needs a count, not a recursion.
  struct Bracket {
    bool open = false;
    bool halved = false;
    std::size_t end = 0;
    std::size_t after = 0;
    std::size_t groups = 0;
  };

  std::string_view text_;
  tessaro_core::NameNumbering* names_;
  std::vector<LpToken>* tokens_;
  Bracket bracket_;
  // Whether a "(" is open. Parentheses do not nest: a "(" inside a "(" or a bracket, and a ")" or
  // "]" that closes nothing, are refused rather than read otherwise than meant.
  bool in_paren_ = false;
  std::size_t paren_ = 0;  // where the open "(" stands
  std::size_t run_end_ = 0;
  std::vector<std::pair<std::size_t, std::size_t>> matches_;  // ("(", ")") of the current run
};

}  // namespace

void append_lp_tokens(std::string_view text, tessaro_core::NameNumbering& names, std::vector<LpToken>& tokens) {
  Tokenizer(text, names, tokens).run();
}

bool is_lp_name(std::string_view name) {
  // Most names are of ASCII letters, digits, "_" and ",", a letter first: one identifier each.
  const auto plain = [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x80 && continues_name(byte);  // "(" and ")" are no such characters
  };
  if (!name.empty() && is_ascii_letter(static_cast<unsigned char>(name[0])) &&
      std::all_of(name.begin(), name.end(), plain)) {
    return true;
  }
  tessaro_core::NameNumbering names;
  std::vector<LpToken> tokens;
  return Tokenizer(name, names, tokens).one_identifier();
}

std::vector<LpToken> fold_terms(std::span<const LpToken> tokens) {
  const auto term_at = [&](std::size_t i) {
    return i + 2 < tokens.size() && (tokens[i].kind == Kind::Plus || tokens[i].kind == Kind::Minus) &&
           tokens[i + 1].kind == Kind::Number && tokens[i + 2].kind == Kind::Ident &&
           (i + 3 == tokens.size() || tokens[i + 3].kind != Kind::Caret);
  };
  std::size_t count = 0;
  for (std::size_t i = 0; i < tokens.size(); i += term_at(i) ? 3 : 1) ++count;
  std::vector<LpToken> folded;
  folded.reserve(count);
  for (std::size_t i = 0; i < tokens.size();) {
    if (term_at(i)) {
      const Kind kind = tokens[i].kind == Kind::Plus ? Kind::PlusTerm : Kind::MinusTerm;
      folded.push_back(LpToken{kind, tokens[i + 2].name, tokens[i + 1].number});
      i += 3;
    } else {
      folded.push_back(tokens[i++]);
    }
  }
  return folded;
}

std::size_t unfolded_size(std::span<const LpToken> tokens) noexcept {
  std::size_t size = tokens.size();
  for (const LpToken& token : tokens) size += token.kind == Kind::PlusTerm || token.kind == Kind::MinusTerm ? 2 : 0;
  return size;
}

std::vector<LpToken> tokenize_lp_expression(std::string_view text, tessaro_core::NameNumbering& names) {
  std::vector<LpToken> tokens;
  append_lp_tokens(text, names, tokens);
  return tokens;
}

}  // namespace tessaro_translate::lp
