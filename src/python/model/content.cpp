#include <optional>
#include <utility>

#include "python/model/model.hpp"

namespace tessaro_python::model {

ModelContent content_of(Model model) {
  return ModelContent{ModelCell(std::move(model)), metadata::PyModelMetadata::empty()};
}

ModelContent clone_content(const ModelContent& content) {
  std::optional<Model> copy;
  {
    const ModelRead held = content.cell.read();
    copy.emplace(*held);
  }
  return content_of(std::move(*copy));
}

}  // namespace tessaro_python::model
