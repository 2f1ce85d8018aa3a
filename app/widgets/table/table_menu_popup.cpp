#include "widgets/table/table_menu_popup.h"

#include "config/s.h"
#include "widgets/common/theme_roles.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow::rich {

namespace {

QString css(const QColor& c) { return c.name(QColor::HexArgb); }

QString label(const QString& en, const QString& zh) { return localizedOrEnglish(en, zh); }

QIcon swatch(const std::optional<QColor>& fill, const QColor& ink, int previewSize, bool letter, const QColor& letterColor) {
    QPixmap pm(22, 22);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(ink.red(), ink.green(), ink.blue(), 60), 1));
    p.setBrush(fill && !letter ? QBrush(*fill) : QBrush(Qt::NoBrush));
    p.drawEllipse(QRectF(1, 1, 20, 20));
    if (letter) {
        QFont f = p.font();
        f.setPixelSize(previewSize > 0 ? previewSize : 12);
        f.setBold(true);
        p.setFont(f);
        p.setPen(letterColor);
        p.drawText(QRectF(0, 0, 22, 22), Qt::AlignCenter, previewSize == 0 && !fill && letterColor == ink ? QStringLiteral("↺") : QStringLiteral("A"));
    } else if (!fill) {
        p.setPen(QPen(QColor(0xD3, 0x2F, 0x2F), 1.5));
        p.drawLine(QPointF(7, 7), QPointF(15, 15));
        p.drawLine(QPointF(15, 7), QPointF(7, 15));
    }
    return QIcon(pm);
}

// The icon that begins a row of format buttons.
QString rowIconName(const QString& rowId) {
    if (rowId == QLatin1String("_cell_color_row")) return QStringLiteral("format_color_fill");
    if (rowId == QLatin1String("_font_color_row")) return QStringLiteral("format_color_text");
    return QStringLiteral("format_size");
}

// The side an alignment button ("col_align_left", "frame_align_center", …) stands for: 0 left,
// 1 centre, 2 right; -1 for other buttons.
int alignSideOf(const QString& buttonId) {
    if (!buttonId.contains(QLatin1String("_align_"))) return -1;
    if (buttonId.endsWith(QLatin1String("left"))) return 0;
    if (buttonId.endsWith(QLatin1String("center"))) return 1;
    if (buttonId.endsWith(QLatin1String("right"))) return 2;
    return -1;
}

// Four lines of text set to that side, drawn (the icon font has no alignment glyphs).
QIcon alignIcon(int side, const QColor& ink) {
    constexpr int kSize = 18;
    QPixmap pm(kSize * 2, kSize * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    for (int i = 0; i < 4; ++i) {
        const double w = i % 2 == 0 ? 14 : 9;
        const double x = side == 0 ? 2 : side == 1 ? (kSize - w) / 2 : kSize - 2 - w;
        p.drawRoundedRect(QRectF(x, 3 + i * 3.6, w, 1.8), 0.9, 0.9);
    }
    return QIcon(pm);
}

}  // namespace

TableMenuPopup::TableMenuPopup(const std::vector<table::TableMenuEntry>& entries, Colors colors, QWidget* parent)
    : QFrame(parent) {
    using T = table::TableMenuEntry::Type;
    setObjectName(QStringLiteral("tableMenu"));
    setAccessibleName(localizedOrEnglish(QStringLiteral("Table menu"), QStringLiteral("表格菜单")));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("#tableMenu { background: %1; border: 1px solid %2; border-radius: 10px; }"
                                 "#tableMenu QToolButton { color: %3; background: transparent; border: none; padding: 4px 16px; text-align: left; }"
                                 "#tableMenu QToolButton:hover, #tableMenu QToolButton:focus { background: %4; }"
                                 "#tableMenu QToolButton:checked { background: %4; }"
                                 "#tableMenu QLabel { color: %3; }")
                      .arg(css(colors.background), css(colors.border), css(colors.ink), css(colors.hover)));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 6, 0, 6);
    col->setSpacing(0);
    QColor headerInk = colors.ink;
    headerInk.setAlphaF(0.5f);
    for (const table::TableMenuEntry& e : entries) {
        switch (e.type) {
        case T::divider: {
            auto* line = new QFrame(this);
            line->setFixedHeight(16);
            line->setFrameShape(QFrame::NoFrame);
            col->addWidget(line);
            break;
        }
        case T::header: {
            auto* h = new QLabel(label(e.en, e.zh), this);
            h->setContentsMargins(16, 4, 16, 2);
            QFont f = h->font();
            f.setPixelSize(11);
            f.setBold(true);
            h->setFont(f);
            h->setStyleSheet(QStringLiteral("color: %1;").arg(css(headerInk)));
            col->addWidget(h);
            break;
        }
        case T::item:
        case T::check: {
            auto* b = new QToolButton(this);
            b->setObjectName(e.id);
            QString text = label(e.en, e.zh);
            if (e.type == T::check || e.checked) text = (e.checked ? QStringLiteral("● ") : QStringLiteral("○ ")) + text;
            b->setText(text);
            b->setAccessibleName(label(e.en, e.zh));
            b->setToolButtonStyle(Qt::ToolButtonTextOnly);
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            b->setMinimumHeight(32);
            b->setFocusPolicy(Qt::StrongFocus);
            if (e.type == T::check) {
                b->setCheckable(true);
                b->setChecked(e.checked);
            }
            connect(b, &QToolButton::clicked, this, [this, id = e.id] { choose(id); });
            buttons_.push_back(b);
            col->addWidget(b);
            break;
        }
        case T::buttons: {
            auto* row = new QHBoxLayout;
            row->setContentsMargins(12, 2, 12, 2);
            row->setSpacing(4);
            if (!e.en.isEmpty()) {
                // The row's icon, its title as the tooltip.
                auto* title = new QLabel(this);
                title->setObjectName(e.id + QStringLiteral("_title"));
                title->setPixmap(iconFontIcon(rowIconName(e.id), colors.ink, 16).pixmap(16, 16));
                title->setFixedSize(20, 22);
                title->setAlignment(Qt::AlignCenter);
                title->setToolTip(label(e.en, e.zh));
                title->setAccessibleName(label(e.en, e.zh));
                row->addWidget(title);
            }
            const bool letters = e.id == QLatin1String("_font_color_row") || e.id == QLatin1String("_font_size_row");
            for (const table::TableMenuButton& tb : e.buttons) {
                auto* b = new QToolButton(this);
                b->setObjectName(tb.id);
                b->setToolTip(label(tb.en, tb.zh));
                b->setAccessibleName(label(tb.en, tb.zh));
                b->setFocusPolicy(Qt::StrongFocus);
                b->setCheckable(true);
                b->setChecked(tb.highlighted);
                b->setStyleSheet(QStringLiteral("padding: 2px;"));
                if (e.id.endsWith(QLatin1String("color_row")) || letters) {
                    b->setIcon(swatch(tb.color, colors.ink, tb.previewSize, letters,
                                      e.id == QLatin1String("_font_color_row") ? tb.color.value_or(colors.ink) : colors.ink));
                    b->setIconSize(QSize(22, 22));
                } else if (const int side = alignSideOf(tb.id); side >= 0) {
                    // Alignment buttons show their icon; the word stays their name and tip.
                    b->setIcon(alignIcon(side, colors.ink));
                    b->setIconSize(QSize(18, 18));
                    b->setFixedSize(32, 28);
                } else {
                    b->setText(label(tb.en, tb.zh));
                }
                connect(b, &QToolButton::clicked, this, [this, id = tb.id] { choose(id); });
                buttons_.push_back(b);
                row->addWidget(b);
            }
            row->addStretch(1);
            col->addLayout(row);
            break;
        }
        }
    }
    qApp->installEventFilter(this);
    adjustSize();
}

TableMenuPopup::~TableMenuPopup() {
    qApp->removeEventFilter(this);
    if (!done_) {
        done_ = true;
        if (onClosed) onClosed(std::nullopt);
    }
}

QAbstractButton* TableMenuPopup::buttonFor(const QString& id) const {
    for (QAbstractButton* b : buttons_)
        if (b->objectName() == id) return b;
    return nullptr;
}

void TableMenuPopup::choose(const QString& id) { finish(id); }

void TableMenuPopup::dismiss() { finish(std::nullopt); }

void TableMenuPopup::finish(std::optional<QString> id) {
    if (done_) return;
    done_ = true;
    qApp->removeEventFilter(this);
    hide();
    const auto closed = std::move(onClosed);
    onClosed = nullptr;
    deleteLater();
    if (closed) closed(std::move(id));
}

bool TableMenuPopup::eventFilter(QObject* watched, QEvent* event) {
    if (!done_ && event->type() == QEvent::MouseButtonPress) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w != this && !isAncestorOf(w)) {
            const auto* e = static_cast<QMouseEvent*>(event);
            if (!rect().contains(mapFromGlobal(e->globalPosition().toPoint()))) dismiss();
        }
    }
    return QFrame::eventFilter(watched, event);
}

void TableMenuPopup::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up || event->key() == Qt::Key_Right || event->key() == Qt::Key_Left) {
        if (buttons_.empty()) return;
        const bool forward = event->key() == Qt::Key_Down || event->key() == Qt::Key_Right;
        auto it = std::find(buttons_.begin(), buttons_.end(), focusWidget());
        int i = it == buttons_.end() ? (forward ? -1 : 0) : int(it - buttons_.begin());
        i = (i + (forward ? 1 : -1) + int(buttons_.size())) % int(buttons_.size());
        buttons_[std::size_t(i)]->setFocus(Qt::TabFocusReason);
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        if (auto* b = qobject_cast<QAbstractButton*>(focusWidget()); b && isAncestorOf(b)) {
            choose(b->objectName());
            return;
        }
    }
    QFrame::keyPressEvent(event);
}

}  // namespace skerrow::rich
