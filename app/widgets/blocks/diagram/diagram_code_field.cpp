#include "widgets/blocks/diagram/diagram_code_field.h"

#include <QInputMethodEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTimer>
#include <algorithm>

#include "config/s.h"
#include "core/diagram/diagram_code_edits.h"

namespace skerrow::rich {

// ---- highlighter -----------------------------------------------------------------------------

MermaidSyntaxHighlighter::MermaidSyntaxHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
    // An edit on one line can recolour others (a quote opened or closed): once the edit has
    // settled, every line is coloured again when the whole-text runs changed.
    connect(document, &QTextDocument::contentsChanged, this, [this] {
        if (recheckQueued_) return;
        recheckQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            recheckQueued_ = false;
            recheck();
        });
    });
}

const std::vector<diagram::MermaidRun>& MermaidSyntaxHighlighter::runs() {
    // Keyed on the text itself: the document's revision does not move while undo is off.
    const QString text = document() ? document()->toPlainText() : QString();
    if (!fresh_ || text != text_) {
        text_ = text;
        fresh_ = true;
        runs_ = diagram::mermaidHighlightRuns(text_, dark_);
    }
    return runs_;
}

void MermaidSyntaxHighlighter::recheck() {
    if (suspended_) return;
    if (runs() == applied_) return;
    applied_ = runs_;
    rehighlight();
}

void MermaidSyntaxHighlighter::setDark(bool dark) {
    if (dark_ == dark) return;
    dark_ = dark;
    fresh_ = false;
    if (!suspended_) rehighlight();
}

void MermaidSyntaxHighlighter::setSuspended(bool suspended) {
    if (suspended_ == suspended) return;
    suspended_ = suspended;
    rehighlight();
}

void MermaidSyntaxHighlighter::highlightBlock(const QString& text) {
    if (suspended_) return;
    const int from = currentBlock().position();
    const int to = from + int(text.size());
    const std::vector<diagram::MermaidRun>& all = runs();
    for (const diagram::MermaidRun& r : all) {
        const int s = std::max(r.start, from), e = std::min(r.start + r.length, to);
        if (s >= e) continue;
        setFormat(s - from, e - s, r.color);
    }
}

// ---- gutter ------------------------------------------------------------------------------------

class DiagramCodeField::Gutter : public QWidget {
public:
    explicit Gutter(DiagramCodeField* field) : QWidget(field), field_(field) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent* event) override { field_->paintGutter(event); }

private:
    DiagramCodeField* field_;
};

int DiagramCodeField::gutterWidthFor(int lineCount) {
    const int digits = int(QString::number(std::max(1, lineCount)).size());
    return std::clamp(9 * digits + 24, 40, 72);
}

DiagramCodeField::DiagramCodeField(QWidget* parent)
    : QPlainTextEdit(parent), highlighter_(new MermaidSyntaxHighlighter(document())) {
    setObjectName(QStringLiteral("diagramCodeField"));
    setAccessibleName(localizedOrEnglish(QStringLiteral("Diagram code"), QStringLiteral("图表代码")));
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTabChangesFocus(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    setCodeFontSize(kDefaultFontSize);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = toPlainText();
        if (text == seenText_) return;
        seenText_ = text;
        Q_EMIT codeEdited();
    });
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &DiagramCodeField::updateBand);
    connect(this, &QPlainTextEdit::blockCountChanged, this, &DiagramCodeField::updateGutter);
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        if (!gutter_) return;
        if (dy) gutter_->scroll(0, dy);
        else gutter_->update(0, rect.y(), gutter_->width(), rect.height());
    });
}

void DiagramCodeField::setDark(bool dark) {
    highlighter_->setDark(dark);
    updateBand();
}

void DiagramCodeField::setInk(const QColor& ink) {
    ink_ = ink;
    QPalette p = palette();
    QColor text = ink;
    text.setAlphaF(0.87F);
    p.setColor(QPalette::Text, text);
    setPalette(p);
    updateBand();
    if (gutter_) gutter_->update();
}

void DiagramCodeField::setCodeFontSize(double size) {
    const double clamped = std::clamp(size, kMinFontSize, kMaxFontSize);
    const bool changed = clamped != fontSize_;
    fontSize_ = clamped;
    QFont f;
    f.setFamilies({QStringLiteral("JetBrains Mono"), QStringLiteral("Consolas"), QStringLiteral("Courier New"),
                   QStringLiteral("monospace")});
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(int(std::lround(fontSize_)));
    setFont(f);
    updateGutter();
    if (changed) Q_EMIT codeFontSizeChanged(fontSize_);
}

void DiagramCodeField::replaceAll(const QString& text) {
    QTextCursor c(document());
    c.beginEditBlock();
    c.select(QTextCursor::Document);
    c.insertText(text);
    c.endEditBlock();
    c.movePosition(QTextCursor::End);
    setTextCursor(c);
}

void DiagramCodeField::applyEdit(const QString& text, int start, int end) {
    // Only the changed middle is replaced, so undo and the colours of other lines keep still.
    const QString old = toPlainText();
    int prefix = 0;
    const int limit = int(std::min(old.size(), text.size()));
    while (prefix < limit && old.at(prefix) == text.at(prefix)) ++prefix;
    int suffix = 0;
    while (suffix < limit - prefix && old.at(old.size() - 1 - suffix) == text.at(text.size() - 1 - suffix)) ++suffix;
    QTextCursor c(document());
    c.beginEditBlock();
    c.setPosition(prefix);
    c.setPosition(int(old.size()) - suffix, QTextCursor::KeepAnchor);
    c.insertText(text.mid(prefix, text.size() - suffix - prefix));
    c.endEditBlock();
    c.setPosition(start);
    c.setPosition(end, QTextCursor::KeepAnchor);
    setTextCursor(c);
}

bool DiagramCodeField::focusNextPrevChild(bool) {
    // Tab and Shift+Tab indent; only Ctrl+Tab (handled in keyPressEvent) leaves the field.
    return false;
}

void DiagramCodeField::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const int key = event->key();
    if (ctrl && (key == Qt::Key_Tab || key == Qt::Key_Backtab)) {
        QWidget::focusNextPrevChild(key == Qt::Key_Tab && !(mods & Qt::ShiftModifier));
        event->accept();
        return;
    }
    const QTextCursor c = textCursor();
    const int s = c.selectionStart(), e = c.selectionEnd();
    if (!ctrl && (key == Qt::Key_Backtab || (key == Qt::Key_Tab && (mods & Qt::ShiftModifier)))) {
        if (const auto edit = diagram::outdentCode(toPlainText(), s, e))
            applyEdit(edit->text, edit->selectionStart, edit->selectionEnd);
        event->accept();
        return;
    }
    if (!ctrl && key == Qt::Key_Tab) {
        const diagram::CodeEdit edit = diagram::indentCode(toPlainText(), s, e);
        applyEdit(edit.text, edit.selectionStart, edit.selectionEnd);
        event->accept();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (ctrl) {
            Q_EMIT renderRequested();
        } else {
            const diagram::CodeEdit edit = diagram::newlineKeepingIndent(toPlainText(), s, e);
            applyEdit(edit.text, edit.selectionStart, edit.selectionEnd);
        }
        event->accept();
        return;
    }
    if (ctrl && fontKeys_) {
        if (key == Qt::Key_Equal || key == Qt::Key_Plus) {
            setCodeFontSize(fontSize_ + 1);
            return;
        }
        if (key == Qt::Key_Minus) {
            setCodeFontSize(fontSize_ - 1);
            return;
        }
        if (key == Qt::Key_0) {
            setCodeFontSize(kDefaultFontSize);
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void DiagramCodeField::inputMethodEvent(QInputMethodEvent* event) {
    const bool composing = !event->preeditString().isEmpty();
    if (composing && !composing_) {
        composing_ = true;
        highlighter_->setSuspended(true);
    }
    QPlainTextEdit::inputMethodEvent(event);
    if (!composing && composing_) {
        composing_ = false;
        highlighter_->setSuspended(false);
    }
}

void DiagramCodeField::wheelEvent(QWheelEvent* event) {
    if (fontKeys_ && (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        const int dy = event->angleDelta().y();
        if (dy != 0) setCodeFontSize(fontSize_ + (dy > 0 ? 1 : -1));
        event->accept();
        return;
    }
    QPlainTextEdit::wheelEvent(event);
}

void DiagramCodeField::setLineNumbersVisible(bool visible) {
    if (visible == bool(gutter_)) return;
    if (visible) {
        gutter_ = new Gutter(this);
        gutter_->show();
    } else {
        delete gutter_;
        gutter_ = nullptr;
    }
    updateGutter();
    updateBand();
}

int DiagramCodeField::gutterWidth() const { return gutter_ ? gutterWidthFor(blockCount()) : 0; }

void DiagramCodeField::updateGutter() {
    setViewportMargins(gutterWidth(), 0, 0, 0);
    if (!gutter_) return;
    const QRect cr = contentsRect();
    gutter_->setGeometry(QRect(cr.left(), cr.top(), gutterWidth(), cr.height()));
    gutter_->update();
}

void DiagramCodeField::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    updateGutter();
}

void DiagramCodeField::updateBand() {
    QList<QTextEdit::ExtraSelection> extras;
    if (gutter_) {
        QTextEdit::ExtraSelection band;
        QColor tint = ink_.isValid() ? ink_ : palette().color(QPalette::Text);
        tint.setAlphaF(highlighter_->isDark() ? 0.06F : 0.04F);
        band.format.setBackground(tint);
        band.format.setProperty(QTextFormat::FullWidthSelection, true);
        band.cursor = textCursor();
        band.cursor.clearSelection();
        extras << band;
        gutter_->update();
    }
    setExtraSelections(extras);
}

void DiagramCodeField::paintGutter(QPaintEvent* event) {
    QPainter p(gutter_);
    const QColor ink = ink_.isValid() ? ink_ : palette().color(QPalette::Text);
    QColor line = ink;
    line.setAlphaF(0.08F);
    p.fillRect(QRect(gutter_->width() - 1, 0, 1, gutter_->height()), line);
    const int caretLine = textCursor().blockNumber();
    QFont f = font();
    QTextBlock block = firstVisibleBlock();
    int top = int(blockBoundingGeometry(block).translated(contentOffset()).top());
    while (block.isValid() && top <= event->rect().bottom()) {
        const int height = int(blockBoundingRect(block).height());
        if (block.isVisible()) {
            const bool current = block.blockNumber() == caretLine;
            QColor c = ink;
            c.setAlphaF(current ? 0.65F : 0.30F);
            if (current) {
                QColor tint = ink;
                tint.setAlphaF(highlighter_->isDark() ? 0.06F : 0.04F);
                p.fillRect(QRect(0, top, gutter_->width() - 1, height), tint);
            }
            f.setWeight(current ? QFont::DemiBold : QFont::Normal);
            p.setFont(f);
            p.setPen(c);
            p.drawText(QRect(0, top, gutter_->width() - 8, height), Qt::AlignRight | Qt::AlignVCenter,
                       QString::number(block.blockNumber() + 1));
        }
        block = block.next();
        top += height;
    }
}

}  // namespace skerrow::rich
