// The kind of constraint a comparator makes, as specifications name it.
#pragma once

#include "types/enums.hpp"

namespace tessaro_core {

inline tessaro_types::Ctype ctype_of(tessaro_types::Comparator comparator) noexcept {
  switch (comparator) {
    case tessaro_types::Comparator::Eq: return tessaro_types::Ctype::Equality;
    case tessaro_types::Comparator::Le: return tessaro_types::Ctype::LessEqual;
    case tessaro_types::Comparator::Ge: break;
  }
  return tessaro_types::Ctype::GreaterEqual;
}

}  // namespace tessaro_core
