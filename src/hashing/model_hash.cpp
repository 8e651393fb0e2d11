#include "hashing/model_hash.hpp"

#include <algorithm>

#include "core/siphash.hpp"
#include "serializer/wire/debug.hpp"
#include "serializer/wire/writer.hpp"

namespace tessaro_hashing {

namespace wire = tessaro_serializer::wire;
using tessaro_core::VarId;
using tessaro_types::Comparator;
using tessaro_types::Vtype;

HashExpr HashExpr::of(const Expression& e) {
  HashExpr m;
  const std::vector<VarId> vars = e.var_ids();
  m.num_variables = static_cast<std::uint32_t>(vars.size());
  // Sized over every id the stores hold: an inverted partner may lie beyond the variables.
  std::size_t n = 0;
  const auto cover = [&](VarId id) { n = std::max<std::size_t>(n, std::size_t{id} + 1); };
  for (VarId id : vars) cover(id);
  for (const auto& term : e.linear_store().terms()) cover(term.idx);
  if (e.quadratic_store()) {
    for (const auto& row : e.quadratic_store()->rows()) {
      if (row.neighborhood.empty()) continue;
      cover(row.idx);
      for (const auto& column : row.neighborhood.terms()) cover(column.idx);
    }
  }
  if (e.higher_order_store()) {
    for (const auto& entry : *e.higher_order_store()) {
      for (VarId id : entry.first) cover(id);
    }
  }
  m.active.assign(n, false);
  m.linear.assign(n, 0.0);
  for (const auto& term : e.linear_store().terms()) {
    m.active[term.idx] = true;
    m.linear[term.idx] = term.bias;
  }
  if (e.quadratic_store()) {
    m.quad_size = static_cast<std::uint32_t>(n);
    for (const auto& row : e.quadratic_store()->rows()) {
      if (row.neighborhood.empty()) continue;
      m.active[row.idx] = true;
      m.quad_neighborhood_indices.push_back(row.idx);
      m.quad_neighborhoods_len.push_back(static_cast<std::uint32_t>(row.neighborhood.size()));
      for (const auto& column : row.neighborhood.terms()) {
        m.active[column.idx] = true;
        m.quad_neighborhoods.push_back(column.idx);
        m.quad_neighborhoods_values.push_back(column.bias);
      }
    }
  }
  if (e.higher_order_store()) {
    m.ho_size = static_cast<std::uint32_t>(e.higher_order_store()->size());
    for (const auto& [key, bias] : *e.higher_order_store()) {
      m.ho_values.push_back(bias);
      m.ho_lens.push_back(static_cast<std::uint32_t>(key.size()));
      for (VarId id : key) {
        m.active[id] = true;
        m.ho_indices.push_back(id);
      }
    }
  }
  m.offset = e.offset();
  return m;
}

HashEnv HashEnv::of(const ArcEnv& handle) {
  HashEnv m;
  auto env = handle.read();  // variables iterate in creation order, which is ascending id order
  std::uint32_t position = 0;
  for (const auto& [id, variable] : env->vars()) {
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
    ++position;
  }
  m.varcount = position;
  return m;
}

template <class Out>
void write_fields(Out& out, const HashExpr& m) {
  out.uint32(1, m.num_variables);
  out.packed_bool(2, m.active);
  out.float64(3, m.offset);
  out.packed_float64(4, m.linear);
  out.uint32(5, m.quad_size);
  out.packed_uint32(6, m.quad_neighborhood_indices);
  out.packed_uint32(7, m.quad_neighborhoods);
  out.packed_float64(8, m.quad_neighborhoods_values);
  out.packed_uint32(9, m.quad_neighborhoods_len);
  out.uint32(10, m.ho_size);
  out.packed_float64(11, m.ho_values);
  out.packed_uint32(12, m.ho_indices);
  out.packed_uint32(13, m.ho_lens);
}

template <class Out>
void write_fields(Out& out, const HashEnv& m) {
  out.uint32(1, m.id);
  out.uint32(2, m.varcount);
  out.packed_uint32(3, m.binary);
  out.packed_uint32(4, m.spin);
  out.packed_uint32(5, m.integer);
  out.packed_uint32(6, m.real);
  out.repeated_string(7, m.binary_names);
  out.repeated_string(8, m.spin_names);
  out.repeated_string(9, m.integer_names);
  out.repeated_string(10, m.real_names);
  out.packed_bool(11, m.integer_bounds_bounded_lower);
  out.packed_bool(12, m.integer_bounds_bounded_upper);
  out.packed_float64(13, m.integer_bounds_lower);
  out.packed_float64(14, m.integer_bounds_upper);
  out.packed_bool(15, m.real_bounds_bounded_lower);
  out.packed_bool(16, m.real_bounds_bounded_upper);
  out.packed_float64(17, m.real_bounds_lower);
  out.packed_float64(18, m.real_bounds_upper);
}

namespace {

std::uint32_t comparator_code(Comparator c) noexcept {
  switch (c) {
    case Comparator::Le: return 0;
    case Comparator::Eq: return 1;
    case Comparator::Ge: return 2;
  }
  return 0;
}

// HashConstr, streamed: each left-hand side's message exists only while it is written.
template <class Out>
void write_constraints(Out& out, const ConstraintCollection& constraints) {
  std::vector<double> rhs;
  std::vector<std::uint32_t> codes;
  std::vector<std::string> names;
  rhs.reserve(constraints.size());
  codes.reserve(constraints.size());
  names.reserve(constraints.size());
  for (const auto& [key, constraint] : constraints) {
    const HashExpr lhs = HashExpr::of(constraint.lhs());
    out.nested(1, [&](auto& inner) { write_fields(inner, lhs); });
    rhs.push_back(constraint.rhs());
    codes.push_back(comparator_code(constraint.comparator()));
    names.push_back(constraint.name());
  }
  out.packed_float64(2, rhs);
  out.packed_uint32(3, codes);
  out.repeated_string(4, names);
}

template <class Out>
void write_model(Out& out, const Model& model) {
  const HashExpr objective = HashExpr::of(model.objective());
  out.nested_bytes(1, [&](auto& inner) { write_fields(inner, objective); });
  out.nested_bytes(2, [&](auto& inner) { write_constraints(inner, model.constraints()); });
  const HashEnv env = HashEnv::of(model.environment());
  out.nested_bytes(3, [&](auto& inner) { write_fields(inner, env); });
  out.string(4, model.name());
  out.string(5, tessaro_types::to_string(model.sense()));
}

template <class Write>
std::vector<std::uint8_t> encode_with(Write&& write) {
  wire::Writer<wire::NullSink> measure = wire::Writer<wire::NullSink>::counter();
  write(measure);
  std::vector<std::uint8_t> buffer(measure.written());
  wire::SpanSink sink(buffer);
  wire::Writer<wire::SpanSink> out(sink);
  write(out);
  return buffer;
}

}  // namespace

std::vector<std::uint8_t> encode_hash_expr(const Expression& expression) { return wire::encode(HashExpr::of(expression)); }

std::vector<std::uint8_t> encode_hash_constr(const ConstraintCollection& constraints) {
  return encode_with([&](auto& out) { write_constraints(out, constraints); });
}

std::vector<std::uint8_t> encode_hash_env(const ArcEnv& env) { return wire::encode(HashEnv::of(env)); }

std::vector<std::uint8_t> encode_hash_model(const Model& model) {
  return encode_with([&](auto& out) { write_model(out, model); });
}

std::uint64_t hash_message_length(const Model& model) {
  wire::Writer<wire::NullSink> measure = wire::Writer<wire::NullSink>::counter();
  write_model(measure, model);
  return measure.written();
}

std::uint64_t hash_model(const Model& model) {
  tessaro_core::SipHasher13 hasher;
  hasher.write_uint64(hash_message_length(model));
  wire::Writer<tessaro_core::SipHasher13> out(hasher);
  write_model(out, model);
  return hasher.finish();
}

std::string debug_text(const HashExpr& m) {
  std::string out;
  wire::DebugStruct s(out, "HashExpr");
  s.field("num_variables", m.num_variables)
      .field("active", m.active)
      .field("offset", m.offset)
      .field("linear", std::span<const double>(m.linear))
      .field("quad_size", m.quad_size)
      .field("quad_neighborhood_indices", std::span<const std::uint32_t>(m.quad_neighborhood_indices))
      .field("quad_neighborhoods", std::span<const std::uint32_t>(m.quad_neighborhoods))
      .field("quad_neighborhoods_values", std::span<const double>(m.quad_neighborhoods_values))
      .field("quad_neighborhoods_len", std::span<const std::uint32_t>(m.quad_neighborhoods_len))
      .field("ho_size", m.ho_size)
      .field("ho_values", std::span<const double>(m.ho_values))
      .field("ho_indices", std::span<const std::uint32_t>(m.ho_indices))
      .field("ho_lens", std::span<const std::uint32_t>(m.ho_lens))
      .finish();
  return out;
}

std::string debug_text(const HashEnv& m) {
  std::string out;
  wire::DebugStruct s(out, "HashEnv");
  using U = std::span<const std::uint32_t>;
  using D = std::span<const double>;
  using S = std::span<const std::string>;
  s.field("id", m.id)
      .field("varcount", m.varcount)
      .field("binary", U(m.binary))
      .field("spin", U(m.spin))
      .field("integer", U(m.integer))
      .field("real", U(m.real))
      .field("binary_names", S(m.binary_names))
      .field("spin_names", S(m.spin_names))
      .field("integer_names", S(m.integer_names))
      .field("real_names", S(m.real_names))
      .field("integer_bounds_bounded_lower", m.integer_bounds_bounded_lower)
      .field("integer_bounds_bounded_upper", m.integer_bounds_bounded_upper)
      .field("integer_bounds_lower", D(m.integer_bounds_lower))
      .field("integer_bounds_upper", D(m.integer_bounds_upper))
      .field("real_bounds_bounded_lower", m.real_bounds_bounded_lower)
      .field("real_bounds_bounded_upper", m.real_bounds_bounded_upper)
      .field("real_bounds_lower", D(m.real_bounds_lower))
      .field("real_bounds_upper", D(m.real_bounds_upper))
      .finish();
  return out;
}

}  // namespace tessaro_hashing
