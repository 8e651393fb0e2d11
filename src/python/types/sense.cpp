// `PySense`: the optimisation sense.
#include "python/types/enum_class.hpp"

namespace tessaro_python::types {

const frame::Binding<PySense> sense_binding{EnumMembers<SenseTraits>::intrinsic};

}  // namespace tessaro_python::types
