#include "utils/url_utils.h"

namespace skerrow {

SanitizedUrl sanitizeFullwidthUrl(const QString& text) {
    static const std::pair<char16_t, char16_t> table[] = {
        {u'\uFF1A', u':'}, {u'\uFF0F', u'/'}, {u'\uFF0E', u'.'}, {u'\uFF1F', u'?'}, {u'\uFF06', u'&'},
        {u'\uFF1D', u'='}, {u'\uFF05', u'%'}, {u'\uFF03', u'#'}, {u'\uFF20', u'@'},
    };
    SanitizedUrl out{text, false};
    for (const auto& [wide, ascii] : table) {
        if (!out.text.contains(QChar(wide))) continue;
        out.text.replace(QChar(wide), QChar(ascii));
        out.changed = true;
    }
    return out;
}

}  // namespace skerrow
