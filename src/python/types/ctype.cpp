// `PyCtype`: constraint types.
#include "python/types/enum_class.hpp"

namespace tessaro_python::types {

template struct EnumClass<CtypeTraits>;

}  // namespace tessaro_python::types
