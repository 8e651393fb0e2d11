// The texts of bounds, specifications, constraints, collections, environments, variables and the
// pieces of solutions.
#include <cinttypes>
#include <cstdio>

#include "error/debug_quote.hpp"
#include "error/error.hpp"
#include "io/format.hpp"
#include "types/number_text.hpp"

namespace tessaro_io {

using namespace tessaro_core;
using namespace tessaro_core::solution;
using namespace tessaro_core::term;
using tessaro_types::Bound;

namespace {

// A number where zero of either sign prints "0".
std::string number_or_zero(double value) { return value == 0.0 ? "0" : tessaro_types::plain_text(value); }

// Goes through number_or_zero, so a bound of -0.0 reads "0" here, while the formatter of a Bound
// on its own hands its value on unchanged.
std::string bound_text(const Bound& bound) {
  return bound.is_bounded() ? number_or_zero(bound.value()) : "Unbounded";
}

// Keeps three states apart: a side that was not given prints "None", a given but infinite one
// "Unbounded", and a finite one its number.
void append_lazy_side(std::string& out, const std::optional<Bound>& side) {
  if (side) {
    CustomFormat<Bound>::fmt(*side, out, FormatOpt::standard());
  } else {
    out += "None";
  }
}

void append_lazy_bounds(std::string& out, const char* name, const tessaro_types::LazyBounds& bounds) {
  out += name;
  out += "(lower=";
  append_lazy_side(out, bounds.lower);
  out += ", upper=";
  append_lazy_side(out, bounds.upper);
  out += ')';
}

// The name carries its own leading ", " for each field but the first, since nothing here writes a
// separator. The callback is called only when a value is set and appends to the output itself.
template <typename T, typename Text>
void append_spec(std::string& out, const char* name, const std::optional<T>& value, Text text) {
  out += name;
  out += '=';
  if (value) {
    text(*value);
  } else {
    out += "None";
  }
}

// RFC 3339 in UTC, fractional seconds without trailing zeros.
std::string rfc3339(const solution::WallTime& time) {
  // Days since the epoch to a civil date (proleptic Gregorian calendar).
  std::int64_t days = time.seconds / 86400;
  // Division truncates toward zero, so a time before the epoch leaves a negative remainder. One
  // second before it gives days 0 and rest -1, which become days -1 and rest 86399, that is
  // 23:59:59 on the day before.
  std::int64_t rest = time.seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    days -= 1;
  }
  // Counts days from 1 March of year 0, so that a leap day falls at the end of the counted year
  // and needs no special case in the month arithmetic.
  const std::int64_t z = days + 719468;
  // Rounds down for negative day counts too: z = -1 gives era -1, and the day within the 400-year
  // era, doe, stays in 0 to 146096.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing by 365. The last term matters only on the final day of
  // an era: doe 146096 gives 145999 / 365 = 399, where without it the result would be 400.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  // The day within a year that starts on 1 March, so 0 is 1 March and 306 is 1 January.
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months are counted from March as 0, and each run of five from there has 153 days. For the
  // epoch, doy 306 gives mp 10, then day 306 - 306 + 1 = 1 and month 10 - 9 = 1.
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so they belong to the next civil year: for
  // the epoch, 369 + 4 * 400 + 1 = 1970.
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  // The format has room for exactly four year digits and nine fraction digits, so values beyond
  // that are refused before any text is made.
  if (year < 0 || year > 9999 || time.nanos >= 1000000000u) throw tessaro_error::formatting_failed();
  char buffer[64];
  // The remainder lies in 0 to 86399 here, so 45005 splits into 12:30:05. With the year checked,
  // the text has 19 characters and fits the buffer.
  std::snprintf(buffer, sizeof buffer, "%04" PRId64 "-%02" PRId64 "-%02" PRId64 "T%02" PRId64 ":%02" PRId64
                ":%02" PRId64, year, month, day, rest / 3600, rest / 60 % 60, rest % 60);
  std::string out = buffer;
  if (time.nanos != 0) {
    // Padding to nine digits keeps the leading zeros that give the fraction its size: 5000000
    // becomes ".005000000", then ".005". As nanos is not 0, some digit other than '0' stops the
    // trimming before it reaches the point.
    std::snprintf(buffer, sizeof buffer, ".%09u", static_cast<unsigned>(time.nanos));
    std::string fraction = buffer;
    while (fraction.back() == '0') fraction.pop_back();
    out += fraction;
  }
  out += 'Z';
  return out;
}

}  // namespace

// ---- value types ----

void CustomFormat<Bound>::fmt(const Bound& bound, std::string& out, const FormatOpt&) {
  if (bound.is_bounded()) {
    tessaro_types::append_plain(out, bound.value());
  } else {
    out += "Unbounded";
  }
}

void CustomFormat<Bound>::dbg(const Bound& bound, std::string& out, const FormatOpt&) {
  if (bound.is_bounded()) {
    out += "Bounded(";
    tessaro_types::append_debug(out, bound.value());
    out += ')';
  } else {
    out += "Unbounded";
  }
}

void CustomFormat<tessaro_types::Bounds>::fmt(const tessaro_types::Bounds& bounds, std::string& out,
                                              const FormatOpt&) {
  out += "Bounds(lower=" + bound_text(bounds.lower) + ", upper=" + bound_text(bounds.upper) + ")";
}

void CustomFormat<tessaro_types::Bounds>::dbg(const tessaro_types::Bounds& bounds, std::string& out,
                                              const FormatOpt& opt) {
  fmt(bounds, out, opt);
}

void CustomFormat<tessaro_types::LazyBounds>::fmt(const tessaro_types::LazyBounds& bounds, std::string& out,
                                                  const FormatOpt&) {
  append_lazy_bounds(out, "Bounds", bounds);
}

// The name is the sole difference from the plain text, so only the debug text tells lazy bounds
// from resolved ones.
void CustomFormat<tessaro_types::LazyBounds>::dbg(const tessaro_types::LazyBounds& bounds, std::string& out,
                                                  const FormatOpt&) {
  append_lazy_bounds(out, "LazyBounds", bounds);
}

void CustomFormat<tessaro_types::Specs>::fmt(const tessaro_types::Specs& specs, std::string& out,
                                             const FormatOpt& opt) {
  const auto count = [&](std::uint64_t n) { out += std::to_string(n); };
  // The parameter's type is a const reference; decaying it gives the bare member type on which the
  // formatter is specialised, so one lambda serves both the vtype and the constraints field.
  const auto set = [&](const auto& members) { CustomFormat<std::decay_t<decltype(members)>>::fmt(members, out, opt); };
  out += "ModelSpecs(";
  append_spec(out, "sense", specs.sense, [&](tessaro_types::Sense s) { out += to_string(s); });
  append_spec(out, ", vtype", specs.vtype, set);
  append_spec(out, ", constraints", specs.constraints, set);
  append_spec(out, ", max_degree", specs.max_degree, count);
  append_spec(out, ", max_constraint_degree", specs.max_constraint_degree, count);
  append_spec(out, ", max_num_variables", specs.max_num_variables, count);
  out += ')';
}

void CustomFormat<tessaro_types::Specs>::dbg(const tessaro_types::Specs& specs, std::string& out,
                                             const FormatOpt& opt) {
  fmt(specs, out, opt);
}

void CustomFormat<tessaro_types::VtypeIter>::fmt(const tessaro_types::VtypeIter& iter, std::string& out,
                                                 const FormatOpt& opt) {
  dbg(iter, out, opt);
}

void CustomFormat<tessaro_types::VtypeIter>::dbg(const tessaro_types::VtypeIter& iter, std::string& out,
                                                 const FormatOpt&) {
  // Reads the number of items left without advancing the iterator, so printing it does not disturb
  // an iteration under way.
  out += "VtypeIter { len: " + std::to_string(iter.num_remaining()) + " }";
}

// ---- constraints and collections ----

void CustomFormat<Constraint>::fmt(const Constraint& constraint, std::string& out, const FormatOpt& opt) {
  CustomFormat<Expression>::fmt(constraint.lhs(), out, opt);
  out += ' ';
  out += tessaro_types::to_string(constraint.comparator());
  out += ' ';
  out += number_or_zero(constraint.rhs());
}

void CustomFormat<Constraint>::dbg(const Constraint& constraint, std::string& out, const FormatOpt& opt) {
  fmt(constraint, out, opt);
}

// The Structure wrapper selects the field-by-field form, for plain and debug text alike; a bare
// Constraint prints as a formula in both.
void CustomFormat<Structure<Constraint>>::fmt(const Structure<Constraint>& constraint, std::string& out,
                                              const FormatOpt& opt) {
  dbg(constraint, out, opt);
}

void CustomFormat<Structure<Constraint>>::dbg(const Structure<Constraint>& structure, std::string& out,
                                              const FormatOpt& opt) {
  const Constraint& constraint = structure.value;
  out += "Constraint { lhs: ";
  CustomFormat<Expression>::dbg(constraint.lhs(), out, opt);
  out += ", rhs: ";
  tessaro_types::append_debug(out, constraint.rhs());
  out += ", comparator: ";
  out += tessaro_types::variant_name(constraint.comparator());
  out += ", name: ";
  tessaro_error::append_debug_quoted(out, constraint.name());
  out += ", auto_name: ";
  out += constraint.auto_name() ? "true" : "false";
  out += " }";
}

void CustomFormat<ConstraintCollection>::fmt(const ConstraintCollection& collection, std::string& out,
                                             const FormatOpt& opt) {
  std::vector<std::string> rows;
  rows.reserve(collection.size());
  // The label of a row is the key in the collection, not the name stored in the constraint. All
  // rows are built before any output, so a formatter that throws leaves the output untouched.
  for (const auto& [key, constraint] : collection) rows.push_back(key + ": " + format_plain(constraint, opt));
  if (rows.empty()) {
    out += "{}";
    return;
  }
  if (rows.size() == 1) {
    out += "{" + rows[0] + "}";
    return;
  }
  out += "{\n";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) out += '\n';
    // The comma follows each row, the last one included, while the line break goes between rows:
    // "{", "  c0: x <= 1,", "  c1: y <= 2,", "}" on four lines.
    out += "  " + rows[i] + ",";
  }
  out += "\n}";
}

void CustomFormat<ConstraintCollection>::dbg(const ConstraintCollection& collection, std::string& out,
                                             const FormatOpt& opt) {
  out += "ConstraintCollection { data: {";
  append_joined(out, collection, ", ", [&](const auto& entry) {
    tessaro_error::append_debug_quoted(out, entry.first);
    out += ": ";
    CustomFormat<Structure<Constraint>>::dbg(structure(entry.second), out, opt);
  });
  out += "} }";
}

// ---- environments and variables ----

void CustomFormat<Environment>::fmt(const Environment& env, std::string& out, const FormatOpt&) {
  out += "Environment " + std::to_string(env.id()) + "\n  ";
  append_joined(out, env.vars(), ", ", [&](const auto& entry) { out += entry.second.name.str(); });
}

void CustomFormat<Environment>::dbg(const Environment& env, std::string& out, const FormatOpt& opt) {
  out += "Environment { id: " + std::to_string(env.id()) + ", variables: {";
  append_joined(out, env.vars(), ", ", [&](const auto& entry) {
    const Variable& variable = entry.second;
    out += std::to_string(entry.first) + ": Variable { name: VarName(";
    tessaro_error::append_debug_quoted(out, variable.name.view());
    out += "), vtype: ";
    out += tessaro_types::to_string(variable.vtype);
    out += ", bounds: Bounds { lower: ";
    CustomFormat<Bound>::dbg(variable.bounds.lower, out, opt);
    out += ", upper: ";
    CustomFormat<Bound>::dbg(variable.bounds.upper, out, opt);
    out += " }, inverted: ";
    // Dereferenced only when set; the number it holds is printed in the form "Some(7)".
    out += variable.inverted ? "Some(" + std::to_string(*variable.inverted) + ")" : "None";
    out += " }";
  });
  out += "}, lookup: {";
  // Not a separate index being read: the name-to-id map is written from the same variables as
  // above, with key and value swapped, and so in their order rather than sorted by name.
  append_joined(out, env.vars(), ", ", [&](const auto& entry) {
    tessaro_error::append_debug_quoted(out, entry.second.name.view());
    out += ": " + std::to_string(entry.first);
  });
  out += "}, next_idx: " + std::to_string(env.next_id()) + " }";
}

void CustomFormat<VarRef>::fmt(const VarRef& var, std::string& out, const FormatOpt&) {
  // The result of read() stays in a local for the whole function, because the variable pointer
  // found below refers to an entry of that environment.
  auto env = var.env().read();
  const Variable* variable = env->find(var.id());
  if (variable == nullptr) {
    out += "<deleted>";
    return;
  }
  out += variable->name.str() + ": " + std::string(tessaro_types::to_string(variable->vtype));
  // Bounds are shown for these two types only; a variable of another type ends after its type
  // name, whatever its bounds hold.
  if (variable->vtype == Vtype::Integer || variable->vtype == Vtype::Real) {
    const Bound& lower = variable->bounds.lower;
    const Bound& upper = variable->bounds.upper;
    // An unbounded side is left out instead of being named: "z: Integer(lower=0)" with no upper
    // bound, and just "z: Integer" with neither.
    if (lower.is_bounded() && upper.is_bounded()) {
      out += "(lower=" + number_or_zero(lower.value()) + ", upper=" + number_or_zero(upper.value()) + ")";
    } else if (lower.is_bounded()) {
      out += "(lower=" + number_or_zero(lower.value()) + ")";
    } else if (upper.is_bounded()) {
      out += "(upper=" + number_or_zero(upper.value()) + ")";
    }
  }
}

void CustomFormat<VarRef>::dbg(const VarRef& var, std::string& out, const FormatOpt&) {
  auto env = var.env().read();
  const Variable* variable = env->find(var.id());
  if (variable == nullptr) {
    // The id comes from the handle, as there is no entry left to ask; the environment itself is
    // still there to give its own id.
    out += "DeletedVariable(id=" + std::to_string(var.id()) + ", env=" + std::to_string(env->id()) + ")";
    return;
  }
  out += "Variable(name=\"" + variable->name.str() + "\", vtype=" +
         std::string(tessaro_types::to_string(variable->vtype)) + ", id=" + std::to_string(var.id()) +
         ", env=" + std::to_string(env->id()) + ")";
}

// The handle's own texts make no liveness check but the plain text's name lookup.
void CustomFormat<Structure<VarRef>>::fmt(const Structure<VarRef>& structure, std::string& out, const FormatOpt&) {
  auto env = structure.value.env().read();
  const Variable* variable = env->find(structure.value.id());
  out += variable == nullptr ? "<deleted>" : "Var(" + variable->name.str() + ")";
}

void CustomFormat<Structure<VarRef>>::dbg(const Structure<VarRef>& structure, std::string& out, const FormatOpt&) {
  // Uses just the ids that the handle gives, without opening the environment, so the text is the
  // same before and after the variable is removed.
  out += "Var(id=" + std::to_string(structure.value.id()) + ", env_id=" + std::to_string(structure.value.env_id()) +
         ")";
}

// ---- pieces of solutions ----

void CustomFormat<Assignment>::fmt(const Assignment& value, std::string& out, const FormatOpt&) {
  if (!value.is_real()) {
    out += std::to_string(value.integer);
    return;
  }
  // Marks where this number begins, since the output may already hold a point from earlier text.
  // After "[0.5, " the value 2 is searched from its own first character, no point is found, and it
  // becomes "2.0".
  const std::size_t start = out.size();
  tessaro_types::append_plain(out, value.real);
  if (out.find('.', start) == std::string::npos) out += ".0";
}

void CustomFormat<Assignment>::dbg(const Assignment& value, std::string& out, const FormatOpt& opt) {
  fmt(value, out, opt);
}

void CustomFormat<SampleView>::fmt(const SampleView& sample, std::string& out, const FormatOpt& opt) {
  out += '[';
  // Each value goes through the Assignment formatter, so integers and reals stay distinguishable
  // within one sample, as in "[1, 2.0]".
  append_joined(out, sample.to_vec(), ", ", [&](const Assignment& value) { CustomFormat<Assignment>::fmt(value, out, opt); });
  out += ']';
}

void CustomFormat<SampleView>::dbg(const SampleView& sample, std::string& out, const FormatOpt& opt) {
  fmt(sample, out, opt);
}

void CustomFormat<Timing>::fmt(const solution::Timing& timing, std::string& out, const FormatOpt&) {
  // The whole text is put together before it is appended, so when rfc3339 refuses one of the
  // times, the output keeps what it had and gains no partial "Timing(".
  out += "Timing(start=" + rfc3339(timing.start) + ", stop=" + rfc3339(timing.end) +
         ", qpu=" + (timing.qpu ? tessaro_types::plain_text(*timing.qpu) : std::string("None")) + ")";
}

void CustomFormat<Timing>::dbg(const solution::Timing& timing, std::string& out, const FormatOpt& opt) {
  fmt(timing, out, opt);
}

}  // namespace tessaro_io
