// The quoted form of a text inside debug texts.
#pragma once

#include <string>
#include <string_view>

namespace tessaro_error {

// Appends `text` between double quotes, escaping `"` `\` and control characters: \" \\ \n \r \t
// \0, and \u{XX} (lower-case hex, no leading zeros) for every other control character (C0, DEL
// and C1). Everything else, non-ASCII included, is copied as it is.
void append_debug_quoted(std::string& out, std::string_view text);

}  // namespace tessaro_error
