// The tokens of LP expression text (an objective, or the left-hand side of a row).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/name_numbering.hpp"

namespace tessaro_translate::lp {

// A token is 16 bytes: an identifier stands as the number of its text in a name numbering, so a
// text of many terms is held in a fraction of its own size over again.
struct LpToken {
  // PlusTerm and MinusTerm are a "+" or "-", a Number and an Ident as one token, made by
  // `fold_terms` (the tokenizer gives none).
  enum class Kind : std::uint8_t { Number, Ident, Plus, Minus, Star, Caret, LParen, RParen, PlusTerm, MinusTerm };

  Kind kind = Kind::Plus;
  // Of an Ident or a term: the number of its text among the names the tokens were read with.
  std::uint32_t name = 0;
  double number = 0.0;  // the value of a Number, or of a term's number

  static constexpr LpToken of(Kind kind) { return LpToken{kind, 0, 0.0}; }
  static constexpr LpToken of_number(double value) { return LpToken{Kind::Number, 0, value}; }
  static constexpr LpToken of_name(std::uint32_t name) { return LpToken{Kind::Ident, name, 0.0}; }

  friend bool operator==(const LpToken&, const LpToken&) = default;
};
static_assert(sizeof(LpToken) == 16);

// The tokens of `text`. Blanks (U+0020) separate tokens; "(", ")", "*", "+", "-", "^" are
// themselves, and "]" outside a bracket is ")"; parentheses do not nest, so a "(" or "[" inside
// an open "(", a "(" or ")" inside a bracket, a ")" or "]" with no "(" open and a "(" that the
// text does not close are refused. A run of digits and "." is a Number; one directly
// followed by "e" or "E", an optional sign and digits takes that exponent ("2e3", "2E+07"), while
// a letter not followed so starts an identifier ("2 e3", "2ex"). An identifier starts with a
// letter (ASCII or Unicode alphabetic) and goes on over letters, digits, Unicode numeric
// characters, "_", "," and parenthesised runs of these that close before any other character
// ("x0,0", "x_(1,_2)"); one directly followed by "." or "[" is refused ("x.1", "x[1]"). "[ ... ]"
// is a group; followed by "/" and a number of value 2 it is halved: ( 0.5 * ( ... ) ). A "["
// inside a bracket opens a group that runs to the bracket's end. Throws a Translation error
// "Unexpected character: {}", "Invalid number: {}" (a run such as "1.2.3" or "."), "Invalid
// name: {}" (the name and what is glued to it, up to a blank or an operator) or "Unclosed
// parenthesis: {}" (the text from the "(" on). An identifier's token
// holds the number of its text in `names`, which numbers a text when first met (the names met
// before a failure stay numbered).
std::vector<LpToken> tokenize_lp_expression(std::string_view text, tessaro_core::NameNumbering& names);
// The same tokens appended to `tokens` (those appended before a failure stay).
void append_lp_tokens(std::string_view text, tessaro_core::NameNumbering& names, std::vector<LpToken>& tokens);

// Whether `name`, written with a blank or an operator after it, reads back as one identifier:
// "x(1,2)" does, while "x(" and "a)b" do not (their parentheses would be read as such).
bool is_lp_name(std::string_view name);

// `tokens` with every run of a "+" or "-", a Number and an Ident that no "^" follows as one term
// token, at the exact size: most terms as tools write them ("+ 3 x") in a third of the memory.
// Taking a term token as its three tokens in turn means the same.
std::vector<LpToken> fold_terms(std::span<const LpToken> tokens);
// The number of tokens of `tokens` with each term token counted as its three.
std::size_t unfolded_size(std::span<const LpToken> tokens) noexcept;

}  // namespace tessaro_translate::lp
