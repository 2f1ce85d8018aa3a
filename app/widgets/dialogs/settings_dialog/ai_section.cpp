#include "widgets/dialogs/settings_dialog/ai_section.h"

#include "config/s.h"
#include "widgets/dialogs/settings_dialog/agent_api_group.h"
#include "widgets/dialogs/settings_dialog/settings_card.h"
#include "widgets/dialogs/settings_dialog/settings_sections.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace skerrow {

using namespace settings_rows;

namespace {

QString pair(const char* en, const char* zh) { return localized(QString::fromUtf8(en), QString::fromUtf8(zh)); }

}  // namespace

const QList<AiGroupBuilder>& aiTrailingGroups() {
    // The groups after "AI Features", in order: a builder added here comes last.
    static const QList<AiGroupBuilder> groups{ai_settings::buildAgentApiGroup};
    return groups;
}

namespace ai_settings {

void reinit(SettingsDialog* d) {
    if (const std::shared_ptr<AiSettingsLink> link = d->inputs().ai) link->reapply(d->settings());
}

QProgressBar* busyRing(QWidget* parent, const QString& name) {
    auto* busy = new QProgressBar(parent);
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(48, 10);
    busy->setAccessibleName(name);
    return busy;
}

bool focusInside(SettingsDialog* d) {
    QWidget* focused = d->window() ? d->window()->focusWidget() : QApplication::focusWidget();
    return focused && d->isAncestorOf(focused);
}

void connectionTestRow(SettingsCard* card, const QString& prefix, const QString& label, bool testing,
                       const std::optional<QString>& result, std::function<void()> start) {
    auto* box = new QWidget(card);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    auto* test = new QPushButton(QStringLiteral("📶 ") + label, box);
    test->setObjectName(prefix + QStringLiteral("Test"));
    test->setAccessibleName(label);
    test->setEnabled(!testing);
    QObject::connect(test, &QPushButton::clicked, test, std::move(start));
    row->addWidget(test);
    if (testing) {
        row->addWidget(busyRing(box, localized(QStringLiteral("Testing…"), QStringLiteral("正在测试…"))));
    } else if (result) {
        const bool ok = *result == kConnectionOk;
        auto* shown = new QLabel(box);
        shown->setObjectName(prefix + QStringLiteral("TestResult"));
        const QString said = ok ? localized(QStringLiteral("Connection succeeded"), QStringLiteral("连接成功")) : *result;
        shown->setAccessibleName(said);
        shown->setToolTip(said);
        if (ok) {
            // The words beside the mark: alone, the mark was a 9-px label read as the whole line.
            shown->setText(QStringLiteral("✓ ") + said);
            shown->setStyleSheet(QStringLiteral("color: #2E7D32; font-weight: 600;"));
        } else {
            shown->setText(shown->fontMetrics().elidedText(said, Qt::ElideRight, 260));
            shown->setStyleSheet(QStringLiteral("color: #C62828;"));
        }
        row->addWidget(shown);
    }
    row->addStretch(1);
    card->addRow(box);
}

QWidget* groupHeader(SettingsCard* card, const QString& title) {
    auto* head = new QLabel(title, card);
    head->setObjectName(QStringLiteral("aiGroupHeader"));
    head->setAccessibleName(title);
    QFont f = head->font();
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    head->setFont(f);
    head->setStyleSheet(QStringLiteral("color: palette(highlight); padding-bottom: 4px;"));
    card->addRow(head);
    return head;
}

SettingsCard* subgroup(SettingsCard* card, const QString& marker, const QString& title, const QString& description) {
    auto* sub = new SettingsCard(marker + QStringLiteral("  ") + title, card);
    sub->setObjectName(QStringLiteral("aiSubgroup"));
    sub->setAccessibleName(title);
    // Tinted with the window's alternate base colour, without the section card's border.
    QColor tint = sub->palette().color(QPalette::AlternateBase);
    tint.setAlphaF(0.6);
    sub->setStyleSheet(QStringLiteral("#aiSubgroup { border: none; border-radius: 8px; background: rgba(%1,%2,%3,%4); }")
                           .arg(tint.red())
                           .arg(tint.green())
                           .arg(tint.blue())
                           .arg(tint.alphaF(), 0, 'f', 2));
    if (auto* head = sub->findChild<QLabel*>(QStringLiteral("settingsCardTitle"))) {
        head->setStyleSheet(QString());
        head->setWordWrap(false);
        head->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    if (!description.isEmpty()) {
        QWidget* note = noteRow(sub, description);
        note->setContentsMargins(24, 0, 0, 0);
        note->setAccessibleName(description);
    }
    card->addRow(sub);
    return sub;
}

}  // namespace ai_settings

void buildAiSection(SettingsPage& page) {
    SettingsDialog* d = &page.dialog();
    const AppSettings& s = page.s();
    SettingsCard* card = page.addCard(pair("AI Assistant", "AI 助手"));
    card->setObjectName(QStringLiteral("aiSection"));
    switchRow(card, pair("Enable AI Assistant", "启用 AI 助手"),
              pair("Enable AI features for tag suggestions and note summaries", "为标签建议和笔记摘要启用 AI 功能"),
              s.aiEnabled, [d](bool on) {
                  d->applyPatch({.aiEnabled = on});
                  ai_settings::reinit(d);
              });
    if (!s.aiEnabled) return;
    switchRow(card, pair("Show floating AI capsule", "显示悬浮 AI 胶囊"),
              pair("When off, use the edge handle to open AI assistant", "关闭后可通过编辑器右侧边缘按钮打开 AI 助手"),
              s.aiCapsuleEnabled, [d](bool on) { d->applyPatch({.aiCapsuleEnabled = on}); });
    card->addDivider();
    ai_settings::buildChatProviderGroup(page, card);
    card->addDivider();
    ai_settings::buildEmbeddingGroup(page, card);
    card->addDivider();
    ai_settings::buildAiFeaturesGroup(page, card);
    for (AiGroupBuilder group : aiTrailingGroups()) {
        card->addDivider();
        group(page, card);
    }
}

}  // namespace skerrow
