#include "widgets/tag_quick_popover.h"

#include "config/s.h"
#include "utils/color_utils.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow {

TagQuickPopover* TagQuickPopover::showAt(QWidget* anchor, Inputs inputs) {
    auto* p = new TagQuickPopover(std::move(inputs), anchor ? anchor->window() : nullptr);
    p->setAttribute(Qt::WA_DeleteOnClose);
    p->adjustSize();
    QPoint at = anchor ? anchor->mapToGlobal(QPoint(0, anchor->height() + 4)) : QPoint(100, 100);
    if (anchor) {
        const QRect win = anchor->window()->geometry();
        at.setX(std::clamp(at.x(), win.left() + 8, std::max(win.left() + 8, win.right() - p->width() - 8)));
        if (at.y() + p->height() > win.bottom() - 8) at.setY(std::max(win.top() + 8, anchor->mapToGlobal(QPoint()).y() - p->height() - 4));
    }
    p->move(at);
    p->show();
    p->search_->setFocus();
    return p;
}

TagQuickPopover* TagQuickPopover::showAtPoint(QWidget* host, QPoint globalPos, Inputs inputs) {
    auto* p = new TagQuickPopover(std::move(inputs), host ? host->window() : nullptr);
    p->setAttribute(Qt::WA_DeleteOnClose);
    p->adjustSize();
    QPoint at = globalPos;
    if (host) {
        const QRect win = host->window()->geometry();
        at.setX(std::clamp(at.x(), win.left() + 8, std::max(win.left() + 8, win.right() - p->width() - 8)));
        at.setY(std::clamp(at.y(), win.top() + 8, std::max(win.top() + 8, win.bottom() - p->height() - 8)));
    }
    p->move(at);
    p->show();
    p->search_->setFocus();
    return p;
}

TagQuickPopover::TagQuickPopover(Inputs inputs, QWidget* parent) : QFrame(parent, Qt::Popup), in_(std::move(inputs)) {
    setObjectName(QStringLiteral("tagQuickPopover"));
    setFrameShape(QFrame::StyledPanel);
    const QColor paper = QVcolorWithFallback(in_.paperColorHex, Qt::white);
    const QColor ink = QVgetHighContrastInkColor(paper);
    setStyleSheet(QStringLiteral("#tagQuickPopover{background:%1;border:1px solid %2;border-radius:8px;}"
                                 "QLabel{color:%3;} QLineEdit{background:%1;color:%3;border:1px solid %2;border-radius:6px;padding:4px 6px;}"
                                 "QToolButton{border:none;text-align:left;color:%3;padding:4px 6px;border-radius:5px;}"
                                 "QToolButton:hover,QToolButton:focus{background:%4;}")
                      .arg(paper.name(), withOpacity(ink, 0.15).name(QColor::HexArgb), ink.name(), withOpacity(ink, 0.07).name(QColor::HexArgb)));
    setFixedWidth(260);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(10, 10, 10, 8);
    col->setSpacing(6);
    search_ = new QLineEdit(this);
    col->addWidget(search_);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMaximumHeight(260);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;} QScrollArea > QWidget > QWidget{background:transparent;}"));
    list_ = new QWidget;
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(1);
    scroll->setWidget(list_);
    col->addWidget(scroll);
    if (in_.openTagCentre) {
        centre_ = new QToolButton(this);
        connect(centre_, &QToolButton::clicked, this, [this] {
            auto open = in_.openTagCentre;
            close();
            open();
        });
        col->addWidget(centre_);
    }
    connect(search_, &QLineEdit::textChanged, this, [this] { rebuild(); });
    connect(search_, &QLineEdit::returnPressed, this, &TagQuickPopover::submit);
    retranslate();
    rebuild();
}

void TagQuickPopover::retranslate() {
    setAccessibleName(localized(QStringLiteral("Tags"), QStringLiteral("标签")));
    search_->setPlaceholderText(localized(QStringLiteral("Search or create a tag"), QStringLiteral("搜索或新建标签")));
    search_->setAccessibleName(search_->placeholderText());
    if (centre_) {
        centre_->setText(localized(QStringLiteral("Open Tag Centre"), QStringLiteral("打开标签中心")));
        centre_->setAccessibleName(centre_->text());
    }
}

void TagQuickPopover::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() != QEvent::LanguageChange) return;
    retranslate();
    rebuild();
}

std::vector<QAbstractButton*> TagQuickPopover::rows() const {
    std::vector<QAbstractButton*> out;
    for (int i = 0; i < listLayout_->count(); ++i)
        if (auto* b = qobject_cast<QAbstractButton*>(listLayout_->itemAt(i)->widget())) out.push_back(b);
    return out;
}

void TagQuickPopover::rebuild() {
    while (QLayoutItem* item = listLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const QString query = search_->text().trimmed();
    QStringList names = in_.current;
    for (const QString& k : in_.known)
        if (!names.contains(k, Qt::CaseInsensitive)) names << k;
    bool exact = false;
    for (const QString& name : names) {
        if (!query.isEmpty() && !name.contains(query, Qt::CaseInsensitive)) continue;
        if (name.compare(query, Qt::CaseInsensitive) == 0) exact = true;
        const bool on = in_.current.contains(name);
        auto* b = new QToolButton(list_);
        b->setCheckable(true);
        b->setChecked(on);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setText((on ? QStringLiteral("☑  #") : QStringLiteral("☐  #")) + name);
        b->setAccessibleName(name);
        b->setCursor(Qt::PointingHandCursor);
        connect(b, &QToolButton::clicked, this, [this, name] {
            toggle(name);
            QTimer::singleShot(0, this, [this] { rebuild(); });
        });
        listLayout_->addWidget(b);
    }
    if (!query.isEmpty() && !exact) {
        auto* create = new QToolButton(list_);
        create->setObjectName(QStringLiteral("tagQuickCreate"));
        create->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        create->setText(localized(QStringLiteral("+ Create \"%1\""), QStringLiteral("+ 新建“%1”")).arg(query));
        create->setAccessibleName(create->text());
        connect(create, &QToolButton::clicked, this, &TagQuickPopover::submit);
        listLayout_->addWidget(create);
    }
    if (names.isEmpty() && query.isEmpty()) {
        auto* none = new QLabel(localized(QStringLiteral("No tags yet: type one and press Enter"), QStringLiteral("还没有标签：输入后按回车")), list_);
        none->setWordWrap(true);
        listLayout_->addWidget(none);
    }
    listLayout_->addStretch(1);
}

void TagQuickPopover::toggle(const QString& name) {
    if (in_.current.contains(name)) in_.current.removeAll(name);
    else in_.current << name;
    if (in_.apply) in_.apply(in_.current);
}

void TagQuickPopover::submit() {
    // A leading "#" is how tags are written, not part of the name.
    QString name = search_->text().trimmed();
    while (name.startsWith(QLatin1Char('#'))) name.remove(0, 1);
    name = name.trimmed();
    if (name.isEmpty()) return;
    for (const QString& k : in_.current + in_.known)
        if (k.compare(name, Qt::CaseInsensitive) == 0) name = k;  // an existing tag by another case
    if (!in_.current.contains(name)) toggle(name);
    search_->clear();
}

void TagQuickPopover::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QFrame::keyPressEvent(event);
}

}  // namespace skerrow
