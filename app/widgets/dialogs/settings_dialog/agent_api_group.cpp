#include "widgets/dialogs/settings_dialog/agent_api_group.h"

#include "config/s.h"
#include "core/ai/agent_api/agent_api_gates.h"
#include "core/ai/agent_api/agent_api_token_storage.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/dialogs/ai_data_flow_consent_dialog.h"
#include "widgets/dialogs/settings_dialog/ai_section.h"
#include "widgets/dialogs/settings_dialog/settings_card.h"
#include "widgets/dialogs/settings_dialog/settings_dialog.h"
#include "widgets/dialogs/settings_dialog/settings_sections.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow::ai_settings {

using namespace settings_rows;

namespace {

const QString kTag = QStringLiteral("SettingsDialog");

QString pair(const char* en, const char* zh) { return localized(QString::fromUtf8(en), QString::fromUtf8(zh)); }

// What the group remembers while the dialog is open (the section is rebuilt on every change).
class GroupState : public QObject {
public:
    explicit GroupState(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("agentApiGroupState")); }
    bool obscure = true;
    bool busy = false;
    bool needsRestart = false;
    bool activityOpen = false;
    bool identityLoading = false;
    QString identityError;  // why the LAN certificate could not be had; the switch tries again
    std::optional<QString> error;
    qint64 appliedPort = 0;
    QString appliedToken;
};

GroupState* stateOf(SettingsDialog* d) {
    if (auto* found = d->findChild<GroupState*>(QStringLiteral("agentApiGroupState"), Qt::FindDirectChildrenOnly))
        return found;
    auto* state = new GroupState(d);
    const AppSettings s = d->inputs().current ? d->inputs().current() : AppSettings();
    state->appliedPort = s.aiAgentApiPort;
    state->appliedToken = s.aiAgentApiToken;
    return state;
}

// A muted line in the dialog's own text size.
QLabel* muted(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setForegroundRole(QPalette::PlaceholderText);
    return l;
}

QCoro::Task<void> askConsentThenEnable(QPointer<SettingsDialog> d) {
    const bool yes = co_await showAiDataFlowConsentDialog(d.data());
    if (!d) co_return;
    if (yes)
        d->applyPatch({.aiAgentApiEnabled = true, .aiAgentApiConsentGiven = true});
    else
        d->rebuild();  // the switch shows off again
}

QCoro::Task<void> regenerate(QPointer<SettingsDialog> d, std::shared_ptr<AgentApiSettingsLink> link) {
    GroupState* st = stateOf(d);
    st->busy = true;
    st->error.reset();
    d->rebuild();
    const QString token = AgentApiConfig::generateToken();
    try {
        co_await link->storeToken(token);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("keychain write failed: ") + errorText(e));
        if (!d) co_return;
        st = stateOf(d);
        st->busy = false;
        st->error = QStringLiteral("keychain: ") + truncateError(errorText(e));
        d->rebuild();
        co_return;
    }
    if (!d) co_return;
    d->applyPatch({.aiAgentApiToken = token});
    std::optional<QString> failure;
    try {
        co_await link->restart();
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (failure) log::error(kTag, QStringLiteral("server restart failed: ") + *failure);
    if (!d) co_return;
    st = stateOf(d);
    st->busy = false;
    if (failure) {
        st->needsRestart = true;
        st->error = QStringLiteral("restart: ") + truncateError(*failure);
    } else {
        st->needsRestart = false;
        st->error.reset();
        st->appliedPort = d->inputs().current().aiAgentApiPort;
        st->appliedToken = token;
    }
    d->rebuild();
}

QCoro::Task<void> restartServer(QPointer<SettingsDialog> d, std::shared_ptr<AgentApiSettingsLink> link) {
    stateOf(d)->busy = true;
    d->rebuild();
    std::optional<QString> failure;
    try {
        co_await link->restart();
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (failure) log::error(kTag, QStringLiteral("restart failed: ") + *failure);
    if (!d) co_return;
    GroupState* st = stateOf(d);
    st->busy = false;
    if (failure) {
        st->error = QStringLiteral("restart: ") + truncateError(*failure);
    } else {
        const AppSettings now = d->inputs().current();
        st->needsRestart = false;
        st->error.reset();
        st->appliedPort = now.aiAgentApiPort;
        st->appliedToken = now.aiAgentApiToken;
    }
    d->rebuild();
}

// The fingerprint shows as soon as LAN access is on, not only after the next restart.
QCoro::Task<void> loadIdentity(QPointer<SettingsDialog> d, std::shared_ptr<AgentApiSettingsLink> link) {
    GroupState* st = stateOf(d);
    st->identityLoading = true;
    st->identityError.clear();
    std::optional<QString> failure;
    try {
        co_await link->loadTlsIdentity();
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (failure) log::error(kTag, QStringLiteral("LAN certificate: ") + *failure);
    if (!d) co_return;
    st = stateOf(d);
    st->identityLoading = false;
    st->identityError = failure ? truncateError(*failure) : QString();
    d->rebuild();
}

void showStatus(QLabel* status, const GroupState* st) {
    if (st->error) {
        status->setText(QStringLiteral("⚠ ") + *st->error);
        status->setStyleSheet(QStringLiteral("color: #D32F2F;"));
    } else if (st->needsRestart) {
        status->setText(QStringLiteral("ⓘ ") +
                        pair("Config changed — restart server to apply", "配置已变更，需重启服务器生效"));
        status->setStyleSheet(QString());
        status->setForegroundRole(QPalette::Highlight);
    } else {
        status->clear();
    }
    status->setAccessibleName(status->text());
}

QToolButton* iconButton(QWidget* parent, const QString& glyph, const QString& tip, const QString& name) {
    auto* b = new QToolButton(parent);
    b->setText(glyph);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

// The "Connection" card, none while the server is off.
SettingsCard* buildConnection(SettingsPage& page, SettingsCard* card, GroupState* st) {
    SettingsDialog* d = &page.dialog();
    const AppSettings& s = page.s();
    SettingsCard* conn = subgroup(card, QStringLiteral("🔌"), pair("Connection", "连接"),
                                  pair("How external AI clients connect to Skerrow", "外部 AI 客户端如何连入 Skerrow"));
    QCheckBox* server = switchRow(conn, pair("Agent API Server", "Agent API 服务器"),
                                  pair("Enable a local HTTP API for external tools (Claude Code, Cursor, etc.).",
                                       "开启本地 HTTP 接口，供外部工具（Claude Code、Cursor 等）访问。"),
                                  s.aiAgentApiEnabled, [d](bool on) {
                                      if (!on || d->inputs().current().aiAgentApiConsentGiven) {
                                          d->applyPatch({.aiAgentApiEnabled = on});
                                          return;
                                      }
                                      askConsentThenEnable(QPointer<SettingsDialog>(d));
                                  });
    server->setObjectName(QStringLiteral("agentApiServerSwitch"));
    if (!s.aiAgentApiEnabled) return nullptr;

    auto* status = new QLabel(conn);
    status->setWordWrap(true);
    status->setObjectName(QStringLiteral("agentApiStatus"));
    const QPointer<QLabel> statusRef(status);
    QLineEdit* port = numberField(page, conn, QStringLiteral("agentApiPort"), pair("Port", "端口"), s.aiAgentApiPort, 1,
                                  65535, [d, statusRef](qint64 value) {
                                      GroupState* st = stateOf(d);
                                      st->needsRestart = value != st->appliedPort ||
                                                         d->inputs().current().aiAgentApiToken != st->appliedToken;
                                      d->applyPatch({.aiAgentApiPort = value}, false);
                                      if (statusRef) showStatus(statusRef, st);
                                  });
    port->setObjectName(QStringLiteral("agentApiPort"));

    auto* tokenRow = new QWidget(conn);
    auto* row = new QHBoxLayout(tokenRow);
    row->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(pair("Token", "令牌"), tokenRow);
    auto* token = new QLineEdit(tokenRow);
    token->setObjectName(QStringLiteral("agentApiToken"));
    token->setReadOnly(true);
    token->setAccessibleName(label->text());
    if (s.aiAgentApiToken.isEmpty())
        token->setPlaceholderText(pair("(auto-generated)", "（自动生成）"));
    else
        token->setText(st->obscure ? QString(16, QChar(0x2022)) : s.aiAgentApiToken);
    label->setBuddy(token);
    row->addWidget(label);
    row->addWidget(token, 1);
    QToolButton* reveal = iconButton(tokenRow, st->obscure ? QStringLiteral("👁") : QStringLiteral("🙈"),
                                     st->obscure ? pair("Show token", "显示令牌") : pair("Hide token", "隐藏令牌"),
                                     QStringLiteral("agentApiReveal"));
    QToolButton* copy =
        iconButton(tokenRow, QStringLiteral("❐"), pair("Copy token", "复制令牌"), QStringLiteral("agentApiCopy"));
    QToolButton* regen = iconButton(tokenRow, st->busy ? QStringLiteral("…") : QStringLiteral("⟳"),
                                    pair("Regenerate", "随机生成"), QStringLiteral("agentApiRegenerate"));
    const std::shared_ptr<AgentApiSettingsLink> link = d->inputs().agentApi;
    regen->setEnabled(!st->busy && link);
    row->addWidget(reveal);
    row->addWidget(copy);
    row->addWidget(regen);
    conn->addRow(tokenRow);
    QObject::connect(reveal, &QToolButton::clicked, d, [d] {
        stateOf(d)->obscure = !stateOf(d)->obscure;
        d->rebuild();
    });
    QObject::connect(copy, &QToolButton::clicked, d, [d] {
        const QString value = d->inputs().current().aiAgentApiToken;
        if (QClipboard* clipboard = QGuiApplication::clipboard(); clipboard && !value.isEmpty())
            clipboard->setText(value);
    });
    QObject::connect(regen, &QToolButton::clicked, d, [d, link] {
        if (!stateOf(d)->busy && link) regenerate(QPointer<SettingsDialog>(d), link);
    });

    showStatus(status, st);
    conn->addRow(status);
    auto* restart = new QPushButton(QStringLiteral("⟳ ") + pair("Restart Server", "重启服务器"), conn);
    restart->setObjectName(QStringLiteral("agentApiRestart"));
    restart->setAccessibleName(pair("Restart Server", "重启服务器"));
    restart->setEnabled(!st->busy && link);
    QObject::connect(restart, &QPushButton::clicked, d, [d, link] {
        if (!stateOf(d)->busy && link) restartServer(QPointer<SettingsDialog>(d), link);
    });
    conn->addRow(restart);
    // Plain HTTP never leaves the machine: other devices are served over TLS only.
    QCheckBox* lan =
        switchRow(conn, pair("Allow LAN access", "允许局域网访问"),
                  pair("Other devices connect over HTTPS to this machine's address, with the certificate below; "
                       "plain HTTP stays on 127.0.0.1 (requires restart)",
                       "其他设备通过 HTTPS 连接本机地址，使用下方证书；明文 HTTP 仍只监听 127.0.0.1（需重启服务）"),
                  s.aiAgentApiAllowRemote, [d](bool on) {
                      GroupState* state = stateOf(d);
                      state->needsRestart = true;
                      if (on) state->identityError.clear();
                      d->applyPatch({.aiAgentApiAllowRemote = on});
                  });
    lan->setObjectName(QStringLiteral("agentApiLanSwitch"));
    if (!s.aiAgentApiAllowRemote) return conn;
    // Started before the fingerprint is read: a load that ends at once shows it in this build.
    if (link && link->tlsFingerprint().isEmpty() && !st->identityLoading && st->identityError.isEmpty())
        loadIdentity(QPointer<SettingsDialog>(d), link);
    const QString fingerprint = link ? link->tlsFingerprint() : QString();
    auto* print = new QLineEdit(conn);
    print->setObjectName(QStringLiteral("agentApiFingerprint"));
    print->setReadOnly(true);
    print->setAccessibleName(pair("Certificate SHA-256 fingerprint", "证书 SHA-256 指纹"));
    if (!fingerprint.isEmpty())
        print->setText(fingerprint);
    else if (!st->identityError.isEmpty())
        print->setPlaceholderText(pair("(no certificate: %1)", "（无证书：%1）").arg(st->identityError));
    else
        print->setPlaceholderText(pair("(loading…)", "（正在读取…）"));
    // Read-only fields give assistive tools no text: the description carries it.
    print->setAccessibleDescription(fingerprint);
    print->setCursorPosition(0);
    conn->addRow(muted(pair("Certificate SHA-256 fingerprint: check it on the other device before trusting",
                            "证书 SHA-256 指纹：在其他设备上信任前请核对"),
                       conn));
    conn->addRow(print);
    return conn;
}

void buildPermissions(SettingsPage& page, SettingsCard* card) {
    SettingsDialog* d = &page.dialog();
    const AppSettings& s = page.s();
    SettingsCard* perms = subgroup(card, QStringLiteral("🔒"), pair("Permissions", "权限"),
                                   pair("What external AI agents can do", "外部 AI 能做什么"));
    const QString caution = pair("Recommended off unless trusted client", "建议关闭，除非客户端可信");
    switchRow(perms, pair("Allow read (list, get, search)", "允许读取（列表、详情、搜索）"), QString(),
              s.aiAgentApiAllowRead, [d](bool on) { d->applyPatch({.aiAgentApiAllowRead = on}); });
    switchRow(perms, pair("Allow create (notes, tags, reminders)", "允许创建（笔记、标签、提醒）"),
              s.aiAgentApiAllowCreate ? caution : QString(), s.aiAgentApiAllowCreate,
              [d](bool on) { d->applyPatch({.aiAgentApiAllowCreate = on}); });
    switchRow(perms, pair("Allow modify (update notes, tags)", "允许修改（更新笔记、标签）"),
              s.aiAgentApiAllowModify ? caution : QString(), s.aiAgentApiAllowModify,
              [d](bool on) { d->applyPatch({.aiAgentApiAllowModify = on}); });
    switchRow(perms, pair("Allow delete (notes, tags, reminders)", "允许删除（笔记、标签、提醒）"),
              pair("Disabled by default for safety", "为安全起见默认关闭"), s.aiAgentApiAllowDelete,
              [d](bool on) { d->applyPatch({.aiAgentApiAllowDelete = on}); });
}

void buildActivity(SettingsCard* privacy, SettingsDialog* d, GroupState* st) {
    auto* toggle = new QToolButton(privacy);
    toggle->setObjectName(QStringLiteral("agentApiActivity"));
    toggle->setText((st->activityOpen ? QStringLiteral("▾ ") : QStringLiteral("▸ ")) +
                    pair("Recent AI Activity", "最近 AI 活动"));
    toggle->setAccessibleName(pair("Recent AI Activity", "最近 AI 活动"));
    toggle->setAccessibleDescription(pair("Last 50 API calls (in-memory).", "最近 50 次 API 调用（仅内存）。"));
    toggle->setToolButtonStyle(Qt::ToolButtonTextOnly);
    toggle->setAutoRaise(true);
    toggle->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(toggle, &QToolButton::clicked, d, [d] {
        stateOf(d)->activityOpen = !stateOf(d)->activityOpen;
        d->rebuild();
    });
    privacy->addRow(toggle);
    privacy->addRow(muted(pair("Last 50 API calls (in-memory).", "最近 50 次 API 调用（仅内存）。"), privacy));
    if (!st->activityOpen) return;
    const std::shared_ptr<AgentApiSettingsLink> link = d->inputs().agentApi;
    const QList<AuditLogEntry> rows = recentActivity(link ? link->activity() : QList<AuditLogEntry>());
    if (rows.isEmpty()) {
        QLabel* none = muted(pair("No recent activity.", "暂无活动记录。"), privacy);
        none->setObjectName(QStringLiteral("agentApiNoActivity"));
        none->setContentsMargins(12, 12, 12, 12);
        privacy->addRow(none);
        return;
    }
    auto* list = new QWidget;
    auto* col = new QVBoxLayout(list);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSizeF(list->font().pointSizeF());
    for (const AuditLogEntry& e : rows) {
        auto* row = new QWidget(list);
        row->setObjectName(QStringLiteral("agentApiActivityRow"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(4, 2, 4, 2);
        const QString time = e.ts.toString(QStringLiteral("HH:mm:ss"));
        auto* t = new QLabel(time, row);
        t->setFont(mono);
        t->setFixedWidth(86);
        t->setForegroundRole(QPalette::PlaceholderText);
        auto* m = new QLabel(e.method, row);
        QFont bold = m->font();
        bold.setWeight(QFont::DemiBold);
        m->setFont(bold);
        m->setFixedWidth(56);
        auto* p = new QLabel(e.path, row);
        p->setFont(mono);
        p->setMinimumWidth(40);
        p->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto* code = new QLabel(QString::number(e.status), row);
        code->setFont(bold);
        code->setStyleSheet(e.status >= 200 && e.status <= 299 ? QStringLiteral("color: #2E7D32;")
                                                               : QStringLiteral("color: #D32F2F;"));
        h->addWidget(t);
        h->addWidget(m);
        h->addWidget(p, 1);
        h->addWidget(code);
        row->setAccessibleName(QStringLiteral("%1 %2 %3 %4").arg(time, e.method, e.path).arg(e.status));
        col->addWidget(row);
    }
    auto* scroll = new QScrollArea(privacy);
    scroll->setObjectName(QStringLiteral("agentApiActivityList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(list);
    scroll->setMaximumHeight(200);
    // Focusable, so that the keyboard brings the list into view.
    scroll->setFocusPolicy(Qt::StrongFocus);
    scroll->setAccessibleName(pair("Recent AI Activity", "最近 AI 活动"));
    privacy->addRow(scroll);
}

void buildPrivacy(SettingsPage& page, SettingsCard* card, GroupState* st) {
    SettingsDialog* d = &page.dialog();
    const AppSettings& s = page.s();
    SettingsCard* privacy = subgroup(card, QStringLiteral("🛡️"), pair("Privacy & Audit", "隐私与审计"),
                                     pair("Audit, pause, or isolate access", "查看活动、暂停访问、隔离 vault"));
    if (const std::optional<QString> vault = d->inputs().vaultDir) {
        const QString key = AgentApiGates::vaultDedupeKey(*vault);
        bool disabled = false;
        for (const QString& entry : s.aiAgentApiDisabledVaults)
            disabled = disabled || AgentApiGates::vaultDedupeKey(entry) == key;
        QCheckBox* vaultSwitch =
            switchRow(privacy, pair("Disable AI Access for this vault", "禁用此库的 AI 访问"),
                      pair("AI agents cannot list, search, or modify any notes in this vault.",
                           "AI 客户端无法列出、搜索或修改本库内的任何笔记。") +
                          QLatin1Char('\n') + shortVaultPath(*vault),
                      disabled, [d, key](bool on) {
                          QStringList list;
                          for (const QString& entry : d->inputs().current().aiAgentApiDisabledVaults)
                              if (AgentApiGates::vaultDedupeKey(entry) != key) list << entry;
                          if (on) list << key;
                          d->applyPatch({.aiAgentApiDisabledVaults = list});
                      });
        vaultSwitch->setObjectName(QStringLiteral("agentApiVaultSwitch"));
    }
    if (s.aiAgentApiPaused) {
        const QString paused = pair("AI Access is paused — toggle off to resume.", "AI 访问已暂停 — 关闭暂停以恢复。");
        auto* banner = new QLabel(QStringLiteral("⏸  ") + paused, privacy);
        banner->setWordWrap(true);
        banner->setObjectName(QStringLiteral("agentApiPausedBanner"));
        banner->setAccessibleName(paused);
        banner->setContentsMargins(12, 8, 12, 8);
        // The error container's tones of the theme in force.
        const bool dark = banner->palette().color(QPalette::Window).lightness() < 128;
        banner->setStyleSheet(QStringLiteral("#agentApiPausedBanner { background: %1; color: %2; border-radius: 6px; "
                                             "font-weight: 600; }")
                                  .arg(dark ? QStringLiteral("#8C1D18") : QStringLiteral("#F9DEDC"),
                                       dark ? QStringLiteral("#F9DEDC") : QStringLiteral("#410E0B")));
        privacy->addRow(banner);
    }
    QCheckBox* pause = switchRow(privacy, pair("Pause AI Access", "暂停 AI 访问"),
                                 pair("Immediately reject all AI agent API calls until toggled off.",
                                      "立即拒绝所有 AI 客户端请求，直到再次关闭暂停。"),
                                 s.aiAgentApiPaused, [d](bool on) { d->applyPatch({.aiAgentApiPaused = on}); });
    pause->setObjectName(QStringLiteral("agentApiPause"));
    buildActivity(privacy, d, st);
}

}  // namespace

QString truncateError(const QString& text) {
    if (text.size() <= 80) return text;
    return text.left(77) + QStringLiteral("...");
}

QString shortVaultPath(const QString& path) {
    if (path.size() <= 60) return path;
    return QStringLiteral("...") + path.right(57);
}

QList<AuditLogEntry> recentActivity(const QList<AuditLogEntry>& entries) {
    QList<AuditLogEntry> out;
    for (auto it = entries.crbegin(); it != entries.crend() && out.size() < 50; ++it) out << *it;
    return out;
}

void buildAgentApiGroup(SettingsPage& page, SettingsCard* card) {
    GroupState* st = stateOf(&page.dialog());
    QWidget* head = groupHeader(card, QStringLiteral("Agent API"));
    head->setAccessibleName(QStringLiteral("Agent API"));
    if (SettingsCard* conn = buildConnection(page, card, st)) buildAiClientRows(page, conn);
    if (!page.s().aiAgentApiEnabled) return;
    buildPermissions(page, card);
    buildPrivacy(page, card, st);
}

}  // namespace skerrow::ai_settings
