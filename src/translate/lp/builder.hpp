// The LP model builder: a parsed LP record into a model on a new environment of its own.
#pragma once

#include <string>
#include <vector>

#include "core/environment.hpp"
#include "core/expression.hpp"
#include "core/model.hpp"
#include "translate/lp/reader.hpp"
#include "translate/lp/token.hpp"

namespace tessaro_translate::lp {

// Variables in ascending byte order of their names, with the types and bounds the record gives
// (a name declared free gets lower and upper Unbounded, an integer variable's infinite sides are
// Unbounded), then the objective and the rows. Failures of this builder are Translation errors;
// those of the core pass through. A failed build leaves nothing behind.
tessaro_core::Model build_lp_model(ParsedLp lp);

// The value of an objective or a row's left-hand side in `env`: signs start terms (signs side by
// side multiply), factors side by side multiply, "(" runs to the first ")" or the end
// (parentheses are not matched by nesting), "^" raises a number to a number and a variable to 2;
// a "^" after anything else (a ")", a power) is refused.
// Multiplying out its products may take work growing with the number of tokens only: beyond it
// (a product of many bracketed sums, a term of thousands of variables), a Translation error.
// An identifier names the variable of `env` whose name is names[token.name]; a term token is taken
// as its three tokens.
tessaro_core::Expression build_lp_expression(std::vector<LpToken> tokens, const std::vector<std::string>& names,
                                             const tessaro_core::ArcEnv& env);

}  // namespace tessaro_translate::lp
