#include "widgets/canvas/canvas_text_node_editor.h"

#include "core/canvas/canvas_colors.h"

#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>

namespace skerrow {

CanvasTextNodeEditor::CanvasTextNodeEditor(const QString& nodeId, const QString& text, const CanvasContext& context,
                                           const QColor& ink, QWidget* parent)
    : QTextEdit(parent), nodeId_(nodeId), lastNodeText_(text), onTextChanged_(context.onTextChanged) {
    setFrameStyle(QFrame::NoFrame);
    setAcceptRichText(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    document()->setDocumentMargin(0);
    QFont font = context.fontFamily ? QFont(*context.fontFamily) : QFont();
    font.setPixelSize(std::max(1, int(std::lround(context.fontSize))));
    font.setWeight(QFont::Medium);
    setFont(font);
    document()->setDefaultFont(font);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, ink);
    setPalette(palette);
    // Not the application's filled, padded box for fields: the card shows through, its ink on it.
    setStyleSheet(QStringLiteral("QTextEdit{background:transparent;border:none;padding:0;}"));
    viewport()->setAutoFillBackground(false);
    setCursorWidth(2);
    setPlainText(text);
    applyBlockFormat();
    moveCursor(QTextCursor::End);
    connect(this, &QTextEdit::textChanged, this, [this] {
        if (applying_) return;
        applyBlockFormat();
        centreVertically();
        lastNodeText_ = toPlainText();
        if (onTextChanged_) onTextChanged_(nodeId_, lastNodeText_);
    });
}

void CanvasTextNodeEditor::applyBlockFormat() {
    // Centred lines at 1.5 times the font's height; set without reporting a change.
    applying_ = true;
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setAlignment(Qt::AlignHCenter);
    format.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
    cursor.mergeBlockFormat(format);
    applying_ = false;
}

void CanvasTextNodeEditor::updateFromNode(const QString& nodeText) {
    if (nodeText == lastNodeText_ || nodeText == toPlainText()) {
        lastNodeText_ = nodeText;
        return;
    }
    lastNodeText_ = nodeText;
    applying_ = true;
    setPlainText(nodeText);
    applying_ = false;
    applyBlockFormat();
    moveCursor(QTextCursor::End);
    centreVertically();
}

void CanvasTextNodeEditor::setEditing(bool editing) {
    const bool starting = editing && !editing_;
    editing_ = editing;
    if (!starting) return;
    QPointer<CanvasTextNodeEditor> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible()) self->setFocus(Qt::OtherFocusReason);
    });
}

void CanvasTextNodeEditor::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    centreVertically();
}

void CanvasTextNodeEditor::centreVertically() {
    document()->setTextWidth(viewport()->width());
    const int docHeight = int(std::ceil(document()->size().height()));
    const int top = std::max(0, (height() - docHeight) / 2);
    setViewportMargins(0, top, 0, 0);
}

}  // namespace skerrow
