#include "widgets/editor_kit/accessibility.h"

#include <QScrollBar>
#include <algorithm>

#include "widgets/editor_kit/editor_view.h"

namespace skerrow::kit {

namespace {

QString blockText(const Node& n) {
    if (const auto* t = n.text()) return t->text();
    switch (n.kind()) {
    case NodeKind::image: return static_cast<const ImageNode&>(n).altText();
    case NodeKind::block: return static_cast<const BlockNode&>(n).plainText().replace(QLatin1Char('\n'), QLatin1Char(' '));
    default: return {};
    }
}

QAccessibleInterface* editorFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(DocumentEditorView::staticMetaObject.className()) && object && object->isWidgetType())
        return new EditorAccessible(static_cast<DocumentEditorView*>(object));
    return nullptr;
}

}  // namespace

AccessibleText::AccessibleText(const Document& document) : document_(document) {
    starts_.reserve(std::size_t(document.nodeCount()));
    for (const auto& n : document.nodes()) {
        if (!starts_.empty()) text_ += QLatin1Char('\n');
        starts_.push_back(int(text_.size()));
        text_ += blockText(*n);
    }
}

int AccessibleText::offsetOf(const DocumentPosition& position) const {
    const int i = document_.indexOf(position.nodeId);
    if (i < 0 || std::size_t(i) >= starts_.size()) return -1;
    const int start = starts_[std::size_t(i)];
    const int end = std::size_t(i) + 1 < starts_.size() ? starts_[std::size_t(i) + 1] - 1 : int(text_.size());
    if (position.isText()) return std::clamp(start + position.offset(), start, end);
    return std::get<BlockPosition>(position.position).edge == BlockEdge::upstream ? start : end;
}

std::optional<DocumentPosition> AccessibleText::positionAt(int offset) const {
    if (starts_.empty()) return std::nullopt;
    offset = std::clamp(offset, 0, int(text_.size()));
    const auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
    const std::size_t i = std::size_t(std::distance(starts_.begin(), it)) - 1;
    const NodePtr n = document_.nodeAt(int(i));
    if (!n) return std::nullopt;
    const int local = offset - starts_[i];
    if (n->hasText()) return DocumentPosition::text(n->id(), std::min(local, n->text()->length()));
    return DocumentPosition::block(n->id(), local == 0 ? BlockEdge::upstream : BlockEdge::downstream);
}

AccessibleTextChange accessibleTextChange(const QString& before, const QString& after) {
    qsizetype prefix = 0;
    const qsizetype shorter = std::min(before.size(), after.size());
    while (prefix < shorter && before.at(prefix) == after.at(prefix)) ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && before.at(before.size() - 1 - suffix) == after.at(after.size() - 1 - suffix))
        ++suffix;
    return {int(prefix), before.mid(prefix, before.size() - prefix - suffix),
            after.mid(prefix, after.size() - prefix - suffix)};
}

void announceTextChange(QObject* editor, const AccessibleTextChange& change) {
    if (change.isEmpty() || !QAccessible::isActive()) return;
    if (change.removed.isEmpty()) {
        QAccessibleTextInsertEvent e(editor, change.position, change.inserted);
        QAccessible::updateAccessibility(&e);
    } else if (change.inserted.isEmpty()) {
        QAccessibleTextRemoveEvent e(editor, change.position, change.removed);
        QAccessible::updateAccessibility(&e);
    } else {
        QAccessibleTextUpdateEvent e(editor, change.position, change.removed, change.inserted);
        QAccessible::updateAccessibility(&e);
    }
}

EditorAccessible::EditorAccessible(DocumentEditorView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

void EditorAccessible::installFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(editorFactory);
        return true;
    }();
    (void)installed;
}

DocumentEditorView* EditorAccessible::view() const { return static_cast<DocumentEditorView*>(widget()); }

const AccessibleText& EditorAccessible::model() const { return view()->accessibleText(); }

void* EditorAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State EditorAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    s.editable = true;
    s.multiLine = true;
    s.selectableText = true;
    s.focusable = true;
    return s;
}

QString EditorAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Value) return model().text();
    return QAccessibleWidget::text(t);
}

void EditorAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = 0;
    const auto& sel = view()->composer().selection();
    if (selectionIndex != 0 || !sel || sel->isCollapsed()) return;
    const int a = model().offsetOf(sel->base), b = model().offsetOf(sel->extent);
    if (a < 0 || b < 0) return;
    *startOffset = std::min(a, b);
    *endOffset = std::max(a, b);
}

int EditorAccessible::selectionCount() const {
    const auto& sel = view()->composer().selection();
    return sel && !sel->isCollapsed() ? 1 : 0;
}

void EditorAccessible::addSelection(int startOffset, int endOffset) { setSelection(0, startOffset, endOffset); }

void EditorAccessible::removeSelection(int selectionIndex) {
    const auto& sel = view()->composer().selection();
    if (selectionIndex != 0 || !sel) return;
    view()->setSelection(DocumentSelection::collapsed(sel->extent));
}

void EditorAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex != 0) return;
    const auto a = model().positionAt(startOffset), b = model().positionAt(endOffset);
    if (a && b) view()->setSelection(DocumentSelection{*a, *b}, SelectionChangeType::expandSelection);
}

int EditorAccessible::cursorPosition() const {
    const auto& sel = view()->composer().selection();
    return sel ? std::max(0, model().offsetOf(sel->extent)) : 0;
}

void EditorAccessible::setCursorPosition(int position) {
    if (const auto p = model().positionAt(position)) view()->moveCaretTo(*p, false);
}

QString EditorAccessible::text(int startOffset, int endOffset) const {
    const QString& t = model().text();
    startOffset = std::clamp(startOffset, 0, int(t.size()));
    endOffset = std::clamp(endOffset, startOffset, int(t.size()));
    return t.mid(startOffset, endOffset - startOffset);
}

int EditorAccessible::characterCount() const { return int(model().text().size()); }

QRect EditorAccessible::characterRect(int offset) const {
    const auto p = model().positionAt(offset);
    if (!p) return {};
    DocumentLayout& layout = view()->documentLayout();
    QRectF r = layout.caretRect(*p);
    if (r.isNull()) return {};
    // As wide as the character: up to the next caret stop on the same line.
    if (const auto next = model().positionAt(offset + 1); next && next->nodeId == p->nodeId) {
        const QRectF n = layout.caretRect(*next);
        if (!n.isNull() && std::abs(n.top() - r.top()) < 1 && n.left() > r.left()) r.setRight(n.left());
    }
    const QPointF topLeft = view()->documentToViewport(r.topLeft());
    return QRect(view()->viewport()->mapToGlobal(topLeft.toPoint()), r.size().toSize().expandedTo(QSize(1, 1)));
}

int EditorAccessible::offsetAtPoint(const QPoint& point) const {
    const QPointF local = view()->viewport()->mapFromGlobal(point);
    const auto p = view()->documentLayout().positionAt(view()->viewportToDocument(local));
    return p ? model().offsetOf(*p) : -1;
}

void EditorAccessible::scrollToSubstring(int startIndex, int endIndex) {
    if (const auto b = model().positionAt(endIndex)) view()->scrollToPosition(*b);
    if (const auto a = model().positionAt(startIndex)) view()->scrollToPosition(*a);
}

QString EditorAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    // The run of equal formatting around the character, in the usual "name:value;" form.
    *startOffset = offset;
    *endOffset = offset;
    const auto p = model().positionAt(offset);
    if (!p || !p->isText()) return {};
    const NodePtr n = view()->document().nodeById(p->nodeId);
    const AttributedText* t = n ? n->text() : nullptr;
    const int local = p->offset();
    if (!t || local >= t->length()) return {};
    constexpr int reach = 500;  // a run is reported at most this far either side
    const AttributionSet here = t->attributionsAt(local);
    int a = local, b = local + 1;
    while (a > 0 && local - a < reach && t->attributionsAt(a - 1).sameMembers(here)) --a;
    while (b < t->length() && b - local < reach && t->attributionsAt(b).sameMembers(here)) ++b;
    *startOffset = offset - (local - a);
    *endOffset = offset + (b - local);
    QString out;
    if (here.containsNamed(attr::bold)) out += QStringLiteral("font-weight:bold;");
    if (here.containsNamed(attr::italics)) out += QStringLiteral("font-style:italic;");
    if (here.containsNamed(attr::underline)) out += QStringLiteral("text-underline-style:solid;");
    if (here.containsNamed(attr::strikethrough)) out += QStringLiteral("text-line-through-type:single;");
    if (here.containsNamed(attr::superscript)) out += QStringLiteral("text-position:super;");
    if (here.containsNamed(attr::subscript)) out += QStringLiteral("text-position:sub;");
    return out;
}

}  // namespace skerrow::kit
