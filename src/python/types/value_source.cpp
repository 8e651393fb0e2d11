// `PyValueSource`: which value list of a solution a statistic reads.
#include "python/types/enum_class.hpp"

namespace tessaro_python::types {

const frame::Binding<PyValueSource> value_source_binding{EnumMembers<ValueSourceTraits>::intrinsic};

}  // namespace tessaro_python::types
