// `PyModelSpecs(sense, vtypes, constraints, max_degree, max_constraint_degree, max_num_variables)`:
// every argument must be passed, and None leaves its field absent. The type lists become sets, in
// which Inequality stands for Inequality, LessEqual and GreaterEqual.
#include <cstdint>
#include <optional>
#include <vector>

#include "python/args/elementary.hpp"
#include "python/frame/bind.hpp"
#include "python/specs/specs.hpp"
#include "python/types/enums.hpp"
#include "types/enum_set.hpp"

namespace tessaro_python::specs {
namespace {

using tessaro_types::Specs;

// A limit: `args::U64` (a negative or too large int raises the interpreter's OverflowError).
using Limit = args::U64;

using VtypeList = args::Seq<args::Instance<types::PyVtype>>;
using CtypeList = args::Seq<args::Instance<types::PyCtype>>;

Specs new_specs(std::optional<tessaro_types::Sense> sense, std::optional<std::vector<tessaro_types::Vtype>> vtypes,
                std::optional<std::vector<tessaro_types::Ctype>> ctypes, std::optional<std::uint64_t> max_degree,
                std::optional<std::uint64_t> max_constraint_degree, std::optional<std::uint64_t> max_num_variables) {
  Specs specs;
  specs.sense = sense;
  if (vtypes) specs.vtype = tessaro_types::to_enumset(*vtypes);
  if (ctypes) specs.constraints = tessaro_types::to_enumset(*ctypes);
  specs.max_degree = max_degree;
  specs.max_constraint_degree = max_constraint_degree;
  specs.max_num_variables = max_num_variables;
  return specs;
}

using SenseArg = args::Instance<types::PySense>;

const frame::Block<PyModelSpecs,
                   frame::Constructor<&new_specs, frame::OrNone<SenseArg>, frame::OrNone<VtypeList>,
                                      frame::OrNone<CtypeList>, frame::OrNone<Limit>, frame::OrNone<Limit>,
                                      frame::OrNone<Limit>>>
    creation_block;

}  // namespace
}  // namespace tessaro_python::specs
