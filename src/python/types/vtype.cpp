// `PyVtype`: variable types.
#include "python/types/enum_class.hpp"

namespace tessaro_python::types {

const frame::Binding<PyVtype> vtype_binding{EnumMembers<VtypeTraits>::intrinsic};

}  // namespace tessaro_python::types
