// Replacing every occurrence of a text, as printers post-process the texts they assemble.
#pragma once

#include <string>
#include <string_view>

namespace tessaro_types {

// Every occurrence of `from` (non-empty) in `text` replaced by `to`, found left to right without
// overlapping; the replacements are not searched again.
void replace_all(std::string& text, std::string_view from, std::string_view to);

}  // namespace tessaro_types
