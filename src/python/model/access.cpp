// Reading a model: its attributes, the live views of its objective and constraints, the variables
// it uses, its specification and its content hash. Values are copied out under the model's read
// lock; the views and the metadata object take no lock, they share a handle.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hashing/model_hash.hpp"
#include "python/args/elementary.hpp"
#include "python/classes.hpp"
#include "python/collection/collection.hpp"
#include "python/environment/environment.hpp"
#include "python/expression/expression.hpp"
#include "python/frame/bind.hpp"
#include "python/model/model.hpp"
#include "python/specs/specs.hpp"
#include "python/types/enums.hpp"
#include "python/variable/variable.hpp"

namespace tessaro_python::model {
namespace {

using collection::CollectionContent;
using expression::ExprContent;
using tessaro_core::VarRef;

// ---- attributes --------------------------------------------------------------------------------

metadata::PyModelMetadata::Content metadata(const ModelContent& model) { return model.metadata; }
std::string name(const ModelContent& model) { return model.cell.read()->name(); }
std::size_t num_variables(const ModelContent& model) { return model.cell.read()->num_variables(); }
std::size_t num_constraints(const ModelContent& model) { return model.cell.read()->constraints().size(); }
PyObject* objective(const ModelContent& model) { return expression::new_expression(ExprContent(model.cell)); }
CollectionContent constraints(const ModelContent& model) { return CollectionContent(model.cell); }
tessaro_core::ArcEnv environment(const ModelContent& model) { return model.cell.read()->environment(); }

tessaro_types::Sense sense(const ModelContent& model) { return model.cell.read()->sense(); }

// ---- queries -----------------------------------------------------------------------------------

std::vector<VarRef> variables(const ModelContent& model) { return model.cell.read()->vars(); }
VarRef get_variable(const ModelContent& model, std::string_view name) { return model.cell.read()->var(name); }
tessaro_types::Specs get_specs(const ModelContent& model) { return model.cell.read()->specs(); }

std::vector<tessaro_types::Vtype> vtypes(const ModelContent& model) { return model.cell.read()->vtypes(); }

// ---- the hash ----------------------------------------------------------------------------------

// `hash()`, and the hash slot, which reads the 64 bits as a signed integer.
std::uint64_t content_hash(const ModelContent& content) {
  const ModelRead model = content.cell.read();
  return tessaro_hashing::hash_model(*model);
}

const frame::Block<PyModel,
                   frame::Getter<"_metadata", &metadata>,
                   frame::Getter<"name", &name>,
                   frame::Getter<"sense", &sense>,
                   frame::Getter<"num_variables", &num_variables>,
                   frame::Getter<"num_constraints", &num_constraints>,
                   frame::Getter<"objective", &objective>,
                   frame::Getter<"constraints", &constraints>,
                   frame::Getter<"environment", &environment>,
                   frame::Method<"variables($self)", &variables>,
                   frame::Method<"vtypes($self)", &vtypes>,
                   frame::Method<"get_variable($self, name)", &get_variable, args::StrView>,
                   frame::Method<"hash($self)", &content_hash>,
                   frame::Method<"get_specs($self)", &get_specs>,
                   frame::Slot<Py_tp_hash, &content_hash>>
    access_block;

}  // namespace
}  // namespace tessaro_python::model
