#pragma once
// Texts long enough to be seen in the heap (test::heap::watch): a harbour log of a length, and a
// board's text card of 8 MiB of it, the length the board heap tests count blocks against.

#include "utils/json.h"

#include <QString>

namespace skerrow::test {

inline constexpr int kLongCardLength = 8 * 1024 * 1024;

inline QString harbourLog(int length) { return QStringLiteral("Harbour log. ").repeated(length / 13 + 1).left(length); }

inline QString longCardText() { return harbourLog(kLongCardLength); }

// The card "log" of type "text" holding the text.
inline json::Object longTextCard(const QString& text = longCardText()) {
    json::Object card;
    card["id"] = "log";
    card["type"] = "text";
    card["text"] = json::str(text);
    return card;
}

}  // namespace skerrow::test
