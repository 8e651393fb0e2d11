// Argument unions: a parameter that takes one of several shapes. The alternatives are tried in
// their declared order and the first that converts decides; when none does, one TypeError gives
// every alternative's reason:
//
//   using NameIn = args::ArgUnion<"NameIn", args::Alt<"S", args::Str>, args::Alt<"SV", args::Seq<args::Str>>>;
//
//   "failed to extract enum NameIn ('S | SV')
//    - variant S (S): TypeError: failed to extract field NameIn::S.0, caused by TypeError: ...
//    - variant SV (SV): TypeError: failed to extract field NameIn::SV.0, caused by TypeError: ..."
//
// The payload is a std::variant whose index is the position of the alternative that fitted. A
// union is itself a converter, so unions nest (a sequence of unions, a union in a union). Its
// quiet form (`match`, for operators) tries the alternatives quietly and builds no error.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>

#include "python/frame/converter.hpp"
#include "python/frame/python_errors.hpp"
#include "python/frame/into_python.hpp"

namespace tessaro_python::args {

template <frame::FixedString Name, frame::Converter C>
struct Alt {
  static constexpr frame::FixedString name = Name;
  using Converter = C;
};

namespace detail {

// Sets the combined TypeError of a union whose every alternative failed with the exception in
// `errors` (references taken over).
void raise_union_error(std::string_view union_name, std::span<const char* const> names,
                       std::span<PyObject* const> errors);

}  // namespace detail

template <frame::FixedString Name, class... Alts>
struct ArgUnion {
  static constexpr std::size_t count = sizeof...(Alts);
  static_assert(count > 0, "a union of at least one alternative");
  using Payload = std::variant<typename Alts::Converter::Payload...>;

  static bool extract(PyObject* object, std::optional<Payload>& out) {
    std::array<PyObject*, count> errors{};
    if (try_all(object, out, errors, std::index_sequence_for<Alts...>{})) {
      for (PyObject* error : errors) frame::python_code::drop_if(error);
      return true;
    }
    detail::raise_union_error(Name.view(), names, errors);
    return false;
  }

  static bool match(PyObject* object, std::optional<Payload>& out) {
    return match_any(object, out, std::index_sequence_for<Alts...>{});
  }

 private:
  template <std::size_t I>
  using ConverterAt = typename std::tuple_element_t<I, std::tuple<Alts...>>::Converter;

  static constexpr std::array<const char*, count> names = {Alts::name.text...};

  template <std::size_t... I>
  static bool try_all(PyObject* object, std::optional<Payload>& out, std::array<PyObject*, count>& errors,
                      std::index_sequence<I...>) {
    return (try_one<I>(object, out, errors[I]) || ...);
  }

  template <std::size_t I>
  static bool try_one(PyObject* object, std::optional<Payload>& out, PyObject*& error) {
    std::optional<typename ConverterAt<I>::Payload> value;
    if (ConverterAt<I>::extract(object, value)) {
      out.emplace(std::in_place_index<I>, std::move(*value));
      return true;
    }
    frame::ensure_error_set();
    error = frame::fetch_exception();
    return false;
  }

  template <std::size_t... I>
  static bool match_any(PyObject* object, std::optional<Payload>& out, std::index_sequence<I...>) {
    return (match_one<I>(object, out) || ...);
  }

  template <std::size_t I>
  static bool match_one(PyObject* object, std::optional<Payload>& out) {
    std::optional<typename ConverterAt<I>::Payload> value;
    if (!frame::quiet_match<ConverterAt<I>>(object, value)) return false;
    out.emplace(std::in_place_index<I>, std::move(*value));
    return true;
  }
};

}  // namespace tessaro_python::args
