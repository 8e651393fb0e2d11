/*
 * Reaches a variable's record through the shared environment and its id. The reading methods take
 * a read guard just for the lookup and keep no copy of the record, so a handle cannot go stale
 * unnoticed. Negation is the one path that may take the write guard, to insert a partner.
 */
#include "core/var_ref.hpp"

#include "util/siphash.hpp"
#include "error/error.hpp"
#include "error/fault.hpp"

namespace tessaro_core {

using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;

void VarRef::check_living_locked() const { env_.read()->get(id_); }

std::string VarRef::name() const { return env_.read()->get(id_).name.str(); }

Vtype VarRef::vtype() const { return env_.read()->get(id_).vtype; }

Bounds VarRef::bounds() const { return env_.read()->get(id_).bounds; }

std::optional<VarRef> VarRef::inverted() const {
  std::optional<VarId> partner = env_.read()->get(id_).inverted;
  if (!partner) return std::nullopt;
  return VarRef(env_, *partner);
}

Variable VarRef::to_variable() const { return env_.read()->get(id_); }

bool VarRef::evaluate(double value) const {
  // An unbounded end sets no limit: with lower bound 0 and no upper bound, 7 passes and -1 fails.
  // NaN fails as soon as one end is bounded.
  const Bounds b = bounds();
  return (!b.lower.is_bounded() || value >= b.lower.value()) && (!b.upper.is_bounded() || value <= b.upper.value());
}

std::uint64_t hash_var_name(std::string_view name) noexcept {
  tessaro_util::SipHasher13 hasher;
  hasher.write(name);
  hasher.write_uint8(0xff);
  return hasher.finish();
}

std::uint64_t VarRef::hash() const {
  // The guard is a named local because the name's view points into the record and must stay valid
  // until the hash is done.
  auto env = env_.read();
  return hash_var_name(env->get(id_).name.view());
}

bool operator==(const VarRef& a, const VarRef& b) { return a.id_ == b.id_ && a.env_.equal_contents(b.env_); }

VarRef VarRef::operator~() const {
  // Both fields are copied out so that the read guard ends with the block, before the write guard
  // is asked for.
  Vtype vtype;
  std::optional<VarId> partner;
  {
    auto env = env_.read();
    const Variable& variable = env->get(id_);
    vtype = variable.vtype;
    partner = variable.inverted;
  }
  switch (vtype) {
    case Vtype::Binary:
      if (partner) return VarRef(env_, *partner);
      {
        auto env = env_.write();
        env->get(id_);  // it may have been removed since it was read
        return VarRef(env_, env->insert_inverted(id_));
      }
    case Vtype::InvertedBinary:
      TESSARO_CHECK(partner.has_value(), "an inverted binary variable without its binary variable");
      return VarRef(env_, *partner);
    case Vtype::Spin:
    case Vtype::Integer:
    case Vtype::Real:
      break;
  }
  throw TessaroError(ErrorKind::UnsupportedOperation, "not");
}

}  // namespace tessaro_core
