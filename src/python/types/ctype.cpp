// `PyCtype`: constraint types.
#include "python/types/enum_class.hpp"

namespace tessaro_python::types {

const frame::Binding<PyCtype> ctype_binding{EnumMembers<CtypeTraits>::intrinsic};

}  // namespace tessaro_python::types
