/*
 * Keeps the table from pass identifiers to backward functions behind one process-wide lock and
 * runs those functions on solutions. The free functions hold the lock just for the table access
 * and call the copied function pointers afterwards. An identifier must be registered before a
 * record naming it is replayed, otherwise the lookup throws.
 */
#include "transpiler/registry.hpp"

#include "error/error.hpp"
#include "error/fault.hpp"
#include "transpiler/error.hpp"

namespace tessaro_transpiler {

void BackwardRegistry::insert(std::string pass_id, BackwardFn fn, RowBackwardFn rows) {
  // Replaces both pointers as a pair: registering again without a row form drops the earlier row
  // form.
  functions_.insert_or_assign(std::move(pass_id), Functions{fn, rows});
}

BackwardFn BackwardRegistry::lookup(std::string_view pass_id) const { return lookup_functions(pass_id).fn; }

// Returns the two pointers by value, so the result stays usable after the lock is released and the
// table changes.
BackwardRegistry::Functions BackwardRegistry::lookup_functions(std::string_view pass_id) const {
  const auto found = functions_.find(pass_id);
  if (found == functions_.end()) {
    throw compilation_error(TransformationError::unregistered_backward(std::string(pass_id)));
  }
  return found->second;
}

Solution BackwardRegistry::apply(std::string_view pass_id, const ErasedArtifact& artifact, Solution solution) const {
  return lookup(pass_id)(artifact, std::move(solution));
}

void raise_lock_poisoned() { tessaro_error::raise_fault("lock poisoned by an earlier fault"); }

void raise_lock_reentered() { tessaro_error::raise_fault("lock taken again by the thread that holds it"); }

Poisoning<BackwardRegistry>& backward_registry() {
  // Never destroyed: a thread still replaying while the process ends finds it in place.
  static auto* const registry = new Poisoning<BackwardRegistry>();
  return *registry;
}

void register_backward_fn(std::string pass_id, BackwardFn fn, RowBackwardFn rows) {
  backward_registry().with([&](BackwardRegistry& registry) { registry.insert(std::move(pass_id), fn, rows); });
}

namespace registry {

Solution apply(std::string_view pass_id, const ErasedArtifact& artifact, Solution solution) {
  const BackwardFn fn = backward_registry().with([&](const BackwardRegistry& r) { return r.lookup(pass_id); });
  return fn(artifact, std::move(solution));
}

Solution apply_in_walk(std::string_view pass_id, const ErasedArtifact& artifact, Solution solution, bool& fold) {
  const BackwardRegistry::Functions functions =
      backward_registry().with([&](const BackwardRegistry& r) { return r.lookup_functions(pass_id); });
  if (functions.rows != nullptr) return functions.rows(artifact, std::move(solution), fold);
  // A row function earlier in the walk left equal rows unfolded. Clearing the flag keeps the end
  // of the walk from folding again, unless a later row function sets it.
  if (fold) {
    solution.aggregate();
    fold = false;
  }
  return functions.fn(artifact, std::move(solution));
}

}  // namespace registry

}  // namespace tessaro_transpiler
