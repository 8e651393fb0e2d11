#include <utility>

#include "python/model/model.hpp"

namespace tessaro_python::model {

ModelContent content_of(Model model) {
  return ModelContent{ModelCell(std::move(model)), metadata::PyModelMetadata::empty()};
}

Model copy_model(const ModelContent& content) {
  const ModelRead held = content.cell.read();
  return Model(*held);
}

// The copy's lock is released before the new cell is made.
ModelContent clone_content(const ModelContent& content) { return content_of(copy_model(content)); }

}  // namespace tessaro_python::model
