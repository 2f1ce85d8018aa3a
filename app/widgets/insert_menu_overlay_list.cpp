#include "widgets/insert_menu_overlay_list.h"

#include "config/s.h"

#include <QEasingCurve>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace skerrow {

namespace {

QString rgba(QColor c, double alpha) {
    c.setAlphaF(float(alpha));
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

}  // namespace

InsertMenuOverlayList::InsertMenuOverlayList(Inputs inputs, QWidget* parent) : QFrame(parent), in_(std::move(inputs)) {
    setObjectName(QStringLiteral("insertMenu"));
    setAccessibleName(localizedOrEnglish(QStringLiteral("Insert menu"), QStringLiteral("插入菜单")));
    setFocusPolicy(Qt::NoFocus);
    setFixedWidth(kWidth);
    setStyleSheet(QStringLiteral("QFrame#insertMenu{background:%1;border:1px solid %2;border-radius:10px;}")
                      .arg(in_.backgroundColor.name(), rgba(in_.inkColor, 0.15)));
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 70));
    setGraphicsEffect(shadow);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 4, 1, 4);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"
                                          "QScrollBar:vertical{width:6px;background:transparent;margin:2px 1px;}"
                                          "QScrollBar::handle:vertical{background:%1;border-radius:2px;min-height:24px;}"
                                          "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;}"
                                          "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:none;}")
                               .arg(rgba(in_.inkColor, 0.25)));
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("insertMenuRows"));
    content_->setStyleSheet(QStringLiteral("QWidget#insertMenuRows{background:transparent;}"));
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(4, 0, 4, 0);
    column_->setSpacing(0);
    scroll_->setWidget(content_);
    scroll_->viewport()->setAutoFillBackground(false);
    content_->setAutoFillBackground(false);
    outer->addWidget(scroll_);
    scrollAnim_ = new QVariantAnimation(this);
    scrollAnim_->setDuration(120);
    scrollAnim_->setEasingCurve(QEasingCurve::OutCubic);
    connect(scrollAnim_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { scroll_->verticalScrollBar()->setValue(v.toInt()); });
    rebuild();
}

void InsertMenuOverlayList::setInputs(const QString& query, int selectedIndex) {
    if (query == in_.query && selectedIndex == in_.selectedIndex) return;
    in_.query = query;
    in_.selectedIndex = selectedIndex;
    rebuild();
}

QList<QPushButton*> InsertMenuOverlayList::rows() const {
    QList<QPushButton*> out;
    for (int i = 0; i < column_->count(); ++i)
        if (auto* b = qobject_cast<QPushButton*>(column_->itemAt(i)->widget())) out << b;
    return out;
}

int InsertMenuOverlayList::dividerCount() const {
    int n = 0;
    for (int i = 0; i < column_->count(); ++i)
        if (QWidget* w = column_->itemAt(i)->widget(); w && w->objectName() == QLatin1String("insertMenuDivider")) ++n;
    return n;
}

void InsertMenuOverlayList::rebuild() {
    while (QLayoutItem* item = column_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    empty_ = nullptr;
    marked_ = nullptr;
    const std::vector<InsertMenuItem> items = filterInsertMenuItems(in_.query);
    const QColor ink = in_.inkColor;
    if (items.empty()) {
        empty_ = new QLabel(localizedOrEnglish(QStringLiteral("No matching block"), QStringLiteral("没有匹配的块")), content_);
        empty_->setObjectName(QStringLiteral("insertMenuEmpty"));
        empty_->setStyleSheet(QStringLiteral("color:%1;padding:10px 12px;font-size:13px;").arg(rgba(ink, 0.6)));
        column_->addWidget(empty_);
    }
    const bool grouped = in_.query.trimmed().isEmpty();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const InsertMenuItem& item = items[i];
        const bool isMarked = int(i) == in_.selectedIndex;
        auto* row = new QPushButton(insertMenuIcon(item, QColor(ink.red(), ink.green(), ink.blue(), int(255 * 0.85))),
                                    item.label(), content_);
        row->setObjectName(QString::fromLatin1(item.id));
        row->setAccessibleName(item.label());
        row->setFocusPolicy(Qt::NoFocus);
        row->setFlat(true);
        row->setIconSize(QSize(18, 18));
        row->setFixedHeight(kRowHeight);
        row->setCursor(Qt::PointingHandCursor);
        row->setStyleSheet(QStringLiteral("QPushButton{text-align:left;padding:0 10px;border:none;border-radius:6px;"
                                          "color:%1;font-size:13px;font-weight:%2;background:%3;}"
                                          "QPushButton:hover{background:%4;}")
                               .arg(ink.name(), isMarked ? QStringLiteral("bold") : QStringLiteral("normal"),
                                    isMarked ? rgba(ink, 0.10) : QStringLiteral("transparent"), rgba(ink, 0.06)));
        const QString id = QString::fromLatin1(item.id);
        connect(row, &QPushButton::clicked, this, [this, id] {
            if (in_.onSelect) in_.onSelect(id);
        });
        column_->addWidget(row);
        if (isMarked) marked_ = row;
        if (grouped && item.dividerAfter && i + 1 < items.size()) {
            auto* divider = new QFrame(content_);
            divider->setObjectName(QStringLiteral("insertMenuDivider"));
            divider->setFixedHeight(1);
            divider->setStyleSheet(QStringLiteral("background:%1;border:none;").arg(rgba(ink, 0.12)));
            column_->addWidget(divider);
        }
    }
    column_->addStretch(1);
    content_->adjustSize();
    const int rowsHeight = items.empty() ? 40 : int(items.size()) * kRowHeight + (grouped ? 3 : 0);
    setFixedHeight(std::min(rowsHeight + 10, kMaxHeight));
    QTimer::singleShot(0, this, [this] { scrollToSelected(); });
}

void InsertMenuOverlayList::scrollToSelected() {
    if (!marked_) return;
    QScrollBar* bar = scroll_->verticalScrollBar();
    const int middle = marked_->y() + marked_->height() / 2 - scroll_->viewport()->height() / 2;
    const int target = std::clamp(middle, bar->minimum(), bar->maximum());
    if (target == bar->value()) return;
    scrollAnim_->stop();
    scrollAnim_->setStartValue(bar->value());
    scrollAnim_->setEndValue(target);
    scrollAnim_->start();
}

}  // namespace skerrow
