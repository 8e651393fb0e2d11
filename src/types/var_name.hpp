// A variable's name. No check is made here: the environment enforces the naming rule.
#pragma once

#include <string>
#include <string_view>

namespace tessaro_types {

class VarName {
 public:
  VarName() = default;
  explicit VarName(std::string text) : text_(std::move(text)) {}
  explicit VarName(std::string_view text) : text_(text) {}
  explicit VarName(const char* text) : text_(text) {}

  const std::string& str() const noexcept { return text_; }
  std::string_view view() const noexcept { return text_; }

  // The name of the inverted partner: "~" in front.
  VarName inverted() const { return VarName("~" + text_); }

  friend bool operator==(const VarName&, const VarName&) = default;
  friend auto operator<=>(const VarName&, const VarName&) = default;

 private:
  std::string text_;
};

}  // namespace tessaro_types
