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
#include "core/table_hash.hpp"
#include "error/fault.hpp"
#include "transpiler/artifact.hpp"

namespace tessaro_transpiler {

using tessaro_core::solution::Solution;

// Maps a solution of the transformed model back through the artifact of one forward run; fails
// by throwing a TessaroError.
using BackwardFn = Solution (*)(const ErasedArtifact& artifact, Solution solution);

// The same mapping for a function that maps rows one to one (the built-in passes' functions), with
// equal rows left unfolded: `fold` is set when the backward function would fold them at its end
// (Solution::aggregate). Each row's image depends on that row alone, so rows equal before such a
// step are equal after it: folding after every step of a run, or once after the run, keeps the
// same first rows in the same order with the same counts, and a walk over a record folds once.
using RowBackwardFn = Solution (*)(const ErasedArtifact& artifact, Solution solution, bool& fold);

class BackwardRegistry {
 public:
  struct Functions {
    BackwardFn fn = nullptr;
    RowBackwardFn rows = nullptr;  // none for a function that may look at several rows at once
  };

  // Stores `fn` (and its row form, if any) under `pass_id`, replacing what was registered there.
  void insert(std::string pass_id, BackwardFn fn, RowBackwardFn rows = nullptr);
  // The function of `pass_id`; Compilation "unregistered pass for backwards '{}'" without one.
  BackwardFn lookup(std::string_view pass_id) const;
  // The same with the row form.
  Functions lookup_functions(std::string_view pass_id) const;
  // Looks `pass_id` up and calls its function.
  Solution apply(std::string_view pass_id, const ErasedArtifact& artifact, Solution solution) const;

 private:
  std::unordered_map<std::string, Functions, tessaro_core::StringHash, std::equal_to<>> functions_;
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

// Registers `fn` (and its row form, if any) under `pass_id` in BACKWARD_REGISTRY, replacing an
// earlier function.
void register_backward_fn(std::string pass_id, BackwardFn fn, RowBackwardFn rows = nullptr);

namespace registry {

// The function registered under `pass_id`, looked up under the registry's lock and called after
// it is released, so that a backward function may itself replay records and register functions.
Solution apply(std::string_view pass_id, const ErasedArtifact& artifact, Solution solution);

// The same inside a walk that folds equal rows once after a run of row functions: the row form,
// when registered, is called and may set `fold`; before any other function the rows are folded
// first when `fold` is set (which is then cleared), so that it sees them as it would have.
Solution apply_in_walk(std::string_view pass_id, const ErasedArtifact& artifact, Solution solution, bool& fold);

}  // namespace registry

}  // namespace tessaro_transpiler
