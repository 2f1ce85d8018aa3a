#include "ui/sidebar/row_delegates.h"

#include "config/s.h"
#include "widgets/common/kind_icons.h"
#include "ui/sidebar/row_colors.h"
#include "ui/sidebar/sidebar_list_model.h"
#include "utils/clock.h"
#include "widgets/common/theme_roles.h"
#include "widgets/qvtag_chip.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace skerrow::sidebar {
namespace {

constexpr int kPadH = 8;
constexpr int kTitleRowHeight = 34;
constexpr int kGap = 4;
const QColor kAmber(0xFF, 0xC1, 0x07);
const QColor kTeal(0x00, 0x96, 0x88);
const QColor kOrange(0xFF, 0x98, 0x00);

QFont pixelFont(const QFont& base, int px, int weight = QFont::Normal) {
    QFont f = base;
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    return f;
}

void drawGlyph(QPainter* p, const QRect& r, const QString& name, int px, const QColor& color) {
    p->save();
    p->setFont(iconFont(px));
    p->setPen(color);
    p->drawText(r, Qt::AlignCenter, iconGlyph(name));
    p->restore();
}

// Text in up to maxLines lines, the last cut with an ellipsis; the ranges drawn medium on the highlight.
void drawText(QPainter* p, const QRect& r, const QString& text, const QFont& font, const QColor& color,
              const QString& rawSearch, const QColor& highlight, int maxLines, double lineHeight = 1.2,
              bool strike = false, const QColor& strikeColor = {}) {
    if (text.isEmpty() || r.width() <= 0) return;
    const QFontMetricsF fm(font);
    const double lh = fm.height() * lineHeight;
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Find where the last allowed line starts and cut the rest with an ellipsis.
    QTextLayout probe(shown, font);
    probe.beginLayout();
    int lastStart = 0, lines = 0;
    bool more = false;
    for (;;) {
        QTextLine line = probe.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(r.width());
        if (lines == maxLines - 1) lastStart = line.textStart();
        if (++lines > maxLines) {
            more = true;
            break;
        }
    }
    probe.endLayout();
    if (more || maxLines == 1) {
        const QString tail = fm.elidedText(shown.mid(lastStart), Qt::ElideRight, r.width());
        shown = shown.left(lastStart) + tail;
    }
    QTextLayout layout(shown, font);
    QList<QTextLayout::FormatRange> formats;
    for (const auto& [start, len] : highlightRanges(shown, rawSearch)) {
        QTextLayout::FormatRange fr;
        fr.start = start;
        fr.length = len;
        fr.format.setBackground(faded(highlight, 0.35));
        fr.format.setFontWeight(QFont::Medium);
        formats << fr;
    }
    if (strike) {
        QTextLayout::FormatRange fr;
        fr.start = 0;
        fr.length = int(shown.size());
        fr.format.setFontStrikeOut(true);
        formats << fr;
    }
    layout.setFormats(formats);
    QTextOption opt;
    opt.setWrapMode(maxLines == 1 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    double y = 0;
    for (int i = 0; i < maxLines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(r.width());
        line.setPosition(QPointF(0, y + (lh - fm.height()) / 2));
        y += lh;
    }
    layout.endLayout();
    p->save();
    p->setClipRect(r);
    p->setPen(strike && strikeColor.isValid() ? color : color);
    layout.draw(p, r.topLeft());
    p->restore();
}

QRect timeColumn(const QRect& r) { return QRect(r.right() - kPadH - 56, r.top(), 56, r.height()); }

}  // namespace

QString kindIconName(NoteKind kind) { return noteKindIconName(kind); }

QColor titleIconColor(const NoteEntry& note, const RowContext& c) {
    const auto paper = parsePaperHex(resolveNotePaperHex(note, c.styleHints, c.settings));
    if (!paper) return faded(c.scheme.onSurface, 0.55);
    return deriveIconColor(*paper, c.dark);
}

BadgeLook badgeLook(const NoteEntry& note, const RowContext& c) {
    BadgeLook b;
    std::optional<QColor> status;
    b.icon = kindIconName(note.meta.kind);
    if (note.meta.kind == NoteKind::task && note.meta.taskStatus) {
        const QString& s = *note.meta.taskStatus;
        if (s == QLatin1String("in_progress")) {
            b.icon = QStringLiteral("schedule");
            status = c.scheme.primary;
        } else if (s == QLatin1String("completed")) {
            b.icon = QStringLiteral("check_circle");
            status = c.scheme.tertiary.isValid() ? c.scheme.tertiary : c.scheme.secondary;
        } else {
            b.icon = QStringLiteral("pending_actions");
        }
    }
    if (status) {
        b.iconColor = *status;
        b.background = faded(*status, 0.1);
    } else {
        b.iconColor = faded(c.scheme.onSurface, 0.55);
        b.background = faded(c.scheme.onSurface, 0.06);
        if (const auto paper = parsePaperHex(resolveNotePaperHex(note, c.styleHints, c.settings))) {
            b.iconColor = deriveIconColor(*paper, c.dark);
            b.background = deriveBadgeBg(*paper, c.dark);
        }
    }
    b.pinnedMark = note.meta.pinned;
    b.lockedMark = note.meta.enc && note.meta.hasNp;
    b.hiddenMark = note.meta.hidden;
    if (note.meta.kind == NoteKind::task && note.meta.taskPriority) {
        if (*note.meta.taskPriority == QLatin1String("urgent")) b.priorityDot = c.scheme.error;
        if (*note.meta.taskPriority == QLatin1String("high")) b.priorityDot = kOrange;
    }
    return b;
}

RowDelegateBase::RowDelegateBase(std::shared_ptr<const RowContext> context, QObject* parent)
    : QStyledItemDelegate(parent), context_(std::move(context)) {}

int RowDelegateBase::rowHeight(const SidebarListModel& model, int row) const {
    const ListItem& it = model.item(row);
    switch (it.kind) {
    case ItemKind::titleRow:
        return kTitleRowHeight + kGap;
    case ItemKind::noteRow: {
        const auto& snippet = model.snippetOf(row);
        const bool tags = !shownTags(context_->tagsOf(*it.note)).shown.isEmpty();
        int h = 40;
        // Two whole snippet lines need a little more than the 72 minimum.
        if (snippet && !snippet->isEmpty())
            h = tags ? 94 : 74;
        else if (tags)
            h = 48;
        return h + 2;
    }
    case ItemKind::dayHeader:
        return 36;
    case ItemKind::sectionHeader:
        return 30;
    case ItemKind::pinnedHeader:
        return 40;
    case ItemKind::pinnedFooter:
        return 40;
    case ItemKind::pinnedEnd:
        return 6 + 12 + 4;
    case ItemKind::emptyState:
        return 120;
    }
    return 34;
}

QSize RowDelegateBase::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const SidebarListModel*>(index.model());
    if (!model) return QStyledItemDelegate::sizeHint(option, index);
    return QSize(200, rowHeight(*model, index.row()));
}

RowGeometry RowDelegateBase::geometry(const QRect& rect, const QModelIndex& index) const {
    RowGeometry g;
    const auto* model = qobject_cast<const SidebarListModel*>(index.model());
    if (!model) return g;
    const ListItem& it = model->item(index.row());
    QRect r = rect;
    if (it.inPinnedCard) r.adjust(6, 0, -6, 0);
    if (it.kind == ItemKind::pinnedHeader) {
        g.foldButton = QRect(r.right() - 34, r.top() + 8, 26, 26);
        return g;
    }
    if (!it.note) return g;
    const bool multi = context_->multiSelect();
    const int left = r.left() + kPadH;
    if (it.kind == ItemKind::titleRow) {
        const QRect line(r.left(), r.top(), r.width(), kTitleRowHeight);
        if (multi) g.checkbox = QRect(left, line.center().y() - 9, 18, 18);
        const int textLeft = left + (multi ? 18 : 16) + 8;
        g.title = QRect(textLeft, line.top() + 4, timeColumn(line).left() - 12 - 48 - textLeft, line.height() - 8);
    } else {
        if (multi) g.checkbox = QRect(left + 5, r.top() + 11, 18, 18);
        const int textLeft = left + 28 + 8;
        const int right = r.right() - kPadH;
        int titleRight = right - 12 - 56;
        if (context_->hasConflict && context_->hasConflict(it.note->id())) {
            g.conflict = QRect(titleRight - 8, r.top() + 14, 8, 8);
            titleRight -= 14;
        }
        g.title = QRect(textLeft, r.top() + 6, titleRight - textLeft, 22);
    }
    return g;
}

void RowDelegateBase::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const SidebarListModel*>(index.model());
    if (!model) return;
    const ListItem& it = model->item(index.row());
    const bool hovered = option.state & QStyle::State_MouseOver;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (it.inPinnedCard) paintPinnedFrame(p, option.rect, it);
    QRect r = option.rect;
    if (it.inPinnedCard) r.adjust(6, 0, -6, 0);
    if (it.note && RowContext::isNote(*it.note, context_->draggingNote)) p->setOpacity(0.4);
    if (it.note && context_->swipeOffset && RowContext::isNote(*it.note, context_->swipeNote)) {
        const QRect row = it.kind == ItemKind::titleRow ? QRect(r.left(), r.top(), r.width(), kTitleRowHeight)
                                                        : r.adjusted(0, 1, 0, -1);
        paintSwipeBackground(p, row, *it.note, context_->swipeOffset, option.direction);
        // The row slides over what it uncovers, on the list's own background.
        p->setClipRect(option.rect);
        p->translate(context_->swipeOffset, 0);
        QPainterPath cover;
        cover.addRoundedRect(QRectF(row).adjusted(2, 0, -2, 0), 6, 6);
        p->fillPath(cover, option.palette.color(QPalette::Base));
    }
    switch (it.kind) {
    case ItemKind::titleRow:
        paintTitleRow(p, QRect(r.left(), r.top(), r.width(), kTitleRowHeight), it, hovered);
        break;
    case ItemKind::noteRow:
        paintNoteRow(p, r.adjusted(0, 1, 0, -1), *model, index.row(), hovered);
        break;
    default:
        paintHeader(p, r, it);
        break;
    }
    if (option.state & QStyle::State_HasFocus && it.note) {
        p->setPen(QPen(faded(context_->scheme.primary, 0.5), 1, Qt::DotLine));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(QRectF(r).adjusted(1.5, 1.5, -1.5, -1.5), 6, 6);
    }
    p->restore();
}

void RowDelegateBase::paintSwipeBackground(QPainter* p, const QRect& r, const NoteEntry& note, int offset,
                                           Qt::LayoutDirection direction) const {
    const ColorScheme& s = context_->scheme;
    const bool towardsEnd = (offset > 0) == (direction == Qt::LeftToRight);
    // The uncovered side is where the row moved away from.
    const bool atLeft = offset > 0;
    QColor bg;
    QString icon;
    QColor ink;
    if (towardsEnd) {
        bg = note.meta.pinned ? (s.surfaceContainerHighest.isValid() ? s.surfaceContainerHighest : s.surface)
                              : faded(s.primary, 0.15);
        icon = note.meta.pinned ? QStringLiteral("push_pin_outlined") : QStringLiteral("push_pin");
        ink = s.primary;
    } else {
        bg = faded(s.error, 0.12);
        icon = QStringLiteral("delete");
        ink = s.error;
    }
    QPainterPath shape;
    shape.addRoundedRect(QRectF(r).adjusted(2, 0, -2, 0), 6, 6);
    p->fillPath(shape, bg);
    const int y = r.center().y() - 11;
    drawGlyph(p, atLeft ? QRect(r.left() + 20, y, 22, 22) : QRect(r.right() - 20 - 22, y, 22, 22), icon, 22, ink);
}

void RowDelegateBase::paintBackground(QPainter* p, const QRect& r, const NoteEntry& note, bool hovered) const {
    const RowContext& c = *context_;
    const QColor primary = c.scheme.primary;
    QColor bg = Qt::transparent;
    const bool current = c.isCurrent(note);
    if (c.flashing(note.noteId()))
        bg = faded(primary, 0.25);
    else if (current)
        bg = faded(primary, 0.10);
    else if (c.multiSelect() && c.selected(note.noteId()))
        bg = faded(primary, 0.12);
    else if (hovered)
        bg = faded(primary, 0.09);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(r).adjusted(2, 0, -2, 0), 6, 6);
    if (bg.alpha()) p->fillPath(shape, bg);
    if (current) {
        p->save();
        p->setClipPath(shape);
        p->fillRect(QRect(r.left() + 2, r.top(), 2, r.height()), primary);
        p->restore();
    }
}

void RowDelegateBase::paintCheckbox(QPainter* p, const QRect& r, bool checked) const {
    const QColor primary = context_->scheme.primary;
    p->save();
    p->setPen(QPen(checked ? primary : faded(context_->scheme.onSurface, 0.6), 2));
    p->setBrush(checked ? primary : Qt::transparent);
    p->drawRoundedRect(QRectF(r).adjusted(1, 1, -1, -1), 3, 3);
    if (checked) drawGlyph(p, r, QStringLiteral("check"), 14, context_->scheme.onPrimary);
    p->restore();
}

void RowDelegateBase::paintTitleRow(QPainter* p, const QRect& r, const ListItem& it, bool hovered) const {
    const RowContext& c = *context_;
    const NoteEntry& n = *it.note;
    paintBackground(p, r, n, hovered);
    const bool current = c.isCurrent(n);
    const bool completed = n.meta.kind == NoteKind::task && n.meta.taskStatus == QStringLiteral("completed");
    int x = r.left() + kPadH;
    if (c.multiSelect()) {
        paintCheckbox(p, QRect(x, r.center().y() - 9, 18, 18), c.selected(n.noteId()));
        x += 18 + 8;
    } else {
        drawGlyph(p, QRect(x, r.center().y() - 8, 16, 16), kindIconName(n.meta.kind), 16, titleIconColor(n, c));
        x += 16 + 8;
    }
    const QRect time = timeColumn(r);
    p->setFont(pixelFont(p->font(), 11));
    p->setPen(faded(c.scheme.onSurface, 0.4));
    p->drawText(time, Qt::AlignRight | Qt::AlignVCenter, absoluteTime(n.updated(), Clock::current().now()));
    int right = time.left() - 12;
    const auto mark = [&](bool on, const QString& icon, const QColor& color) {
        if (!on) return;
        right -= 12;
        drawGlyph(p, QRect(right, r.center().y() - 6, 12, 12), icon, 12, color);
        right -= 2;
    };
    mark(n.meta.hidden, QStringLiteral("block"), faded(c.scheme.onSurface, 0.4));
    mark(n.meta.hasNp, QStringLiteral("lock"), kTeal);
    mark(n.meta.pinned, QStringLiteral("push_pin"), kAmber);
    QColor color = faded(c.scheme.onSurface, current ? 0.95 : 0.9);
    if (completed) color = faded(c.scheme.onSurface, 0.4);
    const QFont title = pixelFont(p->font(), 14, current ? QFont::Medium : QFont::Normal);
    // The rename field takes the title's place.
    if (RowContext::isNote(n, c.renamingNote)) return;
    drawText(p, QRect(x, r.top(), right - 4 - x, r.height()).adjusted(0, (r.height() - 17) / 2, 0, 0),
             shownTitle(n.meta.title), title, color, c.rawSearch, c.highlight, 1, 1.2, completed);
}

void RowDelegateBase::paintBadge(QPainter* p, const QPoint& centre, const NoteEntry& note) const {
    const BadgeLook b = badgeLook(note, *context_);
    p->save();
    p->setPen(Qt::NoPen);
    p->setBrush(b.background);
    p->drawEllipse(QPointF(centre), 14, 14);
    drawGlyph(p, QRect(centre.x() - 8, centre.y() - 8, 16, 16), b.icon, 16, b.iconColor);
    const auto markAt = [&](QPoint at, const QColor& fill, const QString& icon, const QColor& ink) {
        const QRect box(at.x() - 8, at.y() - 8, 16, 16);
        p->setBrush(QColor(0, 0, 0, 66));
        p->drawEllipse(QRectF(box).translated(0, 1));
        p->setBrush(fill);
        p->drawEllipse(box);
        drawGlyph(p, box, icon, 12, ink);
    };
    // Marks sit on the circle's edge, reaching 6 beyond it.
    const int off = 14 + 6 - 8;
    if (b.pinnedMark) markAt(centre + QPoint(off, -off), faded(kAmber, 0.95), QStringLiteral("push_pin"), QColor(0x21, 0x21, 0x21));
    if (b.lockedMark) markAt(centre + QPoint(-off, off), faded(kTeal, 0.95), QStringLiteral("lock"), Qt::white);
    if (b.hiddenMark) markAt(centre + QPoint(off, off), QColor(0x9E, 0x9E, 0x9E), QStringLiteral("block"), Qt::white);
    if (b.priorityDot) {
        p->setBrush(*b.priorityDot);
        p->drawEllipse(QRectF(centre.x() - 14 - 4 + 2, centre.y() - 14 - 4 + 2, 8, 8));
    }
    p->restore();
}

void RowDelegateBase::paintNoteRow(QPainter* p, const QRect& r, const SidebarListModel& model, int row,
                                   bool hovered) const {
    const RowContext& c = *context_;
    const ListItem& it = model.item(row);
    const NoteEntry& n = *it.note;
    paintBackground(p, r, n, hovered);
    const bool current = c.isCurrent(n);
    const bool completed = n.meta.kind == NoteKind::task && n.meta.taskStatus == QStringLiteral("completed");
    const int left = r.left() + kPadH;
    if (c.multiSelect())
        paintCheckbox(p, QRect(left + 5, r.top() + 11, 18, 18), c.selected(n.noteId()));
    else
        paintBadge(p, QPoint(left + 14, r.top() + 20), n);
    const int x = left + 28 + 8;
    const int right = r.right() - kPadH;
    // First line: title, conflict dot, time or score.
    const std::optional<double> score = c.scoreOf(n.id());
    int titleRight = right - 12;
    const QRect line1(x, r.top() + 6, right - x, 22);
    if (score) {
        const QString text = scoreText(*score);
        const QFont f = pixelFont(p->font(), 10, QFont::DemiBold);
        const int w = QFontMetrics(f).horizontalAdvance(text) + 10;
        const QRect chip(right - w, line1.center().y() - 8, w, 16);
        p->setPen(Qt::NoPen);
        p->setBrush(faded(c.scheme.primary, 0.1));
        p->drawRoundedRect(chip, 8, 8);
        p->setFont(f);
        p->setPen(c.scheme.primary);
        p->drawText(chip, Qt::AlignCenter, text);
        titleRight = chip.left() - 12;
    } else {
        p->setFont(pixelFont(p->font(), 11));
        p->setPen(faded(c.scheme.onSurface, 0.4));
        const QString t = absoluteTime(n.updated(), Clock::current().now());
        const int w = QFontMetrics(p->font()).horizontalAdvance(t);
        p->drawText(QRect(right - w, line1.top(), w, line1.height()), Qt::AlignRight | Qt::AlignVCenter, t);
        titleRight = right - w - 12;
    }
    if (c.hasConflict && c.hasConflict(n.id())) {
        p->setPen(Qt::NoPen);
        p->setBrush(kAmber);
        p->drawEllipse(QRect(titleRight - 8, line1.center().y() - 4, 8, 8));
        titleRight -= 14;
    }
    QColor color = faded(c.scheme.onSurface, current ? 0.95 : 0.9);
    if (completed) color = faded(c.scheme.onSurface, 0.4);
    if (!RowContext::isNote(n, c.renamingNote))
        drawText(p, QRect(x, line1.top() + 2, titleRight - x, line1.height()), shownTitle(n.meta.title),
             pixelFont(p->font(), 14, current ? QFont::Medium : QFont::Normal), color, c.rawSearch, c.highlight, 1,
             1.2, completed);
    int y = line1.bottom() + 2;
    // Tags.
    const ShownTags tags = shownTags(c.tagsOf(n));
    if (!tags.shown.isEmpty()) {
        static QVTagChip* scratch = nullptr;
        if (!scratch) scratch = new QVTagChip(QVTagChip::Options{});
        int cx = x;
        const QFont chipFont = pixelFont(p->font(), 10, QFont::Medium);
        const QFontMetrics cfm(chipFont);
        for (const QString& name : tags.shown) {
            QVTagChip::Options o;
            o.label = name;
            if (c.tagStyle) o.style = c.tagStyle(name);
            o.dense = true;
            o.isCompleted = completed;
            if (n.meta.dueDateMs) o.deadline = QDateTime::fromMSecsSinceEpoch(*n.meta.dueDateMs);
            scratch->setOptions(o);
            scratch->setBrightness(c.dark ? Brightness::dark : Brightness::light);
            const QVTagChip::Look look = scratch->look();
            const int w = std::min(cfm.horizontalAdvance(name) + 16, right - cx);
            if (w < 20) break;
            const QRect chip(cx, y, w, 16);
            p->setPen(look.border ? QPen(*look.border, look.borderWidth) : Qt::NoPen);
            p->setBrush(look.background.alpha() ? look.background : faded(look.primary, 0.15));
            p->drawRoundedRect(QRectF(chip).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
            p->setFont(chipFont);
            p->setPen(look.content);
            p->drawText(chip.adjusted(5, 0, -5, 0), Qt::AlignVCenter | Qt::AlignLeft,
                        cfm.elidedText(name, Qt::ElideRight, w - 10));
            cx += w + 4;
        }
        if (tags.hidden > 0 && cx < right - 20) {
            const QString more = QStringLiteral("+") + QString::number(tags.hidden);
            const QFont f = pixelFont(p->font(), 10);
            const int w = QFontMetrics(f).horizontalAdvance(more) + 10;
            const QRect chip(cx, y, w, 16);
            const QColor base = c.scheme.surfaceContainerHighest.isValid() ? c.scheme.surfaceContainerHighest
                                                                           : c.scheme.surface;
            p->setPen(Qt::NoPen);
            p->setBrush(faded(base, 0.5));
            p->drawRoundedRect(chip, 5, 5);
            p->setFont(f);
            p->setPen(faded(c.scheme.onSurface, 0.5));
            p->drawText(chip, Qt::AlignCenter, more);
        }
        y += 18;
    }
    const std::optional<QString>& snippet = model.snippetOf(row);
    if (snippet && !snippet->isEmpty())
        drawText(p, QRect(x, y + 1, right - x, r.bottom() - y - 2), *snippet, pixelFont(p->font(), 12),
                 faded(c.scheme.onSurface, 0.5), c.rawSearch, c.highlight, 2, 1.3);
}

void RowDelegateBase::paintPinnedFrame(QPainter* p, const QRect& r, const ListItem& it) const {
    const RowContext& c = *context_;
    const QColor fill = c.scheme.surfaceContainerLow.isValid() ? c.scheme.surfaceContainerLow : c.scheme.surface;
    const QColor border = faded(c.scheme.outlineVariant, 0.5);
    QRectF box = QRectF(r).adjusted(4.5, 0, -4.5, 0);
    const double radius = 12;
    QPainterPath path;
    if (it.kind == ItemKind::pinnedHeader) {
        box.adjust(0, 4, 0, radius);
        path.addRoundedRect(box, radius, radius);
        p->save();
        p->setClipRect(r);
    } else if (it.kind == ItemKind::pinnedFooter || it.kind == ItemKind::pinnedEnd) {
        const int bottomGap = it.kind == ItemKind::pinnedEnd ? 12 : 4;
        box.adjust(0, -radius, 0, -bottomGap);
        path.addRoundedRect(box, radius, radius);
        p->save();
        p->setClipRect(r);
    } else {
        path.addRect(box.adjusted(0, -1, 0, 1));
        p->save();
        p->setClipRect(r);
    }
    p->setPen(QPen(border, 1));
    p->setBrush(fill);
    p->drawPath(path);
    p->restore();
}

void RowDelegateBase::paintHeader(QPainter* p, const QRect& r, const ListItem& it) const {
    const RowContext& c = *context_;
    const QColor primary = c.scheme.primary;
    switch (it.kind) {
    case ItemKind::dayHeader: {
        const QRect box = r.adjusted(4, 2, -4, -2);
        if (it.expanded) {
            p->setPen(Qt::NoPen);
            p->setBrush(faded(c.scheme.onSurface, 0.05));
            p->drawRoundedRect(box, 6, 6);
        }
        drawGlyph(p, QRect(box.left() + 4, box.center().y() - 9, 18, 18),
                  it.expanded ? QStringLiteral("expand_more") : QStringLiteral("chevron_right"), 18,
                  faded(c.scheme.onSurface, 0.7));
        p->setFont(pixelFont(p->font(), 15, QFont::Bold));
        p->setPen(c.scheme.onSurface);
        p->drawText(box.adjusted(28, 0, -48, 0), Qt::AlignVCenter | Qt::AlignLeft, it.key);
        const QString count = QString::number(it.count);
        const QFont f = pixelFont(p->font(), 11, QFont::DemiBold);
        const int w = std::max(22, QFontMetrics(f).horizontalAdvance(count) + 12);
        const QRect pill(box.right() - 6 - w, box.center().y() - 9, w, 18);
        p->setPen(Qt::NoPen);
        p->setBrush(faded(primary, 0.12));
        p->drawRoundedRect(pill, 9, 9);
        p->setFont(f);
        p->setPen(primary);
        p->drawText(pill, Qt::AlignCenter, count);
        break;
    }
    case ItemKind::sectionHeader: {
        const bool keyword = it.key.get() == QLatin1String("keyword");
        const QRect box = r.adjusted(8, 4, -8, -4);
        drawGlyph(p, QRect(box.left(), box.center().y() - 7, 14, 14),
                  keyword ? QStringLiteral("manage_search") : QStringLiteral("psychology"), 14, faded(primary, 0.7));
        const QString text = (keyword ? localized(QStringLiteral("Keyword search"), QStringLiteral("关键词搜索"))
                                      : localized(QStringLiteral("Semantic search (AI)"), QStringLiteral("语义搜索 (AI)"))) +
                             QStringLiteral(" (") + QString::number(it.count) + QLatin1Char(')');
        const QFont f = pixelFont(p->font(), 11, QFont::DemiBold);
        p->setFont(f);
        p->setPen(faded(c.scheme.onSurface, 0.6));
        const int w = QFontMetrics(f).horizontalAdvance(text);
        p->drawText(QRect(box.left() + 20, box.top(), w + 2, box.height()), Qt::AlignVCenter, text);
        p->setPen(QPen(faded(c.scheme.outlineVariant.isValid() ? c.scheme.outlineVariant : c.scheme.onSurface, 0.3), 1));
        p->drawLine(box.left() + 28 + w, box.center().y(), box.right(), box.center().y());
        break;
    }
    case ItemKind::pinnedHeader: {
        const bool collapsed = it.key.get() == QLatin1String("collapsed");
        const QRect box = r.adjusted(14, 6, -14, 0);
        drawGlyph(p, QRect(box.left(), box.center().y() - 7, 14, 14), QStringLiteral("push_pin"), 14, primary);
        QFont f = pixelFont(p->font(), 12, QFont::Bold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        p->setFont(f);
        p->setPen(primary);
        p->drawText(box.adjusted(20, 0, -60, 0), Qt::AlignVCenter,
                    localized(QStringLiteral("Pinned Notes"), QStringLiteral("置顶笔记")));
        if (!collapsed && it.count > 1) {
            p->setFont(pixelFont(p->font(), 10, QFont::DemiBold));
            p->setPen(faded(primary, 0.6));
            p->drawText(box.adjusted(0, 0, -34, 0), Qt::AlignVCenter | Qt::AlignRight, QString::number(it.count));
        }
        drawGlyph(p, QRect(box.right() - 26, box.center().y() - 12, 24, 24),
                  collapsed ? QStringLiteral("expand_more") : QStringLiteral("expand_less"), 16, faded(primary, 0.75));
        break;
    }
    case ItemKind::pinnedFooter: {
        const QRect box = r.adjusted(5, 0, -5, -4);
        if (!it.expanded) {
            QLinearGradient g(box.topLeft(), box.bottomLeft());
            const QColor sv = c.scheme.surfaceContainerHighest.isValid() ? c.scheme.surfaceContainerHighest
                                                                         : c.scheme.surface;
            g.setColorAt(0, Qt::transparent);
            g.setColorAt(1, faded(sv, 0.15 * 4));
            QPainterPath path;
            path.addRoundedRect(QRectF(box).adjusted(0, -12, 0, 0), 12, 12);
            p->save();
            p->setClipRect(box);
            p->fillPath(path, g);
            p->restore();
        }
        const QString text = it.expanded ? localized(QStringLiteral("Fold Up"), QStringLiteral("收起"))
                                         : localized(QStringLiteral("Expand More ("), QStringLiteral("展开更多 (")) +
                                               QString::number(it.count - 1) + QLatin1Char(')');
        const QFont f = pixelFont(p->font(), 11, QFont::DemiBold);
        const int w = QFontMetrics(f).horizontalAdvance(text);
        const int x0 = box.center().x() - (w + 20) / 2;
        p->setFont(f);
        p->setPen(faded(primary, 0.8));
        p->drawText(QRect(x0, box.top(), w + 2, box.height()), Qt::AlignVCenter, text);
        drawGlyph(p, QRect(x0 + w + 4, box.center().y() - 8, 16, 16),
                  it.expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), 16,
                  faded(primary, 0.8));
        break;
    }
    case ItemKind::emptyState: {
        const bool noMatch = it.key.get() == QLatin1String("noMatch");
        drawGlyph(p, QRect(r.center().x() - 24, r.top() + 16, 48, 48),
                  noMatch ? QStringLiteral("search") : QStringLiteral("push_pin_outlined"), 48,
                  faded(c.scheme.onSurface, 0.3));
        p->setFont(pixelFont(p->font(), 13));
        p->setPen(faded(c.scheme.onSurface, 0.6));
        p->drawText(QRect(r.left(), r.top() + 70, r.width(), 24), Qt::AlignCenter, emptyStateText(it));
        break;
    }
    default:
        break;
    }
}

QWidget* RowDelegateBase::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    const auto* model = qobject_cast<const SidebarListModel*>(index.model());
    if (!model || !model->item(index.row()).note) return nullptr;
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QStringLiteral("inlineRename"));
    edit->setAccessibleName(localized(QStringLiteral("Rename note"), QStringLiteral("重命名笔记")));
    QFont f = edit->font();
    f.setPixelSize(14);
    edit->setFont(f);
    const RowContext& c = *context_;
    const QColor fill = faded(c.scheme.surfaceContainer.isValid() ? c.scheme.surfaceContainer : c.scheme.surface, 0.6);
    edit->setStyleSheet(QStringLiteral("QLineEdit#inlineRename{background:%1;border:1.5px solid %2;border-radius:6px;"
                                       "padding:0 4px;color:%3;}")
                            .arg(fill.name(QColor::HexArgb), faded(c.scheme.primary, 0.6).name(QColor::HexArgb),
                                 c.scheme.onSurface.name()));
    return edit;
}

void RowDelegateBase::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (!edit) return;
    edit->setText(index.data(Qt::EditRole).toString());
    edit->selectAll();
}

void RowDelegateBase::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) model->setData(index, edit->text(), Qt::EditRole);
}

void RowDelegateBase::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const {
    QRect title = geometry(option.rect, index).title;
    title.setRight(option.rect.right() - kPadH);
    editor->setGeometry(title.adjusted(-4, -2, 0, 2));
}

bool RowDelegateBase::eventFilter(QObject* object, QEvent* event) {
    auto* edit = qobject_cast<QLineEdit*>(object);
    if (edit) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape) {
                emit closeEditor(edit, QAbstractItemDelegate::RevertModelCache);
                emit renameCancelled();
                return true;
            }
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                emit commitData(edit);
                emit closeEditor(edit, QAbstractItemDelegate::NoHint);
                return true;
            }
            return false;
        }
        if (event->type() == QEvent::FocusOut) {
            // A click outside drops the typed title.
            if (edit->isVisible()) {
                emit closeEditor(edit, QAbstractItemDelegate::RevertModelCache);
                emit renameCancelled();
            }
            return false;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

}  // namespace skerrow::sidebar
