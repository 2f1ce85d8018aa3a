#include "utils/cjk_text.h"

namespace skerrow {

bool isCjkDominant(const QString& text) {
    int cjk = 0;
    int latin = 0;
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if ((u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF) || (u >= 0x3000 && u <= 0x303F))
            ++cjk;
        else if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z'))
            ++latin;
    }
    return cjk > latin;
}

}  // namespace skerrow
