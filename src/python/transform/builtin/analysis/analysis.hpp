// The members that the four built-in analysis classes share: `name()`, `requires()`, the class
// method `provides()`, `run(model, ctx)` and str() "🔎 {name}". A class is its library analysis
// held by value; its source file declares the constructor and one `AnalysisMembers<D>` block.
//
// `run` copies the model (`clone_content`: under the model's read lock, released before the copy
// is used), type-checks the context without reading it, analyses the copy under the copy's read
// lock and wraps the result; nothing is stored anywhere. None of these members runs guarded.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "python/args/adapter.hpp"
#include "python/frame/bind.hpp"
#include "python/model/model.hpp"
#include "python/transform/builtin/pass_members.hpp"
#include "python/transform/context.hpp"
#include "python/transform/transform.hpp"

namespace tessaro_python::transform {

// `ctx` of `run`: a `PyPassContext` or an object of a subclass, only checked (borrowed shared for
// the check).
inline bool type_checked(const tessaro_transpiler::AnalysisManager&) { return true; }
using CheckedContext = args::Adapter<PyPassContext, "", "", &type_checked>;

template <class D>
struct Analysis {
  using Content = typename D::Content;

  static std::string_view provides(PyObject*) { return Content::kKey; }
  static std::string str(const Content& analysis) {
    return tessaro_transpiler::pass_display(tessaro_transpiler::StepKind::Analysis, analysis.name());
  }

  static PyObject* run(const Content& analysis, model::ModelContent copy, bool) {
    const tessaro_transpiler::AnalysisManager none;
    auto result = [&] {
      const model::ModelRead held = copy.cell.read();
      return analysis.run(*held, tessaro_transpiler::PassContext(none));
    }();
    return result_object(std::move(result));
  }
};

template <class D>
using AnalysisMembers = frame::Block<D, frame::Method<"provides($cls)", &Analysis<D>::provides>,
                                     frame::Method<"name($self)", &PassIdentity<D>::name>,
                                     frame::Method<"requires($self)", &PassIdentity<D>::requires_>,
                                     frame::Method<"run($self, model, ctx)", &Analysis<D>::run, PassModel,
                                                   CheckedContext>,
                                     frame::Slot<Py_tp_str, &Analysis<D>::str>>;

}  // namespace tessaro_python::transform
