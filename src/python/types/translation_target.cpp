// `PyTranslationTarget`: translation formats.
#include "python/types/enum_class.hpp"

namespace tessaro_python::types {

const frame::Binding<PyTranslationTarget> translation_target_binding{EnumMembers<TranslationTargetTraits>::intrinsic};

}  // namespace tessaro_python::types
