// `PyComparator`: constraint comparators.
#include "python/types/enum_class.hpp"

namespace tessaro_python::types {

template struct EnumClass<ComparatorTraits>;

}  // namespace tessaro_python::types
