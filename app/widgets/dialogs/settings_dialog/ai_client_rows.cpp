// The Agent API group's rows that reach outside AI tools: the skill prompts copied to the
// clipboard, and the entry written into Claude Code's or Cursor's configuration so that the
// client starts the MCP bridge. The prompts are only the compiled-in texts: a file planted in
// the working folder must not become what the user pastes into an AI.

#include "config/s.h"
#include "core/ai/agent_api/ai_client_config.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/worker.h"
#include "widgets/dialogs/ai_data_flow_consent_dialog.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/dialogs/settings_dialog/agent_api_group.h"
#include "widgets/dialogs/settings_dialog/settings_card.h"
#include "widgets/dialogs/settings_dialog/settings_dialog.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow::ai_settings {

namespace {

const QString kTag = QStringLiteral("SettingsDialog");

QString pair(const char* en, const char* zh) { return localized(QString::fromUtf8(en), QString::fromUtf8(zh)); }

bool shown(const QPointer<SettingsDialog>& d) { return d && d->isVisible(); }

QLabel* heading(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPointSizeF(13);
    f.setWeight(QFont::DemiBold);
    l->setFont(f);
    l->setAccessibleName(text);
    return l;
}

QLabel* mutedText(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setForegroundRole(QPalette::PlaceholderText);
    return l;
}

// The menu opens by Enter and Down as well as by Space and a click.
class ClientMenuButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Down) {
            showMenu();
            return;
        }
        QToolButton::keyPressEvent(e);
    }
};

QCoro::Task<void> informClient(QPointer<SettingsDialog> d, QString title, QString text) {
    if (!shown(d)) co_return;
    auto informing = DialogService::instance().inform(d->window(), DialogService::Notice{title, text, {}});
    co_await std::move(informing);
}

QString successText(const AiClientTargets& targets) {
    const QString permissions =
        pair("Check your Agent API permissions (Settings → AI Assistant → Agent API) to control what the AI client "
             "can access.",
             "请在「设置 → AI 助手 → Agent API」检查权限设置，控制 AI 客户端可访问的内容范围。");
    const QString bridge =
        targets.bridgeFound
            ? pair("It starts the bridge that came with Skerrow:", "它会启动 Skerrow 自带的桥接程序：") +
                  QStringLiteral("\n  ") + targets.bridge
            : pair("The bridge skerrow-mcp was not found beside Skerrow: the client will look for skerrow-mcp on "
                   "its PATH.",
                   "未在 Skerrow 所在文件夹找到桥接程序 skerrow-mcp：客户端将在其 PATH 中查找 skerrow-mcp。");
    return pair("Restart the app to connect Skerrow.", "重启该客户端即可连接 Skerrow。") + QStringLiteral("\n\n") +
           bridge + QStringLiteral("\n\n") + permissions;
}

}  // namespace

bool isZh() { return localized(QStringLiteral("en"), QStringLiteral("zh")) == QLatin1String("zh"); }

QString skillText(const QString& assetPath) {
    QFile f(QStringLiteral(":/") + assetPath);
    if (!f.open(QIODevice::ReadOnly))
        throw IoError(QStringLiteral("Cannot read %1: %2").arg(assetPath, f.errorString()));
    return QString::fromUtf8(f.readAll());
}

QCoro::Task<void> copySkillToClipboard(QPointer<SettingsDialog> d, QString assetPath, QString message) {
    std::optional<QString> failure;
    try {
        const QString text = skillText(assetPath);
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard) throw StateError(QStringLiteral("no clipboard"));
        clipboard->setText(text);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (failure) log::error(kTag, QStringLiteral("Failed to load skill asset: ") + *failure);
    if (!shown(d) || !d->inputs().snack) co_return;
    if (failure)
        d->inputs().snack(pair("Failed to load skill file: ", "无法加载技能文件：") + assetPath, true);
    else
        d->inputs().snack(message, false);
}

QCoro::Task<void> connectToAiClient(QPointer<SettingsDialog> d, QString clientName, QString configPath) {
    if (!shown(d)) co_return;
    if (!d->settings().aiAgentApiEnabled) {
        auto informing =
            informClient(d, clientName, pair("Please enable the Agent API server first.", "请先启用 Agent API 服务器。"));
        co_await std::move(informing);
        co_return;
    }
    if (!d->settings().aiAgentApiConsentGiven) {
        auto asking = showAiDataFlowConsentDialog(d->window());
        const bool yes = co_await std::move(asking);
        if (!shown(d) || !yes) co_return;
        d->applyPatch({.aiAgentApiConsentGiven = true});
    }
    if (d->settings().aiAgentApiToken.isEmpty()) {
        auto informing = informClient(d, clientName,
                                      pair("Please generate an API token first (click Regenerate).",
                                           "请先生成 API 令牌（点击「重新生成」）。"));
        co_await std::move(informing);
        co_return;
    }
    const AiClientTargets targets = AiClientTargets::detect(QCoreApplication::applicationDirPath());
    const json::Object entry = aiClientEntry(targets.bridge, d->settings().aiAgentApiPort);
    std::optional<QString> failure;
    try {
        auto writing = runInWorker([configPath, entry] { writeAiClientConfig(configPath, entry); });
        co_await std::move(writing);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!shown(d)) co_return;
    if (failure) {
        log::error(kTag, QStringLiteral("client config for %1: %2").arg(clientName, *failure));
        auto informing = informClient(
            d, clientName, pair("Failed to update config file", "更新配置文件失败") + QStringLiteral(": ") + *failure);
        co_await std::move(informing);
        co_return;
    }
    auto informing = informClient(d, clientName + QLatin1Char(' ') + pair("configured", "配置完成"), successText(targets));
    co_await std::move(informing);
}

void buildAiClientRows(SettingsPage& page, SettingsCard* card) {
    SettingsDialog* d = &page.dialog();
    QPointer<SettingsDialog> guarded(d);

    auto* skills = new QWidget(card);
    skills->setObjectName(QStringLiteral("aiAgentSkills"));
    auto* col = new QVBoxLayout(skills);
    col->setContentsMargins(0, 16, 0, 0);
    col->setSpacing(4);
    col->addWidget(heading(pair("AI Agent Skills", "AI 智能体技能"), skills));
    col->addWidget(mutedText(
        pair("Copy a skill prompt to your clipboard, then paste it into your AI assistant (Claude Code, ChatGPT, "
             "Cursor, or any tool that supports custom instructions) to enable knowledge-base generation or file "
             "import.",
             "将技能提示词复制到剪贴板，然后粘贴到你的 AI 助手（Claude Code、ChatGPT、Cursor "
             "或任何支持自定义指令的工具）中，即可启用知识库生成或文件导入功能。"),
        skills));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    struct Skill {
        const char* name;
        QString label;
        QString glyph;
        QString asset;
        QString message;
    };
    const bool zh = isZh();
    const Skill list[] = {
        {"aiSkillVaultGenerator", pair("Vault Generator", "知识库生成"), QStringLiteral("✨"),
         zh ? QStringLiteral("assets/skills/generate-fern-vault-zh.txt")
            : QStringLiteral("assets/skills/generate-fern-vault-en.txt"),
         pair("Vault Generator skill copied! Paste it into your AI assistant to generate knowledge bases via the "
              "Agent API.",
              "知识库生成技能已复制！粘贴到你的 AI 助手中，即可通过 Agent API 生成知识库。")},
        {"aiSkillDirectImport", pair("Direct Import", "文件直导"), QStringLiteral("❐"),
         zh ? QStringLiteral("assets/skills/import-file-direct-zh.txt")
            : QStringLiteral("assets/skills/import-file-direct-en.txt"),
         pair("Direct Import skill copied! Paste it into your AI assistant to import files via the Agent API.",
              "文件直导技能已复制！粘贴到你的 AI 助手中，即可通过 Agent API 导入文件。")},
    };
    for (const Skill& s : list) {
        auto* b = new QPushButton(s.glyph + QLatin1Char(' ') + s.label, skills);
        b->setObjectName(QString::fromLatin1(s.name));
        b->setAccessibleName(s.label);
        QObject::connect(b, &QPushButton::clicked, b, [guarded, asset = s.asset, message = s.message] {
            auto copying = copySkillToClipboard(guarded, asset, message);
            Q_UNUSED(copying);
        });
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    col->addLayout(buttons);
    card->addRow(skills);

    auto* clients = new QWidget(card);
    clients->setObjectName(QStringLiteral("aiClientConnect"));
    auto* ccol = new QVBoxLayout(clients);
    ccol->setContentsMargins(0, 24, 0, 0);
    ccol->setSpacing(4);
    const QString title = pair("Connect to AI Clients", "连接 AI 客户端");
    ccol->addWidget(heading(title, clients));
    ccol->addWidget(mutedText(pair("Auto-configure Claude Code or Cursor to use Skerrow as an MCP server. Your API "
                                   "token and port are written to the client's config file.",
                                   "自动配置 Claude Code 或 Cursor，将 Skerrow 作为 MCP 服务器。当前 API Token "
                                   "和端口会写入对应客户端的配置文件。"),
                              clients));
    auto* menuButton = new ClientMenuButton(clients);
    menuButton->setObjectName(QStringLiteral("aiClientMenu"));
    menuButton->setText(QStringLiteral("🔌 ") + title);
    menuButton->setAccessibleName(title);
    menuButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    menuButton->setFocusPolicy(Qt::StrongFocus);
    auto* menu = new QMenu(menuButton);
    menu->setObjectName(QStringLiteral("aiClientMenuList"));
    menu->setAccessibleName(title);
    const auto addClient = [menu, guarded](const QString& name, bool claude) {
        QAction* a = menu->addAction(name);
        QObject::connect(a, &QAction::triggered, menu, [guarded, name, claude] {
            if (!guarded) return;
            const AiClientTargets targets = AiClientTargets::detect(QCoreApplication::applicationDirPath());
            auto connecting = connectToAiClient(
                guarded, name, claude ? targets.claudeCodeConfigPath() : targets.cursorConfigPath());
            Q_UNUSED(connecting);
        });
    };
    addClient(QStringLiteral("Claude Code"), true);
    addClient(QStringLiteral("Cursor"), false);
    menuButton->setMenu(menu);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(menuButton);
    buttonRow->addStretch(1);
    ccol->addLayout(buttonRow);
    card->addRow(clients);
}

}  // namespace skerrow::ai_settings
