// `PyVtype`: variable types.
#include "python/types/enum_class.hpp"

namespace tessaro_python::types {

template struct EnumClass<VtypeTraits>;

}  // namespace tessaro_python::types
