#include "widgets/decorations/sticky_note_inline_editor.h"

#include "config/s.h"

#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QTextBlockFormat>
#include <QTextCursor>

namespace skerrow {

namespace {

QString extra(const Decoration& d, const char* key) {
    return d.extras ? json::optString(*d.extras, key).value_or(QString()) : QString();
}

}  // namespace

QColor StickyNoteInlineEditor::backgroundOf(const Decoration& note) {
    const QString hex = extra(note, "bg_color");
    return colorFromHex(hex.isEmpty() ? std::nullopt : std::optional<QString>(hex)).value_or(QColor(0xFF, 0xEB, 0x3B));
}

QColor StickyNoteInlineEditor::textColorOf(const Decoration& note) {
    const QString hex = extra(note, "text_color");
    return colorFromHex(hex.isEmpty() ? std::nullopt : std::optional<QString>(hex)).value_or(QColor(0x21, 0x21, 0x21));
}

StickyNoteInlineEditor::StickyNoteInlineEditor(const Decoration& note, std::function<void(const QString&)> onCommit,
                                               std::function<void()> onCancel, double contentScale, QWidget* parent)
    : QPlainTextEdit(parent), onCommit_(std::move(onCommit)), onCancel_(std::move(onCancel)) {
    const double s = note.transform.scale() * contentScale;
    const int side = std::max(1, int(std::lround(120 * s)));
    resize(side, side);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAccessibleName(localized(QStringLiteral("Sticky note text"), QStringLiteral("便签文字")));
    const QColor bg = backgroundOf(note);
    const QColor ink = textColorOf(note);
    // Colours through a style sheet so the application's own sheet does not repaint the box.
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: none; border-radius: %3px; padding: %4px; }")
                      .arg(bg.name(QColor::HexArgb), ink.name(QColor::HexArgb))
                      .arg(std::lround(4 * s))
                      .arg(std::lround(12 * s)));
    QFont f = font();
    f.setPixelSize(std::max(1, int(std::lround(14 * s))));
    setFont(f);
    setCursorWidth(2);
    // Tab leaves the note (and so stores it), as from any other field.
    setTabChangesFocus(true);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 38));
    shadow->setOffset(2 * s, 2 * s);
    shadow->setBlurRadius(8 * s);
    setGraphicsEffect(shadow);
    setPlainText(extra(note, "text"));
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    QTextBlockFormat line;
    line.setLineHeight(140, QTextBlockFormat::ProportionalHeight);
    all.mergeBlockFormat(line);
    moveCursor(QTextCursor::End);
    // Focused once shown, the caret at the end.
    QTimer::singleShot(0, this, [this] {
        if (isVisible() && !finished_) {
            setFocus(Qt::OtherFocusReason);
            moveCursor(QTextCursor::End);
        }
    });
}

void StickyNoteInlineEditor::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        if (finished_) return;
        finished_ = true;
        const auto cancel = onCancel_;
        if (cancel) cancel();
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

void StickyNoteInlineEditor::focusOutEvent(QFocusEvent* e) {
    QPlainTextEdit::focusOutEvent(e);
    // The text box's own context menu taking the keyboard for a moment is not the end.
    if (finished_ || e->reason() == Qt::PopupFocusReason) return;
    finished_ = true;
    const QString text = toPlainText();
    QTimer::singleShot(0, this, [this, text] {
        const auto commit = onCommit_;
        if (commit) commit(text);
    });
}

}  // namespace skerrow
