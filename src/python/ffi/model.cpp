// A model travels as the pair (metadata capsule "builtins.capsule.PyModelMetadata", model capsule
// "builtins.capsule.PyModel"). The model read back shares both the model's cell and its metadata
// map. The model capsule is read first: a pair whose second item is not one fails on it.
#include "python/ffi/capsule_members.hpp"
#include "python/model/model.hpp"

namespace tessaro_python::ffi {
namespace {

using model::ModelCell;
using model::ModelContent;
using model::PyModel;
using MetadataHandle = metadata::PyModelMetadata::Content;

constexpr const char* kModelTag = "builtins.capsule.PyModel";

PyObject* to_capsule(PyObject* self) {
  frame::SharedRef<PyModel> content(self);
  if (!content) return nullptr;
  frame::PyRef model = frame::PyRef::steal(make_capsule(content->cell, kModelTag));
  if (!model) return nullptr;
  frame::PyRef metadata = frame::PyRef::steal(make_capsule(content->metadata, metadata::kCapsuleName));
  if (!metadata) return nullptr;
  return PyTuple_Pack(2, metadata.get(), model.get());
}

constinit frame::Signature<1> from_capsule_signature{"PyModel", "_from_capsule", {"capsule"}, 1};

PyObject* from_capsule(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<1>::Arguments a;
  if (!from_capsule_signature.match(args, nargs, kwnames, a)) return nullptr;
  std::optional<std::pair<frame::PyRef, frame::PyRef>> pair;
  if (!frame::convert<args::Pair<Capsule, Capsule>>("capsule", a[0], pair)) return nullptr;
  std::optional<ModelCell> cell = read_capsule<ModelCell>(pair->second.get(), kModelTag);
  if (!cell) return nullptr;
  std::optional<MetadataHandle> metadata = read_capsule<MetadataHandle>(pair->first.get(), metadata::kCapsuleName);
  if (!metadata) return nullptr;
  return frame::Class<PyModel>::create(ModelContent{std::move(*cell), std::move(*metadata)});
}

const frame::MemberEntry capsule_members[] = {
    frame::method<&to_capsule>("_to_capsule", kToCapsuleDoc),
    frame::static_method<&from_capsule>("_from_capsule", kFromCapsuleDoc),
};
frame::MemberBlock capsule_block{PyModel::state(), capsule_members, {}, frame::Guard::Always};

}  // namespace
}  // namespace tessaro_python::ffi
