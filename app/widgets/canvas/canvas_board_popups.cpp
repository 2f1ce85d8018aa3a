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

QMenu* popupCanvasColors(QWidget* parent, const std::optional<QString>& current, QPoint anchor,
                         std::function<void(std::optional<QString>)> done) {
    QMenu* menu = makeMenu(parent);
    auto once = std::make_shared<Once>();
    once->done = std::move(done);
    auto* box = new QWidget(menu);
    box->setAccessibleName(localized(QStringLiteral("Color"), QStringLiteral("颜色")));
    box->setFixedWidth(246 + 16);
    auto* flow = new FlowLayout(box, 4);
    flow->setContentsMargins(8, 6, 8, 6);
    const QString now = current ? current->toUpper() : QString();
    for (const QString& key : canvasPaletteKeys()) {
        auto* dot = new ColorSwatch(canvasPaletteColor(key), 24, 1, box);
        dot->setMarked(!now.isEmpty() && now == key.toUpper());
        dot->setAccessibleName(key);
        dot->setToolTip(key);
        dot->setFocusPolicy(Qt::StrongFocus);
        QObject::connect(dot, &QAbstractButton::clicked, menu, [once, menu, key] {
            once->fire(key);
            menu->close();
        });
        flow->addWidget(dot);
    }
    auto* none = new ColorSwatch(std::nullopt, 24, 1, box);
    none->setMarked(!current);
    none->setAccessibleName(localized(QStringLiteral("No color"), QStringLiteral("无颜色")));
    none->setToolTip(none->accessibleName());
    none->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(none, &QAbstractButton::clicked, menu, [once, menu] {
        once->fire(QString::fromLatin1(kCanvasClearValue));
        menu->close();
    });
    flow->addWidget(none);
    box->setFixedHeight(flow->heightForWidth(box->width()));
    auto* action = new QWidgetAction(menu);
    action->setDefaultWidget(box);
    menu->addAction(action);
    QObject::connect(menu, &QMenu::aboutToHide, menu, [once] { once->fire(std::nullopt); });
    menu->popup(anchor);
    return menu;
}

QMenu* popupCanvasEmoji(QWidget* parent, QColor paper, QColor ink, const std::optional<QString>& current, QPoint anchor,
                        std::function<void(std::optional<QString>)> done) {
    QMenu* menu = makeMenu(parent);
    auto once = std::make_shared<Once>();
    once->done = std::move(done);
    auto* box = new QWidget(menu);
    box->setAccessibleName(localized(QStringLiteral("Emoji Badge"), QStringLiteral("Emoji 徽章")));
    box->setFixedWidth(340);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(8, 8, 8, 8);
    auto* tiles = new QWidget(box);
    auto* flow = new FlowLayout(tiles, 3);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString& e : canvasEmojiBadges()) {
        auto* tile = new Tile(e, current && *current == e, ink, tiles);
        QObject::connect(tile, &QAbstractButton::clicked, menu, [once, menu, e] {
            once->fire(e);
            menu->close();
        });
        flow->addWidget(tile);
    }
    tiles->setFixedHeight(flow->heightForWidth(340 - 16));
    column->addWidget(tiles);
    auto* field = new QLineEdit(box);
    field->setPlaceholderText(localized(QStringLiteral("Type custom emoji…"), QStringLiteral("输入自定义 emoji…")));
    field->setAccessibleName(field->placeholderText());
    QObject::connect(field, &QLineEdit::returnPressed, menu, [once, menu, field] {
        const QString t = field->text().trimmed();
        if (t.isEmpty()) return;  // an empty text leaves the picker open
        once->fire(t);
        menu->close();
    });
    column->addWidget(field);
    if (current) {
        auto* clear = new QPushButton(localized(QStringLiteral("Clear Badge"), QStringLiteral("清除徽章")), box);
        clear->setFlat(true);
        QObject::connect(clear, &QPushButton::clicked, menu, [once, menu] {
            once->fire(QString::fromLatin1(kCanvasClearValue));
            menu->close();
        });
        column->addWidget(clear);
    }
    box->setStyleSheet(QStringLiteral("QWidget#emojiBox { background: %1; }").arg(paper.name()));
    box->setObjectName(QStringLiteral("emojiBox"));
    auto* action = new QWidgetAction(menu);
    action->setDefaultWidget(box);
    menu->addAction(action);
    QObject::connect(menu, &QMenu::aboutToHide, menu, [once] { once->fire(std::nullopt); });
    menu->popup(anchor);
    return menu;
}

QMenu* popupCanvasLabelEditor(QWidget* parent, QColor paper, QColor ink, const QString& text, const QString& hint,
                              QPoint anchor, std::function<void(std::optional<QString>)> done) {
    QMenu* menu = makeMenu(parent);
    auto once = std::make_shared<Once>();
    once->done = std::move(done);
    auto* box = new QWidget(menu);
    box->setFixedWidth(200);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(8, 8, 8, 8);
    auto* field = new QLineEdit(text, box);
    field->setPlaceholderText(hint);
    field->setAccessibleName(hint);
    QPalette pal = field->palette();
    pal.setColor(QPalette::Text, ink);
    pal.setColor(QPalette::Base, paper);
    field->setPalette(pal);
    column->addWidget(field);
    auto escaped = std::make_shared<bool>(false);
    QObject::connect(field, &QLineEdit::returnPressed, menu, [once, menu, field] {
        once->fire(field->text());
        menu->close();
    });
    // Escape gives nothing; any other way out (a click elsewhere) keeps the edit.
    struct EscapeWatch : QObject {
        std::shared_ptr<bool> flag;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) *flag = true;
            return QObject::eventFilter(o, e);
        }
    };
    auto* watch = new EscapeWatch;
    watch->setParent(menu);
    watch->flag = escaped;
    field->installEventFilter(watch);
    menu->installEventFilter(watch);
    auto* action = new QWidgetAction(menu);
    action->setDefaultWidget(box);
    menu->addAction(action);
    QObject::connect(menu, &QMenu::aboutToHide, menu, [once, escaped, field] {
        once->fire(*escaped ? std::nullopt : std::optional<QString>(field->text()));
    });
    menu->popup(anchor);
    field->setFocus(Qt::PopupFocusReason);
    field->selectAll();
    return menu;
}

}  // namespace skerrow
