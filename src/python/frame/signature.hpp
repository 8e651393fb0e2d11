// A member's descriptor: its text signature, written once as Python shows it, from which its
// name, its receiver, its parameters (names, defaults, how many are required), its
// `__text_signature__` and the names the argument errors report are all derived at compile time.
//
//   frame::Def<"get_linear($self, var)">                    a method
//   frame::Def<"_from_ctx($cls)">                           a class method
//   frame::Def<"_from_capsule(capsule)">                    a static method (no receiver)
//   frame::Def<"PyVariable(name, vtype, bounds=None, env=None)">   a constructor
//   frame::Def<"add_constraint($self, constr, name)", "Add a constraint ...">   with a docstring
//
// A parameter with a default is optional, and no required parameter may follow one; a text
// that breaks these rules, or is no signature at all, does not compile.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "python/frame/fixed_name.hpp"

namespace tessaro_python::frame {

enum class Receiver : std::uint8_t {
  None,   // a static method, a constructor, a module function
  Self,   // "$self"
  Class,  // "$cls"
};

namespace signature_detail {

inline constexpr std::size_t kMaxParameters = 16;

struct Shape {
  bool well_formed = false;
  std::size_t name_end = 0;  // the position of "("
  Receiver receiver = Receiver::None;
  bool variadic = false;     // "*args" or "**kwargs": the member matches its arguments itself
  std::size_t count = 0;     // parameters after the receiver
  std::size_t required = 0;
  std::array<std::size_t, kMaxParameters> begin{};  // each parameter's name
  std::array<std::size_t, kMaxParameters> end{};
  std::array<bool, kMaxParameters> none_default{};  // "=None"
};

// The parser works by index on plain characters: no library search, whose pointer tests a
// sanitized build cannot evaluate at compile time.
constexpr bool is_space(char c) { return c == ' '; }

template <std::size_t N>
constexpr std::size_t find(const char (&text)[N], char c, std::size_t from, std::size_t stop) {
  for (std::size_t i = from; i < stop; ++i) {
    if (text[i] == c) return i;
  }
  return stop;
}

template <std::size_t N, std::size_t M>
constexpr bool equals(const char (&text)[N], std::size_t b, std::size_t e, const char (&word)[M]) {
  if (e - b != M - 1) return false;
  for (std::size_t i = 0; i + 1 < M; ++i) {
    if (text[b + i] != word[i]) return false;
  }
  return true;
}

// `text` is a null-terminated signature of N - 1 characters.
template <std::size_t N>
consteval Shape parse(const char (&text)[N]) {
  Shape shape;
  const std::size_t size = N - 1;
  const std::size_t open = find(text, '(', 0, size);
  if (open == 0 || open == size || text[size - 1] != ')') return shape;
  shape.name_end = open;
  const std::size_t close = size - 1;
  bool optional_seen = false;
  std::size_t at = open + 1;
  bool first = true;
  while (at < close) {
    const std::size_t stop = find(text, ',', at, close);
    std::size_t b = at;
    while (b < stop && is_space(text[b])) ++b;
    std::size_t e = stop;
    while (e > b && is_space(text[e - 1])) --e;
    if (b == e) return shape;  // an empty parameter
    at = stop + 1;
    if (first && text[b] == '$') {
      if (equals(text, b, e, "$self")) {
        shape.receiver = Receiver::Self;
      } else if (equals(text, b, e, "$cls")) {
        shape.receiver = Receiver::Class;
      } else {
        return shape;
      }
      first = false;
      continue;
    }
    first = false;
    if (text[b] == '*') {
      shape.variadic = true;
      continue;
    }
    if (shape.count == kMaxParameters || shape.variadic) return shape;
    const std::size_t equals_sign = find(text, '=', b, e);
    if (equals_sign != e) {
      optional_seen = true;
      shape.none_default[shape.count] = equals(text, equals_sign + 1, e, "None");
    } else {
      if (optional_seen) return shape;  // a required parameter after an optional one
      ++shape.required;
    }
    shape.begin[shape.count] = b;
    shape.end[shape.count] = equals_sign;
    ++shape.count;
  }
  shape.well_formed = true;
  return shape;
}

// The text with a null after the member's name and after each parameter name.
template <FixedString Text, Shape S>
consteval auto name_buffer() {
  std::array<char, Text.size + 1> out{};
  for (std::size_t i = 0; i < Text.size; ++i) out[i] = Text.text[i];
  out[S.name_end] = '\0';
  for (std::size_t i = 0; i < S.count; ++i) out[S.end[i]] = '\0';
  return out;
}

template <FixedString Text>
inline constexpr Shape shape_of = parse(Text.text);
template <FixedString Text>
inline constexpr auto buffer_of = name_buffer<Text, shape_of<Text>>();

template <FixedString Text, std::size_t... I>
consteval std::array<const char*, sizeof...(I)> names_from(std::index_sequence<I...>) {
  return {buffer_of<Text>.data() + shape_of<Text>.begin[I]...};
}
template <FixedString Text>
inline constexpr auto names_of = names_from<Text>(std::make_index_sequence<shape_of<Text>.count>{});

}  // namespace signature_detail

template <FixedString Text, FixedString Doc = "">
struct Def {
 private:
  static constexpr const signature_detail::Shape& shape = signature_detail::shape_of<Text>;
  static_assert(shape.well_formed,
                "a text signature is `name(params)`, its first parameter may be $self or $cls, and no required "
                "parameter follows one with a default");
  static constexpr auto doc_text = joined<Text, "\n--\n\n", Doc>;

 public:
  static constexpr Receiver receiver = shape.receiver;
  static constexpr bool variadic = shape.variadic;
  static constexpr std::size_t count = shape.count;
  static constexpr std::size_t required = shape.required;
  // The member's name: "get_linear"; for a constructor, the class's.
  static constexpr const char* name = signature_detail::buffer_of<Text>.data();
  static constexpr const char* const* names = signature_detail::names_of<Text>.data();
  // Whether parameter `i` defaults to None (which then stands for leaving it out).
  static constexpr bool none_default(std::size_t i) { return shape.none_default[i]; }
  // The text signature and the docstring: what the member's `__doc__` holds.
  static constexpr const char* doc = doc_text.data();

  // The interned parameter names, made on first use and kept for the process.
  static inline PyObject* interned[count == 0 ? 1 : count] = {};
};

}  // namespace tessaro_python::frame
