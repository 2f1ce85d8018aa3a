#include "ui/user_guide_page/guide_contents_sheet.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace skerrow {

namespace {

QString rgba(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

}  // namespace

QString guideListStyle(const GuidePalette& p) {
    return QStringLiteral(
               "QListWidget { background: transparent; border: none; outline: none; }"
               "QListWidget::item { padding: 8px 10px; border-radius: 8px; color: %1; margin: 1px 4px; }"
               "QListWidget::item:selected { background: %2; color: %3; font-weight: 600; }"
               "QListWidget::item:hover:!selected { background: %4; }")
        .arg(rgba(p.onSurface), rgba(faded(p.primaryContainer, 0.5)), rgba(p.primary), rgba(faded(p.onSurface, 0.05)));
}

int fillGuideSectionList(QListWidget* list, const std::vector<GuideSection>& sections, const QString& query,
                         const QString& activeId, const GuidePalette& palette) {
    const QSignalBlocker block(list);
    list->clear();
    int listed = 0;
    for (const GuideSection& s : sections) {
        if (!s.matchesQuery(query)) continue;
        const bool selected = s.id == activeId;
        auto* item = new QListWidgetItem(iconFontIcon(s.icon, selected ? palette.primary : faded(palette.onSurface, 0.55), 18),
                                         s.title, list);
        item->setData(Qt::UserRole, s.id);
        item->setToolTip(s.subtitle);
        if (selected) {
            list->setCurrentItem(item);
            item->setSelected(true);
        }
        ++listed;
    }
    return listed;
}

GuideContentsSheet::GuideContentsSheet(const std::vector<GuideSection>& sections, const QString& query,
                                       const QString& activeId, bool chinese, const GuidePalette& palette,
                                       QWidget* parent)
    : QWidget(parent), sections_(sections), query_(query), activeId_(activeId), palette_(palette), dark_(palette.dark) {
    setObjectName(QStringLiteral("guideContentsSheet"));
    setAttribute(Qt::WA_NoSystemBackground);
    auto* panel = new GuideBox(palette.dark ? palette.cardBackground : QColor(Qt::white), std::nullopt, 16, this);
    panel->setTopCornersOnly(true);
    panel_ = panel;
    panel_->setObjectName(QStringLiteral("guideSheetPanel"));
    auto* column = new QVBoxLayout(panel_);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(8);

    handle_ = new QWidget(panel_);
    handle_->setFixedHeight(20);
    handle_->setCursor(Qt::SizeVerCursor);
    handle_->installEventFilter(this);
    auto* handleRow = new QHBoxLayout(handle_);
    handleRow->setContentsMargins(0, 6, 0, 6);
    auto* grip = new GuideBox(faded(palette.onSurface, 0.3), std::nullopt, 2, handle_);
    grip->setFixedSize(40, 4);
    handleRow->addStretch(1);
    handleRow->addWidget(grip);
    handleRow->addStretch(1);
    column->addWidget(handle_);

    auto* titleRow = new QHBoxLayout;
    auto* icon = new QLabel(panel_);
    icon->setPixmap(iconFontIcon(QStringLiteral("toc"), palette.primary, 22).pixmap(22, 22));
    auto* title = new QLabel(chinese ? QStringLiteral("目录") : QStringLiteral("Contents"), panel_);
    QFont f = title->font();
    f.setPointSizeF(f.pointSizeF() * 1.25);
    f.setWeight(QFont::DemiBold);
    title->setFont(f);
    titleRow->addWidget(icon);
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);

    auto* searchRow = new QHBoxLayout;
    search_ = new QLineEdit(query_, panel_);
    search_->setObjectName(QStringLiteral("guideSheetSearch"));
    search_->setFixedHeight(36);
    // The app's field padding leaves a 36 px field too little height for its text.
    search_->setStyleSheet(QStringLiteral("QLineEdit#guideSheetSearch { padding: 4px 10px; }"));
    search_->setPlaceholderText(chinese ? QStringLiteral("搜索章节...") : QStringLiteral("Search sections..."));
    search_->setAccessibleName(search_->placeholderText());
    search_->addAction(iconFontIcon(QStringLiteral("search"), faded(palette.onSurface, 0.6), 18), QLineEdit::LeadingPosition);
    nameIconButtons(search_, chinese);
    clear_ = new QToolButton(panel_);
    clear_->setIcon(iconFontIcon(QStringLiteral("close"), faded(palette.onSurface, 0.6), 16));
    clear_->setAutoRaise(true);
    clear_->setAccessibleName(chinese ? QStringLiteral("清除搜索") : QStringLiteral("Clear search"));
    searchRow->addWidget(search_, 1);
    searchRow->addWidget(clear_);
    column->addLayout(searchRow);

    list_ = new QListWidget(panel_);
    list_->setObjectName(QStringLiteral("guideSheetList"));
    list_->setAccessibleName(chinese ? QStringLiteral("章节") : QStringLiteral("Sections"));
    list_->setStyleSheet(guideListStyle(palette));
    list_->setIconSize(QSize(18, 18));
    noMatches_ = new QLabel(chinese ? QStringLiteral("无匹配章节") : QStringLiteral("No matching sections"), panel_);
    noMatches_->setAlignment(Qt::AlignCenter);
    column->addWidget(list_, 1);
    column->addWidget(noMatches_, 1);

    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        query_ = text.trimmed();
        refresh();
    });
    connect(clear_, &QToolButton::clicked, this, [this] { search_->clear(); });
    auto pick = [this](QListWidgetItem* item) {
        if (!item) return;
        const QString id = item->data(Qt::UserRole).toString();
        hide();
        deleteLater();
        emit sectionPicked(id);
    };
    connect(list_, &QListWidget::itemClicked, this, pick);
    connect(list_, &QListWidget::itemActivated, this, pick);
    if (parent) parent->installEventFilter(this);
    refresh();
    place();
}

void GuideContentsSheet::setQuery(const QString& text) { search_->setText(text); }

void GuideContentsSheet::setActive(const QString& id) {
    activeId_ = id;
    refresh();
}

QStringList GuideContentsSheet::listedSectionIds() const {
    QStringList ids;
    if (list_->isHidden()) return ids;
    for (int i = 0; i < list_->count(); ++i) ids << list_->item(i)->data(Qt::UserRole).toString();
    return ids;
}

void GuideContentsSheet::refresh() {
    const int listed = fillGuideSectionList(list_, sections_, query_, activeId_, palette_);
    list_->setVisible(listed > 0);
    noMatches_->setVisible(listed == 0);
    clear_->setVisible(!query_.isEmpty());
}

void GuideContentsSheet::setHeightFraction(double fraction) {
    fraction_ = std::clamp(fraction, kMinFraction, kMaxFraction);
    place();
}

void GuideContentsSheet::place() {
    if (!parentWidget()) return;
    setGeometry(parentWidget()->rect());
    const int h = int(height() * fraction_);
    panel_->setGeometry(0, height() - h, width(), h);
    raise();
}

void GuideContentsSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, dark_ ? 120 : 70));
}

void GuideContentsSheet::mousePressEvent(QMouseEvent* event) {
    // A press on the scrim above the sheet closes it.
    if (!panel_->geometry().contains(event->position().toPoint())) {
        hide();
        deleteLater();
    }
}

void GuideContentsSheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        hide();
        deleteLater();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool GuideContentsSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    if (watched == handle_) {
        if (event->type() == QEvent::MouseButtonPress) {
            dragStartY_ = int(static_cast<QMouseEvent*>(event)->globalPosition().y());
            dragStartFraction_ = fraction_;
        } else if (event->type() == QEvent::MouseMove && dragStartY_ >= 0 && height() > 0) {
            const int dy = int(static_cast<QMouseEvent*>(event)->globalPosition().y()) - dragStartY_;
            setHeightFraction(dragStartFraction_ - double(dy) / height());
        } else if (event->type() == QEvent::MouseButtonRelease) {
            dragStartY_ = -1;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace skerrow
