// The "Chat AI Provider" group: the provider preset, its address and key, the connection test,
// the model list or a typed model, and the advanced options. Only the preset, the reset of the
// address and the model chosen from the list re-apply the settings to the AI service at once;
// the test and the listing re-apply them before they ask.

#include "config/s.h"
#include "utils/clock.h"
#include "widgets/dialogs/settings_dialog/ai_section.h"
#include "widgets/dialogs/settings_dialog/settings_card.h"
#include "widgets/dialogs/settings_dialog/settings_sections.h"
#include "widgets/url_input_field.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>
#include <cmath>

namespace skerrow::ai_settings {

using namespace settings_rows;

namespace {

QString pair(const char* en, const char* zh) { return localized(QString::fromUtf8(en), QString::fromUtf8(zh)); }

const QString kStateName = QStringLiteral("chatProviderState");

QString testLabel() { return pair("Test Connection", "测试连接"); }
QString refreshTip() { return pair("Refresh model list", "刷新模型列表"); }
QString modelLabel() { return pair("Model", "模型"); }

// The key the drop-down shows: a stored key outside the presets counts as "custom".
QString shownKey(const QString& stored) { return chatPresetKeys().contains(stored) ? stored : QStringLiteral("custom"); }

void choosePreset(SettingsDialog* d, const QString& key) {
    ChatProviderState& st = ChatProviderState::of(d);
    ++st.generation;
    st.testResult.reset();
    d->ai().chatModels.clear();
    d->applyPatch({.aiProviderType = key, .aiBaseUrl = AiConfig::defaultUrlForPreset(key), .aiModel = QString()});
    reinit(d);
}

void urlRow(SettingsDialog* d, SettingsCard* card, const QString& key, const QString& fallback) {
    const AppSettings& s = d->settings();
    ChatProviderState& st = ChatProviderState::of(d);
    const QString label = pair("Base URL", "服务地址");
    auto* box = new QWidget(card);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    auto* url = new UrlInputField(label, s.aiBaseUrl,
                                  fallback.isEmpty() ? QString() : UrlInputField::splitUrl(fallback).second, box);
    url->setObjectName(QStringLiteral("ai_url_%1_%2").arg(key).arg(st.urlResetCount));
    url->lineEdit()->setAccessibleName(label);
    row->addWidget(url, 1);
    auto* reset = new QToolButton(box);
    reset->setObjectName(QStringLiteral("aiUrlReset"));
    reset->setText(QStringLiteral("↺"));
    const QString tip = pair("Reset to default", "恢复默认");
    reset->setToolTip(tip);
    reset->setAccessibleName(tip);
    reset->setAutoRaise(true);
    const bool resettable = key != QLatin1String("custom") && !fallback.isEmpty();
    reset->setVisible(resettable && s.aiBaseUrl != fallback);
    row->addWidget(reset, 0, Qt::AlignTop);
    QObject::connect(url, &UrlInputField::urlChanged, url, [d, reset, resettable, fallback](const QString& v) {
        reset->setVisible(resettable && v != fallback);
        if (v == d->settings().aiBaseUrl) return;
        d->applyPatch({.aiBaseUrl = v}, false);
    });
    QObject::connect(reset, &QToolButton::clicked, reset, [d, fallback] {
        ++ChatProviderState::of(d).urlResetCount;
        d->applyPatch({.aiBaseUrl = fallback});
        reinit(d);
    });
    card->addRow(box);
}

void keyRow(SettingsDialog* d, SettingsCard* card, const QString& key) {
    const ChatProviderState& st = ChatProviderState::of(d);
    const QString label = pair("API Key", "API 密钥");
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("aiChatKey"));
    field->setAccessibleName(label);
    field->setPlaceholderText(key == QLatin1String("anthropic") ? QStringLiteral("sk-ant-...")
                                                                : QStringLiteral("sk-..."));
    field->setEchoMode(st.obscureKey ? QLineEdit::Password : QLineEdit::Normal);
    field->setText(d->settings().aiApiKey);
    QHBoxLayout* row = addLabelledRow(card, label, field);
    auto* eye = new QToolButton(field->parentWidget());
    eye->setObjectName(QStringLiteral("aiChatKeyReveal"));
    eye->setText(st.obscureKey ? QStringLiteral("🙈") : QStringLiteral("👁"));
    const QString tip = st.obscureKey ? pair("Show password", "显示密码") : pair("Hide password", "隐藏密码");
    eye->setToolTip(tip);
    eye->setAccessibleName(tip);
    eye->setAutoRaise(true);
    row->addWidget(eye);
    QObject::connect(field, &QLineEdit::textEdited, field,
                     [d](const QString& text) { d->applyPatch({.aiApiKey = text.trimmed()}, false); });
    QObject::connect(eye, &QToolButton::clicked, eye, [d] {
        ChatProviderState& now = ChatProviderState::of(d);
        now.obscureKey = !now.obscureKey;
        d->rebuild();
    });
}

void testRow(SettingsDialog* d, SettingsCard* card) {
    const ChatProviderState& st = ChatProviderState::of(d);
    QPointer<SettingsDialog> guarded(d);
    connectionTestRow(card, QStringLiteral("aiChat"), testLabel(), st.testing, st.testResult, [guarded] {
        if (!guarded) return;
        auto testing = testChatConnection(guarded);
        Q_UNUSED(testing);
    });
}

void modelRows(SettingsDialog* d, SettingsCard* card, const QString& key) {
    const AppSettings& s = d->settings();
    const ChatProviderState& st = ChatProviderState::of(d);
    const QList<AiModelInfo>& models = d->ai().chatModels;
    auto* combo = new QComboBox;
    combo->setObjectName(QStringLiteral("aiChatModel"));
    combo->setAccessibleName(modelLabel());
    combo->setPlaceholderText(pair("Choose a model", "选择模型"));
    int selected = -1;
    for (const AiModelInfo& m : models) {
        combo->addItem(m.displayName.isEmpty() ? m.id : m.displayName, m.id);
        if (m.id == s.aiModel) selected = combo->count() - 1;
    }
    // Before any listing (every opening of the dialog, so after each restart) the box names
    // the stored model rather than asking for one it already has; a stored model outside a
    // list that came selects nothing and stays as it is.
    if (models.isEmpty() && !s.aiModel.isEmpty()) {
        combo->addItem(s.aiModel, s.aiModel);
        selected = 0;
    }
    combo->setCurrentIndex(selected);
    QObject::connect(combo, &QComboBox::activated, combo, [d, combo](int i) {
        if (i < 0) return;
        d->applyPatch({.aiModel = combo->itemData(i).toString()});
        reinit(d);
    });
    QHBoxLayout* row = addLabelledRow(card, modelLabel(), combo);
    auto* refresh = new QToolButton(combo->parentWidget());
    refresh->setObjectName(QStringLiteral("aiChatRefresh"));
    refresh->setText(QStringLiteral("⟳"));
    refresh->setToolTip(refreshTip());
    refresh->setAccessibleName(refreshTip());
    refresh->setEnabled(!st.modelsLoading);
    QPointer<SettingsDialog> guarded(d);
    QObject::connect(refresh, &QToolButton::clicked, refresh, [guarded] {
        if (!guarded) return;
        auto listing = loadChatModels(guarded);
        Q_UNUSED(listing);
    });
    row->addWidget(refresh);
    if (st.modelsLoading) row->addWidget(busyRing(combo->parentWidget(), refreshTip()));
    if (!models.isEmpty()) return;
    const QString manualLabel = pair("Model name (manual input)", "模型名称（手动输入）");
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("aiChatModelField"));
    field->setAccessibleName(manualLabel);
    field->setPlaceholderText(chatModelHint(key));
    field->setText(s.aiModel);
    addLabelledRow(card, manualLabel, field);
    // The box follows what is typed (it names the stored model while no list came).
    QObject::connect(field, &QLineEdit::textEdited, field, [d, box = QPointer<QComboBox>(combo)](const QString& text) {
        const QString model = text.trimmed();
        d->applyPatch({.aiModel = model}, false);
        if (!box) return;
        box->clear();
        if (!model.isEmpty()) box->addItem(model, model);
        box->setCurrentIndex(model.isEmpty() ? -1 : 0);
    });
}

void advancedPanel(SettingsPage& page, SettingsCard* card) {
    SettingsDialog* d = &page.dialog();
    const AppSettings& s = page.s();
    const ChatProviderState& st = ChatProviderState::of(d);
    const QString title = pair("Advanced Options", "高级选项");
    auto* toggle = new QToolButton(card);
    toggle->setObjectName(QStringLiteral("aiAdvanced"));
    toggle->setText((st.advancedOpen ? QStringLiteral("▾ ") : QStringLiteral("▸ ")) + title);
    toggle->setAccessibleName(title);
    toggle->setCheckable(true);
    toggle->setChecked(st.advancedOpen);
    toggle->setToolButtonStyle(Qt::ToolButtonTextOnly);
    toggle->setAutoRaise(true);
    toggle->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(toggle, &QToolButton::clicked, toggle, [d] {
        ChatProviderState& now = ChatProviderState::of(d);
        now.advancedOpen = !now.advancedOpen;
        d->rebuild();
    });
    card->addRow(toggle);
    if (!st.advancedOpen) return;

    auto* box = new QWidget(card);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(creativityLabel(s.aiTemperature), box);
    label->setObjectName(QStringLiteral("aiCreativityLabel"));
    auto* slider = new QSlider(Qt::Horizontal, box);
    slider->setObjectName(QStringLiteral("aiCreativity"));
    slider->setRange(0, 20);
    slider->setSingleStep(1);
    slider->setPageStep(1);
    slider->setValue(int(std::lround(s.aiTemperature * 10)));
    slider->setAccessibleName(pair("Creativity", "创造性"));
    slider->setAccessibleDescription(QString::number(s.aiTemperature, 'f', 1));
    label->setBuddy(slider);
    col->addWidget(label);
    col->addWidget(slider);
    card->addRow(box);
    // Stored at every step without a rebuild, so that a drag keeps its slider.
    QObject::connect(slider, &QSlider::valueChanged, slider, [d, label, slider](int step) {
        const double t = step / 10.0;
        label->setText(creativityLabel(t));
        slider->setAccessibleDescription(QString::number(t, 'f', 1));
        d->applyPatch({.aiTemperature = t}, false);
    });
    numberField(page, card, QStringLiteral("aiMaxTokens"), pair("Max Tokens", "最大令牌数"), s.aiMaxTokens, 1,
                INT_MAX, [d](qint64 value) { d->applyPatch({.aiMaxTokens = value}, false); });
}

}  // namespace

ChatProviderState::ChatProviderState(QObject* parent) : QObject(parent) { setObjectName(kStateName); }

ChatProviderState& ChatProviderState::of(SettingsDialog* d) {
    if (auto* found = d->findChild<ChatProviderState*>(kStateName, Qt::FindDirectChildrenOnly)) return *found;
    return *new ChatProviderState(d);
}

const QStringList& chatPresetKeys() {
    static const QStringList keys{QStringLiteral("ollama"),   QStringLiteral("openai"), QStringLiteral("anthropic"),
                                  QStringLiteral("deepseek"), QStringLiteral("qwen"),   QStringLiteral("doubao"),
                                  QStringLiteral("custom")};
    return keys;
}

QString chatPresetLabel(const QString& key) {
    if (key == QLatin1String("anthropic")) return QStringLiteral("Claude (Anthropic)");
    // The other labels are the embedding group's, so that one provider reads the same in both.
    return embeddingPresetLabel(key);
}

QString chatModelHint(const QString& key) {
    if (key == QLatin1String("ollama")) return QStringLiteral("llama3.2");
    if (key == QLatin1String("openai")) return QStringLiteral("gpt-4o-mini");
    if (key == QLatin1String("anthropic")) return QStringLiteral("claude-sonnet-4-20250514");
    if (key == QLatin1String("deepseek")) return QStringLiteral("deepseek-chat");
    if (key == QLatin1String("qwen")) return QStringLiteral("qwen-turbo");
    if (key == QLatin1String("doubao")) return QStringLiteral("ep-xxxxxxxxxx-xxxxx");
    return QStringLiteral("model-id");
}

QString creativityLabel(double temperature) {
    return pair("Creativity", "创造性") + QStringLiteral(": ") + QString::number(temperature, 'f', 1);
}

QCoro::Task<void> testChatConnection(QPointer<SettingsDialog> d) {
    if (!d || ChatProviderState::of(d).testing) co_return;
    const quint64 generation = ChatProviderState::of(d).generation;
    const bool hadFocus = focusInside(d);
    ChatProviderState::of(d).testing = true;
    ChatProviderState::of(d).testResult.reset();
    d->rebuild();
    const std::shared_ptr<AiSettingsLink> link = d->inputs().ai;
    if (link) {
        auto reapplying = link->reapplied(d->settings());
        co_await std::move(reapplying);
    }
    if (!d) co_return;
    co_await sleepFor(kAskDelayMs);
    if (!d) co_return;
    bool ok = false;
    if (link) {
        auto asking = link->testConnection();
        ok = co_await std::move(asking);
    }
    if (!d) co_return;
    ChatProviderState& now = ChatProviderState::of(d);
    now.testing = false;
    // An answer about the preset chosen before is no answer about this one.
    const bool current = now.generation == generation;
    if (current) now.testResult = ok ? kConnectionOk : pair("Connection failed", "连接失败");
    d->rebuild();
    if (hadFocus)
        if (QPushButton* test = liveChild<QPushButton>(d, QStringLiteral("aiChatTest")))
            test->setFocus(Qt::OtherFocusReason);
    if (current && ok) {
        auto listing = loadChatModels(d);
        Q_UNUSED(listing);
    }
}

QCoro::Task<void> loadChatModels(QPointer<SettingsDialog> d) {
    if (!d) co_return;
    const quint64 generation = ChatProviderState::of(d).generation;
    ChatProviderState::of(d).modelsLoading = true;
    d->rebuild();
    const std::shared_ptr<AiSettingsLink> link = d->inputs().ai;
    if (link) {
        auto reapplying = link->reapplied(d->settings());
        co_await std::move(reapplying);
    }
    if (!d) co_return;
    co_await sleepFor(kAskDelayMs);
    if (!d) co_return;
    QList<AiModelInfo> models;
    if (link) {
        auto asking = link->listModels();
        models = co_await std::move(asking);
    }
    if (!d) co_return;
    ChatProviderState::of(d).modelsLoading = false;
    if (ChatProviderState::of(d).generation == generation) d->ai().chatModels = models;
    // The keyboard stays where it was (the test button, as a rule): the list comes in later.
    QWidget* focused = d->window() ? d->window()->focusWidget() : nullptr;
    const QString keep = focused && d->isAncestorOf(focused) ? focused->objectName() : QString();
    d->rebuild();
    if (!keep.isEmpty())
        if (QWidget* again = liveChild<QWidget>(d, keep)) again->setFocus(Qt::OtherFocusReason);
}

void buildChatProviderGroup(SettingsPage& page, SettingsCard* card) {
    SettingsDialog* d = &page.dialog();
    const AppSettings& s = page.s();
    const QString key = shownKey(s.aiProviderType);
    // A stored key outside the presets keeps its own (empty) default: no hint, no reset.
    const QString fallback = AiConfig::defaultUrlForPreset(s.aiProviderType);
    groupHeader(card, pair("Chat AI Provider", "聊天 AI"));
    QList<QPair<QString, QString>> options;
    for (const QString& k : chatPresetKeys()) options.append({chatPresetLabel(k), k});
    QComboBox* provider = comboRow(card, pair("AI Provider", "AI 服务商"), QString(), options, key,
                                   [d](const QString& chosen) { choosePreset(d, chosen); });
    // Runs on every choice, the one already shown included (it resets the address and model).
    provider->setObjectName(QStringLiteral("aiChatProvider"));
    urlRow(d, card, key, fallback);
    if (key != QLatin1String("ollama")) keyRow(d, card, key);
    testRow(d, card);
    modelRows(d, card, key);
    card->addDivider();
    advancedPanel(page, card);
}

}  // namespace skerrow::ai_settings
