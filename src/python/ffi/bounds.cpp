// Bounds travel as a capsule of their shared content (which keeps its form); `PyUnbounded` as a
// text.
#include "python/bounds/bounds.hpp"
#include "python/ffi/capsule_members.hpp"

namespace tessaro_python::ffi {
namespace {

CapsuleMembers<bounds::PyBounds, "builtins.capsule.PyBounds"> bounds_capsule;

// The one way an instance of `PyUnbounded` comes to exist.
struct UnboundedTexts {
  static constexpr std::size_t count = 1;
  static constexpr const char* refusal = "unknown unbounded capsule: ";
  static std::string_view text(std::size_t) { return "builtins.capsule.unbounded"; }
  static bounds::PyUnbounded::Content value(std::size_t) { return {}; }
  static std::size_t index(const bounds::PyUnbounded::Content&) { return 0; }
};
TextCapsuleMembers<bounds::PyUnbounded, UnboundedTexts> unbounded_capsule;

}  // namespace
}  // namespace tessaro_python::ffi
