/*
 * Puts the printers for environments, variable handles and the two kinds of bounds on top of free
 * text builders. Each printer appends its builder's whole result to the caller's string, so text
 * already there stays in front. The print options are left unread.
 */
#include "io/format.hpp"

#include "io/texts.hpp"

namespace tessaro_io {

// Takes no lock here: the caller keeps its read guard alive until this returns.
void CustomFormat<Environment>::fmt(const Environment& env, std::string& out, const FormatOpt&) {
  out += environment_text(env);
}
void CustomFormat<Environment>::dbg(const Environment& env, std::string& out, const FormatOpt&) {
  out += environment_debug_text(env);
}

void CustomFormat<VarRef>::fmt(const VarRef& var, std::string& out, const FormatOpt&) { out += variable_text(var); }
void CustomFormat<VarRef>::dbg(const VarRef& var, std::string& out, const FormatOpt&) {
  out += variable_debug_text(var);
}

void CustomFormat<tessaro_types::Bounds>::fmt(const tessaro_types::Bounds& bounds, std::string& out,
                                              const FormatOpt&) {
  out += bounds_text(bounds);
}

void CustomFormat<tessaro_types::LazyBounds>::fmt(const tessaro_types::LazyBounds& bounds, std::string& out,
                                                  const FormatOpt&) {
  out += lazy_bounds_text(bounds);
}
void CustomFormat<tessaro_types::LazyBounds>::dbg(const tessaro_types::LazyBounds& bounds, std::string& out,
                                                  const FormatOpt&) {
  out += lazy_bounds_debug_text(bounds);
}

}  // namespace tessaro_io
