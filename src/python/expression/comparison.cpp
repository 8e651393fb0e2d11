/*
 * Builds a constraint from a comparison whose right side is an operand or an (operand, name) pair.
 * Both forms are reduced to one operand pointer and an optional name before the constraint is
 * made.
 */
#include "python/expression/comparison.hpp"

#include <optional>
#include <string>

#include "python/constraint/constraint.hpp"
#include "python/errors/python_exception.hpp"
#include "python/frame/compare.hpp"

namespace tessaro_python::expression {

PyObject* constraint_from(const args::OpsOther::Payload& lhs, PyObject* other, tessaro_core::Comparator cmp,
                          bool refuse_variable) {
  std::optional<args::OtherOrTuple::Payload> operand;
  // NotImplemented lets Python try the other operand's reflected comparison.
  if (!args::OtherOrTuple::match(other, operand)) return frame::not_implemented();
  const args::OpsOther::Payload* rhs = nullptr;
  std::optional<std::string> name;
  if (operand->index() == 0) {
    rhs = &std::get<0>(*operand);
  } else {
    auto& [value, given] = std::get<1>(*operand);
    rhs = &value;
    name = std::move(given);
  }
  // Checked after unpacking, so `x == (y, "c")` is refused like `x == y`.
  if (refuse_variable && rhs->index() == args::OpsOther::kVar) {
    throw errors::PythonException(errors::ExceptionClass::PyTessaroError,
                                  "cannot use '__eq__' on two PyVariables directly. Use '.is_equal'");
  }
  return constraint::new_constraint(constraint::make_constraint(lhs, *rhs, cmp, std::move(name)));
}

}  // namespace tessaro_python::expression
