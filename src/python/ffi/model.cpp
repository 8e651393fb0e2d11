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

std::pair<frame::PyRef, frame::PyRef> to_capsule(const ModelContent& content) {
  frame::PyRef model = frame::PyRef::steal(make_capsule(content.cell, kModelTag));
  if (!model) return {};
  return {frame::PyRef::steal(make_capsule(content.metadata, metadata::kCapsuleName)), std::move(model)};
}

PyObject* from_capsule(std::pair<frame::PyRef, frame::PyRef> pair) {
  std::optional<ModelCell> cell = read_capsule<ModelCell>(pair.second.get(), kModelTag);
  if (!cell) return nullptr;
  std::optional<MetadataHandle> metadata = read_capsule<MetadataHandle>(pair.first.get(), metadata::kCapsuleName);
  if (!metadata) return nullptr;
  return frame::Class<PyModel>::create(ModelContent{std::move(*cell), std::move(*metadata)});
}

const CapsuleBlock<PyModel, &to_capsule, &from_capsule, args::Pair<Capsule, Capsule>> capsule_block{
    frame::Guard::Always};

}  // namespace
}  // namespace tessaro_python::ffi
