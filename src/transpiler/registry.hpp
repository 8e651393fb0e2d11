// The backward registry: the backward function of every reversible pass, by pass identifier, so
// that a record replays from its bytes alone. One registry serves the process (BACKWARD_REGISTRY).
#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/solution/solution.hpp"
#include "core/string_hash.hpp"
#include "error/fault.hpp"
#include "transpiler/artifact.hpp"

namespace tessaro_transpiler {

using tessaro_core::solution::Solution;

// Maps a solution of the transformed model back through the artifact of one forward run; fails
// by throwing a TessaroError.
using BackwardFn = Solution (*)(const ErasedArtifact& artifact, Solution solution);

class BackwardRegistry {
 public:
  // Stores `fn` under `pass_id`, replacing the function registered there before.
  void insert(std::string pass_id, BackwardFn fn);
  // The function of `pass_id`; Compilation "unregistered pass for backwards '{}'" without one.
  BackwardFn lookup(std::string_view pass_id) const;
  // Looks `pass_id` up and calls its function.
  Solution apply(std::string_view pass_id, const ErasedArtifact& artifact, Solution solution) const;

 private:
  std::unordered_map<std::string, BackwardFn, tessaro_core::StringHash, std::equal_to<>> functions_;
};

// The internal fault of a poisoned lock.
[[noreturn]] void raise_lock_poisoned();

// The internal fault of a thread taking a lock it holds.
[[noreturn]] void raise_lock_reentered();

// A value behind one mutex (blocking, not re-entrant) that an internal fault poisons: when a fault
// passes through `with` while the lock is held, every later `with` ends in an internal fault. A
// `with` inside a `with` on one thread is a fault too, not a hang.
template <class T>
class Poisoning {
 public:
  template <class F>
  decltype(auto) with(F&& f) {
    const std::thread::id self = std::this_thread::get_id();
    if (owner_.load(std::memory_order_relaxed) == self) raise_lock_reentered();
    std::lock_guard<std::mutex> lock(mutex_);
    if (poisoned_) raise_lock_poisoned();
    owner_.store(self, std::memory_order_relaxed);
    struct Release {
      std::atomic<std::thread::id>& owner;
      ~Release() { owner.store(std::thread::id(), std::memory_order_relaxed); }
    } release{owner_};
    try {
      return f(value_);
    } catch (const tessaro_error::Fault&) {
      poisoned_ = true;
      throw;
    }
  }

 private:
  std::mutex mutex_;
  std::atomic<std::thread::id> owner_{};
  bool poisoned_ = false;
  T value_{};
};

// BACKWARD_REGISTRY: made on first use (once, also when first used by several threads at once) and
// kept until the process ends.
Poisoning<BackwardRegistry>& backward_registry();

// Registers `fn` under `pass_id` in BACKWARD_REGISTRY, replacing an earlier function.
void register_backward_fn(std::string pass_id, BackwardFn fn);

namespace registry {

// The function registered under `pass_id`, looked up under the registry's lock and called after
// it is released, so that a backward function may itself replay records and register functions.
Solution apply(std::string_view pass_id, const ErasedArtifact& artifact, Solution solution);

}  // namespace registry

}  // namespace tessaro_transpiler
