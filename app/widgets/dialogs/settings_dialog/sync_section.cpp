#include "config/s.h"
#include "l10n/app_localizations.h"
#include "core/sync/sync_keychain.h"
#include "core/sync/webdav_client.h"
#include "utils/log.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/dialogs/settings_dialog/settings_card.h"
#include "widgets/dialogs/settings_dialog/settings_sections.h"
#include "widgets/url_input_field.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace skerrow {

using namespace settings_rows;

namespace {

QString pair(const char* en, const char* zh) { return localized(QString::fromUtf8(en), QString::fromUtf8(zh)); }

bool preset(const AppSettings& s) { return s.syncProvider == QLatin1String("jianguoyun"); }

void notice(SettingsDialog* d, const QString& text, bool warning) {
    if (d->inputs().snack) d->inputs().snack(text, warning);
}

// Wipes the typed password once it is no longer needed.
void forgetTyped(SettingsDialog* d) {
    d->sync().typed.fill(QLatin1Char('\0'));
    d->sync().typed.clear();
}

QCoro::Task<void> savePassword(SettingsDialog* d) {
    const std::weak_ptr<bool> alive = d->alive();
    const AppSettings s = d->settings();
    const QString key = syncKeyFor(s);
    // Stored as typed: a leading or trailing space is part of the password.
    const QString password = d->sync().typed;
    const bool filled = preset(s) ? !s.jianguoyunUser.value_or(QString()).trimmed().isEmpty()
                                  : !key.section(QLatin1Char('|'), 0, 0).isEmpty() && !key.section(QLatin1Char('|'), -1).isEmpty();
    if (!filled || password.isEmpty()) {
        notice(d, pair("Please fill in URL, username and password first", "请先填写地址、用户名和密码"), true);
        co_return;
    }
    QString failure;
    try {
        if (!preset(s)) log::info(QStringLiteral("SettingsDialog"), QStringLiteral("saving sync pwd: keyHash=%1").arg(qHash(key)));
        co_await SyncKeychain::instance().savePassword(key, password);
        if (!preset(s)) {
            const std::optional<QString> back = co_await SyncKeychain::instance().readPassword(key);
            log::info(QStringLiteral("SettingsDialog"),
                      QStringLiteral("verify read-back: found=%1").arg(back && !back->isEmpty() ? "true" : "false"));
        }
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (alive.expired()) co_return;
    if (!failure.isEmpty()) {
        notice(d, pair("Save failed: ", "保存失败：") + failure, true);
        co_return;
    }
    forgetTyped(d);
    co_await d->refreshSyncPasswordFlag();
    if (alive.expired()) co_return;
    d->rebuild();
    notice(d, pair("Saved to system keychain", "已保存到本机安全区"), false);
}

QCoro::Task<void> clearPassword(SettingsDialog* d) {
    const std::weak_ptr<bool> alive = d->alive();
    QString failure;
    try {
        co_await SyncKeychain::instance().deletePassword(syncKeyFor(d->settings()));
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (alive.expired()) co_return;
    if (!failure.isEmpty()) {
        notice(d, pair("Clear failed: ", "清除失败：") + failure, true);
        co_return;
    }
    co_await d->refreshSyncPasswordFlag();
    if (alive.expired()) co_return;
    notice(d, pair("Password removed from system keychain", "已从本机安全区移除密码"), false);
}

QCoro::Task<void> testConnection(SettingsDialog* d) {
    const std::weak_ptr<bool> alive = d->alive();
    const AppSettings s = d->settings();
    QString url = preset(s) ? QString::fromLatin1(kPresetDavUrl) : s.webdavUrl.value_or(QString()).trimmed();
    const QString user = (preset(s) ? s.jianguoyunUser : s.webdavUser).value_or(QString()).trimmed();
    if (url.isEmpty() || user.isEmpty()) {
        notice(d, pair("Please fill in URL and username first", "请先填写地址和用户名"), true);
        co_return;
    }
    QString password = d->sync().typed;
    if (password.isEmpty()) {
        try {
            password = (co_await SyncKeychain::instance().readPassword(syncKeyFor(s))).value_or(QString());
        } catch (const std::exception&) {
            co_return;  // nothing was started yet
        }
        if (alive.expired()) co_return;
    }
    if (password.isEmpty()) {
        notice(d, pair("Please enter or save a password first", "请先输入或保存密码"), true);
        co_return;
    }
    if (!url.endsWith(QLatin1Char('/'))) url += QLatin1Char('/');
    d->sync().testing = true;
    d->rebuild();
    QString failure;
    bool auth = false;
    try {
        if (!d->inputs().testWebDav) throw StateError(QStringLiteral("no connection test"));
        auto test = d->inputs().testWebDav(url, user, password);
        co_await std::move(test);
    } catch (const AuthRequired&) {
        auth = true;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    password.fill(QLatin1Char('\0'));
    if (alive.expired()) co_return;
    d->sync().testing = false;
    d->rebuild();
    if (auth)
        notice(d, pair("Authentication failed, check username and password", "认证失败，请检查用户名和密码"), true);
    else if (!failure.isEmpty())
        notice(d, pair("Connection failed: ", "连接失败：") + failure, true);
    else
        notice(d, QStringLiteral("✔ ") + pair("Connection successful! WebDAV server is working", "连接成功！WebDAV 服务器正常"), false);
}

QCoro::Task<void> browseFolder(SettingsDialog* d) {
    const std::weak_ptr<bool> alive = d->alive();
    std::optional<QString> picked;
    try {
        picked = co_await DialogService::instance().pickFolder(d->window(), S::current().sync_local_folder_browse(),
                                                              d->settings().localFolderPath.value_or(QString()));
    } catch (const std::exception& e) {
        log::error(QStringLiteral("Settings"), QStringLiteral("FilePicker error: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    if (alive.expired() || !picked || picked->isEmpty()) co_return;
    d->typedNumbers().remove(QStringLiteral("localFolderPath"));
    d->applyPatch({.localFolderPath = *picked});
}

// A text field whose typed text is kept while the section shows.
QLineEdit* textField(SettingsDialog* d, SettingsCard* card, const QString& key, const QString& label,
                     const QString& value, std::function<void(QString)> changed) {
    auto* box = new QWidget(card);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    auto* l = new QLabel(label, box);
    auto* field = new QLineEdit(box);
    field->setAccessibleName(label);
    field->setObjectName(QStringLiteral("field-") + key);
    field->setText(d->typedNumbers().contains(key) ? d->typedNumbers().value(key) : value);
    l->setBuddy(field);
    col->addWidget(l);
    col->addWidget(field);
    QObject::connect(field, &QLineEdit::textEdited, field, [d, key, changed = std::move(changed)](const QString& text) {
        d->typedNumbers()[key] = text;
        changed(text);
    });
    card->addRow(box);
    return field;
}

void passwordRow(SettingsDialog* d, SettingsCard* card, bool forPreset) {
    const AppLocalizations& t = S::current();
    SettingsDialog::SyncState& st = d->sync();
    auto* box = new QWidget(card);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    const QString label = st.passwordSaved ? t.settings_pwd_saved() : forPreset ? t.sync_jianguoyun_app_pwd() : t.settings_pwd();
    auto* l = new QLabel(label, box);
    l->setObjectName(QStringLiteral("syncPasswordLabel"));
    col->addWidget(l);
    auto* row = new QHBoxLayout;
    auto* field = new QLineEdit(box);
    field->setObjectName(QStringLiteral("syncPassword"));
    field->setAccessibleName(forPreset ? t.sync_jianguoyun_app_pwd() : t.settings_pwd());
    field->setEchoMode(st.obscure ? QLineEdit::Password : QLineEdit::Normal);
    field->setPlaceholderText(st.passwordSaved ? t.settings_pwd_hint_saved() : t.settings_pwd_hint());
    field->setText(st.typed);
    l->setBuddy(field);
    QObject::connect(field, &QLineEdit::textEdited, field, [d](const QString& text) { d->sync().typed = text; });
    row->addWidget(field, 1);
    auto* eye = new QToolButton(box);
    eye->setText(st.obscure ? QStringLiteral("👁") : QStringLiteral("🙈"));
    const QString tip = st.obscure ? pair("Show password", "显示密码") : pair("Hide password", "隐藏密码");
    eye->setToolTip(tip);
    eye->setAccessibleName(tip);
    QObject::connect(eye, &QToolButton::clicked, eye, [d] {
        d->sync().obscure = !d->sync().obscure;
        d->rebuild();
    });
    row->addWidget(eye);
    auto* save = new QPushButton(QStringLiteral("💾 ") + pair("Save", "保存"), box);
    save->setAccessibleName(pair("Save", "保存"));
    save->setObjectName(QStringLiteral("syncSave"));
    QObject::connect(save, &QPushButton::clicked, save, [d] {
        auto task = savePassword(d);
        Q_UNUSED(task);
    });
    row->addWidget(save);
    auto* clear = new QPushButton(pair("Clear", "清空"), box);
    clear->setAccessibleName(pair("Clear", "清空"));
    clear->setObjectName(QStringLiteral("syncClear"));
    clear->setFlat(true);
    clear->setEnabled(st.passwordSaved);
    QObject::connect(clear, &QPushButton::clicked, clear, [d] {
        auto task = clearPassword(d);
        Q_UNUSED(task);
    });
    row->addWidget(clear);
    col->addLayout(row);
    card->addRow(box);
}

void testControl(SettingsDialog* d, SettingsCard* card) {
    if (d->sync().testing) {
        auto* ring = new QProgressBar(card);
        ring->setObjectName(QStringLiteral("syncTesting"));
        ring->setRange(0, 0);
        ring->setFixedWidth(120);
        ring->setAccessibleName(pair("Testing connection", "正在测试连接"));
        card->addRow(ring);
        return;
    }
    auto* holder = new QWidget(card);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    auto* test = new QPushButton(S::current().sync_test_connection(), holder);
    row->addWidget(test);
    row->addStretch(1);
    test->setObjectName(QStringLiteral("syncTest"));
    test->setAccessibleName(S::current().sync_test_connection());
    QObject::connect(test, &QPushButton::clicked, test, [d] {
        auto task = testConnection(d);
        Q_UNUSED(task);
    });
    card->addRow(holder);
}

void afterAccountEdit(SettingsDialog* d) {
    auto task = d->refreshSyncPasswordFlag();
    Q_UNUSED(task);
}

}  // namespace

QString settings_rows::syncKeyFor(const AppSettings& s) {
    if (s.syncProvider == QLatin1String("jianguoyun"))
        return QStringLiteral("jianguoyun|") + s.jianguoyunUser.value_or(QString()).trimmed();
    if (s.syncProvider == QLatin1String("dropbox")) return QStringLiteral("dropbox_refresh_token");
    return SyncKeychain::accountKey(s.webdavUrl.value_or(QString()), s.webdavUser.value_or(QString()));
}

QCoro::Task<void> SettingsDialog::refreshSyncPasswordFlag() {
    const std::weak_ptr<bool> alive = alive_;
    const quint64 generation = ++sync_.generation;
    const AppSettings s = s_;
    bool saved = false;
    const QString key = syncKeyFor(s);
    if (s.syncProvider != QLatin1String("dropbox") && s.syncProvider != QLatin1String("local_folder") &&
        key != QLatin1String("|")) {
        try {
            const std::optional<QString> stored = co_await SyncKeychain::instance().readPassword(key);
            saved = stored && !stored->isEmpty();
        } catch (const std::exception&) {
            saved = false;
        }
    }
    // Only the latest refresh counts: quick edits leave several in flight.
    if (alive.expired() || generation != sync_.generation) co_return;
    if (sync_.passwordSaved == saved) co_return;
    sync_.passwordSaved = saved;
    if (current_ == Section::sync) rebuild();
}

void buildSyncSection(SettingsPage& page) {
    const AppLocalizations& t = S::current();
    const AppSettings& s = page.s();
    SettingsDialog* d = &page.dialog();
    SettingsCard* card = page.addCard(t.settings_section_sync());
    auto* hint = new QLabel(QStringLiteral("ⓘ ") + t.settings_sync_per_vault_hint(), card);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: palette(highlight);"));
    card->addRow(hint);
    comboRow(card, t.settings_provider(), {},
             {{t.settings_webdav_nas(), QStringLiteral("webdav")}, {t.sync_provider_local_folder(), QStringLiteral("local_folder")}},
             s.syncProvider, [d](const QString& v) {
                 d->applyPatch({.syncProvider = v});
                 afterAccountEdit(d);
             });
    if (s.syncProvider == QLatin1String("webdav")) {
        auto* url = new UrlInputField(t.settings_webdav_url(), s.webdavUrl.value_or(QString()), {}, card);
        url->setObjectName(QStringLiteral("webdavUrl"));
        url->lineEdit()->setAccessibleName(t.settings_webdav_url());
        QObject::connect(url, &UrlInputField::urlChanged, url, [d](const QString& v) {
            if (v == d->settings().webdavUrl.value_or(QString())) return;
            d->applyPatch({.webdavUrl = v}, false);
            afterAccountEdit(d);
        });
        card->addRow(url);
        textField(d, card, QStringLiteral("webdavUser"), t.settings_username(), s.webdavUser.value_or(QString()),
                  [d](const QString& v) {
                      d->applyPatch({.webdavUser = v.trimmed()}, false);
                      afterAccountEdit(d);
                  });
        passwordRow(d, card, false);
        noteRow(card, t.settings_sync_note());
        testControl(d, card);
    } else if (preset(s)) {
        textField(d, card, QStringLiteral("jianguoyunUser"), t.sync_jianguoyun_account(),
                  s.jianguoyunUser.value_or(QString()), [d](const QString& v) {
                      d->applyPatch({.jianguoyunUser = v.trimmed()}, false);
                      afterAccountEdit(d);
                  });
        passwordRow(d, card, true);
        noteRow(card, t.sync_jianguoyun_hint());
        actionRow(card, QStringLiteral("↗"), t.sync_jianguoyun_open_settings(), {},
                  [] { QDesktopServices::openUrl(QUrl(QString::fromLatin1(kPresetSettingsUrl))); });
        testControl(d, card);
    }
    switchRow(card, t.deco_sync_settings_label(), t.deco_sync_settings_hint(), s.enableDecorationSync,
              [d](bool on) { d->applyPatch({.enableDecorationSync = on}); });
    if (s.syncProvider == QLatin1String("local_folder")) {
        noteRow(card, t.sync_local_folder_hint());
        auto* row = new QWidget(card);
        auto* r = new QHBoxLayout(row);
        r->setContentsMargins(0, 0, 0, 0);
        textField(d, card, QStringLiteral("localFolderPath"), t.sync_local_folder_path_label(),
                  s.localFolderPath.value_or(QString()),
                  [d](const QString& v) { d->applyPatch({.localFolderPath = v.trimmed()}, false); });
        auto* browse = new QPushButton(QStringLiteral("📁 ") + t.sync_local_folder_browse(), row);
        browse->setAccessibleName(t.sync_local_folder_browse());
        QObject::connect(browse, &QPushButton::clicked, browse, [d] {
            auto task = browseFolder(d);
            Q_UNUSED(task);
        });
        r->addWidget(browse);
        r->addStretch(1);
        card->addRow(row);
        noteRow(card, t.sync_local_folder_multi_device_hint());
    }
}

}  // namespace skerrow
