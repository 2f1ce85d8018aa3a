#include "widgets/canvas/canvas_board_popups.h"

#include "config/s.h"
#include "utils/color_utils.h"
#include "widgets/canvas/canvas_icons.h"
#include "widgets/color_swatch.h"
#include "widgets/flow_layout.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <memory>

namespace skerrow {

namespace {

// done runs once: with the answer, or with nothing when the menu hides first.
struct Once {
    std::function<void(std::optional<QString>)> done;
    bool fired = false;
    void fire(std::optional<QString> v) {
        if (fired) return;
        fired = true;
        if (done) done(std::move(v));
    }
};

QIcon iconFor(const CanvasPopupChoice& c, QColor ink) {
    QPixmap pm(36, 36);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (c.swatch) {
        p.setPen(QPen(withOpacity(ink, 0.3), 1));
        p.setBrush(*c.swatch);
        p.drawRoundedRect(QRectF(2.5, 2.5, 13, 13), 2, 2);
    } else {
        paintCanvasIcon(p, c.icon, QRectF(1, 1, 16, 16), ink);
    }
    return QIcon(pm);
}

QMenu* makeMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    return menu;
}

class Tile : public QAbstractButton {
public:
    Tile(const QString& emoji, bool current, QColor ink, QWidget* parent)
        : QAbstractButton(parent), emoji_(emoji), current_(current), ink_(ink) {
        setFixedSize(36, 36);
        setAccessibleName(emoji);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool hot = underMouse() || hasFocus();
        p.setPen(current_ ? QPen(withOpacity(ink_, 0.5), 1.5) : QPen(withOpacity(ink_, hot ? 0.25 : 0.08), 1));
        p.setBrush(withOpacity(ink_, current_ ? 0.14 : hot ? 0.08 : 0.03));
        p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 6, 6);
        QFont f = font();
        f.setPixelSize(18);
        p.setFont(f);
        p.setPen(ink_);
        p.drawText(rect(), Qt::AlignCenter, emoji_);
    }

private:
    QString emoji_;
    bool current_;
    QColor ink_;
};

// A colour dot: the shared swatch with the faint ring that keeps a white dot visible.
class Dot : public ColorSwatch {
public:
    Dot(std::optional<QColor> color, QWidget* parent) : ColorSwatch(std::move(color), 24, 1, parent) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        ColorSwatch::paintEvent(event);
        if (isMarked()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0xBD, 0xBD, 0xBD), 1));
        p.setBrush(Qt::NoBrush);
        const QPointF c = QRectF(rect()).center();
        p.drawEllipse(c, 12.5, 12.5);
        if (hasFocus()) {
            p.setPen(QPen(QColor(0x19, 0x76, 0xD2), 1.5));
            p.drawEllipse(c, 14, 14);
        }
    }
};

void styleField(QLineEdit* field, QColor paper, QColor ink) {
    QPalette pal = field->palette();
    pal.setColor(QPalette::Text, ink);
    pal.setColor(QPalette::Base, paper);
    pal.setColor(QPalette::PlaceholderText, withOpacity(ink, 0.7));
    field->setPalette(pal);
    // On the board's paper, not the application's surface for fields (the dark theme's field on
    // a white panel read 1.3:1); text and hint from the palette above.
    field->setStyleSheet(QStringLiteral("QLineEdit{background:%1;border:1px solid %2;border-radius:6px;padding:4px 8px;}")
                             .arg(paper.name(QColor::HexArgb), withOpacity(ink, 0.25).name(QColor::HexArgb)));
}

// A transparent layer over the window with one raised panel: a press outside or Escape closes
// it. It answers once: with what a control chose, else with outsideAnswer (a press outside) or
// nothing.
class PopupLayer : public QWidget {
public:
    PopupLayer(QWidget* anchorWidget, QColor paper, QColor ink, std::function<void(std::optional<QString>)> done)
        : QWidget(anchorWidget->window()), paper_(paper), ink_(ink), done_(std::move(done)) {
        setAttribute(Qt::WA_DeleteOnClose);
        setGeometry(parentWidget()->rect());
        setFocusPolicy(Qt::StrongFocus);
        panel_ = new QWidget(this);
        QPalette pal = panel_->palette();
        pal.setColor(QPalette::WindowText, ink);
        pal.setColor(QPalette::ButtonText, ink);
        panel_->setPalette(pal);
    }
    ~PopupLayer() override { answer(std::nullopt); }
    QWidget* panel() const { return panel_; }
    std::function<std::optional<QString>()> outsideAnswer;

    void open(QPoint globalAnchor) {
        panel_->adjustSize();
        QPoint at = mapFromGlobal(globalAnchor);
        at.setX(std::clamp(at.x(), 8, std::max(8, width() - panel_->width() - 8)));
        at.setY(std::clamp(at.y(), 8, std::max(8, height() - panel_->height() - 8)));
        panel_->move(at);
        show();
        raise();
        for (QWidget* w : panel_->findChildren<QWidget*>())
            if (w->focusPolicy() & Qt::TabFocus) {
                w->setFocus(Qt::PopupFocusReason);
                break;
            }
    }
    void finish(std::optional<QString> value) {
        answer(std::move(value));
        close();
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (!panel_->geometry().contains(event->position().toPoint())) finish(outsideAnswer ? outsideAnswer() : std::nullopt);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) finish(std::nullopt);
        else QWidget::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(panel_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
        for (int i = 1; i <= 4; ++i) {
            QPainterPath shadow;
            shadow.addRoundedRect(r.adjusted(-i, -i + 2, i, i + 2), 10 + i, 10 + i);
            p.fillPath(shadow, withOpacity(ink_, 0.15 / 6));
        }
        QPainterPath path;
        path.addRoundedRect(r, 10, 10);
        p.fillPath(path, paper_);
        p.setPen(QPen(withOpacity(ink_, 0.12), 1));
        p.drawPath(path);
    }

private:
    void answer(std::optional<QString> value) {
        if (answered_) return;
        answered_ = true;
        if (done_) done_(std::move(value));
    }
    QColor paper_, ink_;
    std::function<void(std::optional<QString>)> done_;
    QWidget* panel_ = nullptr;
    bool answered_ = false;
};

}  // namespace

QMenu* popupCanvasChoices(QWidget* parent, const QList<CanvasPopupChoice>& choices, QColor ink, QPoint anchor,
                          std::function<void(std::optional<int>)> done) {
    QMenu* menu = makeMenu(parent);
    auto once = std::make_shared<Once>();
    once->done = [done](std::optional<QString> v) {
        if (done) done(v ? std::optional<int>(v->toInt()) : std::nullopt);
    };
    for (int i = 0; i < choices.size(); ++i) {
        QAction* a = choices[i].textOnly ? menu->addAction(choices[i].label) : menu->addAction(iconFor(choices[i], ink), choices[i].label);
        QObject::connect(a, &QAction::triggered, menu, [once, i] { once->fire(QString::number(i)); });
    }
    QObject::connect(menu, &QMenu::aboutToHide, menu, [once, menu] {
        // A chosen action fires after the hide: let it land first.
        QMetaObject::invokeMethod(menu, [once] { once->fire(std::nullopt); }, Qt::QueuedConnection);
    });
    QObject::connect(menu, &QObject::destroyed, [once] { once->fire(std::nullopt); });
    menu->popup(anchor);
    return menu;
}

QWidget* popupCanvasColors(QWidget* parent, QColor paper, QColor ink, const std::optional<QString>& current,
                           QPoint anchor, std::function<void(std::optional<QString>)> done) {
    auto* layer = new PopupLayer(parent, paper, ink, std::move(done));
    QWidget* box = layer->panel();
    box->setAccessibleName(localized(QStringLiteral("Color"), QStringLiteral("颜色")));
    box->setFixedWidth(246 + 16);
    auto* flow = new FlowLayout(box, 4);
    flow->setContentsMargins(8, 8, 8, 8);
    const QString now = current ? current->toUpper() : QString();
    for (const QString& key : canvasPaletteKeys()) {
        auto* dot = new Dot(canvasPaletteColor(key), box);
        dot->setMarked(!now.isEmpty() && now == key.toUpper());
        dot->setAccessibleName(key);
        dot->setToolTip(key);
        QObject::connect(dot, &QAbstractButton::clicked, layer, [layer, key] { layer->finish(key); });
        flow->addWidget(dot);
    }
    auto* none = new Dot(std::nullopt, box);
    none->setMarked(!current);
    none->setAccessibleName(localized(QStringLiteral("No color"), QStringLiteral("无颜色")));
    none->setToolTip(none->accessibleName());
    QObject::connect(none, &QAbstractButton::clicked, layer, [layer] { layer->finish(QString::fromLatin1(kCanvasClearValue)); });
    flow->addWidget(none);
    box->setFixedHeight(flow->heightForWidth(box->width()));
    layer->open(anchor);
    return layer;
}

QWidget* popupCanvasEmoji(QWidget* parent, QColor paper, QColor ink, const std::optional<QString>& current, QPoint anchor,
                          std::function<void(std::optional<QString>)> done) {
    auto* layer = new PopupLayer(parent, paper, ink, std::move(done));
    QWidget* box = layer->panel();
    box->setAccessibleName(localized(QStringLiteral("Emoji Badge"), QStringLiteral("Emoji 徽章")));
    box->setFixedWidth(340);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(8, 8, 8, 8);
    auto* tiles = new QWidget(box);
    auto* flow = new FlowLayout(tiles, 3);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString& e : canvasEmojiBadges()) {
        auto* tile = new Tile(e, current && *current == e, ink, tiles);
        QObject::connect(tile, &QAbstractButton::clicked, layer, [layer, e] { layer->finish(e); });
        flow->addWidget(tile);
    }
    tiles->setFixedHeight(flow->heightForWidth(340 - 16));
    column->addWidget(tiles);
    auto* field = new QLineEdit(box);
    field->setPlaceholderText(localized(QStringLiteral("Type custom emoji…"), QStringLiteral("输入自定义 emoji…")));
    field->setAccessibleName(field->placeholderText());
    styleField(field, paper, ink);
    QObject::connect(field, &QLineEdit::returnPressed, layer, [layer, field] {
        const QString t = field->text().trimmed();
        if (!t.isEmpty()) layer->finish(t);  // an empty text leaves the picker open
    });
    column->addWidget(field);
    if (current) {
        auto* clear = new QPushButton(localized(QStringLiteral("Clear Badge"), QStringLiteral("清除徽章")), box);
        clear->setFlat(true);
        QObject::connect(clear, &QPushButton::clicked, layer, [layer] { layer->finish(QString::fromLatin1(kCanvasClearValue)); });
        column->addWidget(clear);
    }
    box->adjustSize();
    layer->open(anchor);
    return layer;
}

QWidget* popupCanvasLabelEditor(QWidget* parent, QColor paper, QColor ink, const QString& text, const QString& hint,
                                QPoint anchor, std::function<void(std::optional<QString>)> done) {
    auto* layer = new PopupLayer(parent, paper, ink, std::move(done));
    QWidget* box = layer->panel();
    box->setFixedWidth(200);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(8, 8, 8, 8);
    auto* field = new QLineEdit(text, box);
    field->setPlaceholderText(hint);
    field->setAccessibleName(hint);
    styleField(field, paper, ink);
    column->addWidget(field);
    QObject::connect(field, &QLineEdit::returnPressed, layer, [layer, field] { layer->finish(field->text()); });
    // A click elsewhere keeps the edit; Escape gives nothing.
    layer->outsideAnswer = [field] { return std::optional<QString>(field->text()); };
    box->adjustSize();
    layer->open(anchor);
    field->setFocus(Qt::PopupFocusReason);
    field->selectAll();
    return layer;
}

}  // namespace skerrow
