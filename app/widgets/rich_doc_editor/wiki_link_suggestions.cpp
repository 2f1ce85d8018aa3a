#include "widgets/rich_doc_editor/wiki_link_suggestions.h"

#include "config/s.h"
#include "core/editor/blocks/text_style_attributions.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/rich_doc_editor/format_calls.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"
#include "widgets/rich_doc_editor/text_ranges.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace skerrow::rich {

namespace {

const QString kTag = QStringLiteral("WikiLinks");

bool isHeadingEntry(const QString& entry) { return entry.indexOf(QLatin1Char('#')) > 0; }

bool holdsWikiOrSyntax(const kit::AttributedText& text, int index) {
    if (index < 0 || index >= text.length()) return false;
    for (const kit::Attribution& a : text.attributionsAt(index))
        if (a.kind() == kit::AttributionKind::wikiLink || a.kind() == kit::AttributionKind::wikiSyntax) return true;
    return false;
}

QColor withAlpha(QColor c, double a) {
    c.setAlphaF(float(a));
    return c;
}

QIcon tagIcon(const QColor& ink) {
    QPixmap pm(28, 28);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withAlpha(ink, 0.5), 1.3));
    p.drawLine(QPointF(5, 2), QPointF(4, 12));
    p.drawLine(QPointF(10, 2), QPointF(9, 12));
    p.drawLine(QPointF(2, 5), QPointF(12, 5));
    p.drawLine(QPointF(2, 9), QPointF(12, 9));
    return QIcon(pm);
}


// One row: its own insets (title 12 / 12, heading 24 / 12 with a 16 px leading icon), the
// marked row's tint and weight, the hover tint; text on at most two lines.
class SuggestionRowDelegate : public QStyledItemDelegate {
public:
    SuggestionRowDelegate(QColor ink, QObject* parent) : QStyledItemDelegate(parent), ink_(ink) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        p->save();
        if (option.state & QStyle::State_Selected) p->fillRect(option.rect, withAlpha(ink_, 0.12));
        else if (option.state & QStyle::State_MouseOver) p->fillRect(option.rect, withAlpha(ink_, 0.08));
        const QIcon icon = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
        QRect r = option.rect.adjusted(icon.isNull() ? 12 : 24, 0, -12, 0);
        if (!icon.isNull()) {
            icon.paint(p, QRect(r.left(), r.center().y() - 7, 14, 14));
            r.setLeft(r.left() + 16);
        }
        p->setFont(qvariant_cast<QFont>(index.data(Qt::FontRole)));
        p->setPen(ink_);
        const QString text = index.data(Qt::DisplayRole).toString();
        const QFontMetrics fm(p->font());
        QString shown = text;
        if (fm.boundingRect(r, Qt::TextWordWrap, text).height() > 2 * fm.lineSpacing())
            shown = fm.elidedText(text, Qt::ElideRight, r.width() * 2 - fm.averageCharWidth() * 2);
        p->drawText(r, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, shown);
        p->restore();
    }

private:
    QColor ink_;
};

}  // namespace

SuggestionPlacement placeSuggestions(int count, double caretX, double caretTop, double caretBottom, QSize overlay) {
    SuggestionPlacement out;
    out.height = std::clamp(count * WikiLinkSuggestions::kRowHeight, 0, 260);
    const double H = overlay.height();
    const int h = out.height;
    out.above = H - caretBottom < 20 + h + 2 && caretTop > 20 + h + 2;
    out.top = int(out.above ? caretTop - (h + 2) - 8 : caretBottom + 8);
    // A narrow overlay: the list starts at the left margin.
    const int maxLeft = std::max(10, overlay.width() - 380);
    out.left = std::clamp(int(caretX), 10, maxLeft);
    return out;
}

std::optional<std::pair<int, QString>> wikiTriggerAt(const kit::AttributedText& text, int caret) {
    const int a = std::clamp(caret, 0, text.length());
    if (!text.isEmpty() && holdsWikiOrSyntax(text, a == 0 ? 0 : a - 1)) return std::nullopt;
    const int from = std::max(a - 50, 0);
    static const QRegularExpression re(QStringLiteral(R"(\[\[([^\[\]\n]*)$)"));
    const QString window = text.text().mid(from, a - from);
    const QRegularExpressionMatch m = re.match(window);
    if (!m.hasMatch()) return std::nullopt;
    return std::make_pair(from + int(m.capturedStart()), m.captured(1));
}

kit::AttributedText withWikiLink(const kit::AttributedText& text, int start, int end, const QString& display,
                                 const QString& target) {
    kit::AttributedText out = replaceRangeDroppingOverlaps(text, start, end, display);
    out.addAttribution(kit::Attribution::wikiLink(target), start, start + int(display.size()) - 1);
    return out;
}

WikiLinkSuggestions::WikiLinkSuggestions(RichDocEditor& editor) : editor_(editor) {}

WikiLinkSuggestions::~WikiLinkSuggestions() {
    if (list_) delete list_.data();
}

void WikiLinkSuggestions::attach(kit::DocumentEditorView& view) {
    if (view_ == &view) return;
    dismiss();
    view_ = &view;
}

void WikiLinkSuggestions::checkTrigger() {
    maybeFinalizePending();
    if (justInserted_) {
        justInserted_ = false;
        return;
    }
    const auto& sel = editor_.composer().selection();
    if (sel && sel->isCollapsed() && sel->extent.isText()) {
        const kit::NodePtr n = editor_.document().nodeById(sel->extent.nodeId);
        if (n && n->kind() == kit::NodeKind::paragraph) {
            if (const auto t = wikiTriggerAt(*n->text(), sel->extent.offset())) {
                query_ = t->second;
                show(t->first);
                return;
            }
        }
    }
    dismiss();
}

void WikiLinkSuggestions::show(int bracketOffset) {
    const auto& query = editor_.configuration().onQueryWikiLinks;
    const QStringList answer = query ? query(query_) : QStringList();
    if (answer.isEmpty()) return dismiss();
    suggestions_ = answer;
    index_ = 0;
    bracketOffset_ = bracketOffset;
    const bool had = bool(list_);
    if (list_) delete list_.data();
    list_ = nullptr;
    rows_ = nullptr;
    const auto& sel = editor_.composer().selection();
    if (!view_ || !sel) {
        if (had) emit listChanged();
        return;
    }
    const QRectF caret = view_->documentLayout().caretRect(sel->extent);
    if (caret.isNull()) {
        if (had) emit listChanged();
        return;
    }
    const QPointF top = view_->viewport()->mapTo(view_.data(), view_->documentToViewport(caret.topLeft()).toPoint());
    const QPointF bottom = view_->viewport()->mapTo(view_.data(), view_->documentToViewport(caret.bottomLeft()).toPoint());
    const SuggestionPlacement place = placeSuggestions(int(suggestions_.size()), top.x(), top.y(), bottom.y(), view_->size());

    const PaperColors colors = paperColors(editor_);
    const QColor paper = colors.paper, ink = colors.ink;
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("wikiSuggestions"));
    frame->setAccessibleName(localizedOrEnglish(QStringLiteral("Note suggestions"), QStringLiteral("笔记建议")));
    frame->setFocusPolicy(Qt::NoFocus);
    frame->setStyleSheet(QStringLiteral("QFrame#wikiSuggestions{background:%1;border:1px solid %2;border-radius:8px;}")
                             .arg(paper.name(), withAlpha(ink, 0.15).name(QColor::HexArgb)));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(1, 1, 1, 1);
    rows_ = new QListWidget(frame);
    rows_->setAccessibleName(frame->accessibleName());
    rows_->setFocusPolicy(Qt::NoFocus);
    rows_->setFrameShape(QFrame::NoFrame);
    rows_->setUniformItemSizes(true);
    rows_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rows_->setIconSize(QSize(14, 14));
    rows_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    rows_->setWordWrap(true);
    rows_->setTextElideMode(Qt::ElideRight);
    rows_->setStyleSheet(QStringLiteral("QListWidget{background:transparent;}"));
    rows_->setItemDelegate(new SuggestionRowDelegate(ink, rows_));
    rows_->setMouseTracking(true);
    // Rows that fit show no scroll bar; more than fit scroll.
    rows_->setVerticalScrollBarPolicy(int(suggestions_.size()) * kRowHeight <= place.height ? Qt::ScrollBarAlwaysOff
                                                                                             : Qt::ScrollBarAsNeeded);
    const QIcon tag = tagIcon(ink);
    for (const QString& entry : suggestions_) {
        const bool heading = isHeadingEntry(entry);
        auto* item = new QListWidgetItem(heading ? entry.mid(entry.indexOf(QLatin1Char('#')) + 1) : entry, rows_);
        item->setSizeHint(QSize(0, kRowHeight));
        item->setData(Qt::UserRole, entry);
        item->setData(Qt::AccessibleTextRole, entry);
        if (heading) item->setIcon(tag);
        QFont f = rows_->font();
        f.setPixelSize(heading ? 13 : 14);
        item->setFont(f);
    }
    connect(rows_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        insert(item->data(Qt::UserRole).toString(), bracketOffset_);
    });
    layout->addWidget(rows_);
    frame->setFixedSize(360, place.height + 2);
    list_ = frame;
    const int left = place.left, topY = place.top;
    view_->overlayHost().insert(frame, [left, topY] { return QPoint(left, topY); });
    rebuildRows();
    emit listChanged();
}

void WikiLinkSuggestions::rebuildRows() {
    if (!rows_) return;
    for (int i = 0; i < rows_->count(); ++i) {
        QListWidgetItem* item = rows_->item(i);
        QFont f = item->font();
        f.setWeight(i == index_ ? QFont::Bold : QFont::Normal);
        item->setFont(f);
    }
    rows_->setCurrentRow(index_);
    // Keep the marked row in view: to its top when above, its bottom when below.
    QScrollBar* bar = rows_->verticalScrollBar();
    const int rowTop = index_ * kRowHeight, rowBottom = rowTop + kRowHeight, viewH = rows_->viewport()->height();
    if (rowTop < bar->value()) bar->setValue(rowTop);
    else if (rowBottom > bar->value() + viewH) bar->setValue(rowBottom - viewH);
}

void WikiLinkSuggestions::dismiss() {
    if (!list_) return;
    if (view_) view_->overlayHost().remove(list_);
    list_->hide();
    list_->deleteLater();
    list_ = nullptr;
    rows_ = nullptr;
    emit listChanged();
}

bool WikiLinkSuggestions::handleKey(QKeyEvent& e) {
    if (!list_ || suggestions_.isEmpty()) return false;
    const int n = int(suggestions_.size());
    switch (e.key()) {
    case Qt::Key_Down:
        index_ = (index_ + 1) % n;
        rebuildRows();
        emit listChanged();
        return true;
    case Qt::Key_Up:
        index_ = (index_ - 1 + n) % n;
        rebuildRows();
        emit listChanged();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const auto& sel = editor_.composer().selection();
        const kit::NodePtr node = sel ? editor_.document().nodeById(sel->extent.nodeId) : nullptr;
        if (sel && sel->isCollapsed() && node && node->kind() == kit::NodeKind::paragraph)
            if (const auto t = wikiTriggerAt(*node->text(), sel->extent.offset())) {
                insert(suggestions_.at(index_), t->first);
                return true;
            }
        dismiss();
        return false;
    }
    case Qt::Key_Escape: dismiss(); return true;
    default: return false;
    }
}

void WikiLinkSuggestions::insert(const QString& entry, int s) {
    clearPending();
    const auto sel = editor_.composer().selection();
    if (!sel || !sel->extent.isText()) return;
    const kit::NodePtr node = editor_.document().nodeById(sel->extent.nodeId);
    if (!node || node->kind() != kit::NodeKind::paragraph) return;
    const int c = std::clamp(sel->extent.offset(), 0, node->text()->length());
    if (s < 0 || s + 2 > c) return dismiss();
    editor_.pushHistorySnapshot(QStringLiteral("wikiLink"));
    if (entry.contains(QLatin1Char('#'))) {
        int end = c;
        static const QRegularExpression closing(QStringLiteral(R"(^[^\[\n]*?\]\])"));
        const QRegularExpressionMatch m = closing.match(node->text()->text().mid(c));
        if (m.hasMatch()) end = c + int(m.capturedLength());
        insertCore(QString(), node->id(), end, s, entry);
    } else {
        justInserted_ = true;
        pendingTitle_ = entry;
        pendingNodeId_ = node->id();
        pendingOffset_ = s;
        const kit::AttributedText text =
            replaceRangeDroppingOverlaps(*node->text(), s + 2, c, entry + QStringLiteral("]]"));
        editor_.kitEditor().runAsOneChange([&] {
            editor_.kitEditor().execute(kit::ReplaceNodeRequest{kit::withText(node, text)});
            editor_.kitEditor().execute(kit::ChangeSelectionRequest{
                kit::DocumentSelection::collapsed(kit::DocumentPosition::text(node->id(), s + 2 + int(entry.size())))});
        });
    }
    dismiss();
    if (view_) view_->setFocus();
}

bool WikiLinkSuggestions::insertCore(const QString& display, const QString& nodeId, int end, int start,
                                     const QString& target) {
    const QString d = display.isEmpty() ? target : display;
    if (d.isEmpty() || target.trimmed().isEmpty()) return false;
    const kit::NodePtr node = editor_.document().nodeById(nodeId);
    if (!node || !node->hasText()) return false;
    const int len = node->text()->length();
    start = std::clamp(start, 0, len);
    end = std::clamp(end, start, len);
    const kit::AttributedText text = withWikiLink(*node->text(), start, end, d, target);
    editor_.kitEditor().runAsOneChange([&] {
        editor_.kitEditor().execute(kit::ReplaceNodeRequest{kit::withText(node, text)});
        editor_.kitEditor().execute(kit::ChangeSelectionRequest{
            kit::DocumentSelection::collapsed(kit::DocumentPosition::text(nodeId, start + int(d.size())))});
    });
    editor_.composer().removeCaretStylesWhere(
        [](const kit::Attribution& a) { return a.kind() == kit::AttributionKind::wikiLink; });
    return true;
}

void WikiLinkSuggestions::clearPending() {
    pendingTitle_.reset();
    pendingNodeId_.clear();
    pendingOffset_ = 0;
}

void WikiLinkSuggestions::finishPending() {
    if (!pendingTitle_) return;
    dismiss();
    finalizePending();
}

void WikiLinkSuggestions::maybeFinalizePending() {
    if (!pendingTitle_) return;
    const auto& sel = editor_.composer().selection();
    if (sel && sel->extent.nodeId == pendingNodeId_ && sel->extent.isText()) {
        const kit::NodePtr n = editor_.document().nodeById(pendingNodeId_);
        if (n && n->kind() != kit::NodeKind::paragraph) return clearPending();
        if (n) {
            const QString t = n->text()->text();
            const int c = sel->extent.offset();
            if (c < t.size() - 1 && t.mid(c, 2) == QLatin1String("]]")) return;
        }
    }
    finalizePending();
}

void WikiLinkSuggestions::finalizePending() {
    const QString title = *pendingTitle_;
    const QString nodeId = pendingNodeId_;
    const int s = pendingOffset_;
    clearPending();
    const kit::NodePtr n = editor_.document().nodeById(nodeId);
    if (!n || n->kind() != kit::NodeKind::paragraph) return;
    const QString whole = QStringLiteral("[[") + title + QStringLiteral("]]");
    if (n->text()->text().mid(s, whole.size()) != whole) return;  // edited meanwhile: stays as typed
    // Keep where the user moved the caret (shifted when it lay after the link).
    const auto sel = editor_.composer().selection();
    insertCore(QString(), nodeId, s + int(whole.size()), s, title);
    if (sel && sel->extent.nodeId != nodeId) {
        editor_.kitEditor().execute(kit::ChangeSelectionRequest{sel});
    }
}

}  // namespace skerrow::rich
