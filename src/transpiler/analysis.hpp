// AnalysisManager, the analysis cache of one run, and PassContext, the read-only view of it that
// passes fetch earlier results through.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>

#include "core/table_hash.hpp"

namespace tessaro_transpiler {

// Results by analysis key. A result is any value behind a shared handle, together with the
// value's type; the cache never copies or looks into a value, and a copy of the cache copies the
// keys and shares the values.
class AnalysisManager {
 public:
  AnalysisManager() = default;

  // Stores `value` behind a new shared handle under `key`, replacing (and releasing) what the key
  // held before.
  template <class T>
  void insert(std::string key, T value) {
    store(std::move(key), std::make_shared<const T>(std::move(value)), typeid(T));
  }

  // The value stored under `key` when it is a T. An absent key, and a value of another type, are
  // the missing-analysis error: Compilation "missing analysis pass '{key}'".
  template <class T>
  const T& fetch(std::string_view key) const {
    return *static_cast<const T*>(find(key, typeid(T)));
  }

  // The same without the error: null for an absent key or a value of another type.
  template <class T>
  const T* try_fetch(std::string_view key) const noexcept {
    return static_cast<const T*>(lookup(key, typeid(T)));
  }

  // Calls `visit(value, holders)` for every stored T, with the number of holders of its shared
  // handle (this cache among them), until a call returns non-zero; returns that value, or 0.
  template <class T, class Visit>
  int visit_values(Visit&& visit) const {
    for (const auto& [key, result] : results_) {
      if (result.type != std::type_index(typeid(T))) continue;
      if (int stop = visit(*static_cast<const T*>(result.value.get()), result.value.use_count())) return stop;
    }
    return 0;
  }

  // Removes every listed key; keys not present are ignored.
  void invalidate_many(std::span<const std::string> keys);

  bool contains(std::string_view key) const { return results_.find(key) != results_.end(); }
  std::size_t size() const noexcept { return results_.size(); }
  bool empty() const noexcept { return results_.empty(); }

 private:
  struct Result {
    std::shared_ptr<const void> value;
    std::type_index type;
  };

  void store(std::string key, std::shared_ptr<const void> value, const std::type_info& type);
  const void* lookup(std::string_view key, const std::type_info& type) const noexcept;
  const void* find(std::string_view key, const std::type_info& type) const;

  std::unordered_map<std::string, Result, tessaro_core::StringHash, std::equal_to<>> results_;
};

// A read-only view of one AnalysisManager, valid while the manager lives.
class PassContext {
 public:
  explicit PassContext(const AnalysisManager& manager) noexcept : manager_(&manager) {}

  template <class T>
  const T& fetch(std::string_view key) const {
    return manager_->fetch<T>(key);
  }

  // The manager in view, for callers that hand a copy of it on.
  const AnalysisManager& manager() const noexcept { return *manager_; }

 private:
  const AnalysisManager* manager_;
};

}  // namespace tessaro_transpiler
