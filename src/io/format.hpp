// The printer interface: every printable type has a plain text (what str() shows) and a debug
// text (what repr() shows), both written for a set of printer options.
//
//   template <> struct CustomFormat<Thing> {
//     static void fmt(const Thing&, std::string& out, const FormatOpt&);
//     static void dbg(const Thing&, std::string& out, const FormatOpt&);
//   };
//   std::string text = format_plain(thing);
//
// A type without a debug form of its own writes its plain text in `dbg`.
#pragma once

#include <cstdint>
#include <string>

#include "core/environment.hpp"
#include "core/var_ref.hpp"
#include "types/bounds.hpp"

namespace tessaro_io {

// The printer options. Only the plain text of a solution reads settings; every other printer is
// handed the options and ignores them. `standard()` carries no settings: it is what every
// str() and repr() passes.
class FormatOpt {
 public:
  enum class Kind : std::uint8_t { Standard };

  static constexpr FormatOpt standard() noexcept { return FormatOpt(Kind::Standard); }
  constexpr Kind kind() const noexcept { return kind_; }

 private:
  constexpr explicit FormatOpt(Kind kind) noexcept : kind_(kind) {}
  Kind kind_;
};

template <class T>
struct CustomFormat;

template <class T>
concept Printable = requires(const T& value, std::string& out, const FormatOpt& opt) {
  CustomFormat<T>::fmt(value, out, opt);
  CustomFormat<T>::dbg(value, out, opt);
};

template <Printable T>
std::string format_plain(const T& value, const FormatOpt& opt = FormatOpt::standard()) {
  std::string out;
  CustomFormat<T>::fmt(value, out, opt);
  return out;
}

template <Printable T>
std::string format_debug(const T& value, const FormatOpt& opt = FormatOpt::standard()) {
  std::string out;
  CustomFormat<T>::dbg(value, out, opt);
  return out;
}

// The caller holds the environment's read lock.
template <>
struct CustomFormat<tessaro_core::Environment> {
  static void fmt(const tessaro_core::Environment& env, std::string& out, const FormatOpt&);
  static void dbg(const tessaro_core::Environment& env, std::string& out, const FormatOpt&);
};

// Reads the variable through its environment, under the environment's read lock.
template <>
struct CustomFormat<tessaro_core::VarRef> {
  static void fmt(const tessaro_core::VarRef& var, std::string& out, const FormatOpt&);
  static void dbg(const tessaro_core::VarRef& var, std::string& out, const FormatOpt&);
};

template <>
struct CustomFormat<tessaro_types::Bounds> {
  static void fmt(const tessaro_types::Bounds& bounds, std::string& out, const FormatOpt&);
  static void dbg(const tessaro_types::Bounds& bounds, std::string& out, const FormatOpt& opt) {
    fmt(bounds, out, opt);
  }
};

template <>
struct CustomFormat<tessaro_types::LazyBounds> {
  static void fmt(const tessaro_types::LazyBounds& bounds, std::string& out, const FormatOpt&);
  static void dbg(const tessaro_types::LazyBounds& bounds, std::string& out, const FormatOpt&);
};

}  // namespace tessaro_io
