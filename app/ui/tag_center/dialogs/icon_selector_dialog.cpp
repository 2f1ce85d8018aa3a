#include "ui/tag_center/dialogs/icon_selector_dialog.h"

#include "config/s.h"
#include "core/tags/tag_icon_catalog.h"
#include "core/tags/tag_icons.h"
#include "widgets/flow_layout.h"
#include "widgets/qvtag_chip.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow {

IconSelectorDialog::IconSelectorDialog(TagIcon currentIcon, QWidget* parent)
    : QDialog(parent), current_(std::move(currentIcon)) {
    setWindowTitle(localized(QStringLiteral("Choose Icon..."), QStringLiteral("选择图标...")));
    setModal(true);
    setMaximumSize(420, 520);
    resize(420, 520);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 12, 16, 12);

    auto* title = new QHBoxLayout;
    auto* appsIcon = new QLabel(tagIconGlyph(u"apps"));
    appsIcon->setFont(tagIconFont(20));
    auto* titleText = new QLabel(localized(QStringLiteral("Choose Icon..."), QStringLiteral("选择图标...")));
    QFont tf = titleText->font();
    tf.setPointSizeF(tf.pointSizeF() * 1.15);
    tf.setWeight(QFont::DemiBold);
    titleText->setFont(tf);
    auto* close = new QToolButton;
    close->setText(tagIconGlyph(u"close"));
    close->setFont(tagIconFont(18));
    close->setAutoRaise(true);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setToolTip(localized(QStringLiteral("Close"), QStringLiteral("关闭")));
    connect(close, &QToolButton::clicked, this, [this] { done(QDialog::Rejected); });
    title->addWidget(appsIcon);
    title->addWidget(titleText, 1);
    title->addWidget(close);
    root->addLayout(title);

    search_ = new QLineEdit;
    search_->setPlaceholderText(localized(QStringLiteral("Search icons..."), QStringLiteral("搜索图标...")));
    search_->setClearButtonEnabled(true);
    {
        // The search glyph as the field's leading icon.
        QPixmap pix(32, 32);
        pix.setDevicePixelRatio(2);
        pix.fill(Qt::transparent);
        QPainter p(&pix);
        p.setFont(tagIconFont(16));
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, tagIconGlyph(u"search"));
        p.end();
        // Its button reads out as the field's purpose, not as nothing.
        search_->addAction(QIcon(pix), QLineEdit::LeadingPosition)
            ->setText(localized(QStringLiteral("Search icons"), QStringLiteral("搜索图标")));
    }
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        query_ = text.toLower();
        rebuildGrid();
    });
    root->addWidget(search_);

    auto* chips = new QWidget;
    auto* flow = new FlowLayout(chips, 4);
    auto addChip = [&](const QString& key, const QString& label) {
        auto* b = new QPushButton(label);
        b->setCheckable(true);
        b->setAutoDefault(false);
        b->setFlat(true);
        b->setStyleSheet(QStringLiteral("QPushButton{border:1px solid palette(mid);border-radius:10px;padding:2px 10px;}"
                                        "QPushButton:checked{background:palette(highlight);color:palette(highlighted-text);}"));
        connect(b, &QPushButton::clicked, this, [this, key] { selectCategory(key); });
        flow->addWidget(b);
        categoryButtons_.push_back({key, b});
    };
    addChip(QStringLiteral("all"), localized(QStringLiteral("All"), QStringLiteral("全部")));
    for (const auto& c : iconCatalog()) addChip(c.key, iconCategoryLabel(c));
    addChip(QStringLiteral("emoji"), QStringLiteral("Emoji"));
    root->addWidget(chips);

    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    root->addWidget(line);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    grid_ = new QWidget;
    gridLayout_ = new QGridLayout(grid_);
    gridLayout_->setSpacing(4);
    gridLayout_->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(grid_);
    root->addWidget(scroll, 1);
    empty_ = new QLabel(localized(QStringLiteral("No tags selected"), QStringLiteral("未选择标签")));
    empty_->setAlignment(Qt::AlignCenter);
    root->addWidget(empty_, 1);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    clear_ = new QPushButton(localized(QStringLiteral("Clear"), QStringLiteral("清空")));
    clear_->setAutoDefault(false);
    connect(clear_, &QPushButton::clicked, this, [this] { finishWith(TagIcon::none()); });
    auto* cancel = new QPushButton(localized(QStringLiteral("Cancel"), QStringLiteral("取消")));
    cancel->setAutoDefault(false);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(cancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    actions->addWidget(clear_);
    actions->addWidget(cancel);
    root->addLayout(actions);

    selectCategory(category_);
}

QPushButton* IconSelectorDialog::categoryButton(const QString& key) const {
    for (const auto& [k, b] : categoryButtons_)
        if (k == key) return b;
    return nullptr;
}

void IconSelectorDialog::selectCategory(const QString& key) {
    category_ = key;
    for (const auto& [k, b] : categoryButtons_) b->setChecked(k == key);
    rebuildGrid();
}

void IconSelectorDialog::finishWith(const TagIcon& icon) {
    result_ = icon;
    done(QDialog::Accepted);
}

void IconSelectorDialog::rebuildGrid() {
    qDeleteAll(cells_);
    cells_.clear();
    cellIcons_ = filterIcons(query_, category_);
    const QColor primary = palette().color(QPalette::Highlight);
    for (int i = 0; i < cellIcons_.size(); ++i) {
        const TagIcon icon = cellIcons_[i];
        auto* cell = new QToolButton;
        cell->setFixedSize(40, 40);
        cell->setAutoRaise(true);
        if (auto code = icon.iconData()) {
            cell->setText(QString::fromUcs4(&*code, 1));
            cell->setFont(tagIconFont(18));
        } else {
            cell->setText(icon.value.value_or(QString()));
            QFont f = cell->font();
            f.setPixelSize(18);
            cell->setFont(f);
        }
        cell->setToolTip(icon.value.value_or(QString()));
        const bool current = icon.type == current_.type && icon.value == current_.value;
        cell->setProperty("current", current);
        cell->setStyleSheet(current ? QStringLiteral("QToolButton{background:%1;border:2px solid %2;border-radius:8px;}")
                                          .arg(primary.lighter(185).name(), primary.name())
                                    : QStringLiteral("QToolButton{background:rgba(0,0,0,8);border:1px solid rgba(0,0,0,20);"
                                                     "border-radius:8px;}"));
        connect(cell, &QToolButton::clicked, this, [this, icon] { finishWith(icon); });
        gridLayout_->addWidget(cell, i / 8, i % 8);
        cells_.push_back(cell);
    }
    gridLayout_->setRowStretch(int((cellIcons_.size() + 7) / 8), 1);
    const bool none = cellIcons_.isEmpty();
    grid_->parentWidget()->parentWidget()->setVisible(!none);
    empty_->setVisible(none);
}

}  // namespace skerrow
