// The "Embedding Model" group: which AI service computes embeddings (the chat provider, or a
// separate one with its own address and key) and which model it uses. Every change re-applies
// the settings to the AI service; the key goes to the credential store with the settings.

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
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow::ai_settings {

using namespace settings_rows;

namespace {

QString pair(const char* en, const char* zh) { return localized(QString::fromUtf8(en), QString::fromUtf8(zh)); }


QString modelLabel() { return pair("Embedding Model", "嵌入模型"); }
QString modelNote() {
    return pair("For Chinese notes use bge-m3. nomic-embed-text is English only.",
                "中文笔记请用 bge-m3。nomic-embed-text 仅支持英文。");
}
QString modelHint() {
    return pair("e.g. bge-m3 (multilingual), nomic-embed-text (EN only)",
                "如 bge-m3（多语言）、nomic-embed-text（仅英文）");
}
QString refreshTip() { return pair("Refresh model list", "刷新模型列表"); }
QString testLabel() { return pair("Test Embedding Connection", "测试嵌入连接"); }

QCoro::Task<void> testEmbeddingConnection(QPointer<SettingsDialog> d) {
    SettingsDialog::AiState& st = d->ai();
    if (st.embeddingTesting) co_return;
    const quint64 epoch = st.embeddingEpoch;
    const bool hadFocus = focusInside(d);
    st.embeddingTesting = true;
    st.embeddingTestResult.reset();
    d->rebuild();
    reinit(d);
    co_await sleepFor(kAskDelayMs);
    if (!d) co_return;
    std::optional<QList<AiModelInfo>> answered;
    if (const std::shared_ptr<AiSettingsLink> link = d->inputs().ai) {
        auto asking = link->testEmbeddingConnection();
        answered = co_await std::move(asking);
    }
    if (!d) co_return;
    SettingsDialog::AiState& now = d->ai();
    now.embeddingTesting = false;
    // An answer about the provider chosen before is no answer about this one.
    const bool current = now.embeddingEpoch == epoch;
    if (current) now.embeddingTestResult = answered ? kConnectionOk : pair("Connection failed", "连接失败");
    // A passed test lists the models it was answered with: the server is not asked again.
    if (current && answered) now.embeddingModels = *answered;
    d->rebuild();
    if (hadFocus)
        if (QPushButton* test = liveChild<QPushButton>(d, QStringLiteral("aiEmbeddingTest")))
            test->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<void> loadEmbeddingModels(QPointer<SettingsDialog> d) {
    const quint64 epoch = d->ai().embeddingEpoch;
    d->ai().embeddingModelsLoading = true;
    d->rebuild();
    reinit(d);
    co_await sleepFor(kAskDelayMs);
    if (!d) co_return;
    QList<AiModelInfo> models;
    if (const std::shared_ptr<AiSettingsLink> link = d->inputs().ai) {
        auto asking = link->listEmbeddingModels();
        models = co_await std::move(asking);
    }
    if (!d) co_return;
    SettingsDialog::AiState& now = d->ai();
    now.embeddingModelsLoading = false;
    if (now.embeddingEpoch == epoch) now.embeddingModels = models;
    d->rebuild();
}

QToolButton* refreshButton(SettingsDialog* d, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QStringLiteral("aiEmbeddingRefresh"));
    b->setText(QStringLiteral("⟳"));
    b->setToolTip(refreshTip());
    b->setAccessibleName(refreshTip());
    b->setEnabled(!d->ai().embeddingModelsLoading);
    QPointer<SettingsDialog> guarded(d);
    QObject::connect(b, &QToolButton::clicked, b, [guarded] {
        if (!guarded) return;
        auto listing = loadEmbeddingModels(guarded);
        Q_UNUSED(listing);
    });
    return b;
}

void testRow(SettingsDialog* d, SettingsCard* card) {
    const SettingsDialog::AiState& st = d->ai();
    QPointer<SettingsDialog> guarded(d);
    connectionTestRow(card, QStringLiteral("aiEmbedding"), testLabel(), st.embeddingTesting, st.embeddingTestResult, [guarded] {
        if (!guarded) return;
        auto testing = testEmbeddingConnection(guarded);
        Q_UNUSED(testing);
    });
}

void providerRows(SettingsDialog* d, SettingsCard* card, const QString& key) {
    const AppSettings& s = d->settings();
    const QString fallback = AiConfig::defaultUrlForPreset(key);
    const QString label = pair("Base URL", "服务地址");
    auto* url = new UrlInputField(label, s.aiEmbeddingBaseUrl.isEmpty() ? fallback : s.aiEmbeddingBaseUrl,
                                  UrlInputField::splitUrl(fallback).second, card);
    url->setObjectName(QStringLiteral("emb_url_") + key);
    url->lineEdit()->setAccessibleName(label);
    auto* urlBox = new QWidget(card);
    auto* urlRow = new QHBoxLayout(urlBox);
    urlRow->setContentsMargins(0, 0, 0, 0);
    auto* link = new QLabel(QStringLiteral("🔗"), urlBox);
    link->setAccessibleName(QString());
    urlRow->addWidget(link, 0, Qt::AlignTop);
    url->setParent(urlBox);
    urlRow->addWidget(url, 1);
    QObject::connect(url, &UrlInputField::urlChanged, url, [d](const QString& v) {
        if (v == d->settings().aiEmbeddingBaseUrl) return;
        d->applyPatch({.aiEmbeddingBaseUrl = v}, false);
        reinit(d);
    });
    card->addRow(urlBox);
    if (key != QLatin1String("ollama")) {
        const QString keyLabel = pair("API Key", "API 密钥");
        auto* field = new QLineEdit;
        field->setObjectName(QStringLiteral("emb_key_") + key);
        field->setAccessibleName(keyLabel);
        field->setEchoMode(QLineEdit::Password);
        field->setText(s.aiEmbeddingApiKey);
        QHBoxLayout* row = addLabelledRow(card, QStringLiteral("🔑 ") + keyLabel, field, {});
        Q_UNUSED(row);
        QObject::connect(field, &QLineEdit::textEdited, field, [d](const QString& text) {
            d->applyPatch({.aiEmbeddingApiKey = text.trimmed()}, false);
            reinit(d);
        });
    }
    testRow(d, card);
}

void modelRow(SettingsDialog* d, SettingsCard* card, bool separate) {
    const AppSettings& s = d->settings();
    const SettingsDialog::AiState& st = d->ai();
    const QList<AiModelInfo>& models = separate ? st.embeddingModels : st.chatModels;
    QPointer<SettingsDialog> guarded(d);
    if (!separate && s.aiProviderType == QLatin1String("anthropic")) {
        auto* none = new QLineEdit;
        none->setObjectName(QStringLiteral("aiEmbeddingModelNone"));
        none->setAccessibleName(modelLabel());
        none->setText(QStringLiteral("—"));
        none->setReadOnly(true);
        addLabelledRow(card, modelLabel(), none,
                    pair("This provider does not support embedding. Use Ollama or an OpenAI-compatible provider.",
                         "该提供方不支持嵌入功能。请使用 Ollama 或 OpenAI 兼容的提供方。"));
        return;
    }
    if (models.isEmpty() || st.embeddingManualInput) {
        auto* field = new QLineEdit;
        field->setObjectName(QStringLiteral("aiEmbeddingModelField"));
        field->setAccessibleName(modelLabel());
        field->setPlaceholderText(modelHint());
        field->setText(s.aiEmbeddingModel);
        QHBoxLayout* row = addLabelledRow(card, modelLabel(), field, modelNote());
        QObject::connect(field, &QLineEdit::textEdited, field, [d](const QString& text) {
            d->applyPatch({.aiEmbeddingModel = text.trimmed()}, false);
            reinit(d);
        });
        if (!models.isEmpty()) {
            auto* pick = new QToolButton;
            pick->setObjectName(QStringLiteral("aiEmbeddingSelectFromList"));
            pick->setText(QStringLiteral("☰"));
            const QString tip = pair("Select from list", "从列表选择");
            pick->setToolTip(tip);
            pick->setAccessibleName(tip);
            QObject::connect(pick, &QToolButton::clicked, pick, [guarded] {
                if (!guarded) return;
                guarded->ai().embeddingManualInput = false;
                guarded->rebuild();
            });
            row->addWidget(pick);
        } else if (separate) {
            row->addWidget(refreshButton(d, field->parentWidget()));
            if (st.embeddingModelsLoading) row->addWidget(busyRing(field->parentWidget(), refreshTip()));
        }
        return;
    }
    auto* combo = new QComboBox;
    combo->setObjectName(QStringLiteral("aiEmbeddingModel"));
    combo->setAccessibleName(modelLabel());
    combo->setPlaceholderText(modelHint());
    auto* items = qobject_cast<QStandardItemModel*>(combo->model());
    int selected = -1;
    for (const ModelEntry& e : embeddingModelEntries(models)) {
        combo->addItem(e.text, e.value);
        QStandardItem* item = items ? items->item(combo->count() - 1) : nullptr;
        if (item && e.heading) {
            item->setEnabled(false);
            QFont f = combo->font();
            f.setWeight(QFont::DemiBold);
            f.setPointSizeF(f.pointSizeF() * 0.9);
            item->setFont(f);
            item->setForeground(combo->palette().color(QPalette::Highlight));
        } else if (item && e.muted) {
            item->setForeground(QColor(0x80, 0x80, 0x80));
        }
        if (!e.heading && e.value == s.aiEmbeddingModel) selected = combo->count() - 1;
    }
    if (selected < 0) {
        // A stored model outside the list stays as it is: the box shows a prompt, not a model,
        // so that it still reads as something to a screen reader (which names it by its text).
        combo->insertItem(0, pair("Choose a model", "选择模型"), QString(QChar(0)) + QStringLiteral("none"));
        if (QStandardItem* prompt = items ? items->item(0) : nullptr) prompt->setEnabled(false);
        selected = 0;
    }
    combo->setCurrentIndex(selected);
    QObject::connect(combo, &QComboBox::activated, combo, [d, combo](int i) {
        if (i < 0) return;
        const QString id = combo->itemData(i).toString();
        if (id.startsWith(QChar(0)) || id == d->settings().aiEmbeddingModel) return;
        d->applyPatch({.aiEmbeddingModel = id});
        reinit(d);
    });
    QHBoxLayout* row = addLabelledRow(card, modelLabel(), combo, modelNote());
    if (separate) {
        row->addWidget(refreshButton(d, combo->parentWidget()));
        if (st.embeddingModelsLoading) row->addWidget(busyRing(combo->parentWidget(), refreshTip()));
    } else {
        auto* manual = new QToolButton;
        manual->setObjectName(QStringLiteral("aiEmbeddingManualInput"));
        manual->setText(QStringLiteral("✎"));
        const QString tip = pair("Manual input", "手动输入");
        manual->setToolTip(tip);
        manual->setAccessibleName(tip);
        QObject::connect(manual, &QToolButton::clicked, manual, [guarded] {
            if (!guarded) return;
            guarded->ai().embeddingManualInput = true;
            guarded->rebuild();
        });
        row->addWidget(manual);
    }
}

}  // namespace

const QStringList& embeddingPresetKeys() {
    static const QStringList keys{QStringLiteral("same"),     QStringLiteral("ollama"), QStringLiteral("openai"),
                                  QStringLiteral("deepseek"), QStringLiteral("qwen"),   QStringLiteral("doubao"),
                                  QStringLiteral("custom")};
    return keys;
}

QString embeddingPresetLabel(const QString& key) {
    if (key == QLatin1String("same")) return pair("Same as Chat AI", "与聊天 AI 相同");
    if (key == QLatin1String("ollama")) return pair("Ollama (Local)", "Ollama (本地)");
    if (key == QLatin1String("openai")) return QStringLiteral("OpenAI");
    if (key == QLatin1String("deepseek")) return QStringLiteral("DeepSeek");
    if (key == QLatin1String("qwen")) return pair("Qwen (Tongyi)", "通义千问 (Qwen)");
    if (key == QLatin1String("doubao")) return pair("Doubao (ByteDance)", "豆包 (字节跳动)");
    if (key == QLatin1String("custom")) return pair("Custom (OpenAI Compatible)", "自定义 (OpenAI 兼容)");
    return key;
}

bool separateEmbeddingProvider(const AppSettings& s) {
    return !s.aiEmbeddingProviderType.isEmpty() && s.aiEmbeddingProviderType != QLatin1String("same");
}

bool isLikelyEmbeddingModel(const QString& id) {
    static const char* const marks[] = {"embed", "bge",    "nomic", "e5-",      "gte-",
                                        "mxbai", "minilm", "jina",  "sentence", "retrieval"};
    const QString lower = id.toLower();
    for (const char* m : marks)
        if (lower.contains(QLatin1String(m))) return true;
    return false;
}

QList<ModelEntry> embeddingModelEntries(const QList<AiModelInfo>& models) {
    QList<ModelEntry> likely;
    QList<ModelEntry> other;
    for (const AiModelInfo& m : models) {
        const QString text = m.displayName.isEmpty() ? m.id : m.displayName;
        (isLikelyEmbeddingModel(m.id) ? likely : other).append({text, m.id, false, false});
    }
    if (likely.isEmpty()) return other;
    QList<ModelEntry> out;
    out.append({pair("— Embedding Models —", "— 嵌入模型 —"), QChar(0) + QStringLiteral("embed"), true, false});
    out += likely;
    if (!other.isEmpty()) {
        out.append({pair("— Other Models —", "— 其他模型 —"), QChar(0) + QStringLiteral("other"), true, false});
        for (ModelEntry& e : other) e.muted = true;
        out += other;
    }
    return out;
}

void buildEmbeddingGroup(SettingsPage& page, SettingsCard* card) {
    SettingsDialog* d = &page.dialog();
    const AppSettings& s = page.s();
    groupHeader(card, pair("Embedding Model", "嵌入模型"));
    const bool separate = separateEmbeddingProvider(s);
    const QString key = separate ? s.aiEmbeddingProviderType : QStringLiteral("same");
    QList<QPair<QString, QString>> options;
    for (const QString& k : embeddingPresetKeys()) options.append({embeddingPresetLabel(k), k});
    // A key only a hand-edited file holds is shown as itself; the service treats it as
    // OpenAI-compatible.
    if (!embeddingPresetKeys().contains(key)) options.append({embeddingPresetLabel(key), key});
    QComboBox* provider =
        comboRow(card, pair("Embedding Provider", "嵌入提供方"),
                 pair("The AI service used for semantic search (embedding). Can be different from the chat AI.",
                      "用于语义搜索（嵌入）的 AI 服务，可与聊天 AI 不同。"),
                 options, key, [d](const QString& chosen) {
                     SettingsDialog::AiState& st = d->ai();
                     st.embeddingModels.clear();
                     st.embeddingTestResult.reset();
                     ++st.embeddingEpoch;
                     const bool same = chosen == QLatin1String("same");
                     d->applyPatch({.aiEmbeddingProviderType = same ? QString() : chosen,
                                    .aiEmbeddingBaseUrl = same ? QString() : AiConfig::defaultUrlForPreset(chosen),
                                    .aiEmbeddingApiKey = QString()});
                     reinit(d);
                 });
    provider->setObjectName(QStringLiteral("aiEmbeddingProvider"));
    if (separate) providerRows(d, card, key);
    modelRow(d, card, separate);
    const bool local = s.aiProviderType == QLatin1String("ollama");
    const QString privacy =
        local ? pair("Ollama runs locally. All data stays on your device and is never sent to external servers.",
                     "Ollama 在本地运行，所有数据留在你的设备上，不会发送到外部服务器。")
              : pair(
                    "Note content will be sent to a remote AI service to generate suggestions. Make sure you trust the "
                    "provider.",
                    "笔记内容将发送到远程 AI 服务以生成建议。请确保你信任该服务商。");
    QWidget* note = noteRow(card, QStringLiteral("🛡 ") + privacy);
    note->setObjectName(QStringLiteral("aiPrivacyNote"));
    note->setAccessibleName(privacy);
}

}  // namespace skerrow::ai_settings
