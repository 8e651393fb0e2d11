// Changing a model's attributes. The value is converted first and the model object borrowed
// second, so that a value of the wrong type is reported whatever the object's state; whatever can
// fail happens before the model is write-locked, so that a failed change leaves it as it was.
// `set_sense` is a method and borrows first.
#include <optional>
#include <string>
#include <utility>

#include "core/ops/arithmetic.hpp"
#include "python/args/collection.hpp"
#include "python/args/elementary.hpp"
#include "python/args/ops_other.hpp"
#include "python/frame/arguments.hpp"
#include "python/frame/members.hpp"
#include "python/frame/object.hpp"
#include "python/model/model.hpp"
#include "python/model/objective.hpp"
#include "python/types/enums.hpp"

namespace tessaro_python::model {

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

namespace {

using Object = frame::Class<PyModel>;

int set_name(PyObject* self, PyObject* value) {
  std::optional<std::string> name;
  if (!frame::convert<args::Str>("name", value, name)) return -1;
  frame::Borrow borrow;
  const ModelContent* content = Object::extract_ref_mut(self, borrow);
  if (content == nullptr) return -1;
  content->cell.write()->set_name(std::move(*name));
  return 0;
}

int set_sense_property(PyObject* self, PyObject* value) {
  std::optional<tessaro_types::Sense> sense;
  if (!frame::convert<args::Instance<types::PySense>>("sense", value, sense)) return -1;
  frame::Borrow borrow;
  const ModelContent* content = Object::extract_ref_mut(self, borrow);
  if (content == nullptr) return -1;
  content->cell.write()->set_sense(*sense);
  return 0;
}

int set_objective_property(PyObject* self, PyObject* value) {
  std::optional<args::OpsOther::Payload> operand;
  if (!frame::convert<args::OpsOther>("obj", value, operand)) return -1;
  frame::Borrow borrow;
  const ModelContent* content = Object::extract_ref_mut(self, borrow);
  if (content == nullptr) return -1;
  tessaro_core::Expression objective = objective_of(*operand, content->cell);
  content->cell.write()->set_objective(std::move(objective));
  return 0;
}

int set_constraints(PyObject* self, PyObject* value) {
  std::optional<collection::CollectionContent> given;
  if (!frame::convert<args::PyColArg>("coll", value, given)) return -1;
  frame::Borrow borrow;
  const ModelContent* content = Object::extract_ref_mut(self, borrow);
  if (content == nullptr) return -1;
  tessaro_core::ConstraintCollection copy = given->collection();
  std::swap(content->cell.write()->constraints(), copy);
  return 0;
}

// The model object takes the given map; the map it leaves is dropped after the borrow is
// released, since dropping its last handle releases its values, whose finalisers may use this
// model.
int set_metadata(PyObject* self, PyObject* value) {
  std::optional<metadata::PyModelMetadata::Content> given;
  if (!frame::convert<args::Instance<metadata::PyModelMetadata>>("metadata", value, given)) return -1;
  std::optional<metadata::PyModelMetadata::Content> old;
  {
    frame::Borrow borrow;
    ModelContent* content = Object::extract_ref_mut(self, borrow);
    if (content == nullptr) return -1;
    old.emplace(std::exchange(content->metadata, std::move(*given)));
  }
  old.reset();
  return 0;
}

constinit frame::Signature<1> set_sense_signature{"PyModel", "set_sense", {"sense"}, 1};

PyObject* set_sense(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<1>::Arguments a;
  if (!set_sense_signature.match(args, nargs, kwnames, a)) return nullptr;
  frame::Borrow borrow;
  const ModelContent* content = Object::extract_ref_mut(self, borrow);
  if (content == nullptr) return nullptr;
  std::optional<tessaro_types::Sense> sense;
  if (!frame::convert<args::Instance<types::PySense>>("sense", a[0], sense)) return nullptr;
  content->cell.write()->set_sense(*sense);
  Py_RETURN_NONE;
}

const frame::MemberEntry setter_members[] = {
    frame::setter("name", &set_name),
    frame::setter("sense", &set_sense_property),
    frame::setter("objective", &set_objective_property),
    frame::setter("constraints", &set_constraints),
    frame::method<&set_sense>("set_sense", "set_sense($self, sense)\n--\n\n"),
    frame::setter("_metadata", &set_metadata),
};
frame::MemberBlock setter_block{PyModel::state(), setter_members, {}};

}  // namespace
}  // namespace tessaro_python::model
