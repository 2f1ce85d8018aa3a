#include "widgets/ink_canvas/ink_text_box_field.h"

#include "config/s.h"
#include "core/ink_canvas/ink_entity_painters.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>
#include <cmath>

namespace skerrow {

namespace {

constexpr double kReach = 14;  // widget pixels around a handle that take its drag
constexpr double kRing = 8;    // widget pixels inside the frame that move the box
constexpr double kRotateOffset = 24;

// The field's text for screen readers: its content, caret and selection.
class FieldAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit FieldAccessible(InkTextBoxField* w) : QAccessibleWidget(w, QAccessible::EditableText) {}
    InkTextBoxField* field() const { return static_cast<InkTextBoxField*>(widget()); }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return field()->document().toPlainText();
        if (t == QAccessible::Name) return localizedOrEnglish(QStringLiteral("Text box"), QStringLiteral("文本框"));
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        s.multiLine = true;
        s.focusable = true;
        return s;
    }
    void selection(int index, int* start, int* end) const override {
        const QTextCursor& c = field()->cursor();
        if (index != 0 || !c.hasSelection()) {
            *start = *end = 0;
            return;
        }
        *start = c.selectionStart();
        *end = c.selectionEnd();
    }
    int selectionCount() const override { return field()->cursor().hasSelection() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override { field()->setCursorPosition(field()->cursor().position()); }
    void setSelection(int, int start, int end) override {
        field()->setCursorPosition(start);
        field()->setCursorPosition(end, true);
    }
    int cursorPosition() const override { return field()->cursor().position(); }
    void setCursorPosition(int position) override { field()->setCursorPosition(position); }
    QString text(int start, int end) const override { return field()->document().toPlainText().mid(start, end - start); }
    int characterCount() const override { return int(field()->document().toPlainText().size()); }
    QRect characterRect(int offset) const override {
        QTextCursor c(&field()->document());
        c.setPosition(std::clamp(offset, 0, characterCount()));
        const QTextBlock block = c.block();
        const QTextLine line = block.layout()->lineForTextPosition(c.positionInBlock());
        if (!line.isValid()) return {};
        const QPointF origin = block.layout()->position();
        const double x = line.cursorToX(c.positionInBlock());
        const QRectF local(origin.x() + x, origin.y() + line.y(), 1, line.height());
        QRectF widgetRect;
        for (const QPointF& corner : {local.topLeft(), local.topRight(), local.bottomLeft(), local.bottomRight()}) {
            const QPointF w = field()->toWidget(corner);
            widgetRect = widgetRect.isNull() ? QRectF(w, QSizeF(0.01, 0.01)) : widgetRect.united(QRectF(w, QSizeF(0.01, 0.01)));
        }
        return QRect(field()->mapToGlobal(widgetRect.topLeft().toPoint()), widgetRect.size().toSize());
    }
    int offsetAtPoint(const QPoint& point) const override { return field()->positionAt(field()->mapFromGlobal(point)); }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        Q_UNUSED(offset);
        return {};
    }
};

QAccessibleInterface* fieldFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("skerrow::InkTextBoxField") && object && object->isWidgetType())
        return new FieldAccessible(static_cast<InkTextBoxField*>(object));
    return nullptr;
}

}  // namespace

InkTextBoxField::InkTextBoxField(std::shared_ptr<InkCanvasState> state, QColor accent, QWidget* surface)
    : QWidget(surface), state_(std::move(state)), accent_(accent), cursor_(&doc_) {
    static const bool installed = [] {
        QAccessible::installFactory(fieldFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setObjectName(QStringLiteral("inkTextBoxField"));
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::IBeamCursor);
    doc_.setDocumentMargin(0);
    doc_.setUndoRedoEnabled(true);
    connect(&doc_, &QTextDocument::contentsChanged, this, &InkTextBoxField::textChanged);
    setGeometry(surface->rect());
    sync();
}

QTransform InkTextBoxField::boxToWidget() const {
    const std::optional<TextBoxEntity>& d = state_->textDraft();
    if (!d) return {};
    const InkRect& b = d->bbox;
    QTransform local;
    local.translate((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    local.rotateRadians(d->rotation);
    local.translate(-b.width() / 2, -b.height() / 2);
    const InkViewTransform& v = state_->view();
    return local * QTransform(v.scale, 0, 0, v.scale, v.translation.x(), v.translation.y());
}

QPointF InkTextBoxField::toWidget(QPointF boxPoint) const { return boxToWidget().map(boxPoint); }
QPointF InkTextBoxField::toBox(QPointF widgetPoint) const { return boxToWidget().inverted().map(widgetPoint); }

void InkTextBoxField::applyStyle() {
    const TextBoxEntity& d = *state_->textDraft();
    QFont font;
    if (d.fontFamily && !d.fontFamily->isEmpty()) font.setFamily(*d.fontFamily);
    font.setPixelSize(std::max(1, int(std::lround(d.fontSize))));
    font.setWeight(resolveOverlayFontWeight(d.fontWeight));
    font.setItalic(d.italic);
    doc_.setDefaultFont(font);
    doc_.setTextWidth(d.bbox.width());
    QTextOption option(d.textAlign == 1 ? Qt::AlignHCenter : d.textAlign == 2 ? Qt::AlignRight : Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    doc_.setDefaultTextOption(option);
    // The painter's line pitch, so the stored box looks as it did while open.
    QTextCursor all(&doc_);
    all.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(1.25 * d.fontSize, QTextBlockFormat::FixedHeight);
    all.mergeBlockFormat(format);
    styled_ = d;
}

void InkTextBoxField::sync() {
    const std::optional<TextBoxEntity>& d = state_->textDraft();
    if (!d) return;
    syncing_ = true;
    if (d->id != boxId_) {
        boxId_ = d->id;
        doc_.setPlainText(state_->draftText());
        doc_.clearUndoRedoStacks();
        cursor_ = QTextCursor(&doc_);
        cursor_.movePosition(QTextCursor::End);
        applyStyle();
    } else if (!(styled_ == *d)) {
        applyStyle();
    }
    syncing_ = false;
    if (parentWidget() && geometry() != parentWidget()->rect()) setGeometry(parentWidget()->rect());
    update();
    updateMicroFocus();
}

void InkTextBoxField::textChanged() {
    if (syncing_) return;
    state_->setDraftText(doc_.toPlainText());
    QAccessibleTextUpdateEvent ev(this, cursor_.position(), QString(), QString());
    if (QAccessible::isActive()) QAccessible::updateAccessibility(&ev);
    update();
    updateMicroFocus();
}

void InkTextBoxField::setCursorPosition(int position, bool keepAnchor) {
    cursor_.setPosition(std::clamp(position, 0, doc_.characterCount() - 1),
                        keepAnchor ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    update();
    updateMicroFocus();
}

void InkTextBoxField::insertText(const QString& text) {
    cursor_.insertText(text);
    update();
}

int InkTextBoxField::positionAt(QPointF widgetPoint) const {
    return doc_.documentLayout()->hitTest(toBox(widgetPoint), Qt::FuzzyHit);
}

QRectF InkTextBoxField::cursorRectInWidget() const {
    const QTextBlock block = cursor_.block();
    const QTextLayout* layout = block.layout();
    if (!layout) return {};
    const QTextLine line = layout->lineForTextPosition(cursor_.positionInBlock());
    const QPointF origin = layout->position();
    const double x = line.isValid() ? line.cursorToX(cursor_.positionInBlock()) : 0;
    const double y = line.isValid() ? line.y() : 0;
    const double h = line.isValid() ? line.height() : styled_.fontSize * 1.25;
    return boxToWidget().mapRect(QRectF(origin.x() + x, origin.y() + y, 1, h));
}

InkTextBoxField::Hit InkTextBoxField::hitAt(QPointF widgetPoint) const {
    const std::optional<TextBoxEntity>& d = state_->textDraft();
    if (!d) return Hit::none;
    const double scale = state_->view().scale;
    const QPointF p = toBox(widgetPoint);
    const double w = d->bbox.width(), h = d->bbox.height();
    const double reach = kReach / scale;
    if (std::hypot(p.x() - w / 2, p.y() + kRotateOffset) <= reach) return Hit::rotate;
    if (std::hypot(p.x() - w, p.y() - h) <= reach) return Hit::resize;
    if (p.x() < 0 || p.y() < 0 || p.x() > w || p.y() > h) return Hit::none;
    const double ring = kRing / scale;
    if (p.x() < ring || p.y() < ring || p.x() > w - ring || p.y() > h - ring) return Hit::ring;
    return Hit::text;
}

void InkTextBoxField::paintEvent(QPaintEvent*) {
    const std::optional<TextBoxEntity>& d = state_->textDraft();
    if (!d) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setTransform(boxToWidget());
    const double w = d->bbox.width(), h = d->bbox.height();
    QColor frame = accent_;
    frame.setAlphaF(0.55);
    p.setPen(QPen(frame, 0));  // cosmetic: one pixel at any zoom
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(0, 0, w, h), 2, 2);
    // Handles: the corner that resizes and the round one, on its tether, that turns.
    QColor handle = accent_;
    handle.setAlphaF(0.95);
    const double s = 1 / std::max(0.05, state_->view().scale);
    p.drawLine(QPointF(w / 2, 0), QPointF(w / 2, -kRotateOffset));
    p.setBrush(handle);
    p.setPen(QPen(accent_, 1.2 * s));
    p.drawRect(QRectF(w - 4 * s, h - 4 * s, 8 * s, 8 * s));
    p.drawEllipse(QPointF(w / 2, -kRotateOffset), 5 * s, 5 * s);
    // The text, the selection and the caret.
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette.setColor(QPalette::Text, QColor::fromRgba(d->color));
    if (hasFocus()) ctx.cursorPosition = cursor_.position();
    if (cursor_.hasSelection()) {
        QAbstractTextDocumentLayout::Selection sel;
        sel.cursor = cursor_;
        QColor hl = accent_;
        hl.setAlphaF(0.25);
        sel.format.setBackground(hl);
        ctx.selections.append(sel);
    }
    if (doc_.isEmpty() && preedit_.isEmpty()) {
        QColor hint = accent_;
        hint.setAlphaF(0.4);
        p.setPen(hint);
        p.setFont(doc_.defaultFont());
        p.drawText(QRectF(0, 0, w, h), Qt::AlignLeft | Qt::AlignTop,
                   localizedOrEnglish(QStringLiteral("Type text…"), QStringLiteral("输入文字…")));
    }
    p.setClipRect(QRectF(0, 0, w, h));
    doc_.documentLayout()->draw(&p, ctx);
    if (hasFocus()) {
        // A caret 2 wide in the accent colour.
        p.setClipping(false);
        p.resetTransform();
        p.fillRect(cursorRectInWidget().adjusted(0, 0, 1, 0), accent_);
    }
}

void InkTextBoxField::keyPressEvent(QKeyEvent* e) {
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const bool ctrl = e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    const QTextCursor::MoveMode mode = shift ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
    auto move = [&](QTextCursor::MoveOperation op) {
        cursor_.movePosition(op, mode);
        update();
        updateMicroFocus();
    };
    switch (e->key()) {
        case Qt::Key_Escape:
            state_->cancelTextEdit();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (shift) {
                insertText(QStringLiteral("\n"));
            } else {
                state_->setDraftText(doc_.toPlainText());
                state_->commitTextEdit();
            }
            return;
        case Qt::Key_Backspace:
            if (ctrl && !cursor_.hasSelection()) cursor_.movePosition(QTextCursor::PreviousWord, QTextCursor::KeepAnchor);
            cursor_.deletePreviousChar();
            update();
            return;
        case Qt::Key_Delete:
            cursor_.deleteChar();
            update();
            return;
        case Qt::Key_Left:
            return move(ctrl ? QTextCursor::PreviousWord : QTextCursor::Left);
        case Qt::Key_Right:
            return move(ctrl ? QTextCursor::NextWord : QTextCursor::Right);
        case Qt::Key_Up:
            return move(QTextCursor::Up);
        case Qt::Key_Down:
            return move(QTextCursor::Down);
        case Qt::Key_Home:
            return move(ctrl ? QTextCursor::Start : QTextCursor::StartOfLine);
        case Qt::Key_End:
            return move(ctrl ? QTextCursor::End : QTextCursor::EndOfLine);
        default:
            break;
    }
    if (ctrl) {
        switch (e->key()) {
            case Qt::Key_A:
                cursor_.select(QTextCursor::Document);
                update();
                return;
            case Qt::Key_C:
            case Qt::Key_X:
                if (cursor_.hasSelection()) {
                    QGuiApplication::clipboard()->setText(cursor_.selectedText().replace(QChar::ParagraphSeparator, u'\n'));
                    if (e->key() == Qt::Key_X) cursor_.removeSelectedText();
                    update();
                }
                return;
            case Qt::Key_V:
                insertText(QGuiApplication::clipboard()->text());
                return;
            case Qt::Key_Z:
                shift ? doc_.redo(&cursor_) : doc_.undo(&cursor_);
                update();
                return;
            case Qt::Key_Y:
                doc_.redo(&cursor_);
                update();
                return;
            default:
                e->ignore();
                return;
        }
    }
    const QString text = e->text();
    if (!text.isEmpty() && text.at(0).isPrint()) {
        insertText(text);
        return;
    }
    e->accept();
}

void InkTextBoxField::inputMethodEvent(QInputMethodEvent* e) {
    if (!e->commitString().isEmpty() || e->replacementLength() != 0) {
        if (e->replacementLength() != 0) {
            cursor_.setPosition(cursor_.position() + e->replacementStart());
            cursor_.setPosition(cursor_.position() + e->replacementLength(), QTextCursor::KeepAnchor);
        }
        cursor_.insertText(e->commitString());
    }
    preedit_ = e->preeditString();
    if (QTextLayout* layout = cursor_.block().layout())
        layout->setPreeditArea(preedit_.isEmpty() ? -1 : cursor_.positionInBlock(), preedit_);
    doc_.markContentsDirty(cursor_.block().position(), cursor_.block().length());
    update();
    updateMicroFocus();
    e->accept();
}

QVariant InkTextBoxField::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
        case Qt::ImEnabled:
            return true;
        case Qt::ImCursorRectangle:
            return cursorRectInWidget().toRect();
        case Qt::ImFont:
            return doc_.defaultFont();
        case Qt::ImCursorPosition:
            return cursor_.positionInBlock();
        case Qt::ImSurroundingText:
            return cursor_.block().text();
        case Qt::ImCurrentSelection:
            return cursor_.selectedText();
        case Qt::ImAnchorPosition:
            return cursor_.anchor() - cursor_.block().position();
        case Qt::ImHints:
            return int(Qt::ImhMultiLine);
        default:
            return QWidget::inputMethodQuery(query);
    }
}

void InkTextBoxField::mousePressEvent(QMouseEvent* e) {
    const Hit hit = hitAt(e->position());
    if (hit == Hit::none) {
        e->ignore();  // outside the box: the surface's tap
        return;
    }
    e->accept();
    if (e->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    const double scale = state_->view().scale;
    dragLast_ = e->position() / scale;
    switch (hit) {
        case Hit::text:
            dragLast_.reset();
            selecting_ = true;
            setCursorPosition(positionAt(e->position()), e->modifiers() & Qt::ShiftModifier);
            return;
        case Hit::ring:
            state_->beginTextDrag(InkCanvasState::TextDragKind::body);
            return;
        case Hit::resize:
            state_->beginTextDrag(InkCanvasState::TextDragKind::bottomRight);
            return;
        case Hit::rotate:
            state_->beginTextDrag(InkCanvasState::TextDragKind::rotate);
            return;
        default:
            return;
    }
}

void InkTextBoxField::mouseMoveEvent(QMouseEvent* e) {
    if (selecting_) {
        setCursorPosition(positionAt(e->position()), true);
        return;
    }
    if (!dragLast_) {
        e->ignore();
        return;
    }
    const QPointF now = e->position() / state_->view().scale;
    state_->updateTextDrag(now - *dragLast_);
    dragLast_ = now;
}

void InkTextBoxField::mouseReleaseEvent(QMouseEvent* e) {
    selecting_ = false;
    if (dragLast_) {
        dragLast_.reset();
        state_->endTextDrag();
    }
    e->accept();
}

bool InkTextBoxField::event(QEvent* e) {
    // Typing and the editing keys are the field's while it has the keyboard; the window's
    // own shortcuts (quit, save, switch note) still work.
    if (e->type() == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(e);
        const bool ctrl = k->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier);
        static const QList<int> editing = {Qt::Key_A, Qt::Key_C, Qt::Key_X, Qt::Key_V, Qt::Key_Z, Qt::Key_Y,
                                           Qt::Key_Left, Qt::Key_Right, Qt::Key_Home, Qt::Key_End, Qt::Key_Backspace};
        if (!ctrl || editing.contains(k->key())) {
            e->accept();
            return true;
        }
    }
    return QWidget::event(e);
}

void InkTextBoxField::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    update();
}

void InkTextBoxField::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    update();
}

}  // namespace skerrow
