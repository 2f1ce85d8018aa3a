#include "widgets/dialogs/semantic_search_settings_dialog.h"

#include "config/s.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/dialogs/dialog_parts.h"
#include "widgets/dialogs/dialog_service.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace skerrow {

namespace {

QString pair(const char* en, const char* zh) { return localized(QString::fromUtf8(en), QString::fromUtf8(zh)); }

struct Level {
    const char* value;
    const char* icon;
    const char* en;
    const char* zh;
};
constexpr Level kLevels[] = {{"broad", "◌", "Broad", "宽泛"}, {"balanced", "◎", "Balanced", "平衡"}, {"precise", "◉", "Precise", "精确"}};

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    return label;
}

}  // namespace

SemanticSearchSettingsDialog::SemanticSearchSettingsDialog(int maxResults, QString precision,
                                                           RebuildCallback onRebuildIndex, SaveCallback onSave,
                                                           QWidget* parent)
    : QFrame(parent), precision_(std::move(precision)), maxResults_(maxResults), onRebuild_(std::move(onRebuildIndex)),
      onSave_(std::move(onSave)) {
    setProperty("card", true);
    setObjectName(QStringLiteral("dialogPanel"));
    setAutoFillBackground(true);
    setMaximumSize(420, 480);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 16, 20, 14);

    auto* header = new QHBoxLayout;
    header->addWidget(new QLabel(QStringLiteral("✦"), this));
    header->addWidget(dialog_parts::titleLabel(pair("Semantic Search Settings", "语义搜索设置"), this), 1);
    auto* close = new QPushButton(QStringLiteral("✕"), this);
    close->setObjectName(QStringLiteral("semanticClose"));
    close->setAccessibleName(pair("Close", "关闭"));
    close->setFlat(true);
    header->addWidget(close);
    outer->addLayout(header);

    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    auto* precisionRow = new QHBoxLayout;
    precisionRow->addWidget(heading(pair("Match Precision", "匹配精度"), content), 1);
    auto* reset = new QPushButton(pair("Reset", "重置"), content);
    reset->setObjectName(QStringLiteral("semanticReset"));
    reset->setFlat(true);
    precisionRow->addWidget(reset);
    col->addLayout(precisionRow);
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    levels_ = new QButtonGroup(this);
    levels_->setExclusive(false);  // a stored value of none of the three selects no segment
    for (int i = 0; i < 3; ++i) {
        const Level& l = kLevels[i];
        auto* b = new QPushButton(QString::fromUtf8(l.icon) + QLatin1Char(' ') + pair(l.en, l.zh), content);
        b->setObjectName(QStringLiteral("semanticLevel_") + QString::fromLatin1(l.value));
        b->setAccessibleName(pair(l.en, l.zh));
        b->setCheckable(true);
        levels_->addButton(b, i);
        segments->addWidget(b, 1);
    }
    col->addLayout(segments);
    hint_ = new QLabel(content);
    hint_->setObjectName(QStringLiteral("semanticHint"));
    hint_->setAlignment(Qt::AlignCenter);
    col->addWidget(hint_);
    col->addSpacing(10);

    auto* countRow = new QHBoxLayout;
    countRow->addWidget(heading(pair("Max Results", "最大结果数"), content), 1);
    count_ = new QLabel(content);
    count_->setObjectName(QStringLiteral("semanticCount"));
    count_->setStyleSheet(QStringLiteral("border: 1px solid palette(mid); border-radius: 8px; padding: 0 8px;"));
    countRow->addWidget(count_);
    col->addLayout(countRow);
    slider_ = new QSlider(Qt::Horizontal, content);
    slider_->setObjectName(QStringLiteral("semanticMaxResults"));
    slider_->setAccessibleName(pair("Max Results", "最大结果数"));
    slider_->setRange(5, 50);
    slider_->setSingleStep(5);
    slider_->setPageStep(5);
    slider_->setTickInterval(5);
    slider_->setTickPosition(QSlider::TicksBelow);
    col->addWidget(slider_);
    auto* ends = new QHBoxLayout;
    ends->addWidget(new QLabel(QStringLiteral("5"), content));
    ends->addStretch(1);
    ends->addWidget(new QLabel(QStringLiteral("50"), content));
    col->addLayout(ends);

    auto* divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    col->addWidget(divider);
    auto* rebuildRow = new QHBoxLayout;
    auto* rebuildText = new QLabel(pair("Regenerate all embedding vectors after model change or index issues.",
                                        "切换模型或索引异常时，重新生成所有嵌入向量。"),
                                   content);
    rebuildText->setWordWrap(true);
    rebuildRow->addWidget(rebuildText, 1);
    auto* rebuild = new QPushButton(pair("Rebuild Index", "重建索引"), content);
    rebuild->setObjectName(QStringLiteral("semanticRebuild"));
    rebuild->setStyleSheet(QStringLiteral("QPushButton { color: #D32F2F; border: 1px solid #D32F2F; border-radius: 6px; padding: 4px 10px; }"));
    rebuildRow->addWidget(rebuild);
    col->addLayout(rebuildRow);
    col->addStretch(1);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    QPushButton* cancel = dialog_parts::button(pair("Cancel", "取消"), false, this);
    cancel->setObjectName(QStringLiteral("semanticCancel"));
    footer->addWidget(cancel);
    QPushButton* save = dialog_parts::button(QStringLiteral("✓ ") + pair("Save", "保存"), true, this);
    save->setObjectName(QStringLiteral("semanticSave"));
    save->setAccessibleName(pair("Save", "保存"));
    footer->addWidget(save);
    outer->addLayout(footer);

    connect(levels_, &QButtonGroup::idClicked, this, [this](int id) {
        precision_ = QString::fromLatin1(kLevels[id].value);
        refresh();
    });
    connect(slider_, &QSlider::valueChanged, this, [this](int v) {
        // Steps of five once moved.
        maxResults_ = std::clamp(int(std::lround(v / 5.0)) * 5, 5, 50);
        if (maxResults_ != v) {
            const QSignalBlocker block(slider_);
            slider_->setValue(maxResults_);
        }
        refresh();
    });
    connect(reset, &QPushButton::clicked, this, &SemanticSearchSettingsDialog::resetToDefaults);
    connect(rebuild, &QPushButton::clicked, this, [this] {
        if (onRebuild_) onRebuild_();
        emit closeRequested();
    });
    connect(close, &QPushButton::clicked, this, &SemanticSearchSettingsDialog::closeRequested);
    connect(cancel, &QPushButton::clicked, this, &SemanticSearchSettingsDialog::closeRequested);
    connect(save, &QPushButton::clicked, this, &SemanticSearchSettingsDialog::handleSave);
    refresh();
    setFocusProxy(levels_->button(1));
}

QString SemanticSearchSettingsDialog::hint() const {
    if (precision_ == QLatin1String("broad")) return pair("More results", "更多结果");
    if (precision_ == QLatin1String("precise")) return pair("More relevant", "更相关");
    return pair("Recommended", "推荐");
}

void SemanticSearchSettingsDialog::refresh() {
    for (int i = 0; i < 3; ++i) {
        QAbstractButton* b = levels_->button(i);
        const QSignalBlocker block(b);
        b->setChecked(precision_ == QLatin1String(kLevels[i].value));
    }
    hint_->setText(hint());
    count_->setText(QString::number(maxResults_));
    // A stored number off the steps or the range shows clamped, and is handed back as stored.
    const QSignalBlocker block(slider_);
    slider_->setValue(std::clamp(maxResults_, 5, 50));
}

void SemanticSearchSettingsDialog::resetToDefaults() {
    precision_ = QStringLiteral("balanced");
    maxResults_ = 20;
    refresh();
}

void SemanticSearchSettingsDialog::handleSave() {
    if (onSave_) onSave_(precision_, maxResults_);
    emit closeRequested();
}

QCoro::Task<void> SemanticSearchSettingsDialog::show(QWidget* host, int maxResults, QString precision,
                                                     RebuildCallback onRebuildIndex, SaveCallback onSave) {
    auto* dialog = new SemanticSearchSettingsDialog(maxResults, std::move(precision), std::move(onRebuildIndex),
                                                    std::move(onSave));
    QObject::connect(dialog, &SemanticSearchSettingsDialog::closeRequested, dialog, [dialog] {
        if (ModalOverlay* overlay = ModalOverlay::of(dialog)) overlay->dismiss();
    });
    co_await DialogService::showPanel(host, dialog, true, true);
}

}  // namespace skerrow
