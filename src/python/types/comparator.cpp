// `PyComparator`: constraint comparators.
#include "python/types/enum_class.hpp"

namespace tessaro_python::types {

const frame::Binding<PyComparator> comparator_binding{EnumMembers<ComparatorTraits>::intrinsic};

}  // namespace tessaro_python::types
