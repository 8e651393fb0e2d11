/*
 * Registers variables under numeric ids and unique names, and shares that registry between
 * holders. Environment keeps the variables in an insertion-ordered map by id, beside a name index
 * that stores positions in that map, so each change to the map must be matched in the index. Ids
 * come from next_id_, which only grows, so a removed id is not handed out again. Changes to
 * next_id_ or to the gap and link flags end in publish, which packs them into one atomic word.
 * ArcEnv is a handle to a shared, locked Environment; its methods take the read or write lock and
 * wrap ids as VarRef.
 */
#include "core/environment.hpp"

#include <algorithm>
#include <limits>
#include <utility>
#include <unordered_set>

#include "util/sqids.hpp"
#include "core/var_ref.hpp"
#include "error/error.hpp"
#include "error/fault.hpp"
#include "types/excerpt.hpp"

namespace tessaro_core {

using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;

// Each newly built Environment draws its identity here. A moved one keeps its number, while a deep
// clone draws its own.
std::atomic<EnvId> ENV_COUNTER{0};

namespace {

EnvId next_env_id() noexcept { return ENV_COUNTER.fetch_add(1); }

bool is_ascii_letter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_name_char(char c) noexcept {
  return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '_' || c == ',' || c == '(' || c == ')';
}

TessaroError not_existing(VarId id) { return TessaroError(ErrorKind::VariableNotExisting, std::to_string(id)); }

}  // namespace

void check_variable_name(std::string_view name) {
  // The emptiness test must come first, because front() on an empty view is undefined. Letters are
  // ASCII only, so "x_(1,2)" passes while "_x" and "x 1" do not.
  if (name.empty() || !is_ascii_letter(name.front())) {
    throw TessaroError(ErrorKind::VariableNameInvalid, tessaro_types::excerpt(name),
                       "must start with an alphabetic character.");
  }
  if (!std::all_of(name.begin(), name.end(), is_name_char)) {
    throw TessaroError(ErrorKind::VariableNameInvalid, tessaro_types::excerpt(name),
                       "must only contain alphanumeric characters, '_', ',', ')' or '('");
  }
}

Variable Variable::make(std::string_view name, Vtype vtype, const std::optional<LazyBounds>& bounds) {
  return Variable{tessaro_types::concretize(bounds, vtype), VarName(name), std::nullopt, vtype};
}

Environment::Environment() : id_(next_env_id()) {}

// Takes over variables that already have ids and rebuilds the index and flags from them. Names are
// not run through check_variable_name here.
Environment::Environment(VarMap vars, std::uint64_t next_id)
    : vars_(std::move(vars)), id_(next_env_id()), next_id_(next_id) {
  names_.reserve(vars_.size() + 1);
  for (std::size_t position = 0; position < vars_.size(); ++position) {
    names_.insert(position, NameIndex::tag_of(name_at(position)), names_at());
  }
  for (const auto& [id, variable] : vars_) {
    // Both gap tests are needed. Ids 0 and 2 with next_id 3 fail on the count, two against three;
    // ids 0 and 5 with next_id 2 pass the count but fail here, since 5 is not below 2.
    gaps_ = gaps_ || id >= next_id_;
    linked_ = linked_ || variable.inverted.has_value();
  }
  // Distinct ids all below next_id, as many as next_id: every id below it.
  gaps_ = gaps_ || vars_.size() != next_id_;
  publish();
}

// Written out by hand because an atomic cannot be moved, so the summary word is loaded and stored
// anew. The id goes along with the contents, so the environment keeps its identity.
Environment::Environment(Environment&& other) noexcept
    : vars_(std::move(other.vars_)),
      names_(std::move(other.names_)),
      id_(other.id_),
      next_id_(other.next_id_),
      gaps_(other.gaps_),
      linked_(other.linked_),
      summary_(other.summary_.load(std::memory_order_relaxed)) {}

// Packing the next id and both flags into one word lets a reader get a matching set from a single
// load. The flag bits must lie above any value next_id_ can reach. The release order makes earlier
// writes visible to a thread that acquires this word.
void Environment::publish() noexcept {
  std::uint64_t word = next_id_;
  if (gaps_) word |= EnvSummary::kGaps;
  if (linked_) word |= EnvSummary::kLinked;
  summary_.store(word, std::memory_order_release);
}

// Does not check the name; the caller must have found it free. The variable goes into the map
// first, because the index entry refers to its position there.
VarId Environment::push(Variable variable) {
  // The counter is wider than VarId, so it can stand one past the largest id. That largest id is
  // still handed out, and the next call throws instead of wrapping round to 0.
  if (next_id_ > std::numeric_limits<VarId>::max()) {
    throw TessaroError(ErrorKind::Internal, "the environment has no variable ids left");
  }
  const auto id = static_cast<VarId>(next_id_);
  vars_.emplace(id, std::move(variable));
  names_.insert(vars_.size() - 1, NameIndex::tag_of(name_at(vars_.size() - 1)), names_at());
  ++next_id_;
  publish();
  return id;
}

// The index slot is filled only after the variable is in the map, so an error in any earlier step
// leaves the name unregistered and next_id_ unchanged. Room in the index is made before the slot
// is looked up, since growing it afterwards could make the slot number wrong.
VarId Environment::insert(std::string_view name, Vtype vtype, const std::optional<LazyBounds>& bounds) {
  check_variable_name(name);
  // The name is hashed once: the slot found empty takes the new variable.
  names_.reserve_one();
  const std::uint32_t tag = NameIndex::tag_of(name);
  const std::size_t slot = names_.slot(name, tag, names_at());
  if (names_.place_in(slot)) throw TessaroError(ErrorKind::VariableExists, tessaro_types::excerpt(name));
  Variable variable = Variable::make(name, vtype, bounds);
  if (next_id_ > std::numeric_limits<VarId>::max()) {
    throw TessaroError(ErrorKind::Internal, "the environment has no variable ids left");
  }
  const auto id = static_cast<VarId>(next_id_);
  vars_.emplace(id, std::move(variable));
  names_.fill(slot, tag, vars_.size() - 1);
  ++next_id_;
  publish();
  return id;
}

// If "x" is already held by id 4 and no numbers are given, the new variable is called "x_"
// followed by the encoding of 4. There is one retry only: when the fallback name is taken too,
// insert throws VariableExists.
VarId Environment::insert_with_fallback(std::string_view name, Vtype vtype, const std::optional<LazyBounds>& bounds,
                                        const std::optional<std::vector<std::uint64_t>>& numbers) {
  const std::optional<VarId> taken = find_name(name);
  if (!taken) return insert(name, vtype, bounds);
  check_variable_name(name);  // an invalid name is reported as such, not retried
  std::vector<std::uint64_t> encoded = numbers ? *numbers : std::vector<std::uint64_t>{*taken};
  std::string fallback(name);
  fallback += '_';
  fallback += tessaro_util::sqids_encode(encoded);
  return insert(fallback, vtype, bounds);
}

// Creates the inverted partner of a binary variable and links the two both ways: the partner is
// built holding this id, and this variable gets the partner's id afterwards.
VarId Environment::insert_inverted(VarId id) {
  const Variable& variable = (*this)[id];
  if (variable.vtype != Vtype::Binary) {
    throw TessaroError(ErrorKind::InvalidInversion,
                       "vtype " + std::string(tessaro_types::to_string(variable.vtype)) + " cannot be inverted");
  }
  VarName partner_name = variable.name.inverted();
  if (find_name(partner_name.view())) {
    throw TessaroError(ErrorKind::VariableExists, tessaro_types::excerpt(partner_name.view()));
  }
  Variable partner{tessaro_types::concretize(std::nullopt, Vtype::InvertedBinary), std::move(partner_name), id,
                   Vtype::InvertedBinary};
  const VarId partner_id = push(std::move(partner));
  // Looked up afresh, because adding the partner may have moved the stored variables and left the
  // earlier reference dangling.
  vars_.at(id).inverted = partner_id;
  linked_ = true;
  // The first publish, inside push, ran before linked_ was set, so the word has to be written
  // again.
  publish();
  return partner_id;
}

// The index entry goes first, while the map still holds the name it is compared with and the
// positions it was filed under. Later variables then move up one place but keep their ids. A link
// held by an inverted partner is not cleared here; unlink_partner does that.
void Environment::remove(VarId id) {
  auto it = vars_.find(id);
  TESSARO_CHECK(it != vars_.end(), "removing a variable that does not exist");
  const std::string_view name = it->second.name.view();
  names_.erase(name, NameIndex::tag_of(name), static_cast<std::size_t>(it - vars_.begin()), vars_.size(), names_at());
  vars_.erase(it);  // order-keeping erase
  gaps_ = true;
  publish();
}

void Environment::remove_many(std::span<const VarId> ids) {
  // Each single removal shifts the variables behind it, which is fine for a few; longer lists are
  // handled in one pass over the map.
  if (ids.size() < 8) {
    for (VarId id : ids) remove(id);
    return;
  }
  // The set drops repeated ids, so the size subtraction below counts each variable once. All ids
  // are checked before anything is moved, so a missing one is caught with the map still whole.
  const std::unordered_set<VarId> gone(ids.begin(), ids.end());
  for (VarId id : gone) TESSARO_CHECK(vars_.find(id) != vars_.end(), "removing a variable that does not exist");
  VarMap kept;
  kept.reserve(vars_.size() - gone.size());
  // By old position: the new position plus one, 0 for a variable gone.
  std::vector<std::uint32_t> moved_to(vars_.size(), 0);
  // With ten variables and positions 1 to 8 removed, moved_to holds 1 at position 0, 2 at position
  // 9 and 0 between them. The new map must replace the old one before the index is rebuilt, since
  // the old entries have had their contents moved out.
  for (auto it = vars_.begin(); it != vars_.end(); ++it) {
    if (gone.count(it->first)) continue;
    moved_to[static_cast<std::size_t>(it - vars_.begin())] = static_cast<std::uint32_t>(kept.size() + 1);
    kept.emplace(it->first, std::move(it.value()));
  }
  vars_ = std::move(kept);
  // The kept names placed again by their tags, at their new positions.
  names_.move_places(moved_to, vars_.size(), names_at());
  gaps_ = true;
  publish();
}

const Variable& Environment::get(VarId id) const {
  const Variable* variable = find(id);
  if (variable == nullptr) throw not_existing(id);
  return *variable;
}

// Clears one side of a pair only. The linked_ flag stays set, so it tells that links have existed,
// not that one still does.
void Environment::unlink_partner(VarId id) {
  auto it = vars_.find(id);
  if (it == vars_.end()) throw not_existing(id);
  it.value().inverted.reset();
}

const Variable& Environment::operator[](VarId id) const {
  const Variable* variable = find(id);
  TESSARO_CHECK(variable != nullptr, "variable id " + std::to_string(id) + " is not in the environment");
  return *variable;
}

// The pointer is good only until the map next changes, as adding or removing can move the entries.
const Variable* Environment::find(VarId id) const noexcept {
  auto it = vars_.find(id);
  return it == vars_.end() ? nullptr : &it->second;
}

// A position is a place in the map, not an id: it shifts when an earlier variable is removed, so
// it should not be kept across changes.
std::optional<std::size_t> Environment::find_position(std::string_view name) const noexcept {
  return names_.find(name, NameIndex::tag_of(name), names_at());
}

std::optional<VarId> Environment::find_name(std::string_view name) const noexcept {
  const std::optional<std::size_t> position = find_position(name);
  if (!position) return std::nullopt;
  return vars_.values_container()[*position].first;
}

// The result has one entry per name, in the order given, absent where the name is unknown. One
// cursor serves the whole list.
std::vector<std::optional<VarId>> Environment::find_names(std::span<const std::string> names,
                                                          NameMatch match) const {
  std::vector<std::optional<VarId>> ids;
  ids.reserve(names.size());
  NameCursor cursor(*this, match);
  for (const std::string& name : names) ids.push_back(cursor.find(name));
  return ids;
}

VarId Environment::lookup(std::string_view name) const {
  auto id = find_name(name);
  if (!id) throw TessaroError(ErrorKind::VariableNotExisting, tessaro_types::excerpt(name));
  return *id;
}

Vtype Environment::vtype_of(std::string_view name) const { return (*this)[lookup(name)].vtype; }

// The copy gets its own identity from the default constructor but keeps every variable id and
// next_id_, so ids valid in the original name the same variables in the copy. The index can be
// copied as it is because it holds positions.
Environment Environment::deep_clone() const {
  Environment copy;
  copy.vars_ = vars_;
  copy.names_ = names_;
  copy.next_id_ = next_id_;
  copy.gaps_ = gaps_;
  copy.linked_ = linked_;
  copy.publish();
  return copy;
}

// ---- ArcEnv ----

ArcEnv::ArcEnv() : cell_(std::make_shared<Cell>(Environment())) {}

ArcEnv::ArcEnv(Environment env) : cell_(std::make_shared<Cell>(std::move(env))) {}

ArcEnv ArcEnv::deep_clone() const { return ArcEnv(read()->deep_clone()); }

// The write lock lasts for the first statement only, so it is released before the VarRef is made.
// The method can be const because it changes the shared cell, not the handle.
VarRef ArcEnv::insert(std::string_view name, Vtype vtype, const std::optional<LazyBounds>& bounds) const {
  VarId id = write()->insert(name, vtype, bounds);
  return VarRef(*this, id);
}

VarRef ArcEnv::insert_with_fallback(std::string_view name, Vtype vtype, const std::optional<LazyBounds>& bounds,
                                    const std::optional<std::vector<std::uint64_t>>& numbers) const {
  // The name lookup and the insertion happen under one write lock, so no other thread can take the
  // name in between.
  VarId id = write()->insert_with_fallback(name, vtype, bounds, numbers);
  return VarRef(*this, id);
}

VarRef ArcEnv::insert_inverted(const VarRef& var) const {
  VarId id = write()->insert_inverted(var.id());
  return VarRef(*this, id);
}

void ArcEnv::remove(const VarRef& var) const { write()->remove(var.id()); }

void ArcEnv::remove_many(std::span<const VarId> ids) const { write()->remove_many(ids); }

std::size_t ArcEnv::num_variables() const { return read()->num_variables(); }

std::vector<VarRef> ArcEnv::vars() const {
  auto env = read();
  std::vector<VarRef> out;
  out.reserve(env->num_variables());
  for (const auto& entry : env->vars()) out.emplace_back(*this, entry.first);
  return out;
}

VarRef ArcEnv::lookup(std::string_view name) const {
  VarId id = read()->lookup(name);
  return VarRef(*this, id);
}

bool ArcEnv::contains(std::string_view name) const { return read()->find_name(name).has_value(); }

Vtype ArcEnv::vtype_of(std::string_view name) const { return read()->vtype_of(name); }

std::vector<std::string> ArcEnv::sort(std::vector<std::string> names) const {
  auto env = read();
  std::vector<std::pair<VarId, std::size_t>> order;
  order.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    auto id = env->find_name(names[i]);
    TESSARO_CHECK(id.has_value(), "sorting a name that is not a variable of the environment: " + names[i]);
    order.emplace_back(*id, i);
  }
  // Orders by variable id rather than alphabetically: with "b" at id 0 and "a" at id 1, the result
  // is "b", "a". Each pair also carries the input index, so a repeated name moves out of its own
  // slot.
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> sorted;
  sorted.reserve(names.size());
  for (const auto& [id, i] : order) sorted.push_back(std::move(names[i]));
  return sorted;
}

bool ArcEnv::equal_contents(const ArcEnv& other) const {
  // The two locks are never held together, so comparing an environment with itself is safe.
  std::vector<Variable> mine;
  {
    auto env = read();
    mine.reserve(env->num_variables());
    for (const auto& entry : env->vars()) mine.push_back(entry.second);
  }
  auto theirs = other.read();
  for (const Variable& variable : mine) {
    auto id = theirs->find_name(variable.name.view());
    if (!id) return false;
    const Variable& match = (*theirs)[*id];
    if (match.vtype != variable.vtype || !(match.bounds == variable.bounds)) return false;
  }
  return true;
}

}  // namespace tessaro_core
