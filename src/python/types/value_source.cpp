// `PyValueSource`: which value list of a solution a statistic reads.
#include "python/types/enum_class.hpp"

namespace tessaro_python::types {

template struct EnumClass<ValueSourceTraits>;

}  // namespace tessaro_python::types
