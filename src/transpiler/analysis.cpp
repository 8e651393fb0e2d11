/*
 * Keeps analysis results in a hash table as shared handles without a static type, each beside its
 * type tag. Lookups compare the requested type with that tag first, which is what lets the
 * header's templates cast the bare pointer back.
 */
#include "transpiler/analysis.hpp"

#include "error/error.hpp"
#include "transpiler/error.hpp"

namespace tessaro_transpiler {

void AnalysisManager::invalidate_many(std::span<const std::string> keys) {
  for (const std::string& key : keys) results_.erase(key);
}

void AnalysisManager::store(std::string key, std::shared_ptr<const void> value, const std::type_info& type) {
  Result result{std::move(value), std::type_index(type)};
  auto found = results_.find(key);
  // Replacing swaps the tag along with the handle, so a key may change type; references fetched
  // earlier die unless another holder keeps the old value.
  if (found != results_.end()) {
    found->second = std::move(result);
  } else {
    results_.emplace(std::move(key), std::move(result));
  }
}

const void* AnalysisManager::lookup(std::string_view key, const std::type_info& type) const noexcept {
  auto found = results_.find(key);
  if (found == results_.end() || found->second.type != std::type_index(type)) return nullptr;
  return found->second.value.get();
}

const void* AnalysisManager::find(std::string_view key, const std::type_info& type) const {
  const void* value = lookup(key, type);
  if (value == nullptr) throw compilation_error(TransformationError::missing_analysis(std::string(key)));
  return value;
}

}  // namespace tessaro_transpiler
