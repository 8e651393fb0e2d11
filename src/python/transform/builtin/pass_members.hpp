// What the built-in analysis and transformation classes share: the model argument of `run` and
// `forward` (a `PyModel` or an object of a subclass, no `_m` attribute, taken as a plain copy that
// shares the environment), and `name()` and the key lists as new values on every call.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "python/args/adapter.hpp"
#include "python/model/model.hpp"

namespace tessaro_python::transform {

using PassModel = args::Adapter<model::PyModel, "", "", &model::clone_content>;

inline std::vector<std::string> key_list(std::span<const std::string> keys) { return {keys.begin(), keys.end()}; }

template <class D>
struct PassIdentity {
  using Content = typename D::Content;

  static std::string_view name(const Content& pass) { return pass.name(); }
  static std::vector<std::string> requires_(const Content& pass) { return key_list(pass.requires_()); }
  static std::vector<std::string> invalidates(const Content& pass) { return key_list(pass.invalidates()); }
  static std::vector<std::string> provides(const Content& pass) { return key_list(pass.provides()); }
};

// The constructor of a pass that holds nothing.
template <class D>
typename D::Content new_pass() {
  return {};
}

}  // namespace tessaro_python::transform
