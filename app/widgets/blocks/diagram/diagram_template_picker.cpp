#include "widgets/blocks/diagram/diagram_template_picker.h"
#include "widgets/blocks/diagram/diagram_fullscreen_types.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHash>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <algorithm>

#include "config/s.h"
#include "utils/color_utils.h"
#include "widgets/blocks/diagram/diagram_look.h"

namespace skerrow::rich {

namespace {

// The glyph each template's icon stands for, among those the application's icon font holds.
QString iconName(const QString& key) {
    static const QHash<QString, QString> names = {
        {QStringLiteral("schema"), QStringLiteral("schema")},
        {QStringLiteral("arrow_forward"), QStringLiteral("arrow_forward")},
        {QStringLiteral("swap_horiz"), QStringLiteral("swap_horiz")},
        {QStringLiteral("class_"), QStringLiteral("category")},
        {QStringLiteral("circle"), QStringLiteral("sync")},
        {QStringLiteral("storage"), QStringLiteral("database")},
        {QStringLiteral("view_timeline"), QStringLiteral("date_range")},
        {QStringLiteral("pie_chart"), QStringLiteral("analytics")},
        {QStringLiteral("hub"), QStringLiteral("psychology")},
        {QStringLiteral("fork_right"), QStringLiteral("share")},
        {QStringLiteral("linear_scale"), QStringLiteral("history")},
        {QStringLiteral("route"), QStringLiteral("explore")},
        {QStringLiteral("grid_view"), QStringLiteral("grid_view")},
        {QStringLiteral("bar_chart"), QStringLiteral("bar_chart")},
        {QStringLiteral("dashboard"), QStringLiteral("dashboard")},
        {QStringLiteral("waterfall_chart"), QStringLiteral("insights")},
        {QStringLiteral("checklist"), QStringLiteral("checklist")},
        {QStringLiteral("layers"), QStringLiteral("dashboard_customize")},
        {QStringLiteral("swap_vert"), QStringLiteral("sort")},
        {QStringLiteral("dns"), QStringLiteral("api")},
        {QStringLiteral("account_tree"), QStringLiteral("account_tree")},
    };
    return names.value(key, QStringLiteral("schema"));
}

// One template: its icon, its name on at most two lines and its first three lines of code.
class TemplateCard : public QAbstractButton {
public:
    static constexpr int kWidth = 100;
    static constexpr int kHeight = 104;

    TemplateCard(const diagram::DiagramTemplate& t, QColor ink, bool dark, QWidget* parent)
        : QAbstractButton(parent), icon_(iconName(t.iconKey)), preview_(diagram::diagramTemplatePreview(t)), ink_(ink),
          dark_(dark) {
        setObjectName(QStringLiteral("diagramTemplateCard_") + t.id);
        setText(diagram::diagramTemplateLabel(t.id));
        setAccessibleName(text());
        setAccessibleDescription(preview_);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        setFixedSize(kWidth, kHeight);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool hot = underMouse() || hasFocus();
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = hot ? (dark_ ? QColor(255, 255, 255, 15) : QColor(0, 0, 0, 10))
                          : (dark_ ? QColor(255, 255, 255, 8) : QColor(0, 0, 0, 5));
        p.setBrush(fill);
        p.setPen(QPen(diagram_look::faded(ink_, hot ? 0.30 : 0.10), 1));
        p.drawRoundedRect(box, 8, 8);
        if (hasFocus()) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(diagram_look::primary(*this), 2));
            p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 7, 7);
        }
        p.setFont(diagram_look::glyphFont(22));
        p.setPen(diagram_look::faded(ink_, hot ? 0.85 : 0.55));
        p.drawText(QRectF(0, 6, width(), 24), Qt::AlignCenter, diagram_look::glyph(icon_));
        QFont label = font();
        label.setPixelSize(11);
        p.setFont(label);
        p.setPen(diagram_look::faded(ink_, 0.87));
        const QFontMetricsF lm(label);
        const QRectF labelBox(4, 32, width() - 8, lm.lineSpacing() * 2);
        p.save();
        p.setClipRect(labelBox);
        p.drawText(labelBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text());
        p.restore();
        const QRectF code(6, 32 + lm.lineSpacing() * 2 + 4, width() - 12, height() - (32 + lm.lineSpacing() * 2 + 4) - 6);
        p.setPen(Qt::NoPen);
        p.setBrush(diagram_look::faded(ink_, 0.05));
        p.drawRoundedRect(code, 4, 4);
        QFont mono;
        mono.setFamilies({QStringLiteral("JetBrains Mono"), QStringLiteral("Consolas"), QStringLiteral("Courier New"),
                          QStringLiteral("monospace")});
        mono.setStyleHint(QFont::Monospace);
        mono.setPixelSize(8);
        p.setFont(mono);
        p.setPen(diagram_look::faded(ink_, 0.55));
        p.save();
        p.setClipRect(code.adjusted(3, 2, -3, -2));
        const QFontMetricsF mm(mono);
        double y = code.top() + 2 + mm.ascent();
        for (const QString& line : preview_.split(QLatin1Char('\n'))) {
            p.drawText(QPointF(code.left() + 3, y), line);
            y += mm.lineSpacing();
        }
        p.restore();
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(e);
    }

private:
    QString icon_, preview_;
    QColor ink_;
    bool dark_;
};

}  // namespace

QRect DiagramTemplatePicker::panelRect(const QPoint& wished, const QSize& window, int panelHeight) {
    const int h = std::min(panelHeight, kPanelMaxHeight);
    const int x = std::clamp(wished.x(), kMargin, std::max(kMargin, window.width() - kPanelWidth - kMargin));
    const int y = std::clamp(wished.y(), kMargin, std::max(kMargin, window.height() - kPanelMaxHeight - kMargin));
    return {x, y, kPanelWidth, h};
}

DiagramTemplatePicker* DiagramTemplatePicker::open(QWidget* anchor, const QString& paperHex,
                                                   std::function<void(const diagram::DiagramTemplate&)> onPick) {
    if (!anchor || !anchor->window()) return nullptr;
    auto* picker = new DiagramTemplatePicker(anchor, paperHex, std::move(onPick));
    picker->show();
    picker->raise();
    if (!picker->cards_.isEmpty()) picker->cards_.front()->setFocus(Qt::PopupFocusReason);
    return picker;
}

DiagramTemplatePicker::DiagramTemplatePicker(QWidget* anchor, const QString& paperHex,
                                             std::function<void(const diagram::DiagramTemplate&)> onPick)
    : QWidget(anchor->window()), anchor_(anchor), onPick_(std::move(onPick)) {
    setObjectName(QStringLiteral("diagramTemplatePicker"));
    setProperty(kDiagramToolProperty, true);
    setAttribute(Qt::WA_DeleteOnClose);
    if (paperHex.trimmed().isEmpty()) {
        background_ = diagram_look::isDarkTheme(*anchor) ? QColor(0x2A, 0x2A, 0x2A) : QColor(Qt::white);
        ink_ = diagram_look::onSurface(*anchor);
    } else {
        background_ = QVcolorFromHex(paperHex);
        ink_ = QVgetHighContrastInkColor(background_);
    }
    const bool dark = relativeLuminance(background_) < 0.5;

    panel_ = new QFrame(this);
    panel_->setObjectName(QStringLiteral("diagramTemplatePanel"));
    panel_->setAccessibleName(localized(QStringLiteral("Diagram templates"), QStringLiteral("图表模板")));
    // The scroll bar drawn here too: the window's style sheet would give it its own colours.
    panel_->setStyleSheet(QStringLiteral("#diagramTemplatePanel{background:%1;border:1px solid %2;border-radius:10px;}"
                                         "QScrollBar:vertical{background:transparent;width:8px;margin:4px 2px 4px 0;}"
                                         "QScrollBar::handle:vertical{background:%3;border-radius:3px;min-height:24px;}"
                                         "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;}"
                                         "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}")
                              .arg(background_.name(), diagram_look::faded(ink_, 0.12).name(QColor::HexArgb),
                                   diagram_look::faded(ink_, 0.25).name(QColor::HexArgb)));
    auto* scroll = new QScrollArea(panel_);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setSpacing(6);
    const auto& all = diagram::diagramTemplates();
    for (int i = 0; i < int(all.size()); ++i) {
        auto* card = new TemplateCard(all[size_t(i)], ink_, dark, content);
        connect(card, &QAbstractButton::clicked, this, [this, i] { choose(i); });
        card->installEventFilter(this);
        grid->addWidget(card, i / kColumns, i % kColumns);
        cards_ << card;
    }
    scroll->setWidget(content);
    auto* column = new QGridLayout(panel_);
    column->setContentsMargins(1, 1, 1, 1);
    column->addWidget(scroll);
    place();
    window()->installEventFilter(this);
    // The anchor is half gone while it says so: the picker leaves on the next turn, and picks
    // nothing meanwhile.
    connect(anchor, &QObject::destroyed, this, [this] {
        closing_ = true;
        QMetaObject::invokeMethod(this, [this] { hide(); deleteLater(); }, Qt::QueuedConnection);
    });
}

void DiagramTemplatePicker::place() {
    QWidget* win = parentWidget();
    setGeometry(win->rect());
    QPoint wished;
    if (anchor_) wished = anchor_->mapTo(win, QPoint(0, anchor_->height() + 4));
    const int contentHeight = cards_.isEmpty() ? 0 : ((int(cards_.size()) + kColumns - 1) / kColumns) * (TemplateCard::kHeight + 6) + 14;
    panel_->setGeometry(panelRect(wished, win->size(), contentHeight));
}

bool DiagramTemplatePicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    if (event->type() == QEvent::KeyPress) {
        const int i = int(cards_.indexOf(qobject_cast<QAbstractButton*>(watched)));
        if (i >= 0) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            const int by = key == Qt::Key_Right ? 1 : key == Qt::Key_Left ? -1 : key == Qt::Key_Down ? kColumns
                         : key == Qt::Key_Up ? -kColumns : key == Qt::Key_Tab ? 1 : key == Qt::Key_Backtab ? -1 : 0;
            if (by != 0) {
                moveFocus(i, by);
                return true;
            }
            if (key == Qt::Key_Escape) {
                dismiss();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DiagramTemplatePicker::moveFocus(int from, int by) {
    const int n = int(cards_.size());
    int to = from + by;
    if (by == 1 || by == -1) to = (to + n) % n;  // Tab and the side arrows wrap around
    to = std::clamp(to, 0, n - 1);
    cards_[to]->setFocus(by > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    if (auto* scroll = panel_->findChild<QScrollArea*>()) scroll->ensureWidgetVisible(cards_[to]);
}

void DiagramTemplatePicker::mousePressEvent(QMouseEvent* event) {
    // The press outside the panel only closes the picker.
    event->accept();
    dismiss();
}

void DiagramTemplatePicker::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DiagramTemplatePicker::choose(int index) {
    if (closing_) return;
    const auto& all = diagram::diagramTemplates();
    if (index < 0 || index >= int(all.size())) return;
    const diagram::DiagramTemplate chosen = all[size_t(index)];
    auto onPick = onPick_;
    const QPointer<QWidget> anchor = anchor_;
    dismiss();
    if (anchor && onPick) onPick(chosen);
}

void DiagramTemplatePicker::dismiss() {
    if (closing_) return;
    closing_ = true;
    if (anchor_ && anchor_->isVisible()) anchor_->setFocus(Qt::PopupFocusReason);
    hide();
    deleteLater();
}

}  // namespace skerrow::rich
