// `constraint.name = text`: a checked new name, which ends the automatic naming for good.
#include <string>
#include <utility>

#include "python/args/elementary.hpp"
#include "python/constraint/constraint.hpp"
#include "python/frame/bind.hpp"

namespace tessaro_python::constraint {
namespace {

// The value is converted before the object is borrowed.
void set_name(const PyConstraint::Content& cell, std::string name) { cell.write()->set_name(std::move(name)); }

const frame::Block<PyConstraint, frame::Setter<"name", &set_name, args::Str>> setter_block;

}  // namespace
}  // namespace tessaro_python::constraint
