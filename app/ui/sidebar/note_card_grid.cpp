#include "ui/sidebar/note_card_grid.h"

#include "config/s.h"
#include "ui/sidebar/note_row_text.h"
#include "ui/sidebar/row_delegates.h"
#include "ui/sidebar/sidebar_list_model.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/worker.h"
#include "widgets/common/theme_roles.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QTextLayout>
#include <QTimer>

namespace skerrow::sidebar {

namespace {
const QString kSystemDefaultFont = QStringLiteral("系统默认");
void logCard(const QString& message) { log::info(QStringLiteral("CardGrid"), message); }
}

GridGeometry gridGeometry(int w) {
    GridGeometry g;
    g.columns = w >= 280 ? 2 : 1;
    g.width = std::clamp(g.columns * 340 + (g.columns - 1) * 12 + 24, 0, std::max(0, w));
    g.left = (w - g.width) / 2;
    g.cardWidth = std::max(0, (g.width - 24 - (g.columns - 1) * 12) / g.columns);
    g.cardHeight = int(std::lround(g.cardWidth / 0.72));
    return g;
}

QString previewKey(const NoteEntry& note) {
    return note.id() + QLatin1Char('|') + QString::number(note.updated().toMSecsSinceEpoch());
}

VisualAxes visualAxes(const std::optional<json::Object>& primary, const AppSettings* settings) {
    QString paper = QStringLiteral("#EFF3E8"), ink = QStringLiteral("#2A3420");
    std::optional<QString> font;
    if (settings) {
        paper = settings->editorPaperColorHex;
        ink = settings->editorFontColorHex;
        if (settings->editorFontFamily && !settings->editorFontFamily->isEmpty() &&
            *settings->editorFontFamily != kSystemDefaultFont)
            font = settings->editorFontFamily;
    }
    if (primary) {
        const json::Object* meta = nullptr;
        if (auto it = primary->find("meta"); it != primary->end() && it->value().is_object()) meta = &it->value().get_object();
        const json::Object* style = nullptr;
        if (meta)
            if (auto it = meta->find("style_override"); it != meta->end() && it->value().is_object())
                style = &it->value().get_object();
        if (style) {
            const auto text = [&](std::string_view key) -> QString {
                auto it = style->find(key);
                return it != style->end() && it->value().is_string() ? json::toQString(it->value().get_string()) : QString();
            };
            if (const QString p = text("paper_color"); !p.isEmpty()) paper = p;
            if (const QString f = text("font_color"); !f.isEmpty()) ink = f;
            if (const QString ff = text("font_family"); !ff.isEmpty() && ff != kSystemDefaultFont) font = ff;
        }
    }
    // Ink that does not parse would take the paper's colour and hide the text.
    return {parseCardHex(paper), parseCardHex(ink, 0xFF2A3420), font};
}

// ---- Preview cache ----

CardPreviewCache::CardPreviewCache(Sources sources, QObject* parent) : QObject(parent), sources_(std::move(sources)) {}

CardPreviewCache::~CardPreviewCache() { *alive_ = false; }

bool CardPreviewCache::loading(const NoteEntry& note) const {
    auto it = entries_.constFind(previewKey(note));
    return it == entries_.constEnd() || !it->preview;
}

const CardPreview* CardPreviewCache::preview(const explorer::Entry& note) {
    const QString key = previewKey(*note);
    auto it = entries_.find(key);
    if (it != entries_.end()) {
        lru_.splice(lru_.begin(), lru_, it->lru);
        return it->preview ? &*it->preview : nullptr;
    }
    lru_.push_front(key);
    entries_.insert(key, Slot{std::nullopt, lru_.begin()});
    // Oldest finished entries go first; loads in flight stay.
    while (int(entries_.size()) > kCapacity) {
        auto victim = std::prev(lru_.end());
        auto slot = entries_.find(*victim);
        if (slot == entries_.end() || !slot->preview) break;
        entries_.erase(slot);
        lru_.erase(victim);
    }
    queue_.push_back(note);
    QTimer::singleShot(0, this, &CardPreviewCache::pump);
    return nullptr;
}

void CardPreviewCache::pump() {
    while (running_ < kParallel && !queue_.empty()) {
        // The newest request first: the cards the user scrolled to.
        explorer::Entry note = queue_.back();
        queue_.pop_back();
        // A card scrolled away before its turn is not loaded (a fast scroll over thousands of
        // cards would otherwise load every one it passed).
        if (wanted_ && !wanted_(*note)) {
            forget(previewKey(*note));
            continue;
        }
        ++running_;
        ++started_;
        const QString key = previewKey(*note);
        const QString noteId = note->noteId().toString();
        const std::weak_ptr<bool> alive = alive_;
        [](CardPreviewCache* self, std::weak_ptr<bool> alive, Sources sources, explorer::Entry note, QString key,
           QString noteId) -> QCoro::Task<void> {
            CardPreview preview = co_await load(sources, note);
            if (alive.expired()) co_return;
            --self->running_;
            auto it = self->entries_.find(key);
            if (it != self->entries_.end()) it->preview = std::move(preview);
            emit self->previewReady(noteId);
            QTimer::singleShot(0, self, &CardPreviewCache::pump);
        }(this, alive, sources_, note, key, noteId);
    }
}

void CardPreviewCache::forget(const QString& key) {
    auto it = entries_.find(key);
    if (it == entries_.end() || it->preview) return;
    lru_.erase(it->lru);
    entries_.erase(it);
}

QCoro::Task<CardPreview> CardPreviewCache::load(Sources sources, explorer::Entry note) {
    CardPreview out;
    const QString id = note->id();
    std::optional<AppSettings> settings;
    if (sources.settings) settings = sources.settings();
    if (note->meta.hasNp) {
        // A locked note is never read.
        const VisualAxes axes = visualAxes(std::nullopt, settings ? &*settings : nullptr);
        out.paper = axes.paper;
        out.ink = axes.ink;
        out.fontFamily = axes.fontFamily;
        co_return out;
    }
    std::optional<json::Object> primary;
    std::optional<QString> coverId;
    try {
        if (sources.readPrimary) primary = co_await sources.readPrimary(id);
        if (primary) {
            if (auto it = primary->find("meta"); it != primary->end() && it->value().is_object()) {
                const json::Object& meta = it->value().get_object();
                if (auto c = meta.find("cover_image_id"); c != meta.end() && c->value().is_string() &&
                                                          !c->value().get_string().empty())
                    coverId = json::toQString(c->value().get_string());
            }
            out.text = extractPreview(*primary);
        }
    } catch (const std::exception& e) {
        logCard(QStringLiteral("readPrimaryJson failed for ") + id + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
    std::optional<QByteArray> picture;
    try {
        if (sources.thumbnail) picture = co_await sources.thumbnail(id);
    } catch (const std::exception& e) {
        logCard(QStringLiteral("thumbnail failed for ") + id + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
    if (!picture && coverId && sources.resource) {
        try {
            picture = co_await sources.resource(id, *coverId);
        } catch (const std::exception& e) {
            logCard(QStringLiteral("cover resolve failed ") + id + QLatin1Char('/') + *coverId +
                     QStringLiteral(": ") + QString::fromUtf8(e.what()));
        }
    }
    if (picture && !picture->isEmpty()) {
        const QByteArray bytes = *picture;
        auto decode = [bytes] {
            QImage img = QImage::fromData(bytes);
            if (!img.isNull() && img.width() > 680) img = img.scaledToWidth(680, Qt::SmoothTransformation);
            return img;
        };
        QImage image = co_await runInWorker(std::move(decode));
        if (image.isNull()) {
            out.pictureFailed = true;
            logCard(QStringLiteral("image decode failed for ") + id);
        } else {
            out.picture = std::move(image);
        }
    }
    const VisualAxes axes = visualAxes(primary, settings ? &*settings : nullptr);
    out.paper = axes.paper;
    out.ink = axes.ink;
    out.fontFamily = axes.fontFamily;
    co_return out;
}

// ---- Card painting ----

namespace {

QFont cardFont(const QFont& base, const std::optional<QString>& family, int px, int weight = QFont::Normal) {
    QFont f = base;
    if (family) f.setFamily(*family);
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    return f;
}

void glyph(QPainter* p, const QRect& r, const QString& name, int px, const QColor& color) {
    p->save();
    p->setFont(iconFont(px));
    p->setPen(color);
    p->drawText(r, Qt::AlignCenter, iconGlyph(name));
    p->restore();
}

// Text wrapped in up to maxLines, the last cut with an ellipsis; the height used.
int wrapped(QPainter* p, const QRect& r, const QString& text, const QFont& font, const QColor& color, int maxLines) {
    if (text.isEmpty() || r.width() <= 0) return 0;
    const QFontMetrics fm(font);
    QTextLayout layout(text, font);
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    int y = 0, lines = 0;
    QList<QTextLine> made;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(r.width());
        if (++lines > maxLines || y + fm.height() > r.height()) break;
        line.setPosition(QPointF(0, y));
        made << line;
        y += fm.lineSpacing();
    }
    layout.endLayout();
    p->save();
    p->setFont(font);
    p->setPen(color);
    for (int i = 0; i < made.size(); ++i) {
        const QTextLine& line = made[i];
        QString s = text.mid(line.textStart(), line.textLength());
        if (i == made.size() - 1 && line.textStart() + line.textLength() < text.size())
            s = fm.elidedText(text.mid(line.textStart()), Qt::ElideRight, r.width());
        p->drawText(QPointF(r.left(), r.top() + line.y() + fm.ascent()), s.trimmed().isEmpty() ? s : s);
    }
    p->restore();
    return y;
}

}  // namespace

CardDelegate::CardDelegate(std::shared_ptr<const RowContext> context, CardPreviewCache& cache, QObject* parent)
    : QStyledItemDelegate(parent), context_(std::move(context)), cache_(cache) {}

QSize CardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return size_ + QSize(12, 12); }

void CardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const SidebarListModel*>(index.model());
    if (!model) return;
    const explorer::Entry& note = model->item(index.row()).note;
    if (!note) return;
    const RowContext& c = *context_;
    const bool hovered = option.state & QStyle::State_MouseOver;
    QRect r(option.rect.topLeft() + QPoint(6, 6), size_);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    if (hovered) {
        // A hovered card lifts a little.
        const QPointF centre = QRectF(r).center();
        p->translate(centre);
        p->scale(1.02, 1.02);
        p->translate(-centre);
    }
    // Shadow.
    p->setPen(Qt::NoPen);
    p->setBrush(QColor(0, 0, 0, hovered ? 46 : 20));
    p->drawRoundedRect(QRectF(r).translated(0, hovered ? 3 : 1.5), 12, 12);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(r), 12, 12);
    p->fillPath(shape, c.dark ? QColor::fromRgba(0xFF1A1A1A) : QColor::fromRgba(0xFFFAFAFA));
    const CardPreview* preview = cache_.preview(note);
    p->save();
    p->setClipPath(shape);
    const bool cover = note->meta.hasNp || !preview || !preview->picture.isNull() || preview->pictureFailed;
    if (cover)
        paintCover(p, r, *note, preview);
    else
        paintBody(p, r.adjusted(12, 12, -12, -10), *note, preview);
    p->restore();
    const bool active = c.isCurrent(*note);
    const bool selected = c.selected(note->noteId());
    QPen border(faded(c.scheme.outlineVariant, 0.6), 0.5);
    if (active)
        border = QPen(c.scheme.primary, 1);
    else if (selected)
        border = QPen(faded(c.scheme.primary, 0.5), 1);
    if (option.state & QStyle::State_HasFocus) border = QPen(c.scheme.primary, 1.5, Qt::DashLine);
    p->setPen(border);
    p->setBrush(Qt::NoBrush);
    p->drawPath(shape);
    p->restore();
}

void CardDelegate::paintCover(QPainter* p, const QRect& r, const NoteEntry& note, const CardPreview* preview) const {
    const RowContext& c = *context_;
    const QColor paper = preview ? preview->paper : QColor::fromRgba(0xFFEFF3E8);
    const QColor ink = preview ? preview->ink : QColor::fromRgba(0xFF2A3420);
    const std::optional<QString> font = preview ? preview->fontFamily : std::nullopt;
    if (!preview && !note.meta.hasNp) {
        // Loading: the paper with a ring in its centre.
        p->fillRect(r, paper);
        p->setPen(QPen(faded(ink, 0.5), 2, Qt::SolidLine, Qt::RoundCap));
        const int phase = int((Clock::current().nowMs() / 8) % 360);
        p->drawArc(QRect(r.center() - QPoint(10, 10), QSize(20, 20)), -phase * 16, 270 * 16);
        return;
    }
    if (note.meta.hasNp) {
        QLinearGradient g(r.topLeft(), r.bottomRight());
        g.setColorAt(0, c.scheme.surfaceContainerHigh);
        g.setColorAt(1, c.scheme.surfaceContainerLow);
        p->fillRect(r, g);
        glyph(p, r.adjusted(0, -20, 0, -20), QStringLiteral("lock_outlined"), 64, faded(c.scheme.onSurface, 0.18));
    } else if (preview && preview->pictureFailed) {
        p->fillRect(r, c.scheme.errorContainer);
    } else if (preview && !preview->picture.isNull()) {
        const QImage& img = preview->picture;
        // Cover the card, aligned to the top centre.
        const double scale = std::max(double(r.width()) / img.width(), double(r.height()) / img.height());
        const QSizeF drawn(img.width() * scale, img.height() * scale);
        p->drawImage(QRectF(r.left() + (r.width() - drawn.width()) / 2, r.top(), drawn.width(), drawn.height()), img);
    } else {
        p->fillRect(r, paper);
    }
    // Meta strip.
    const QRect strip(r.left(), r.bottom() - 27, r.width(), 28);
    p->fillRect(strip, paper);
    p->setPen(QPen(faded(ink, 0.15), 1));
    p->drawLine(strip.topLeft(), strip.topRight());
    int x = strip.left() + 8;
    const QColor icon = faded(ink, 0.6);
    glyph(p, QRect(x, strip.center().y() - 8, 16, 16), kindIconName(note.meta.kind), 14, icon);
    x += 18;
    if (note.meta.pinned) {
        glyph(p, QRect(x, strip.center().y() - 8, 16, 16), QStringLiteral("push_pin"), 13, icon);
        x += 18;
    }
    if (note.meta.hasNp) {
        glyph(p, QRect(x, strip.center().y() - 8, 16, 16), QStringLiteral("lock_outlined"), 13, icon);
        x += 18;
    }
    const QFont f = cardFont(p->font(), font, 11);
    p->setFont(f);
    p->setPen(faded(ink, 0.7));
    const QRect dateBox(x + 4, strip.top(), strip.right() - 8 - x - 4, strip.height());
    p->drawText(dateBox, Qt::AlignRight | Qt::AlignVCenter,
                QFontMetrics(f).elidedText(cardDate(note.updated(), Clock::current().now()), Qt::ElideRight,
                                           dateBox.width()));
}

void CardDelegate::paintBody(QPainter* p, const QRect& r, const NoteEntry& note, const CardPreview* preview) const {
    const RowContext& c = *context_;
    const QColor text = c.scheme.onSurface;
    const std::optional<QString> font = preview ? preview->fontFamily : std::nullopt;
    int y = r.top();
    const int pinW = note.meta.pinned ? 18 : 0;
    const int titleH = wrapped(p, QRect(r.left(), y, r.width() - pinW, 44), shownTitle(note.meta.title),
                               cardFont(p->font(), font, 14, QFont::Bold), text, 2);
    if (note.meta.pinned) glyph(p, QRect(r.right() - 14, y + 2, 14, 14), QStringLiteral("push_pin"), 13, c.scheme.primary);
    y += titleH + 8;
    const QStringList tags = shownTags(c.tagsOf(note)).shown.isEmpty() ? QStringList() : c.tagsOf(note);
    const int footerH = 18, tagsH = tags.isEmpty() ? 0 : 24;
    const QRect previewBox(r.left(), y, r.width(), r.bottom() - footerH - tagsH - 6 - y);
    if (!preview) {
        p->setPen(Qt::NoPen);
        p->setBrush(faded(text, 0.08));
        for (int i = 0; i < 3; ++i)
            p->drawRoundedRect(QRect(previewBox.left(), previewBox.top() + i * 14, i == 2 ? 120 : previewBox.width(), 8), 4, 4);
    } else if (!preview->text.isEmpty()) {
        wrapped(p, previewBox, preview->text, cardFont(p->font(), font, 12), faded(text, 0.65), 4);
    }
    if (!tags.isEmpty()) {
        const int ty = r.bottom() - footerH - tagsH + 2;
        const QFont f = cardFont(p->font(), std::nullopt, 10, QFont::Medium);
        const QFontMetrics fm(f);
        const int extra = int(tags.size()) > 2 ? fm.horizontalAdvance(QStringLiteral("+") + QString::number(tags.size() - 2)) + 6 : 0;
        const int shown = std::min<int>(2, int(tags.size()));
        const int chipW = (r.width() - extra - (shown - 1) * 4) / shown;
        for (int i = 0; i < shown; ++i) {
            const QRect chip(r.left() + i * (chipW + 4), ty, chipW, 18);
            p->setPen(Qt::NoPen);
            p->setBrush(faded(c.scheme.primary, 0.10));
            p->drawRoundedRect(chip, 6, 6);
            p->setFont(f);
            p->setPen(c.scheme.primary);
            p->drawText(chip.adjusted(6, 0, -6, 0), Qt::AlignVCenter, fm.elidedText(tags[i], Qt::ElideRight, chip.width() - 12));
        }
        if (extra) {
            p->setFont(f);
            p->setPen(faded(text, 0.5));
            p->drawText(QRect(r.right() - extra, ty, extra, 18), Qt::AlignVCenter | Qt::AlignRight,
                        QStringLiteral("+") + QString::number(tags.size() - 2));
        }
    }
    const QRect footer(r.left(), r.bottom() - footerH, r.width(), footerH);
    glyph(p, QRect(footer.left(), footer.top() + 1, 16, 16), kindIconName(note.meta.kind), 14, faded(text, 0.55));
    const QFont df = cardFont(p->font(), font, 11);
    p->setFont(df);
    p->setPen(faded(text, 0.55));
    p->drawText(footer.adjusted(22, 0, 0, 0), Qt::AlignRight | Qt::AlignVCenter,
                QFontMetrics(df).elidedText(cardDate(note.updated(), Clock::current().now()), Qt::ElideRight,
                                            footer.width() - 22));
}

// ---- The grid view ----

NoteCardGrid::NoteCardGrid(std::shared_ptr<const RowContext> context, CardPreviewCache& cache, QWidget* parent)
    : QListView(parent), delegate_(new CardDelegate(std::move(context), cache, this)) {
    setObjectName(QStringLiteral("noteCardGrid"));
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setWrapping(true);
    setFlow(QListView::LeftToRight);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    setItemDelegate(delegate_);
    cache.setWanted([self = QPointer<NoteCardGrid>(this)](const NoteEntry& note) { return self && self->cardShown(note); });
    connect(&cache, &CardPreviewCache::previewReady, this, [this](const QString& noteId) {
        const std::optional<NoteId> id = NoteId::tryFrom(noteId);
        if (auto* m = qobject_cast<SidebarListModel*>(model()); m && id) {
            const int row = m->rowOfNote(*id);
            if (row >= 0) update(m->index(row));
        }
    });
}

explorer::Entry NoteCardGrid::noteAt(int row) const {
    auto* m = qobject_cast<SidebarListModel*>(model());
    if (!m || row < 0 || row >= m->rowCount()) return nullptr;
    return m->item(row).note;
}

bool NoteCardGrid::cardShown(const NoteEntry& note) const {
    auto* m = qobject_cast<SidebarListModel*>(model());
    if (!m || !isVisible()) return false;
    const int row = m->rowOfNote(note.noteId());
    return row >= 0 && visualRect(m->index(row)).intersects(viewport()->rect());
}

void NoteCardGrid::relayout() {
    // The scroll bar's room is kept whether it shows or not, so the columns do not flip.
    const int bar = std::max(verticalScrollBar()->sizeHint().width(),
                             style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
    const int w = width() - bar - 2 * frameWidth();
    geometry_ = gridGeometry(w);
    const int inset = std::max(0, geometry_.left + 6);
    setViewportMargins(inset, 6, 0, 6);
    // Cells are cut to what the view lays out in (it keeps a scroll bar's room of its own as
    // well), so rounding never drops a column.
    const int room = w - inset - bar - 4;
    const int cell = std::min(geometry_.cardWidth + 12, room / std::max(1, geometry_.columns));
    const int cardWidth = std::max(0, cell - 12);
    const int cardHeight = int(std::lround(cardWidth / 0.72));
    delegate_->setCardSize(QSize(cardWidth, cardHeight));
    setGridSize(QSize(cell, cardHeight + 12));
}

void NoteCardGrid::resizeEvent(QResizeEvent* event) {
    relayout();
    QListView::resizeEvent(event);
}

void NoteCardGrid::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    pressRow_ = index.isValid() ? index.row() : -1;
    pressGlobal_ = event->globalPosition().toPoint();
    longPressed_ = false;
    if (index.isValid()) setCurrentIndex(index);
    setFocus(Qt::MouseFocusReason);
    const explorer::Entry note = noteAt(pressRow_);
    if (note && event->button() == Qt::RightButton) emit secondaryTapped(pressGlobal_, note);
    if (note && event->button() == Qt::LeftButton) {
        // On the clock facility, so tests advance it instead of waiting.
        stopLongPress();
        const QPointer<NoteCardGrid> self(this);
        longPress_ = Clock::current().schedule(kLongPressMs, [self] {
            if (!self) return;
            self->longPress_ = 0;
            self->longPressed_ = true;
            if (const explorer::Entry n = self->noteAt(self->pressRow_)) emit self->longPressed(self->pressGlobal_, n);
        });
    }
    event->accept();
}

void NoteCardGrid::mouseMoveEvent(QMouseEvent* event) {
    if ((event->buttons() & Qt::LeftButton) && (event->globalPosition().toPoint() - pressGlobal_).manhattanLength() > 8)
        stopLongPress();
    QListView::mouseMoveEvent(event);
}

void NoteCardGrid::mouseReleaseEvent(QMouseEvent* event) {
    stopLongPress();
    const int row = pressRow_;
    pressRow_ = -1;
    if (event->button() == Qt::LeftButton && !longPressed_ && row >= 0 &&
        indexAt(event->position().toPoint()).row() == row)
        if (const explorer::Entry note = noteAt(row)) emit tapped(note);
    event->accept();
}

void NoteCardGrid::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

NoteCardGrid::~NoteCardGrid() { stopLongPress(); }

void NoteCardGrid::stopLongPress() {
    if (longPress_) Clock::current().cancel(std::exchange(longPress_, 0));
}

void NoteCardGrid::keyPressEvent(QKeyEvent* event) {
    const QModelIndex index = currentIndex();
    const explorer::Entry note = index.isValid() ? noteAt(index.row()) : nullptr;
    if (note && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        emit tapped(note);
        return;
    }
    if (note && (event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && (event->modifiers() & Qt::ShiftModifier)))) {
        emit secondaryTapped(viewport()->mapToGlobal(visualRect(index).center()), note);
        return;
    }
    QListView::keyPressEvent(event);
}

}  // namespace skerrow::sidebar
