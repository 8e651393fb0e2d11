// Concrete bounds print 'Bounds(lower=0, upper=Unbounded)' for both str() and repr(); lazy bounds
// print their sides as given, with repr() 'LazyBounds(lower=None, upper=5)'.
#include "python/bounds/bounds.hpp"
#include "python/frame/bind.hpp"

namespace tessaro_io {

using tessaro_python::bounds::BoundsContent;

void CustomFormat<BoundsContent>::fmt(const BoundsContent& bounds, std::string& out, const FormatOpt& opt) {
  std::visit([&](const auto& form) { CustomFormat<std::decay_t<decltype(form)>>::fmt(form, out, opt); }, bounds.form);
}

void CustomFormat<BoundsContent>::dbg(const BoundsContent& bounds, std::string& out, const FormatOpt& opt) {
  std::visit([&](const auto& form) { CustomFormat<std::decay_t<decltype(form)>>::dbg(form, out, opt); }, bounds.form);
}

}  // namespace tessaro_io

namespace tessaro_python::bounds {
namespace {

const frame::Block<PyBounds, frame::Str, frame::Repr> io_block;

}  // namespace
}  // namespace tessaro_python::bounds
