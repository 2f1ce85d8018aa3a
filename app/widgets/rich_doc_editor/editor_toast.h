#pragma once

// Editor toasts: a short message with an icon over the editor in the page colours,
// shown for 1.5 s, each replacing the one before. Readable as accessible text while shown.

#include "utils/app_api.h"

#include <QString>

class QWidget;

namespace skerrow::rich {

class SKERROW_APP_API EditorToast {
public:
    static constexpr qint64 kShowMs = 1500;

    // Shows the message over host (bottom centre); iconName is a freedesktop icon name.
    static void show(QWidget* host, const QString& message, const QString& iconName = {});
    // The message shown over host now, or empty.
    static QString current(const QWidget* host);
};

}  // namespace skerrow::rich
