// Environments with named variables for the tests, each on a new environment of its own.
#pragma once

#include <optional>

#include "core/environment.hpp"
#include "core/var_ref.hpp"

// x, y, z and w (ids 0 to 3), all of one type.
struct Vars {
  explicit Vars(tessaro_types::Vtype vtype = tessaro_types::Vtype::Integer)
      : x(env.insert("x", vtype, std::nullopt)),
        y(env.insert("y", vtype, std::nullopt)),
        z(env.insert("z", vtype, std::nullopt)),
        w(env.insert("w", vtype, std::nullopt)) {}

  tessaro_core::ArcEnv env;
  tessaro_core::VarRef x, y, z, w;
};

// One variable of each type the product rules tell apart, and a second binary and spin variable
// to pair them with: b (id 0), s (1), i (2), r (3), c (4), t (5), and the partner ~b (6).
struct Kinds {
  tessaro_core::ArcEnv env;
  tessaro_core::VarRef b = env.insert("b", tessaro_types::Vtype::Binary, std::nullopt);
  tessaro_core::VarRef s = env.insert("s", tessaro_types::Vtype::Spin, std::nullopt);
  tessaro_core::VarRef i = env.insert("i", tessaro_types::Vtype::Integer, std::nullopt);
  tessaro_core::VarRef r = env.insert("r", tessaro_types::Vtype::Real, std::nullopt);
  tessaro_core::VarRef c = env.insert("c", tessaro_types::Vtype::Binary, std::nullopt);
  tessaro_core::VarRef t = env.insert("t", tessaro_types::Vtype::Spin, std::nullopt);
  tessaro_core::VarRef nb = ~b;
};
