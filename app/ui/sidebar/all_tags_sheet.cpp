#include "ui/sidebar/all_tags_sheet.h"

#include "config/s.h"
#include "services/explorer/tag_facets.h"
#include "widgets/flow_layout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow::sidebar {

AllTagsSheet::AllTagsSheet(QStringList rest, QSet<QString> selection, QWidget* parent)
    : QDialog(parent), rest_(std::move(rest)), working_(std::move(selection)) {
    setObjectName(QStringLiteral("allTagsSheet"));
    setModal(true);
    setWindowTitle(localized(QStringLiteral("Select More Tags"), QStringLiteral("选择更多标签")));
    setStyleSheet(QStringLiteral("#allTagsSheet { border-top-left-radius: 18px; border-top-right-radius: 18px; }"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 6, 12, 12);
    auto* handle = new QLabel(QStringLiteral("━━━"), this);
    handle->setAlignment(Qt::AlignCenter);
    handle->setStyleSheet(QStringLiteral("QLabel { color: palette(mid); }"));
    col->addWidget(handle);
    auto* titleRow = new QHBoxLayout;
    auto* title = new QLabel(windowTitle(), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    titleRow->addWidget(title, 1);
    clear_ = new QToolButton(this);
    clear_->setObjectName(QStringLiteral("sheetClearSelection"));
    clear_->setText(QStringLiteral("⌫"));
    clear_->setToolTip(localized(QStringLiteral("Clear Selection"), QStringLiteral("清空选择")));
    clear_->setAccessibleName(clear_->toolTip());
    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("sheetClose"));
    close_->setText(QStringLiteral("✕"));
    close_->setToolTip(localized(QStringLiteral("Close"), QStringLiteral("关闭")));
    close_->setAccessibleName(close_->toolTip());
    titleRow->addWidget(clear_);
    titleRow->addWidget(close_);
    col->addLayout(titleRow);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("sheetSearch"));
    search_->setPlaceholderText(localized(QStringLiteral("Search tags…"), QStringLiteral("搜索标签…")));
    search_->setAccessibleName(localized(QStringLiteral("Search tags"), QStringLiteral("搜索标签")));
    search_->setClearButtonEnabled(true);
    col->addWidget(search_);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* holder = new QWidget(scroll);
    chipsHolder_ = new QVBoxLayout(holder);
    chipsHolder_->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(holder);
    col->addWidget(scroll, 1);
    auto* bar = new QHBoxLayout;
    reset_ = new QPushButton(QStringLiteral("↻ ") + localized(QStringLiteral("Reset"), QStringLiteral("重置")), this);
    reset_->setObjectName(QStringLiteral("sheetReset"));
    reset_->setAccessibleName(localized(QStringLiteral("Reset"), QStringLiteral("重置")));
    reset_->setAutoDefault(false);
    apply_ = new QPushButton(QStringLiteral("✓ ") + localized(QStringLiteral("Apply"), QStringLiteral("应用")), this);
    apply_->setObjectName(QStringLiteral("sheetApply"));
    apply_->setAccessibleName(localized(QStringLiteral("Apply"), QStringLiteral("应用")));
    // Enter in the search field searches; it must not apply the sheet.
    apply_->setAutoDefault(false);
    bar->addWidget(reset_);
    bar->addStretch(1);
    bar->addWidget(apply_);
    col->addLayout(bar);

    connect(search_, &QLineEdit::textChanged, this, [this] { rebuildChips(); });
    connect(clear_, &QToolButton::clicked, this, [this] {
        working_.clear();
        rebuildChips();
    });
    connect(reset_, &QPushButton::clicked, this, [this] {
        working_.clear();
        search_->clear();
        rebuildChips();
    });
    connect(close_, &QToolButton::clicked, this, &QDialog::reject);
    connect(apply_, &QPushButton::clicked, this, [this] {
        result_ = working_;
        accept();
    });
    rebuildChips();
}

void AllTagsSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A sheet over the bottom of the window: 66 % of its height, kept between 45 % and 90 %.
    if (QWidget* window = parentWidget() ? parentWidget()->window() : nullptr) {
        const QRect area = window->geometry();
        setMinimumHeight(area.height() * 45 / 100);
        setMaximumHeight(area.height() * 90 / 100);
        const int h = area.height() * 66 / 100;
        setGeometry(area.x(), area.bottom() - h, area.width(), h);
    }
}

QToolButton* AllTagsSheet::chip(const QString& tag) const {
    return chips_ ? chips_->findChild<QToolButton*>(QStringLiteral("sheetChip_") + tag) : nullptr;
}

QStringList AllTagsSheet::shownTags() const {
    QStringList out;
    if (!chips_) return out;
    for (QToolButton* b : chips_->findChildren<QToolButton*>()) out << b->accessibleName();
    return out;
}

void AllTagsSheet::rebuildChips() {
    if (chips_) {
        chips_->hide();
        chips_->deleteLater();
    }
    chips_ = new QWidget(this);
    auto* flow = new FlowLayout(chips_, 8);
    flow->setContentsMargins(0, 4, 0, 4);
    for (const QString& tag : explorer::matchingTags(rest_, search_->text())) {
        auto* b = new QToolButton(chips_);
        b->setObjectName(QStringLiteral("sheetChip_") + tag);
        b->setText(tag);
        b->setAccessibleName(tag);
        b->setCheckable(true);
        b->setChecked(working_.contains(tag));
        connect(b, &QToolButton::clicked, this, [this, tag] {
            if (!working_.remove(tag)) working_.insert(tag);
            rebuildChips();
        });
        flow->addWidget(b);
    }
    chipsHolder_->addWidget(chips_);
}

}  // namespace skerrow::sidebar
