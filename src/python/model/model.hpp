// `PyModel`: the Python class of a model. An object holds the model's cell, made with the object
// and never replaced, and the handle of its metadata map. The live views of the objective
// (`PyExpression`) and of the constraints (`PyConstraintCollection`) hold the same cell, so that
// every change through any of them is a change of the one model, under its one lock.
//
// The metadata belongs to the Python object alone: a model made from a library model or copied
// from another starts with an empty map.
#pragma once

#include <type_traits>

#include "core/model.hpp"
#include "python/expression/expression.hpp"
#include "python/frame/object.hpp"
#include "python/frame/to_python.hpp"
#include "python/metadata/metadata.hpp"

namespace tessaro_python::model {

using expression::ModelCell;
using tessaro_core::Model;
using ModelRead = tessaro_util::ReadGuard<Model>;
using ModelWrite = tessaro_util::WriteGuard<Model>;

struct ModelContent {
  ModelCell cell;
  metadata::PyModelMetadata::Content metadata;
};

struct PyModel : frame::ClassDef<PyModel, "PyModel", frame::kGuarded> {
  using Constructor = frame::Def<"PyModel(name, sense, env)">;
  using Content = ModelContent;

  // str() and repr() print the model under its read lock.
  static tessaro_util::ReadGuard<Model> printable(const ModelContent& model) { return model.cell.read(); }

  // The collector sees the metadata map's values, as the map's own objects do.
  static int traverse(const ModelContent& model, frame::Visitor visit) noexcept {
    return metadata::PyModelMetadata::traverse(model.metadata, visit);
  }
  static metadata::PyModelMetadata::Content clear(ModelContent& model) {
    return metadata::PyModelMetadata::clear(model.metadata);
  }
};

// `model` in a new cell, with a new, empty metadata map.
ModelContent content_of(Model model);
// A copy of the model in `content`, its environment shared, taken under the model's read lock.
Model copy_model(const ModelContent& content);
// A copy of the model in `content` (its environment shared) in a new cell, with a new, empty
// metadata map: how a model argument is taken, so that no member changes a model passed to it.
ModelContent clone_content(const ModelContent& content);

}  // namespace tessaro_python::model
