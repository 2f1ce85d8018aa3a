#include "widgets/blocks/block_clean_menu.h"

#include "config/s.h"
#include "utils/color_utils.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace skerrow::rich {

namespace {

constexpr double kWidth = 220;
constexpr double kRow = 34;
constexpr double kDivider = 9;

class MenuEntry : public QAbstractButton {
public:
    MenuEntry(const BlockMenuItem& item, QColor ink, QWidget* parent) : QAbstractButton(parent), item_(item), ink_(ink) {
        setFixedHeight(item.divider ? int(kDivider) : int(kRow));
        setAccessibleName(item.label + (item.trailing.isEmpty() ? QString() : QLatin1Char(' ') + item.trailing));
        setEnabled(item.enabled && !item.divider);
        setFocusPolicy(item.divider ? Qt::NoFocus : Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        setCursor(item.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    QSize sizeHint() const override { return {int(kWidth), height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (item_.divider) {
            p.fillRect(QRectF(14, height() / 2.0 - 0.25, width() - 28, 0.5), withOpacity(ink_, 0.12));
            return;
        }
        if (underMouse() && item_.enabled) p.fillRect(rect(), withOpacity(ink_, 0.08));
        const QColor red(0xFFE53935);
        const QColor iconColor = !item_.enabled ? withOpacity(ink_, 0.3) : item_.danger ? red : withOpacity(ink_, 0.85);
        const QColor labelColor = !item_.enabled ? withOpacity(ink_, 0.3) : item_.danger ? red : withOpacity(ink_, 0.92);
        paintBlockIcon(p, item_.icon, QRectF(12, (height() - 16) / 2.0, 16, 16), iconColor);
        QFont f = font();
        f.setPixelSize(13);
        p.setFont(f);
        p.setPen(labelColor);
        const QFontMetricsF fm(f);
        double right = width() - 12;
        if (!item_.trailing.isEmpty()) {
            QFont t = f;
            t.setPixelSize(12);
            const double w = QFontMetricsF(t).horizontalAdvance(item_.trailing);
            p.setFont(t);
            p.setPen(withOpacity(ink_, 0.6));
            p.drawText(QRectF(right - w, 0, w, height()), Qt::AlignVCenter | Qt::AlignRight, item_.trailing);
            right -= w + 6;
            p.setFont(f);
            p.setPen(labelColor);
        }
        const QRectF label(12 + 16 + 10, 0, right - 38, height());
        p.drawText(label, Qt::AlignVCenter | Qt::AlignLeft, fm.elidedText(item_.label, Qt::ElideRight, label.width()));
    }

private:
    BlockMenuItem item_;
    QColor ink_;
};

}  // namespace

QPointF placeMenuPanel(QPointF position, QSizeF panel, QSizeF overlay) {
    double left = position.x(), top = position.y();
    if (left + panel.width() + 8 > overlay.width()) left = overlay.width() - panel.width() - 8;
    if (left < 8) left = 8;
    if (top + panel.height() + 8 > overlay.height()) top = overlay.height() - panel.height() - 8;
    if (top < 8) top = 8;
    return {left, top};
}

BlockMenuPlacement placeBlockCleanMenu(const std::vector<BlockMenuItem>& items, QPointF position, QSizeF overlay) {
    BlockMenuPlacement out;
    out.estimated = 8;
    for (const BlockMenuItem& i : items) out.estimated += i.divider ? kDivider : kRow;
    out.maxHeight = std::max(102.0, overlay.height() - 16);
    const double height = std::min(out.estimated, out.maxHeight);
    out.rect = QRectF(placeMenuPanel(position, QSizeF(kWidth, height), overlay), QSizeF(kWidth, height));
    return out;
}

BlockCleanMenu::BlockCleanMenu(std::vector<BlockMenuItem> items, QColor ink, QColor paper, QWidget* window)
    : QWidget(window), items_(std::move(items)), ink_(std::move(ink)), paper_(std::move(paper)) {
    // A transparent layer over the whole window: a click on it, with either button, closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setGeometry(window->rect());
    panel_ = new QWidget(this);
    panel_->setAccessibleName(localizedOrEnglish(QStringLiteral("Block menu"), QStringLiteral("块菜单")));
    auto* scroll = new QScrollArea(panel_);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* column = new QWidget;
    column->setAutoFillBackground(false);
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 4, 0, 4);
    v->setSpacing(0);
    for (const BlockMenuItem& item : items_) {
        auto* entry = new MenuEntry(item, ink_, column);
        entry->setObjectName(item.id);
        v->addWidget(entry);
        if (!item.divider) connect(entry, &QAbstractButton::clicked, this, [this, id = item.id] { closeWith(id); });
    }
    scroll->setWidget(column);
    // The panel is painted by the menu (paper, border, corners); the scroll area's page would
    // cover it, since setting it fills its background.
    column->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(panel_);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    installEventFilter(this);
}

QWidget* BlockCleanMenu::entryWidget(const QString& id) const { return findChild<QWidget*>(id); }

void BlockCleanMenu::closeWith(std::optional<QString> id) {
    if (closed_) return;
    closed_ = true;
    emit chosen(std::move(id));
    close();
}

bool BlockCleanMenu::event(QEvent* event) {
    // Escape closes with nothing, from any entry: taken before the window's shortcuts see it.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            key->accept();
            if (event->type() == QEvent::KeyPress) {
                // The keyboard goes back where it was before the menu opened.
                const QPointer<QWidget> back = returnFocus_;
                closeWith(std::nullopt);
                if (back) back->setFocus(Qt::PopupFocusReason);
            }
            return true;
        }
    }
    return QWidget::event(event);
}

bool BlockCleanMenu::eventFilter(QObject* watched, QEvent* event) {
    if (watched == this && event->type() == QEvent::MouseButtonPress) {
        const auto* me = static_cast<QMouseEvent*>(event);
        if (!panel_->geometry().contains(me->position().toPoint())) {
            closeWith(std::nullopt);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void BlockCleanMenu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(panel_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, 10, 10);
    for (int i = 1; i <= 4; ++i) {
        QPainterPath shadow;
        shadow.addRoundedRect(r.adjusted(-i, -i + 2, i, i + 2), 10 + i, 10 + i);
        p.fillPath(shadow, withOpacity(ink_, 0.18 / 8));
    }
    p.fillPath(path, withOpacity(paper_, 0.98));
    p.setPen(QPen(withOpacity(ink_, 0.12), 1));
    p.drawPath(path);
}

BlockCleanMenu* showBlockCleanMenu(QWidget* anchor, QColor ink, std::vector<BlockMenuItem> items, QColor paper,
                                   QPoint globalPos, std::function<void(std::optional<QString>)> done) {
    QWidget* window = anchor ? anchor->window() : nullptr;
    if (!window) {
        if (done) done(std::nullopt);
        return nullptr;
    }
    auto* menu = new BlockCleanMenu(std::move(items), ink, paper, window);
    const BlockMenuPlacement place = placeBlockCleanMenu(menu->items(), window->mapFromGlobal(globalPos), window->size());
    menu->panel()->setGeometry(place.rect.toRect());
    if (done) QObject::connect(menu, &BlockCleanMenu::chosen, menu, [done](std::optional<QString> id) { done(std::move(id)); });
    menu->setReturnFocus(QApplication::focusWidget());
    menu->show();
    menu->raise();
    return menu;
}

}  // namespace skerrow::rich
