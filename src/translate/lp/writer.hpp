// The LP writer: a model into LP text.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/expression.hpp"
#include "core/model.hpp"
#include "core/var_ref.hpp"

namespace tessaro_translate::lp {

// The LP text of `model`: the name comments, the sense, the objective, the rows, the bounds of
// every variable of the environment, the binary and general names, "End". Every line is laid out
// so that this module's reader and HiGHS's read the model written. Translation errors for a model
// name with a line break, a higher-order term, a spin variable, a variable name that would not
// read back as one ("x(", "~b") or whose type line no layout keeps from reading as a header, a
// constraint key that would not read back (":", "\", "=", a line break, white space at its end,
// HiGHS's header words first) and a non-finite coefficient, in the order the sections are produced.
std::string build_lp_string(const tessaro_core::Model& model);

// The LP text of an expression. With `objective` set, quadratic coefficients are doubled inside
// "[ ... ] / 2", each variable of `vars` whose name no term shows gets a "+ 0 name" term, and the
// text is wrapped at 88 characters, each line after a blank.
std::string format_lp_expression(const tessaro_core::Expression& expression,
                                 std::optional<std::span<const tessaro_core::VarRef>> vars, bool objective);

// The items on lines of at most `width` characters, the separating blanks not counted (so a line
// may be one longer); an item longer than the width stands alone.
std::vector<std::string> wrap_terms(std::span<const std::string> items, std::size_t width);

}  // namespace tessaro_translate::lp
