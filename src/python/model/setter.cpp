// Changing a model's attributes (the sense and the objective also by the methods `set_sense` and
// `set_objective`). The value is converted first and the model object borrowed second, so that a
// value of the wrong type is reported whatever the object's state; whatever can fail happens before
// the model is write-locked, so that a failed change leaves it as it was.
#include <optional>
#include <string>
#include <utility>

#include "core/ops/arithmetic.hpp"
#include "python/args/collection.hpp"
#include "python/args/elementary.hpp"
#include "python/args/ops_other.hpp"
#include "python/collection/collection.hpp"
#include "python/frame/bind.hpp"
#include "python/model/model.hpp"
#include "python/types/enums.hpp"

namespace tessaro_python::model {
namespace {

// What the `objective` setter and `set_objective` store: the value as an expression of its own,
// made before the model is write-locked (so that the model's own objective view reads the
// objective as it is, under a read lock released before the write). A copy of an expression's
// current content; 1.0 times a variable (VariableNotExisting for a removed one); a number as the
// constant expression 0.0 + x on the model's environment.
tessaro_core::Expression objective_of(const args::OpsOther::Payload& value, const ModelCell& cell) {
  switch (value.index()) {
    case args::OpsOther::kExpr: return std::get<args::OpsOther::kExpr>(value).copy();
    case args::OpsOther::kVar: return 1.0 * std::get<args::OpsOther::kVar>(value);
    default: {
      tessaro_core::Expression constant(cell.read()->environment());
      constant += std::get<args::OpsOther::kNum>(value);
      return constant;
    }
  }
}

// Whether `value` is a view of the objective of the model in `cell`: what Python passes to the
// setter after an in-place operator on `model.objective` (`model.objective += term`), whose
// objective is then already the value.
bool is_own_objective(const args::OpsOther::Payload& value, const ModelCell& cell) noexcept {
  if (value.index() != args::OpsOther::kExpr) return false;
  const ModelCell* viewed = std::get<args::OpsOther::kExpr>(value).model();
  return viewed != nullptr && viewed->same(cell);
}

// An expression of another environment is refused (DifferentEnvironments), as by `add_objective`,
// and the model stays as it was. The model's own objective is kept as it is rather than replaced
// by a copy of itself, so that a loop of `model.objective += term` takes time in proportion to its
// terms.
void set_objective(ModelContent& model, const args::OpsOther::Payload& value,
                   std::optional<tessaro_types::Sense> sense) {
  if (is_own_objective(value, model.cell)) {
    if (sense) model.cell.write()->set_sense(*sense);
    return;
  }
  tessaro_core::Expression objective = objective_of(value, model.cell);
  const ModelWrite locked = model.cell.write();
  tessaro_core::check_same_env(objective.env(), locked->environment());
  locked->set_objective(std::move(objective), sense);
}

void set_objective_property(ModelContent& model, const args::OpsOther::Payload& value) {
  set_objective(model, value, std::nullopt);
}

void set_name(ModelContent& model, std::string name) { model.cell.write()->set_name(std::move(name)); }
void set_sense(ModelContent& model, tessaro_types::Sense sense) { model.cell.write()->set_sense(sense); }

// Every constraint must be on the model's environment (DifferentEnvironments otherwise, and the
// model keeps its constraints).
void set_constraints(ModelContent& model, const collection::CollectionContent& given) {
  tessaro_core::ConstraintCollection copy = given.collection();
  const std::optional<tessaro_core::ArcEnv> env = collection::CollectionContent(model.cell).entry_environment();
  for (const auto& [key, constraint] : copy) collection::check_entering(constraint, env);
  std::swap(model.cell.write()->constraints(), copy);
}

// The model object takes the given map, and `map` is left holding the map the model leaves. That
// one is dropped with the setter's converted value, after the borrow is released, since dropping
// its last handle releases its values, whose finalisers may use this model.
void set_metadata(ModelContent& model, metadata::PyModelMetadata::Content&& map) { std::swap(model.metadata, map); }

using SenseArg = args::Instance<types::PySense>;

const frame::Block<PyModel,
                   frame::Setter<"name", &set_name, args::Str>,
                   frame::Setter<"sense", &set_sense, SenseArg>,
                   frame::Setter<"objective", &set_objective_property, args::OpsOther, "obj">,
                   frame::Setter<"constraints", &set_constraints, args::PyColArg, "coll">,
                   frame::Method<"set_sense($self, sense)", &set_sense, SenseArg>,
                   frame::Method<"set_objective($self, expression, sense=None)", &set_objective, args::OpsOther,
                                 SenseArg>,
                   frame::Setter<"_metadata", &set_metadata, args::Instance<metadata::PyModelMetadata>, "metadata">>
    setter_block;

}  // namespace
}  // namespace tessaro_python::model
