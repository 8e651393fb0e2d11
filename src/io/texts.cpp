#include <cinttypes>
#include <cstdio>

#include "error/debug_quote.hpp"
#include "error/error.hpp"
#include "io/texts.hpp"
#include "types/number_text.hpp"

namespace tessaro_io {

using tessaro_types::Bound;

namespace {

// A number where zero of either sign prints "0".
std::string number_or_zero(double value) { return value == 0.0 ? "0" : tessaro_types::plain_text(value); }

std::string bound_text(const Bound& bound) {
  return bound.is_bounded() ? number_or_zero(bound.value()) : "Unbounded";
}

std::string lazy_side(const std::optional<Bound>& side) {
  if (!side) return "None";
  return side->is_bounded() ? tessaro_types::plain_text(side->value()) : "Unbounded";
}

void append_bound_debug(std::string& out, const Bound& bound) {
  if (bound.is_bounded()) {
    out += "Bounded(";
    tessaro_types::append_debug(out, bound.value());
    out += ')';
  } else {
    out += "Unbounded";
  }
}

}  // namespace

std::string constraint_text(const Constraint& constraint) {
  return write_expression_text(constraint.lhs()) + " " + std::string(tessaro_types::to_string(constraint.comparator())) +
         " " + number_or_zero(constraint.rhs());
}

std::string collection_text(const ConstraintCollection& collection) {
  std::vector<std::string> rows;
  rows.reserve(collection.size());
  for (const auto& [key, constraint] : collection) rows.push_back(key + ": " + constraint_text(constraint));
  if (rows.empty()) return "{}";
  if (rows.size() == 1) return "{" + rows[0] + "}";
  std::string out = "{\n";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) out += '\n';
    out += "  " + rows[i] + ",";
  }
  out += "\n}";
  return out;
}

std::string environment_text(const Environment& env) {
  std::string out = "Environment " + std::to_string(env.id()) + "\n  ";
  bool first = true;
  for (const auto& entry : env.vars()) {
    if (!first) out += ", ";
    first = false;
    out += entry.second.name.str();
  }
  return out;
}

std::string environment_debug_text(const Environment& env) {
  std::string out = "Environment { id: " + std::to_string(env.id()) + ", variables: {";
  bool first = true;
  for (const auto& [id, variable] : env.vars()) {
    if (!first) out += ", ";
    first = false;
    out += std::to_string(id) + ": Variable { name: VarName(";
    tessaro_error::append_debug_quoted(out, variable.name.view());
    out += "), vtype: ";
    out += tessaro_types::to_string(variable.vtype);
    out += ", bounds: Bounds { lower: ";
    append_bound_debug(out, variable.bounds.lower);
    out += ", upper: ";
    append_bound_debug(out, variable.bounds.upper);
    out += " }, inverted: ";
    out += variable.inverted ? "Some(" + std::to_string(*variable.inverted) + ")" : "None";
    out += " }";
  }
  out += "}, lookup: {";
  first = true;
  for (const auto& [id, variable] : env.vars()) {
    if (!first) out += ", ";
    first = false;
    tessaro_error::append_debug_quoted(out, variable.name.view());
    out += ": " + std::to_string(id);
  }
  out += "}, next_idx: " + std::to_string(env.next_id()) + " }";
  return out;
}

std::string variable_text(const VarRef& var) {
  auto env = var.env().read();
  const Variable* variable = env->find(var.id());
  if (variable == nullptr) return "<deleted>";
  std::string out = variable->name.str() + ": " + std::string(tessaro_types::to_string(variable->vtype));
  if (variable->vtype == Vtype::Integer || variable->vtype == Vtype::Real) {
    const Bound& lower = variable->bounds.lower;
    const Bound& upper = variable->bounds.upper;
    if (lower.is_bounded() && upper.is_bounded()) {
      out += "(lower=" + number_or_zero(lower.value()) + ", upper=" + number_or_zero(upper.value()) + ")";
    } else if (lower.is_bounded()) {
      out += "(lower=" + number_or_zero(lower.value()) + ")";
    } else if (upper.is_bounded()) {
      out += "(upper=" + number_or_zero(upper.value()) + ")";
    }
  }
  return out;
}

std::string variable_debug_text(const VarRef& var) {
  auto env = var.env().read();
  const Variable* variable = env->find(var.id());
  if (variable == nullptr) {
    return "DeletedVariable(id=" + std::to_string(var.id()) + ", env=" + std::to_string(env->id()) + ")";
  }
  return "Variable(name=\"" + variable->name.str() + "\", vtype=" + std::string(tessaro_types::to_string(variable->vtype)) +
         ", id=" + std::to_string(var.id()) + ", env=" + std::to_string(env->id()) + ")";
}

std::string bounds_text(const tessaro_types::Bounds& bounds) {
  return "Bounds(lower=" + bound_text(bounds.lower) + ", upper=" + bound_text(bounds.upper) + ")";
}

std::string lazy_bounds_text(const tessaro_types::LazyBounds& bounds) {
  return "Bounds(lower=" + lazy_side(bounds.lower) + ", upper=" + lazy_side(bounds.upper) + ")";
}

std::string lazy_bounds_debug_text(const tessaro_types::LazyBounds& bounds) {
  return "LazyBounds(lower=" + lazy_side(bounds.lower) + ", upper=" + lazy_side(bounds.upper) + ")";
}

std::string rfc3339(const solution::WallTime& time) {
  // Days since the epoch to a civil date (proleptic Gregorian calendar).
  std::int64_t days = time.seconds / 86400;
  std::int64_t rest = time.seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    days -= 1;
  }
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  if (year < 0 || year > 9999 || time.nanos >= 1000000000u) throw tessaro_error::formatting_failed();
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04" PRId64 "-%02" PRId64 "-%02" PRId64 "T%02" PRId64 ":%02" PRId64
                ":%02" PRId64, year, month, day, rest / 3600, rest / 60 % 60, rest % 60);
  std::string out = buffer;
  if (time.nanos != 0) {
    std::snprintf(buffer, sizeof buffer, ".%09u", static_cast<unsigned>(time.nanos));
    std::string fraction = buffer;
    while (fraction.back() == '0') fraction.pop_back();
    out += fraction;
  }
  out += 'Z';
  return out;
}

std::string timing_text(const solution::Timing& timing) {
  return "Timing(start=" + rfc3339(timing.start) + ", stop=" + rfc3339(timing.end) +
         ", qpu=" + (timing.qpu ? tessaro_types::plain_text(*timing.qpu) : std::string("None")) + ")";
}

}  // namespace tessaro_io
