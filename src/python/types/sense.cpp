// `PySense`: the optimisation sense.
#include "python/types/enum_class.hpp"

namespace tessaro_python::types {

template struct EnumClass<SenseTraits>;

}  // namespace tessaro_python::types
