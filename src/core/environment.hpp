// Environments own the variables of a family of models; `ArcEnv` is the shared handle to one.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <tsl/ordered_map.h>

#include "util/rw_lock.hpp"
#include "core/name_index.hpp"
#include "core/table_hash.hpp"
#include "types/bounds.hpp"
#include "types/enums.hpp"
#include "types/var_name.hpp"

namespace tessaro_core {

using tessaro_types::Bounds;
using tessaro_types::LazyBounds;
using tessaro_types::VarName;
using tessaro_types::Vtype;

using VarId = std::uint32_t;
using EnvId = std::uint64_t;

class VarRef;

// How a list of names is matched with an environment's variables: each name looked up by its hash
// (Lookup), or first compared with the variable after the one the name before it matched
// (Position), looked up only where they differ. Both give the same ids; Position costs no hash
// for names listed in the environment's order.
enum class NameMatch : std::uint8_t { Lookup, Position };

// Every environment that comes into existence takes the next value as its id.
extern std::atomic<EnvId> ENV_COUNTER;

struct Variable {
  Bounds bounds;
  VarName name;
  // The inverted partner of a Binary variable, or the Binary variable of an InvertedBinary one.
  std::optional<VarId> inverted;
  Vtype vtype = Vtype::Binary;

  // A record outside any environment: concrete bounds, no naming rule, no partner.
  static Variable make(std::string_view name, Vtype vtype, const std::optional<LazyBounds>& bounds);

  friend bool operator==(const Variable&, const Variable&) = default;
};

// The naming rule for variables made by users; throws VariableNameInvalid.
void check_variable_name(std::string_view name);

// What a product needs to know of an environment beyond a variable's type, in one word that is
// read without the environment's lock: the next id, whether every id below it names a variable,
// and whether any variable has an inverted partner. A removal leaves a gap for good (ids are never
// given out twice); a decoded environment may start with gaps and with partners.
class EnvSummary {
 public:
  static constexpr std::uint64_t kGaps = std::uint64_t{1} << 63;
  static constexpr std::uint64_t kLinked = std::uint64_t{1} << 62;

  constexpr explicit EnvSummary(std::uint64_t word) noexcept : word_(word) {}

  // Whether `id` certainly names a live variable; false leaves the question to the environment.
  constexpr bool holds(VarId id) const noexcept { return (word_ & kGaps) == 0 && id < (word_ & ~(kGaps | kLinked)); }
  // Whether no variable has an inverted partner (false when one may have).
  constexpr bool unlinked() const noexcept { return (word_ & kLinked) == 0; }
  constexpr std::uint64_t word() const noexcept { return word_; }

 private:
  std::uint64_t word_;
};

class Environment {
 public:
  // Contiguous storage in creation order: lookups by id are the hot path of every product.
  using VarMap = tsl::ordered_map<VarId, Variable, std::hash<VarId>, std::equal_to<VarId>,
                                  std::allocator<std::pair<VarId, Variable>>, std::vector<std::pair<VarId, Variable>>>;

  // An empty environment with a fresh id.
  Environment();
  // An environment built from decoded parts; takes a fresh id. No invariant is checked: of
  // variables that share a name, the name index keeps the first (num_names tells).
  Environment(VarMap vars, std::uint64_t next_id);

  Environment(Environment&& other) noexcept;
  // An environment keeps its id for good: it is never assigned to.
  Environment& operator=(Environment&&) = delete;
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

  EnvId id() const noexcept { return id_; }
  // The id the next variable receives.
  std::uint64_t next_id() const noexcept { return next_id_; }
  // Readable without the lock; every change below that could alter it publishes it anew.
  EnvSummary summary() const noexcept { return EnvSummary(summary_.load(std::memory_order_acquire)); }
  std::size_t num_variables() const noexcept { return vars_.size(); }
  // The number of distinct names, num_variables() unless two variables share one.
  std::size_t num_names() const noexcept { return names_.size(); }
  const VarMap& vars() const noexcept { return vars_; }

  VarId insert(std::string_view name, Vtype vtype, const std::optional<LazyBounds>& bounds);
  // On a taken name, retries once with "_" and the short id of `numbers` (by default the id
  // holding the name) appended.
  VarId insert_with_fallback(std::string_view name, Vtype vtype, const std::optional<LazyBounds>& bounds,
                             const std::optional<std::vector<std::uint64_t>>& numbers = std::nullopt);
  // Creates and links the partner "~name" of the Binary variable `id`, which must exist.
  VarId insert_inverted(VarId id);
  // Removes the variable `id`, which must exist; the others keep their order.
  void remove(VarId id);
  // Removes every listed variable, which must exist, in one pass; the others keep their order.
  void remove_many(std::span<const VarId> ids);
  // Forgets the partner link of `id` (VariableNotExisting when absent), the state of an
  // environment decoded without the link.
  void unlink_partner(VarId id);

  // The record of `id`, or VariableNotExisting with the id.
  const Variable& get(VarId id) const;
  // The record of an id that must be present (a fault otherwise).
  const Variable& operator[](VarId id) const;
  // nullptr when absent.
  const Variable* find(VarId id) const noexcept;

  // By name; VariableNotExisting with the name.
  VarId lookup(std::string_view name) const;
  std::optional<VarId> find_name(std::string_view name) const noexcept;
  // find_name of names asked in turn, matched as `match` says. Position falls back to Lookup where
  // two variables share a name (find_name answers the first of them).
  class NameCursor {
   public:
    NameCursor(const Environment& env, NameMatch match) noexcept
        : env_(&env), positional_(match == NameMatch::Position && env.names_.size() == env.vars_.size()) {}
    std::optional<VarId> find(std::string_view name) noexcept {
      const VarMap::value_type* record = find_record(name);
      if (record == nullptr) return std::nullopt;
      return record->first;
    }
    // The same with the variable: its record (id and variable), or null.
    const VarMap::value_type* find_record(std::string_view name) noexcept {
      const auto& records = env_->vars_.values_container();
      // Every name is held by one variable at most: the one at `next_` when its name is equal.
      std::optional<std::size_t> position;
      if (positional_ && next_ < records.size() && records[next_].second.name.view() == name) {
        position = next_;
      } else {
        position = env_->find_position(name);
      }
      if (!position) return nullptr;
      next_ = *position + 1;
      return &records[*position];
    }

   private:
    const Environment* env_;
    bool positional_;
    std::size_t next_ = 0;  // the position after the variable matched last
  };
  // find_name of each name, in list order.
  std::vector<std::optional<VarId>> find_names(std::span<const std::string> names,
                                               NameMatch match = NameMatch::Position) const;
  Vtype vtype_of(std::string_view name) const;

  // An independent copy with a fresh id.
  Environment deep_clone() const;

 private:
  VarId push(Variable variable);
  // The position in vars_ of the variable find_name answers.
  std::optional<std::size_t> find_position(std::string_view name) const noexcept;
  // Stores the summary of the state as it is now.
  void publish() noexcept;

  std::string_view name_at(std::size_t position) const noexcept {
    return vars_.values_container()[position].second.name.view();
  }

  // What the name index reads: the name of the variable at a position.
  auto names_at() const noexcept {
    return [this](std::size_t position) { return name_at(position); };
  }

  VarMap vars_;
  // The position of each variable in vars_ by its name; of variables that share a name, the first.
  NameIndex names_;
  const EnvId id_;
  std::uint64_t next_id_ = 0;
  bool gaps_ = false;
  bool linked_ = false;
  std::atomic<std::uint64_t> summary_{0};
};

// A shared handle to one environment behind its reader-writer lock. Each operation takes the lock
// for its own duration only.
class ArcEnv {
 public:
  // A new empty environment.
  ArcEnv();
  explicit ArcEnv(Environment env);

  ArcEnv deep_clone() const;

  VarRef insert(std::string_view name, Vtype vtype, const std::optional<LazyBounds>& bounds) const;
  VarRef insert_with_fallback(std::string_view name, Vtype vtype, const std::optional<LazyBounds>& bounds,
                              const std::optional<std::vector<std::uint64_t>>& numbers = std::nullopt) const;
  VarRef insert_inverted(const VarRef& var) const;
  void remove(const VarRef& var) const;
  void remove_many(std::span<const VarId> ids) const;

  // Fixed when the environment is made: read without the lock.
  EnvId id() const noexcept { return cell_->env.id(); }
  EnvSummary summary() const noexcept { return cell_->env.summary(); }
  std::size_t num_variables() const;
  std::vector<VarRef> vars() const;
  VarRef lookup(std::string_view name) const;
  bool contains(std::string_view name) const;
  Vtype vtype_of(std::string_view name) const;
  // The names sorted stably by the ids they have here; every name must be a variable here.
  std::vector<std::string> sort(std::vector<std::string> names) const;
  // One-sided: every variable here has one of the same name, vtype and bounds in `other`.
  bool equal_contents(const ArcEnv& other) const;

  tessaro_util::ReadGuard<Environment> read() const { return {cell_->lock, cell_->env}; }
  tessaro_util::WriteGuard<Environment> write() const { return {cell_->lock, cell_->env}; }

  // Whether both handles share one environment.
  bool same(const ArcEnv& other) const noexcept { return cell_ == other.cell_; }
  long use_count() const noexcept { return cell_.use_count(); }

 private:
  struct Cell {
    explicit Cell(Environment e) : env(std::move(e)) {}
    tessaro_util::RwLock lock;
    Environment env;
  };

  std::shared_ptr<Cell> cell_;
};

}  // namespace tessaro_core
