// Computing with an expression without changing it: its values on the samples of a solution or on
// one sample, a substitution of a variable, and the split of its terms by a list of variables.
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/solution/dense_sample.hpp"
#include "core/table_hash.hpp"
#include "error/error.hpp"
#include "python/args/elementary.hpp"
#include "python/args/replacement.hpp"
#include "python/args/sample.hpp"
#include "python/args/sol.hpp"
#include "python/args/var.hpp"
#include "python/classes.hpp"
#include "python/expression/expression.hpp"
#include "python/frame/bind.hpp"
#include "python/numpy/numpy.hpp"
#include "types/excerpt.hpp"

namespace tessaro_python::expression {
namespace {

using tessaro_core::VarRef;

// Values by variable name; a later key of the same name replaces an earlier one.
using DirectSample = std::unordered_map<std::string, double, tessaro_core::StringHash, std::equal_to<>>;

DirectSample direct_sample(args::SampleDict::Payload entries) {
  DirectSample sample;
  sample.reserve(entries.size());
  for (auto& [key, value] : entries) sample.insert_or_assign(args::key_name(key), value);
  return sample;
}

// The value on a dense sample filled for every variable of the environment, by name.
double evaluate_direct(const Expression& e, const DirectSample& values) {
  return tessaro_core::solution::evaluate_on_sample(e, [&](const std::string& name) {
    auto found = values.find(name);
    if (found == values.end()) {
      throw tessaro_error::TessaroError(tessaro_error::ErrorKind::VariableNotExisting, tessaro_types::excerpt(name));
    }
    return found->second;
  });
}

// A view: the solution's read lock, then the content's, around the fill (which takes the
// environment's) and the evaluation.
double evaluate_view(const ExprContent& content, const sol::SampleAt& view) {
  const auto solution = view.cell.read();
  const auto sample = solution->sample_at(view.index);
  return tessaro_core::solution::evaluate_sample_view(*content.access<Use::Read>(), sample);
}

// One value per stored row of the solution (counts not expanded), written into the array under the
// content's read lock and then the solution's; the array is made while neither is held.
frame::PyRef evaluate(const ExprContent& content, const sol::SolutionCell& cell) {
  const auto rows = [&] { return std::optional<std::size_t>(cell.read()->num_rows()); };
  const auto fill = [&](double* values, std::optional<std::size_t>& n) {
    const auto expression = content.access<Use::Read>();
    const auto solution = cell.read();
    if (solution->num_rows() != *n) {
      n = solution->num_rows();
      return false;
    }
    solution->check_columns();
    tessaro_core::solution::evaluate_samples(*expression, *solution, 0, *n, values);
    return true;
  };
  return numpy::filled_array<double>(rows, fill);
}

double evaluate_sample(const ExprContent& content, args::SampleIn::Payload sample) {
  if (const auto* view = std::get_if<0>(&sample)) return evaluate_view(content, *view);
  return evaluate_direct(*content.access<Use::Read>(), direct_sample(std::move(std::get<1>(sample))));
}

ExprContent substitute(const ExprContent& content, const VarRef& target,
                       const args::Replacement::Payload& replacement) {
  const Expression by = replacement.index() == 0 ? Expression::from_var(std::get<0>(replacement))
                                                 : std::get<1>(replacement).copy();
  return ExprContent(content.access<Use::Read>()->substitute(target, by));
}

std::pair<ExprContent, ExprContent> separate(const ExprContent& content, const std::vector<VarRef>& variables) {
  auto [touched, rest] = content.access<Use::Read>()->separate(variables);
  return {ExprContent(std::move(touched)), ExprContent(std::move(rest))};
}

const frame::Block<PyExpression,
                   frame::Method<"separate($self, variables)", &separate, args::Seq<args::PyVarArg>>,
                   frame::Method<"evaluate($self, sol)", &evaluate, args::PySolArg>,
                   frame::Method<"evaluate_sample($self, sample)", &evaluate_sample, args::SampleIn>,
                   frame::Method<"substitute($self, target, replacement)", &substitute, args::PyVarArg,
                                 args::Replacement>>
    fns_block;

}  // namespace
}  // namespace tessaro_python::expression
