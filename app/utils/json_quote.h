#pragma once

#include <string>
#include <string_view>

namespace skerrow::json {

// Appends UTF-8 text as a quoted JSON string, escaped as json::write escapes it: short forms
// for \b \t \n \f \r, \u00xx for other controls, everything else as it stands. For writers
// that build their own JSON text (canonical forms, streamed records).
void appendQuoted(std::string& out, std::string_view text);

}  // namespace skerrow::json
