#pragma once

// The inline completion's ghost text: one faint italic line at the caret, an overlay entry
// that takes no mouse input. accept() hands the whole suggestion to the accept callback.

#include "utils/app_api.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <functional>

namespace skerrow::kit {
class OverlayHost;
}

namespace skerrow {

class SKERROW_APP_API AiGhostTextController {
public:
    static constexpr int kMaxShownChars = 120;
    static constexpr int kMinRoom = 40;
    static constexpr int kMaxRoom = 2000;

    AiGhostTextController() = default;
    ~AiGhostTextController() { dismiss(); }
    AiGhostTextController(const AiGhostTextController&) = delete;
    AiGhostTextController& operator=(const AiGhostTextController&) = delete;

    // anchor: global coordinates of the caret's top-right corner.
    void show(QPoint anchor, const QFont& style, const QColor& color, const QString& requestId,
              std::function<void(const QString&)> onAccept, int room, kit::OverlayHost& overlay, const QString& text);
    void updateText(const QString& text);
    void accept();
    void dismiss();

    bool isShown() const { return shown_; }
    const QString& text() const { return text_; }
    const QString& requestId() const { return requestId_; }
    int repaints() const { return repaints_; }
    // The line as drawn (first line, cut to 120 characters with "..."), and its widget.
    static QString shownLine(const QString& text);
    QLabel* label() const { return label_; }

private:
    void refresh();

    bool shown_ = false;
    QString text_;
    QString requestId_;
    QColor color_;
    int room_ = kMinRoom;
    std::function<void(const QString&)> onAccept_;
    kit::OverlayHost* overlay_ = nullptr;
    QPointer<QLabel> label_;
    int repaints_ = 0;
};

}  // namespace skerrow
