#pragma once

// Editor toasts: a short message with an icon over the editor in the page colours, centred
// 40 % down the editor, shown for 1.5 s, each replacing the one before. The pill ignores the
// pointer and is readable as accessible text while shown.

#include "utils/app_api.h"

#include <QColor>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace skerrow::rich {

class SKERROW_APP_API EditorToast {
public:
    static constexpr qint64 kShowMs = 1500;

    // Shows the message over host; iconName is a freedesktop icon name (a glyph stands in
    // where the theme has none). paper: the page colour (the host's base colour when none);
    // the ink is black or white, whichever reads on it. durationMs 0: kShowMs.
    static void show(QWidget* host, const QString& message, const QString& iconName = {},
                     std::optional<QColor> paper = std::nullopt, qint64 durationMs = 0);
    static void hide(QWidget* host);
    // The message shown over host now, or empty.
    static QString current(const QWidget* host);
    // Black on a light paper, white on a dark one.
    static QColor inkFor(const QColor& paper);
    // Told of every toast shown (tools trace them); one observer per process.
    static void setObserver(std::function<void(const QString& message)> observer);
};

}  // namespace skerrow::rich
