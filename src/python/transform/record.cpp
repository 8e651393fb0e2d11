// `PyTransformationRecord`: its entries, `backward(solution)`, `find(query, exact)` and its bytes.
// Every member runs guarded; the record never changes after it is made.
#include "python/transform/record.hpp"

#include "python/args/adapter.hpp"
#include "python/frame/frame.hpp"
#include "python/transform/transform.hpp"

namespace tessaro_python::transform {
namespace {

using tessaro_transpiler::TransformationRecord;

sol::SolutionCell backward(const TransformationRecord& record, sol::SolutionCell solution) {
  return map_back(record, solution);
}

const frame::Block<PyTransformationRecord,
                   frame::Method<"backward($self, solution)", &backward, args::Instance<sol::PySolution>>>
    record_block;

}  // namespace
}  // namespace tessaro_python::transform
