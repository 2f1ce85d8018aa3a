#include "widgets/editor/note_header/header_title_field.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <memory>

namespace skerrow {

QString titleWithoutBreaks(const QString& text) {
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n\\t\\x{2028}\\x{2029}]+"));
    QString out = text;
    out.replace(breaks, QStringLiteral(" "));
    return out;
}

HeaderTitleField::HeaderTitleField(QWidget* parent) : QPlainTextEdit(parent) {
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setCursorWidth(2);
    document()->setDocumentMargin(0);
    setContentsMargins(0, 0, 0, 0);
    viewport()->setContentsMargins(0, 0, 0, 0);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, [this] { fitHeight(); });
    connect(this, &QPlainTextEdit::textChanged, this, [this] { fitHeight(); });
}

void HeaderTitleField::setText(const QString& text) {
    setPlainText(titleWithoutBreaks(text));
    setAlignment(alignment_);
    setCursorAtEnd();
}

void HeaderTitleField::setCursorAtEnd() {
    QTextCursor c = textCursor();
    c.movePosition(QTextCursor::End);
    setTextCursor(c);
}

void HeaderTitleField::setCursorPosition(int position) {
    QTextCursor c = textCursor();
    c.setPosition(std::clamp(position, 0, int(toPlainText().size())));
    setTextCursor(c);
}

void HeaderTitleField::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    QTextOption option = document()->defaultTextOption();
    option.setAlignment(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDefaultTextOption(option);
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    QTextBlockFormat f;
    f.setAlignment(alignment);
    all.mergeBlockFormat(f);
}

int HeaderTitleField::heightForWidth(int width) const {
    // The title's lines at that width: a copy of the document laid out there.
    std::unique_ptr<QTextDocument> copy(document()->clone());
    copy->setDefaultFont(font());
    copy->setTextWidth(std::max(1, width));
    const QFontMetricsF metrics(font());
    const double lines = std::max(copy->size().height(), metrics.lineSpacing());
    return int(std::ceil(lines)) + 2;
}

QSize HeaderTitleField::sizeHint() const { return {200, heightForWidth(width() > 0 ? width() : 200)}; }
QSize HeaderTitleField::minimumSizeHint() const { return {40, heightForWidth(width() > 0 ? width() : 200)}; }

void HeaderTitleField::fitHeight() {
    // The layout asks heightForWidth; a new number of lines tells it (and the page) again.
    const int h = heightForWidth(width() > 0 ? width() : 200);
    if (h == lastHeight_) return;
    lastHeight_ = h;
    updateGeometry();
    emit linesChanged();
}

void HeaderTitleField::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    fitHeight();
}

void HeaderTitleField::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        emit submitted();
        event->accept();
        return;
    }
    if (key == Qt::Key_Down && !(event->modifiers() & Qt::ShiftModifier)) {
        const QTextCursor c = textCursor();
        const QString after = toPlainText().mid(c.position());
        if (!c.hasSelection() && !after.contains(QLatin1Char('\n')) && !after.contains(QChar::ParagraphSeparator)) {
            emit leftDown();
            event->accept();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

bool HeaderTitleField::canInsertFromMimeData(const QMimeData* source) const { return source && source->hasText(); }

void HeaderTitleField::insertFromMimeData(const QMimeData* source) {
    if (!source || !source->hasText()) return;
    textCursor().insertText(titleWithoutBreaks(source->text()));
}

}  // namespace skerrow
