// `PyTranslationTarget`: translation formats.
#include "python/types/enum_class.hpp"

namespace tessaro_python::types {

template struct EnumClass<TranslationTargetTraits>;

}  // namespace tessaro_python::types
