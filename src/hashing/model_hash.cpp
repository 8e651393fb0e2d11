/*
 * Flattens expressions, environments and models into plain arrays that the wire functions encode,
 * and hashes a model from that same form. An expression becomes a dense linear list indexed by
 * variable id plus flat quadratic and higher-order lists, each with lengths to split it again. An
 * environment becomes lists grouped by variable type that hold positions, names and bounds. The
 * constraint accessors walk one collection in the same order, so the n-th entries of their results
 * belong together. The order in which values are appended or fed to the hasher is part of the
 * result.
 */
#include "hashing/model_hash.hpp"

#include <algorithm>

#include "core/seen_ids.hpp"
#include "util/siphash.hpp"

namespace tessaro_hashing {

using tessaro_core::VarId;
using tessaro_types::Comparator;
using tessaro_types::Vtype;

HashExpr HashExpr::of(const Expression& e) {
  HashExpr m;
  // The content a save and load keeps: an entry whose bias is zero (of either sign) contributes
  // nothing, and a store without any other entry counts as no store. Each store is walked once,
  // its entries listed and their ids marked as they go; the flags cover every id of the other
  // terms: an inverted partner may lie beyond the variables.
  tessaro_core::SeenIds seen = e.seen_ids();
  {
    // Each distinct id counts once, a removed one too, an inverted binary not.
    const auto env = e.env().read();
    const auto mark = [&](VarId id) {
      if (!seen.first(id)) return;
      const tessaro_core::Variable* variable = env->find(id);
      if (variable == nullptr || variable->vtype != Vtype::InvertedBinary) ++m.num_variables;
    };
    for (const auto& term : e.linear_store().terms()) {
      if (term.bias == 0.0) continue;
      // With terms for ids 1 and 3 of bias 2.0 and -1.0, the list grows to two entries, then four,
      // and ends as 0.0, 2.0, 0.0, -1.0.
      mark(term.idx);
      // Ascending ids: the list grows to each.
      if (term.idx >= m.linear.size()) m.linear.resize(std::size_t{term.idx} + 1, 0.0);
      m.linear[term.idx] = term.bias;
    }
    if (e.quadratic_store()) {
      for (const auto& row : e.quadratic_store()->rows()) {
        std::uint32_t columns = 0;
        for (const auto& column : row.neighborhood.terms()) {
          if (column.bias == 0.0) continue;
          mark(column.idx);
          m.quad_neighborhoods.push_back(column.idx);
          m.quad_neighborhoods_values.push_back(column.bias);
          ++columns;
        }
        // Nothing was pushed for such a row, so the lists stay in step. Row 0 with columns 1 (0.5)
        // and 2 (0.0) gives index 0, length 1, column 1 and value 0.5.
        if (columns == 0) continue;
        mark(row.idx);
        m.quad_neighborhood_indices.push_back(row.idx);
        m.quad_neighborhoods_len.push_back(columns);
      }
    }
    if (e.higher_order_store()) {
      for (const auto& [key, bias] : *e.higher_order_store()) {
        if (bias == 0.0) continue;
        for (VarId id : key) mark(id);
        ++m.ho_size;
        m.ho_values.push_back(bias);
        // The length is what separates the keys in the flat id list: keys (0, 1, 2) and (1, 3)
        // give lengths 3, 2 and ids 0, 1, 2, 1, 3.
        m.ho_lens.push_back(static_cast<std::uint32_t>(key.size()));
        m.ho_indices.insert(m.ho_indices.end(), key.begin(), key.end());
      }
    }
  }
  m.active = seen.flags();
  const std::size_t n = m.active.size();
  // Quadratic and higher-order terms may have marked ids past the last linear one; zeros pad the
  // list to one entry per flag.
  m.linear.resize(n, 0.0);
  if (!m.quad_neighborhood_indices.empty()) m.quad_size = static_cast<std::uint32_t>(n);
  m.offset = e.offset();
  return m;
}

HashEnv HashEnv::of(const ArcEnv& handle) {
  HashEnv m;
  auto env = handle.read();  // variables iterate in creation order, which is ascending id order
  std::uint32_t position = 0;
  for (const auto& [id, variable] : env->vars()) {
    // The flags get one entry per variable, the values only one per bounded side. Lower bounds 0,
    // none, 5 give flags true, false, true and values 0, 5.
    const auto bounds = [&](std::vector<bool>& has_lower, std::vector<bool>& has_upper, std::vector<double>& lower,
                            std::vector<double>& upper) {
      has_lower.push_back(variable.bounds.lower.is_bounded());
      if (variable.bounds.lower.is_bounded()) lower.push_back(variable.bounds.lower.value());
      has_upper.push_back(variable.bounds.upper.is_bounded());
      if (variable.bounds.upper.is_bounded()) upper.push_back(variable.bounds.upper.value());
    };
    switch (variable.vtype) {
      case Vtype::Binary:
        m.binary.push_back(position);
        m.binary_names.push_back(variable.name.str());
        break;
      case Vtype::Spin:
        m.spin.push_back(position);
        m.spin_names.push_back(variable.name.str());
        break;
      case Vtype::Integer:
        m.integer.push_back(position);
        m.integer_names.push_back(variable.name.str());
        bounds(m.integer_bounds_bounded_lower, m.integer_bounds_bounded_upper, m.integer_bounds_lower,
               m.integer_bounds_upper);
        break;
      case Vtype::Real:
        m.real.push_back(position);
        m.real_names.push_back(variable.name.str());
        bounds(m.real_bounds_bounded_lower, m.real_bounds_bounded_upper, m.real_bounds_lower, m.real_bounds_upper);
        break;
      case Vtype::InvertedBinary:
        break;
    }
    // An inverted binary is listed nowhere but still takes a position: binary, inverted binary,
    // integer give binary position 0, integer position 2 and a count of 3.
    ++position;
  }
  m.varcount = position;
  return m;
}

namespace {

// The codes are spelled out so that they don't depend on the enum's own values; changing one
// changes the hash of models that use that comparator.
std::uint32_t comparator_code(Comparator c) noexcept {
  switch (c) {
    case Comparator::Le: return 0;
    case Comparator::Eq: return 1;
    case Comparator::Ge: return 2;
  }
  return 0;
}

// One value per constraint, in collection order.
template <class T, class Of>
std::vector<T> per_constraint(const ConstraintCollection& constraints, Of of) {
  std::vector<T> out;
  out.reserve(constraints.size());
  for (const auto& entry : constraints) out.push_back(of(entry.second));
  return out;
}

}  // namespace

std::vector<double> HashConstr::rhsides() const {
  return per_constraint<double>(constraints, [](const auto& constraint) { return constraint.rhs(); });
}

std::vector<std::uint32_t> HashConstr::comparators() const {
  return per_constraint<std::uint32_t>(constraints,
                                       [](const auto& constraint) { return comparator_code(constraint.comparator()); });
}

std::vector<std::string> HashConstr::names() const {
  return per_constraint<std::string>(constraints, [](const auto& constraint) { return constraint.name(); });
}

std::vector<std::uint8_t> encode_hash_expr(const Expression& expression) { return wire::encode(HashExpr::of(expression)); }

std::vector<std::uint8_t> encode_hash_env(const ArcEnv& env) { return wire::encode(HashEnv::of(env)); }

std::vector<std::uint8_t> encode_hash_model(const Model& model) { return wire::encode(HashModel{model}); }

std::uint64_t hash_message_length(const Model& model) { return wire::encoded_len(HashModel{model}); }

std::uint64_t hash_model(const Model& model) {
  tessaro_util::SipHasher13 hasher;
  // The length goes in ahead of the content, and both come from the same model view, so they
  // describe the same message.
  hasher.write_uint64(hash_message_length(model));
  wire::write_to(hasher, HashModel{model});
  return hasher.finish();
}

}  // namespace tessaro_hashing
