#pragma once

// The open text box of an ink canvas: an edit field of its own, painted turned by the box's
// rotation over a QTextDocument and a QTextCursor, fed by key and input-method events, with
// the text interface for screen readers. A widget cannot be turned, and a graphics-view proxy
// would cut the field off from the input method and accessibility, so the field paints and
// hit-tests the turned box itself. It lies over the surface, as large as the turned box and its
// handles; presses outside the box fall through to the surface (a tap outside).
//
// Enter commits, Shift+Enter breaks the line, Escape cancels. The box's ring moves it, the
// corner handle resizes it and the round handle above it turns it.

#include "core/ink_canvas/ink_canvas_state.h"
#include "utils/app_api.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QWidget>
#include <memory>
#include <optional>

namespace skerrow {

class SKERROW_APP_API InkTextBoxField : public QWidget {
    Q_OBJECT
public:
    InkTextBoxField(std::shared_ptr<InkCanvasState> state, QColor accent, QWidget* surface);

    QTextDocument& document() { return doc_; }
    QTextCursor& cursor() { return cursor_; }
    const QString& preedit() const { return preedit_; }
    // Follows the state's draft and view (the surface calls it on each change).
    void sync();
    // Where a box-local point lies in widget pixels, and back.
    QPointF toWidget(QPointF boxPoint) const;
    QPointF toBox(QPointF widgetPoint) const;
    QRectF cursorRectInWidget() const;
    int positionAt(QPointF widgetPoint) const;
    void setCursorPosition(int position, bool keepAnchor = false);
    void insertText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    enum class Hit { none, text, ring, resize, rotate };
    Hit hitAt(QPointF widgetPoint) const;
    void applyStyle();
    void textChanged();
    QTransform boxToWidget() const;

    std::shared_ptr<InkCanvasState> state_;
    QColor accent_;
    QTextDocument doc_;
    QTextCursor cursor_;
    QString preedit_;
    qint64 boxId_ = -1;
    TextBoxEntity styled_;
    std::optional<QPointF> dragLast_;  // in canvas units
    bool selecting_ = false;
    bool syncing_ = false;
};

}  // namespace skerrow
