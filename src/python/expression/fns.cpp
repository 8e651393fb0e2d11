// Computing with an expression without changing it: its value on one sample, a substitution of a
// variable, and the split of its terms by a list of variables.
#include <string>
#include <unordered_map>
#include <vector>

#include "core/solution/dense_sample.hpp"
#include "core/string_hash.hpp"
#include "error/error.hpp"
#include "python/args/elementary.hpp"
#include "python/args/replacement.hpp"
#include "python/args/sample.hpp"
#include "python/expression/expression.hpp"
#include "python/frame/arguments.hpp"
#include "python/frame/members.hpp"
#include "python/frame/object.hpp"
#include "python/frame/py_ref.hpp"

namespace tessaro_python::expression {
namespace {

using tessaro_core::VarRef;

// Values by variable name; a later key of the same name replaces an earlier one.
using DirectSample = std::unordered_map<std::string, double, tessaro_core::StringHash, std::equal_to<>>;

DirectSample direct_sample(args::SampleDict::Payload entries) {
  DirectSample sample;
  sample.reserve(entries.size());
  for (auto& [key, value] : entries) {
    std::string name = key.index() == 0 ? std::move(std::get<0>(key)) : std::get<1>(key).name();
    sample.insert_or_assign(std::move(name), value);
  }
  return sample;
}

// The value on a dense sample filled for every variable of the environment, by name.
double evaluate_direct(const Expression& e, const DirectSample& values) {
  std::vector<double> sample(e.env().num_variables(), 0.0);
  {
    const auto env = e.env().read();
    tessaro_core::solution::fill_dense_sample(
        *env,
        [&](const std::string& name) {
          auto found = values.find(name);
          if (found == values.end()) {
            throw tessaro_error::TessaroError(tessaro_error::ErrorKind::VariableNotExisting, name);
          }
          return found->second;
        },
        sample);
  }
  return e.evaluate_sample_quick(sample);
}

constinit frame::Signature<1> evaluate_sample_signature{"PyExpression", "evaluate_sample", {"sample"}, 1};
constinit frame::Signature<2> substitute_signature{"PyExpression", "substitute", {"target", "replacement"}, 2};
constinit frame::Signature<1> separate_signature{"PyExpression", "separate", {"variables"}, 1};

PyObject* evaluate_sample(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<1>::Arguments a;
  if (!evaluate_sample_signature.match(args, nargs, kwnames, a)) return nullptr;
  frame::SharedRef<PyExpression> content(self);
  if (!content) return nullptr;
  std::optional<args::SampleIn::Payload> sample;
  if (!frame::convert<args::SampleIn>("sample", a[0], sample)) return nullptr;
  const DirectSample values = direct_sample(std::move(std::get<1>(*sample)));
  double value;
  {
    const ExprRead e = content->read();
    value = evaluate_direct(*e, values);
  }
  return PyFloat_FromDouble(value);
}

PyObject* substitute(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<2>::Arguments a;
  if (!substitute_signature.match(args, nargs, kwnames, a)) return nullptr;
  frame::SharedRef<PyExpression> content(self);
  if (!content) return nullptr;
  std::optional<VarRef> target;
  std::optional<args::Replacement::Payload> replacement;
  if (!frame::convert<args::PyVarArg>("target", a[0], target) ||
      !frame::convert<args::Replacement>("replacement", a[1], replacement)) {
    return nullptr;
  }
  const Expression by = replacement->index() == 0 ? Expression::from_var(std::get<0>(*replacement))
                                                  : std::get<1>(*replacement).into();
  return new_expression(content->read()->substitute(*target, by));
}

PyObject* separate(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<1>::Arguments a;
  if (!separate_signature.match(args, nargs, kwnames, a)) return nullptr;
  frame::SharedRef<PyExpression> content(self);
  if (!content) return nullptr;
  std::optional<std::vector<VarRef>> variables;
  if (!frame::convert<args::Seq<args::PyVarArg>>("variables", a[0], variables)) return nullptr;
  auto [touched, rest] = content->read()->separate(*variables);
  frame::PyRef first = frame::PyRef::steal(new_expression(std::move(touched)));
  if (!first) return nullptr;
  frame::PyRef second = frame::PyRef::steal(new_expression(std::move(rest)));
  if (!second) return nullptr;
  return PyTuple_Pack(2, first.get(), second.get());
}

const frame::MemberEntry fns_members[] = {
    frame::method<&separate>("separate", "separate($self, variables)\n--\n\n"),
    frame::method<&evaluate_sample>("evaluate_sample", "evaluate_sample($self, sample)\n--\n\n"),
    frame::method<&substitute>("substitute", "substitute($self, target, replacement)\n--\n\n"),
};
frame::MemberBlock fns_block{PyExpression::state(), fns_members, {}};

}  // namespace
}  // namespace tessaro_python::expression
