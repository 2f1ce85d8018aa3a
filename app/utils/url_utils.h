#pragma once

#include <QString>

namespace skerrow {

struct SanitizedUrl {
    QString text;
    bool changed = false;  // at least one character was replaced
};

// Replaces the full-width forms of ": / . ? & = % # @" that a Chinese input method
// types by their ASCII characters; nothing else is touched.
SanitizedUrl sanitizeFullwidthUrl(const QString& text);

}  // namespace skerrow
