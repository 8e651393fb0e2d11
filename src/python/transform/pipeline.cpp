// `PyPipeline(name, steps)`: a named step list made from pass objects. `add` and `clear` borrow it
// exclusively, the rest shared; `passes()` gives the steps back as pass objects; the key lists
// are the unions over the steps, nested pipelines included, in ascending byte order. str() and
// repr() are the pipeline's display text. Nothing here runs guarded.
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "python/args/elementary.hpp"
#include "python/frame/frame.hpp"
#include "python/transform/pass.hpp"

namespace tessaro_python::transform {
namespace {

Pipeline new_pipeline(std::string name, std::vector<PyPass> steps) { return Pipeline(std::move(name), into_steps(steps)); }

std::string_view name(const Pipeline& pipeline) { return pipeline.name(); }

std::vector<std::string> listed(tessaro_transpiler::KeySet keys) {
  return {std::make_move_iterator(keys.begin()), std::make_move_iterator(keys.end())};
}
std::vector<std::string> requires_(const Pipeline& pipeline) { return listed(pipeline.requires_()); }
std::vector<std::string> invalidates(const Pipeline& pipeline) { return listed(pipeline.invalidates()); }
std::vector<std::string> provides(const Pipeline& pipeline) { return listed(pipeline.provides()); }

// The pass is matched while the pipeline is borrowed exclusively, so the pipeline itself matches no
// pipeline alternative and is refused as an invalid pass.
void add(Pipeline& pipeline, PyObject* pass) { pipeline.add_step(PyPass::extract(pass).into_step()); }

void clear(Pipeline& pipeline) { pipeline.clear(); }

frame::PyRef passes(const Pipeline& pipeline) { return FromSteps::to_pypasses(pipeline.steps()); }

const frame::Block<PyPipeline, frame::Method<"name($self)", &name>, frame::Method<"requires($self)", &requires_>,
                   frame::Method<"invalidates($self)", &invalidates>, frame::Method<"provides($self)", &provides>,
                   frame::Method<"add($self, pass)", &add, frame::Object>, frame::Method<"clear($self)", &clear>,
                   frame::Method<"passes($self)", &passes>, frame::Constructor<&new_pipeline, args::Str, PassList>,
                   frame::Str, frame::Repr>
    pipeline_block;

}  // namespace
}  // namespace tessaro_python::transform
