// Protobuf messages as field lists: each message is a struct plus one constexpr list of its fields
// (number, name, member), from which its writer (with the size pass), its reader and its debug
// text are all generated, so that a field's number, name and kind are written down once.
//
// To add a message, write the struct and its `Layout`:
//
//   struct SerVersioned {
//     std::uint32_t version = 0;
//     Bytes data;
//     using Layout = wire::message<"SerVersioned", wire::field<1, "version", &SerVersioned::version>,
//                                  wire::field<2, "data", &SerVersioned::data>>;
//   };
//
// and use wire::encode / encoded_len / write_to, wire::decode and wire::debug_text on it. List the
// fields in the order the debug text shows them; the writer emits them in field-number order
// whatever the list's order. The kind of a field follows from its member's type:
//
//   uint32_t, uint64_t, int32_t, int64_t, bool,     singular; left out when it holds the default
//   double, std::string, Bytes, View                (0.0 and -0.0 alike; NaN is written; a View
//                                                   reads the bytes in place, into the input)
//   std::optional<one of those>                     written whenever present
//   std::vector<a varint type, or double>           packed; read packed or one value per field
//   std::vector<std::string>, std::vector<Bytes>    one field per element, empty ones too
//   a message M                                     embedded; written also when it is empty
//   std::optional<M>, std::vector<M>                embedded when present; one per element
//
//   wire::Computed<T, Walk>                         a list computed while it is written, as
//                                                   std::vector<T> would be
//
// A map is a repeated entry message (key and value fields), or two parallel repeated fields. A
// stated kind `wire::encoded` makes a message-valued field a bytes field holding the message's
// encoding (a singular one left out when the encoding is empty); the reading side holds such a
// field as bytes (Bytes or View, or a vector of them), to be read as the message later. The member may also be a const
// member function: the field's value is then computed while the message is written (messages
// written straight from library objects, element by element, without holding them); such a
// message is written and printed, never read. A `Computed` list walks a library object's store
// each time it is measured or written, so that a list of a million terms is never held twice.
// A message that is both written from a library object and read into plain members states its
// field list once, as an alias template over the struct (`template <class M> using Fields =
// wire::message<..., wire::field<2, "varcount", &M::varcount>, ...>`), whose members have the
// same names in the reading struct (data) and in the writing one (const member functions). A new
// kind is a branch in each of `write_value`, `read_value` and `debug_value` below (a new kind of
// list, in `write_field` and `read_field`).
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "error/debug_quote.hpp"
#include "error/fault.hpp"
#include "serializer/wire/reader.hpp"
#include "serializer/wire/wire.hpp"
#include "serializer/wire/writer.hpp"
#include "types/fixed_string.hpp"
#include "types/number_text.hpp"

namespace tessaro_serializer::wire {

// A field's or a message's name as a template argument.
using tessaro_types::FixedString;

// The stated kind of a field that holds the encoding of a message as bytes.
struct encoded {};

// A list computed while the message is written: `walk(put)` calls `put` with each value in order,
// and may be called more than once (to measure, then to write). T is the element type the list
// is written as: a varint scalar, double, or std::string_view. A walk that knows the length of
// its packed run in bytes says so in `packed_size()`, which spares the measuring walks.
template <class T, class Walk>
struct Computed {
  using value_type = T;
  Walk walk;
};

template <std::uint32_t Number, FixedString Name, auto Member, class Kind = void>
struct field {
  static_assert(Number >= 1 && Number < (1u << 29), "protobuf field numbers run from 1 to 2^29 - 1");
  static_assert(std::is_member_pointer_v<decltype(Member)>, "a field is a data member or a const member function");

  static constexpr std::uint32_t kNumber = Number;
  static constexpr const char* kName = Name.text;
  static constexpr bool kEncoded = std::is_same_v<Kind, encoded>;
  static constexpr bool kReadable = std::is_member_object_pointer_v<decltype(Member)>;

  template <class M>
  static decltype(auto) get(const M& message) {
    return std::invoke(Member, message);
  }
  template <class M>
  static auto& ref(M& message) {
    return message.*Member;
  }
};

template <class M>
concept MessageType = requires { typename M::Layout; };

namespace detail {

template <class T>
struct Optional : std::false_type {};
template <class T>
struct Optional<std::optional<T>> : std::true_type {};

template <class T>
struct Vector : std::false_type {};
template <class T>
struct Vector<std::vector<T>> : std::true_type {};

// Singular values written as one length-delimited run of bytes.
template <class T>
concept Text = std::same_as<T, std::string> || std::same_as<T, std::string_view> || std::same_as<T, Bytes> ||
               std::same_as<T, View>;

// What the reading side of a `wire::encoded` field holds.
template <class T>
concept EncodedBytes = std::same_as<T, Bytes> || std::same_as<T, View> || std::same_as<T, std::vector<Bytes>> ||
                       std::same_as<T, std::vector<View>>;

// Lists written as one packed run.
template <class T>
concept Packed = std::same_as<T, std::vector<bool>> || std::same_as<T, std::vector<double>> ||
                 (Vector<T>::value && VarintScalar<typename T::value_type>);

// Lists read in place (reader.hpp).
template <class T>
concept InPlace = std::same_as<T, PackedFlags> || std::same_as<T, PackedDoubles>;

template <class T>
struct IsComputed : std::false_type {};
template <class T, class Walk>
struct IsComputed<Computed<T, Walk>> : std::true_type {};

template <class T>
inline constexpr bool kNoKind = false;

}  // namespace detail

template <MessageType M, class Out>
void write_message(Out& out, const M& message);
template <MessageType M>
MergeTarget merge_target(M& message) noexcept;
template <MessageType M>
void append_debug_message(std::string& out, const M& message);

// One value that is there to be written: a singular value that is not the default, an optional
// one that is present, one element of a repeated field.
template <class Out, class T>
void write_value(Out& out, std::uint32_t number, const T& value) {
  if constexpr (VarintScalar<T>) {
    out.varint_field(number, value);
  } else if constexpr (std::same_as<T, double>) {
    out.float64_field(number, value);
  } else if constexpr (detail::Text<T>) {
    out.bytes_field(number, value.data(), value.size());
  } else if constexpr (MessageType<T>) {
    out.nested(number, [&](auto& inner) { write_message(inner, value); });
  } else {
    static_assert(detail::kNoKind<T>, "no protobuf field kind for this member type");
  }
}

// One value read into `out` (replaced, or for a message merged into).
template <class T>
void read_value(Field& field, const char* name, T& out) {
  if constexpr (VarintScalar<T>) {
    field.varint(name, out);
  } else if constexpr (std::same_as<T, double>) {
    field.float64(name, out);
  } else if constexpr (std::same_as<T, std::string>) {
    field.string(name, out);
  } else if constexpr (std::same_as<T, Bytes> || std::same_as<T, View>) {
    field.bytes(name, out);
  } else if constexpr (MessageType<T>) {
    field.embedded(name, merge_target(out));
  } else {
    static_assert(detail::kNoKind<T>, "no protobuf field kind for this member type");
  }
}

// The debug text of a value: numbers in decimal (doubles in their debug form), texts quoted, lists
// (byte strings too) in brackets, Some(..) or None, embedded messages in their own form.
template <class T>
void debug_value(std::string& out, const T& value) {
  if constexpr (std::same_as<T, bool>) {
    out.append(value ? "true" : "false");
  } else if constexpr (std::integral<T>) {
    out.append(std::to_string(value));
  } else if constexpr (std::same_as<T, double>) {
    tessaro_types::append_debug(out, value);
  } else if constexpr (std::same_as<T, std::string> || std::same_as<T, std::string_view>) {
    tessaro_error::append_debug_quoted(out, value);
  } else if constexpr (detail::Optional<T>::value) {
    if (!value) {
      out.append("None");
      return;
    }
    out.append("Some(");
    debug_value(out, *value);
    out.push_back(')');
  } else if constexpr (MessageType<T>) {
    append_debug_message(out, value);
  } else if constexpr (detail::InPlace<T>) {
    out.push_back('[');
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i != 0) out.append(", ");
      debug_value(out, value[i]);
    }
    out.push_back(']');
  } else if constexpr (detail::IsComputed<T>::value) {
    out.push_back('[');
    bool first = true;
    value.walk([&](typename T::value_type element) {
      if (!first) out.append(", ");
      first = false;
      debug_value(out, element);
    });
    out.push_back(']');
  } else if constexpr (std::ranges::input_range<const T>) {
    out.push_back('[');
    bool first = true;
    for (const auto& element : value) {
      if (!first) out.append(", ");
      first = false;
      debug_value(out, element);
    }
    out.push_back(']');
  } else {
    static_assert(detail::kNoKind<T>, "no debug text for this member type");
  }
}

namespace detail {

template <class F, class Out, class M>
void write_field(Out& out, const M& message) {
  decltype(auto) value = F::get(message);
  using T = std::remove_cvref_t<decltype(value)>;
  constexpr std::uint32_t n = F::kNumber;
  if constexpr (F::kEncoded && MessageType<T>) {
    out.nested_bytes(n, [&](auto& inner) { write_message(inner, value); });
  } else if constexpr (F::kEncoded && Text<T>) {
    if (!value.empty()) write_value(out, n, value);
  } else if constexpr (F::kEncoded) {
    // Every element of a repeated field is written, the empty ones too.
    for (const auto& element : value) write_value(out, n, element);
  } else if constexpr (IsComputed<T>::value) {
    using V = typename T::value_type;
    if constexpr (Text<V>) {
      value.walk([&](const V& element) { write_value(out, n, element); });
    } else {
      out.template packed_walk<V>(n, value.walk);
    }
  } else if constexpr (Optional<T>::value) {
    if (value) write_value(out, n, *value);
  } else if constexpr (MessageType<T>) {
    write_value(out, n, value);
  } else if constexpr (InPlace<T>) {
    using V = std::conditional_t<std::same_as<T, PackedFlags>, bool, double>;
    out.template packed_walk<V>(n, [&](auto&& put) {
      for (std::size_t i = 0; i < value.size(); ++i) put(V(value[i]));
    });
  } else if constexpr (std::same_as<T, std::vector<bool>>) {
    out.packed_bool(n, value);
  } else if constexpr (std::same_as<T, std::vector<double>>) {
    out.packed_float64(n, value);
  } else if constexpr (Packed<T>) {
    out.packed_varints(n, std::span<const typename T::value_type>(value));
  } else if constexpr (Text<T>) {
    if (!value.empty()) write_value(out, n, value);
  } else if constexpr (!std::ranges::input_range<T>) {
    if (value != T{}) write_value(out, n, value);
  } else {
    for (const auto& element : value) write_value(out, n, element);
  }
}

template <class F, class M>
void read_field(Field& field, M& message) {
  static_assert(F::kReadable, "a computed field cannot be read");
  auto& value = F::ref(message);
  using T = std::remove_cvref_t<decltype(value)>;
  static_assert(!F::kEncoded || EncodedBytes<T>, "an encoded field is read as bytes");
  if constexpr (Optional<T>::value) {
    if constexpr (MessageType<typename T::value_type>) {
      if (!value) value.emplace();
      read_value(field, F::kName, *value);
    } else {
      read_value(field, F::kName, value.emplace());
    }
  } else if constexpr (std::same_as<T, std::vector<double>> || std::same_as<T, PackedDoubles>) {
    field.repeated_float64(F::kName, value);
  } else if constexpr (std::same_as<T, PackedFlags>) {
    field.repeated_flags(F::kName, value);
  } else if constexpr (Packed<T>) {
    field.repeated_varints(F::kName, value);
  } else if constexpr (Vector<T>::value && !Text<T>) {
    read_value(field, F::kName, value.emplace_back());
  } else {
    read_value(field, F::kName, value);
  }
}

// The positions of the fields in field-number order.
template <class... Fields>
constexpr std::array<std::size_t, sizeof...(Fields)> number_order() {
  constexpr std::array<std::uint32_t, sizeof...(Fields)> numbers{Fields::kNumber...};
  std::array<std::size_t, sizeof...(Fields)> order{};
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return numbers[a] < numbers[b]; });
  return order;
}

template <class... Fields>
constexpr bool distinct_numbers() {
  constexpr std::array<std::uint32_t, sizeof...(Fields)> numbers{Fields::kNumber...};
  constexpr auto order = number_order<Fields...>();
  for (std::size_t i = 1; i < order.size(); ++i) {
    if (numbers[order[i - 1]] == numbers[order[i]]) return false;
  }
  return true;
}

}  // namespace detail

// A message's field list: its name and its fields, in the order of its debug text.
template <FixedString Name, class... Fields>
struct message {
  static_assert(detail::distinct_numbers<Fields...>(), "two fields of a message have one number");

  static constexpr std::string_view kName = Name.view();

  template <class Out, class M>
  static void write(Out& out, const M& m) {
    using List = std::tuple<Fields...>;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (detail::write_field<std::tuple_element_t<kOrder[I], List>>(out, m), ...);
    }(std::make_index_sequence<sizeof...(Fields)>{});
  }

  template <class M>
  static void merge(Field& field, M& m) {
    const std::uint32_t number = field.number();
    const bool known = ((number == Fields::kNumber && (detail::read_field<Fields>(field, m), true)) || ...);
    if (!known) field.skip();
  }

  template <class M>
  static void debug(std::string& out, const M& m) {
    out.append(kName);
    bool first = true;
    const auto one = [&]<class F>(F*) {
      out.append(first ? " { " : ", ").append(F::kName).append(": ");
      first = false;
      debug_value(out, F::get(m));
    };
    (one(static_cast<Fields*>(nullptr)), ...);
    if (!first) out.append(" }");
  }

 private:
  static constexpr auto kOrder = detail::number_order<Fields...>();
};

template <MessageType M, class Out>
void write_message(Out& out, const M& message) {
  M::Layout::write(out, message);
}

template <MessageType M>
MergeTarget merge_target(M& message) noexcept {
  return {M::Layout::kName, &message, [](void* m, Field& field) { M::Layout::merge(field, *static_cast<M*>(m)); }};
}

template <MessageType M>
void append_debug_message(std::string& out, const M& message) {
  M::Layout::debug(out, message);
}

// The exact length of the encoding of `message`.
template <MessageType M>
std::size_t encoded_len(const M& message) {
  Writer<NullSink> out = Writer<NullSink>::counter();
  write_message(out, message);
  return out.written();
}

// The encoding of `message`, in one buffer allocated at its exact length.
template <MessageType M>
Bytes encode(const M& message) {
  Bytes buffer(encoded_len(message));
  SpanSink sink(buffer);
  Writer<SpanSink> out(sink);
  write_message(out, message);
  TESSARO_CHECK(out.written() == buffer.size(), "protobuf writer: encoded length mismatch");
  return buffer;
}

// Streams the encoding of `message` into `sink`; returns the number of bytes written.
template <MessageType M, class Sink>
std::size_t write_to(Sink& sink, const M& message) {
  Writer<Sink> out(sink);
  write_message(out, message);
  return out.written();
}

// Parses all of `input` as a message M, its lists kept within `rooms`; throws DecodeError.
template <MessageType M>
M decode(std::span<const std::uint8_t> input, std::span<Room> rooms = {}) {
  M message{};
  MergeTarget target = merge_target(message);
  target.rooms = rooms;
  merge_from(input, target);
  return message;
}

// "SerVersioned { version: 1, data: [8, 1] }": the name, then every field (defaults too).
template <MessageType M>
std::string debug_text(const M& message) {
  std::string out;
  append_debug_message(out, message);
  return out;
}

}  // namespace tessaro_serializer::wire
