#include "config/s.h"
#include "core/tags/tag_icons.h"
#include "ui/tag_center/dialogs/tag_style_editor.h"
#include "ui/tag_center/dialogs/tag_style_editor_tabs.h"
#include "widgets/color_swatch.h"
#include "widgets/qvtag_chip.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

namespace skerrow {

namespace {

QPlainTextEdit* textArea(int lines, const QString& hint) {
    auto* t = new QPlainTextEdit;
    t->setPlaceholderText(hint);
    const int line = t->fontMetrics().lineSpacing();
    t->setFixedHeight(line * lines + 14);
    t->setStyleSheet(QStringLiteral("QPlainTextEdit{background:rgba(128,128,128,22);border-radius:6px;border:none;padding:4px;}"));
    return t;
}

const SemanticColor kMiniColors[] = {SemanticColor::danger, SemanticColor::warning, SemanticColor::success,
                                     SemanticColor::info};

}  // namespace

RulesInfoTab::RulesInfoTab(TagStyleEditor& editor) : editor_(editor) {
    auto* col = new QVBoxLayout(this);
    col->setSpacing(6);
    col->addWidget(sectionLabel(localized(QStringLiteral("Description"), QStringLiteral("描述"))));
    description_ = textArea(2, localized(QStringLiteral("Optional tag description"), QStringLiteral("可选的标签说明文字")));
    col->addWidget(description_);
    col->addWidget(sectionLabel(localized(QStringLiteral("Tag Aliases"), QStringLiteral("标签别名"))));
    auto* help = new QLabel(localized(QStringLiteral("One alias per line. All aliases will be matched when searching."),
                                      QStringLiteral("每行一个别名，搜索时会匹配所有别名")));
    help->setWordWrap(true);
    help->setForegroundRole(QPalette::PlaceholderText);
    col->addWidget(help);
    aliases_ = textArea(3, QStringLiteral("AI\nArtificial Intelligence\nML"));
    col->addWidget(aliases_);

    auto* header = new QPushButton;
    header->setFlat(true);
    header->setAutoDefault(false);
    header->setCheckable(true);
    header->setStyleSheet(QStringLiteral("QPushButton{text-align:left;font-weight:600;padding:6px 0;border:none;}"));
    header_ = header;
    connect(header, &QPushButton::clicked, this, [this] {
        editor_.draft().dynamicEnabled = !editor_.draft().dynamicEnabled;
        editor_.changed();
    });
    col->addWidget(header);

    groups_ = new QWidget;
    auto* g = new QVBoxLayout(groups_);
    g->setContentsMargins(0, 0, 0, 0);
    auto flag = [this](QCheckBox* box, bool TagStyleDraft::*member) {
        connect(box, &QCheckBox::toggled, this, [this, member](bool on) {
            editor_.draft().*member = on;
            editor_.changed();
        });
    };
    g->addWidget(subsectionLabel(u"account_tree", localized(QStringLiteral("Hierarchy"), QStringLiteral("层级"))));
    inherit_ = new QCheckBox(localized(QStringLiteral("Inherit color from membership"), QStringLiteral("从所属标签继承颜色")));
    flag(inherit_, &TagStyleDraft::inheritFromParent);
    g->addWidget(inherit_);
    depthIndicator_ = new QCheckBox(localized(QStringLiteral("Show depth indicator"), QStringLiteral("显示深度指示器")));
    flag(depthIndicator_, &TagStyleDraft::showDepthIndicator);
    g->addWidget(depthIndicator_);
    auto* depthRow = new QHBoxLayout;
    depthRow->addWidget(new QLabel(localized(QStringLiteral("Depth darken:"), QStringLiteral("深度变暗："))));
    depth_ = new QSlider(Qt::Horizontal);
    depth_->setRange(0, 20);
    depthValue_ = new QLabel;
    depthRow->addWidget(depth_, 1);
    depthRow->addWidget(depthValue_);
    connect(depth_, &QSlider::valueChanged, this, [this](int v) {
        editor_.draft().depthDarkenPercent = v <= 0 ? std::nullopt : std::optional<double>(v);
        editor_.changed();
    });
    g->addLayout(depthRow);

    g->addWidget(subsectionLabel(u"toggle_on", localized(QStringLiteral("State"), QStringLiteral("状态"))));
    strike_ = new QCheckBox(localized(QStringLiteral("Strikethrough when completed"), QStringLiteral("完成时显示删除线")));
    flag(strike_, &TagStyleDraft::completedStrikethrough);
    g->addWidget(strike_);
    auto* opacityRow = new QHBoxLayout;
    opacityRow->addWidget(new QLabel(localized(QStringLiteral("Completed opacity:"), QStringLiteral("完成时透明度："))));
    completedOpacity_ = new QSlider(Qt::Horizontal);
    completedOpacity_->setRange(0, 9);  // 0.1 to 1 in steps of 0.1
    completedValue_ = new QLabel;
    opacityRow->addWidget(completedOpacity_, 1);
    opacityRow->addWidget(completedValue_);
    connect(completedOpacity_, &QSlider::valueChanged, this, [this](int step) {
        const double v = std::round((0.1 + 0.1 * step) * 10) / 10;
        editor_.draft().completedOpacity = v >= 1 ? std::nullopt : std::optional<double>(v);
        editor_.changed();
    });
    g->addLayout(opacityRow);

    g->addWidget(subsectionLabel(u"schedule", localized(QStringLiteral("Time"), QStringLiteral("时间"))));
    auto* hoursRow = new QHBoxLayout;
    hoursRow->addWidget(new QLabel(localized(QStringLiteral("Urgent within:"), QStringLiteral("紧急时间窗口："))));
    hours_ = new QLineEdit;
    hours_->setFixedWidth(60);
    hours_->setPlaceholderText(QStringLiteral("24"));
    hours_->setInputMethodHints(Qt::ImhDigitsOnly);
    connect(hours_, &QLineEdit::textEdited, this, [this](const QString& text) {
        bool ok = false;
        const qint64 v = text.trimmed().toLongLong(&ok);
        editor_.draft().urgentWithinHours = ok ? std::optional<qint64>(v) : std::nullopt;
        editor_.changed();
    });
    hoursRow->addWidget(hours_);
    hoursRow->addWidget(new QLabel(localized(QStringLiteral("hours"), QStringLiteral("小时"))));
    hoursRow->addStretch(1);
    g->addLayout(hoursRow);
    pulse_ = new QCheckBox(localized(QStringLiteral("Pulse animation when urgent"), QStringLiteral("紧急时显示脉冲动画")));
    flag(pulse_, &TagStyleDraft::pulseWhenUrgent);
    g->addWidget(pulse_);
    auto picker = [&](const QString& label, std::optional<SemanticColor> TagStyleDraft::*member, QList<ColorSwatch*>& out) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(label));
        std::vector<std::optional<SemanticColor>> values{std::nullopt};
        for (SemanticColor c : kMiniColors) values.push_back(c);
        for (const auto& value : values) {
            auto* sw = new ColorSwatch(value ? std::optional<QColor>(semanticPalette(*value).forBrightness(
                                                   editor_.appBrightness()))
                                             : std::nullopt,
                                       24, 2);
            sw->setToolTip(value ? semanticColorName(*value) : QString());
            sw->setAccessibleName(value ? semanticColorName(*value)
                                        : localized(QStringLiteral("None"), QStringLiteral("无")));
            connect(sw, &ColorSwatch::clicked, this, [this, member, value] {
                editor_.draft().*member = value;
                editor_.changed();
            });
            row->addWidget(sw);
            out.push_back(sw);
        }
        row->addStretch(1);
        g->addLayout(row);
    };
    picker(localized(QStringLiteral("Urgent color:"), QStringLiteral("紧急颜色：")), &TagStyleDraft::urgentColor, urgent_);
    picker(localized(QStringLiteral("Overdue color:"), QStringLiteral("过期颜色：")), &TagStyleDraft::overdueColor, overdue_);
    col->addWidget(groups_);
    col->addStretch(1);
}

void RulesInfoTab::refresh() {
    const TagStyleDraft& d = editor_.draft();
    header_->setText((d.dynamicEnabled ? QStringLiteral("\u25B4  ") : QStringLiteral("\u25BE  ")) +
                     localized(QStringLiteral("Dynamic Styles"), QStringLiteral("动态样式")) + QStringLiteral("   [") +
                     localized(QStringLiteral("Advanced"), QStringLiteral("高级")) + QLatin1Char(']'));
    {
        const QSignalBlocker b(header_);
        header_->setChecked(d.dynamicEnabled);
    }
    groups_->setVisible(d.dynamicEnabled);
    const QSignalBlocker b1(inherit_), b2(depthIndicator_), b3(depth_), b4(strike_), b5(completedOpacity_), b6(pulse_);
    inherit_->setChecked(d.inheritFromParent);
    depthIndicator_->setChecked(d.showDepthIndicator);
    const double depth = d.depthDarkenPercent.value_or(0);
    depth_->setValue(int(std::lround(depth)));
    depthValue_->setText(QString::number(qint64(depth)) + QLatin1Char('%'));
    strike_->setChecked(d.completedStrikethrough);
    const double opacity = d.completedOpacity.value_or(1);
    completedOpacity_->setValue(int(std::lround((opacity - 0.1) * 10)));
    completedValue_->setText(QString::number(qint64(opacity * 100 + 1e-9)) + QLatin1Char('%'));
    pulse_->setChecked(d.pulseWhenUrgent);
    const QString hoursText = d.urgentWithinHours ? QString::number(*d.urgentWithinHours) : QString();
    if (hours_->text() != hoursText) hours_->setText(hoursText);
    auto mark = [](const QList<ColorSwatch*>& swatches, std::optional<SemanticColor> value) {
        for (int i = 0; i < swatches.size(); ++i)
            swatches[i]->setMarked(i == 0 ? !value : value == kMiniColors[i - 1]);
    };
    mark(urgent_, d.urgentColor);
    mark(overdue_, d.overdueColor);
}

}  // namespace skerrow
