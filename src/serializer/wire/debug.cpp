/*
 * Appends a message's fields to a string the caller owns, as debug text. Each field overload first
 * has the separator and name written, then appends the value in the form of its type and returns
 * the struct so that calls can be chained. The opening brace comes with the first field, so a
 * message without fields shows just its name.
 */
#include "serializer/wire/debug.hpp"

#include "error/debug_quote.hpp"
#include "types/number_text.hpp"

namespace tessaro_serializer::wire {

void DebugStruct::start(std::string_view name) {
  // Fields a = 1 and b = 2 of a message M give "M { a: 1, b: 2"; the closing brace is left to
  // finish().
  out_.append(first_ ? " { " : ", ").append(name).append(": ");
  first_ = false;
}

// bool is an unsigned integral type too, but a non-template overload wins an equal match, so flags
// print as words, not as 1 or 0.
DebugStruct& DebugStruct::field(std::string_view name, bool value) {
  start(name);
  out_.append(value ? "true" : "false");
  return *this;
}

DebugStruct& DebugStruct::field(std::string_view name, std::span<const std::uint8_t> value) {
  start(name);
  out_.push_back('[');
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (i != 0) out_.append(", ");
    out_.append(std::to_string(value[i]));
  }
  out_.push_back(']');
  return *this;
}

namespace {

// `append` must write to the same `out`, since the brackets and commas go around what it adds. An
// empty list gives "[]".
template <typename T, typename Append>
void append_list(std::string& out, std::span<const T> values, Append append) {
  out.push_back('[');
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) out.append(", ");
    append(values[i]);
  }
  out.push_back(']');
}

}  // namespace

DebugStruct& DebugStruct::field(std::string_view name, double value) {
  start(name);
  tessaro_types::append_debug(out_, value);
  return *this;
}

DebugStruct& DebugStruct::field(std::string_view name, std::string_view value) {
  start(name);
  tessaro_error::append_debug_quoted(out_, value);
  return *this;
}

DebugStruct& DebugStruct::field(std::string_view name, std::span<const std::uint32_t> value) {
  start(name);
  append_list(out_, value, [&](std::uint32_t v) { out_.append(std::to_string(v)); });
  return *this;
}

DebugStruct& DebugStruct::field(std::string_view name, std::span<const double> value) {
  start(name);
  append_list(out_, value, [&](double v) { tessaro_types::append_debug(out_, v); });
  return *this;
}

// std::vector<bool> has no contiguous bool elements to view as a span, so append_list cannot take
// it.
DebugStruct& DebugStruct::field(std::string_view name, const std::vector<bool>& value) {
  start(name);
  out_.push_back('[');
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (i != 0) out_.append(", ");
    out_.append(value[i] ? "true" : "false");
  }
  out_.push_back(']');
  return *this;
}

DebugStruct& DebugStruct::field(std::string_view name, std::span<const std::string> value) {
  start(name);
  append_list(out_, value, [&](const std::string& v) { tessaro_error::append_debug_quoted(out_, v); });
  return *this;
}

// Lists {1, 2} and {} give "[[1, 2], []]".
DebugStruct& DebugStruct::field(std::string_view name, std::span<const std::vector<std::uint8_t>> value) {
  start(name);
  out_.push_back('[');
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (i != 0) out_.append(", ");
    out_.push_back('[');
    for (std::size_t j = 0; j < value[i].size(); ++j) {
      if (j != 0) out_.append(", ");
      out_.append(std::to_string(value[i][j]));
    }
    out_.push_back(']');
  }
  out_.push_back(']');
  return *this;
}

}  // namespace tessaro_serializer::wire
