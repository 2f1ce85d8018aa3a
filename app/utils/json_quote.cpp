#include "utils/json_quote.h"

namespace skerrow::json {

void appendQuoted(std::string& out, std::string_view text) { appendQuotedTo(out, text); }

}  // namespace skerrow::json
