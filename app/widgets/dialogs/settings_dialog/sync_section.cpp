#include "config/s.h"
#include "l10n/app_localizations.h"
#include "core/sync/cleartext_address.h"
#include "core/sync/sync_keychain.h"
#include "utils/errors.h"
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

bool preset(const AppSettings& s) { return s.syncProvider == QLatin1String("jianguoyun"); }

void notice(SettingsDialog* d, const QString& text, bool warning) {
    if (d->inputs().snack) d->inputs().snack(text, warning);
}

// Wipes the typed password once it is no longer needed.
void forgetTyped(SettingsDialog* d) {
    d->sync().typed.fill(QLatin1Char('\0'));
    d->sync().typed.clear();
}

// The credential store the host handed in; held by each step while it waits, so that a dialog
// closing meanwhile does not take it away under the step.
std::shared_ptr<SyncPasswords> passwordsOf(SettingsDialog* d) {
    if (!d->inputs().syncPasswords) throw StateError(QStringLiteral("no credential store"));
    return d->inputs().syncPasswords;
}

template <typename W>
W* liveChild(SettingsDialog* d, const QString& name) {
    for (W* w : d->findChildren<W*>(name))
        if (!w->property("dying").toBool()) return w;
    return nullptr;
}

// The line under the password row: why the last Save stored nothing, else that a typed
// password is not stored yet (a test may pass with it while sync, which reads the store, fails).
QString passwordNote(SettingsDialog* d) {
    const SyncSectionState& st = d->sync();
    if (!st.saveProblem.isEmpty()) return st.saveProblem;
    return st.typed.isEmpty() ? QString() : S::current().sync_pwd_not_saved_yet();
}

void showPasswordNote(SettingsDialog* d) {
    auto* note = liveChild<QLabel>(d, QStringLiteral("syncPasswordNote"));
    if (!note) return;
    const QString text = passwordNote(d);
    note->setText(QStringLiteral("⚠ ") + text);
    note->setAccessibleName(text);
    note->setVisible(!text.isEmpty());
}

// What a Save of this account still lacks, as the message that names it; empty when complete.
QString missingForSave(const AppSettings& s, const QString& password) {
    const AppLocalizations& t = S::current();
    if (preset(s)) {
        if (s.jianguoyunUser.value_or(QString()).trimmed().isEmpty()) return t.sync_save_need_user();
    } else {
        if (s.webdavUrl.value_or(QString()).trimmed().isEmpty()) return t.sync_save_need_address();
        if (s.webdavUser.value_or(QString()).trimmed().isEmpty()) return t.sync_save_need_user();
    }
    return password.isEmpty() ? t.sync_save_need_password() : QString();
}

QCoro::Task<void> savePassword(SettingsDialog* d) {
    const std::weak_ptr<bool> alive = d->alive();
    const AppSettings s = d->settings();
    const QString key = syncKeyFor(s);
    // Stored as typed: a leading or trailing space is part of the password.
    const QString password = d->sync().typed;
    // Refused while the account is incomplete: the key names the address and the user, so a
    // password stored now would be found by nobody. The typed password stays for a later Save.
    const QString missing = missingForSave(s, password);
    if (!missing.isEmpty()) {
        d->sync().saveProblem = missing;
        showPasswordNote(d);
        notice(d, missing, true);
        co_return;
    }
    QString failure;
    bool readBack = false;
    try {
        const std::shared_ptr<SyncPasswords> store = passwordsOf(d);
        co_await store->save(key, password);
        // Read back under the same key: a Save that the store did not keep must not say saved.
        const std::optional<QString> back = co_await store->read(key);
        readBack = back && *back == password;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (alive.expired()) co_return;
    if (failure.isEmpty() && !readBack) failure = S::current().sync_pwd_not_kept();
    if (!failure.isEmpty()) {
        d->sync().saveProblem = S::current().sync_pwd_save_failed(failure);
        showPasswordNote(d);
        notice(d, S::current().sync_pwd_save_failed(failure), true);
        co_return;
    }
    d->sync().saveProblem.clear();
    forgetTyped(d);
    co_await d->sync().refreshPasswordFlag();
    if (alive.expired()) co_return;
    d->rebuild();
    notice(d, S::current().sync_pwd_saved_notice(), false);
}

QCoro::Task<void> clearPassword(SettingsDialog* d) {
    const std::weak_ptr<bool> alive = d->alive();
    QString failure;
    try {
        const std::shared_ptr<SyncPasswords> store = passwordsOf(d);
        co_await store->remove(syncKeyFor(d->settings()));
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (alive.expired()) co_return;
    if (!failure.isEmpty()) {
        notice(d, S::current().sync_pwd_clear_failed(failure), true);
        co_return;
    }
    co_await d->sync().refreshPasswordFlag();
    if (alive.expired()) co_return;
    notice(d, S::current().sync_pwd_removed_notice(), false);
}

// Takes the last test's result away at once (an edit of a field does not redraw the section).
void dropResult(SettingsDialog* d) {
    if (!d->sync().result) return;
    d->sync().result.reset();
    for (QLabel* l : d->findChildren<QLabel*>(QStringLiteral("syncTestResult"))) l->hide();
}

// Puts the keyboard back on the test button once the ring that stood in for it is gone.
void focusTestButton(SettingsDialog* d) {
    for (QPushButton* b : d->findChildren<QPushButton*>(QStringLiteral("syncTest")))
        if (!b->property("dying").toBool()) b->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<void> testConnection(SettingsDialog* d) {
    const std::weak_ptr<bool> alive = d->alive();
    const AppSettings s = d->settings();
    QString url = preset(s) ? QString::fromLatin1(kPresetDavUrl) : s.webdavUrl.value_or(QString()).trimmed();
    const QString user = (preset(s) ? s.jianguoyunUser : s.webdavUser).value_or(QString()).trimmed();
    dropResult(d);
    if (url.isEmpty() || user.isEmpty()) {
        notice(d, S::current().sync_test_need_account(), true);
        co_return;
    }
    QString password = d->sync().typed;
    const bool usedTyped = !password.isEmpty();
    if (password.isEmpty() && d->inputs().syncPasswords) {
        const std::shared_ptr<SyncPasswords> store = d->inputs().syncPasswords;
        try {
            // The key and the answer held in locals: GCC 12 ends a co_await's temporaries early.
            const QString key = syncKeyFor(s);
            const std::optional<QString> stored = co_await store->read(key);
            password = stored.value_or(QString());
        } catch (const std::exception&) {
            co_return;  // nothing was started yet
        }
        if (alive.expired()) co_return;
    }
    if (password.isEmpty()) {
        notice(d, S::current().sync_test_need_password(), true);
        co_return;
    }
    if (!url.endsWith(QLatin1Char('/'))) url += QLatin1Char('/');
    QWidget* focused = d->window() ? d->window()->focusWidget() : nullptr;
    const bool hadFocus = focused && d->isAncestorOf(focused);
    d->sync().testing = true;
    d->rebuild();
    // The texts are read once the test is over: the language's table in force when it began may
    // have been replaced meanwhile (a settings change rebuilds it), and a reference held across
    // the wait would call into the freed one.
    enum class Outcome { ok, auth, certificate, failed } outcome = Outcome::ok;
    QString failure;
    try {
        if (!d->inputs().testWebDav) throw StateError(QStringLiteral("no connection test"));
        auto test = d->inputs().testWebDav(url, user, password);
        co_await std::move(test);
    } catch (const AuthRequired&) {
        outcome = Outcome::auth;
    } catch (const UntrustedCertificate&) {
        outcome = Outcome::certificate;
    } catch (const std::exception& e) {
        outcome = Outcome::failed;
        failure = QString::fromUtf8(e.what());
    }
    const AppLocalizations& now = S::current();
    // Passed with a typed password not yet saved: sync reads the store, so say it.
    std::pair<QString, bool> result{usedTyped ? now.sync_test_ok_unsaved() : now.sync_test_ok(), true};
    if (outcome == Outcome::auth) result = {now.sync_test_auth_failed(), false};
    if (outcome == Outcome::certificate) result = {now.sync_test_cert_refused(), false};
    if (outcome == Outcome::failed) result = {now.sync_test_failed(failure), false};
    password.fill(QLatin1Char('\0'));
    if (alive.expired()) co_return;
    d->sync().testing = false;
    d->sync().result = result;
    d->rebuild();
    if (hadFocus) focusTestButton(d);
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

QString passwordLabel(bool saved, bool forPreset) {
    const AppLocalizations& t = S::current();
    return saved ? t.settings_pwd_saved() : forPreset ? t.sync_jianguoyun_app_pwd() : t.settings_pwd();
}

// Shows whether a password is stored on the password row as it stands: a redraw would take the
// keyboard out of the address or user field being typed in. False when the row is not shown.
bool showPasswordFlag(SettingsDialog* d) {
    auto* label = liveChild<QLabel>(d, QStringLiteral("syncPasswordLabel"));
    auto* field = liveChild<QLineEdit>(d, QStringLiteral("syncPassword"));
    auto* clear = liveChild<QPushButton>(d, QStringLiteral("syncClear"));
    if (!label || !field || !clear) return false;
    const bool saved = d->sync().passwordSaved;
    label->setText(passwordLabel(saved, preset(d->settings())));
    field->setPlaceholderText(saved ? S::current().settings_pwd_hint_saved() : S::current().settings_pwd_hint());
    clear->setEnabled(saved);
    return true;
}

void passwordRow(SettingsDialog* d, SettingsCard* card, bool forPreset) {
    const AppLocalizations& t = S::current();
    SyncSectionState& st = d->sync();
    auto* box = new QWidget(card);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    const QString label = passwordLabel(st.passwordSaved, forPreset);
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
    QObject::connect(field, &QLineEdit::textEdited, field, [d](const QString& text) {
        d->sync().typed = text;
        d->sync().saveProblem.clear();
        showPasswordNote(d);
    });
    row->addWidget(field, 1);
    auto* eye = new QToolButton(box);
    eye->setText(st.obscure ? QStringLiteral("👁") : QStringLiteral("🙈"));
    const QString tip = st.obscure ? t.tooltip_show_password() : t.tooltip_hide_password();
    eye->setToolTip(tip);
    eye->setAccessibleName(tip);
    QObject::connect(eye, &QToolButton::clicked, eye, [d] {
        d->sync().obscure = !d->sync().obscure;
        d->rebuild();
    });
    row->addWidget(eye);
    auto* save = new QPushButton(QStringLiteral("💾 ") + t.btn_save(), box);
    save->setAccessibleName(t.btn_save());
    save->setObjectName(QStringLiteral("syncSave"));
    QObject::connect(save, &QPushButton::clicked, save, [d] {
        auto task = savePassword(d);
        Q_UNUSED(task);
    });
    row->addWidget(save);
    auto* clear = new QPushButton(t.btn_clear(), box);
    clear->setAccessibleName(t.btn_clear());
    clear->setObjectName(QStringLiteral("syncClear"));
    clear->setFlat(true);
    clear->setEnabled(st.passwordSaved);
    QObject::connect(clear, &QPushButton::clicked, clear, [d] {
        auto task = clearPassword(d);
        Q_UNUSED(task);
    });
    row->addWidget(clear);
    col->addLayout(row);
    auto* note = new QLabel(box);
    note->setObjectName(QStringLiteral("syncPasswordNote"));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("QLabel#syncPasswordNote { color: #E65100; }"));
    const QString noteText = passwordNote(d);
    note->setText(QStringLiteral("⚠ ") + noteText);
    note->setAccessibleName(noteText);
    col->addWidget(note);
    // Only hidden here: a show before the card takes the row in would not survive the move.
    if (noteText.isEmpty()) note->hide();
    card->addRow(box);
}

void testControl(SettingsDialog* d, SettingsCard* card) {
    if (d->sync().testing) {
        auto* ring = new QProgressBar(card);
        ring->setObjectName(QStringLiteral("syncTesting"));
        ring->setRange(0, 0);
        ring->setFixedWidth(120);
        ring->setAccessibleName(S::current().sync_test_running());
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
    if (!d->sync().result) return;
    // Its own colours, white on green or red, whichever theme and style sheet are in force.
    const auto& [text, passed] = *d->sync().result;
    auto* result = new QLabel((passed ? QStringLiteral("✔ ") : QStringLiteral("✖ ")) + text, card);
    result->setObjectName(QStringLiteral("syncTestResult"));
    result->setAccessibleName(text);
    result->setWordWrap(true);
    result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    result->setStyleSheet(QStringLiteral("QLabel#syncTestResult { background: %1; color: #FFFFFF; border-radius: 4px;"
                                         " padding: 6px 10px; }")
                              .arg(passed ? QStringLiteral("#2E7D32") : QStringLiteral("#C62828")));
    card->addRow(result);
}

// The line under the address that says an http address of another machine sends the password
// readable on the way; it follows every edit of the address without a redraw.
QLabel* httpWarning(QWidget* parent, const QString& url) {
    const QString text = S::current().sync_http_warning();
    auto* warning = new QLabel(QStringLiteral("⚠ ") + text, parent);
    warning->setObjectName(QStringLiteral("syncHttpWarning"));
    warning->setAccessibleName(text);
    warning->setWordWrap(true);
    warning->setStyleSheet(QStringLiteral("QLabel#syncHttpWarning { color: #E65100; }"));
    // Only hidden here: a show before the card takes the row in would not survive the move.
    if (!sendsPasswordInClear(url)) warning->hide();
    return warning;
}

void afterAccountEdit(SettingsDialog* d) {
    // A result shown was about the account as it was.
    dropResult(d);
    d->sync().saveProblem.clear();
    showPasswordNote(d);
    auto task = d->sync().refreshPasswordFlag();
    Q_UNUSED(task);
}

}  // namespace

QString settings_rows::syncKeyFor(const AppSettings& s) {
    if (s.syncProvider == QLatin1String("jianguoyun"))
        return QStringLiteral("jianguoyun|") + s.jianguoyunUser.value_or(QString()).trimmed();
    if (s.syncProvider == QLatin1String("dropbox")) return QStringLiteral("dropbox_refresh_token");
    return SyncKeychain::accountKey(s.webdavUrl.value_or(QString()), s.webdavUser.value_or(QString()));
}

SyncSectionState::~SyncSectionState() { typed.fill(QLatin1Char('\0')); }

QCoro::Task<void> SyncSectionState::refreshPasswordFlag() {
    const std::weak_ptr<bool> alive = dialog_.alive();
    const quint64 generation = ++generation_;
    const AppSettings s = dialog_.settings();
    const std::shared_ptr<SyncPasswords> store = dialog_.inputs().syncPasswords;
    bool saved = false;
    const QString key = syncKeyFor(s);
    if (s.syncProvider != QLatin1String("dropbox") && s.syncProvider != QLatin1String("local_folder") &&
        key != QLatin1String("|")) {
        try {
            if (store) {
                const std::optional<QString> stored = co_await store->read(key);
                saved = stored && !stored->isEmpty();
            }
        } catch (const std::exception&) {
            saved = false;
        }
    }
    // Only the latest refresh counts: quick edits leave several in flight.
    if (alive.expired() || generation != generation_) co_return;
    if (passwordSaved == saved) co_return;
    passwordSaved = saved;
    if (dialog_.currentSection() == SettingsDialog::Section::sync && !showPasswordFlag(&dialog_)) dialog_.rebuild();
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
        url->setSchemeWarningShown(false);  // the section's own line below says it in full
        QLabel* warning = httpWarning(card, s.webdavUrl.value_or(QString()));
        QObject::connect(url, &UrlInputField::urlChanged, url, [d, warning](const QString& v) {
            warning->setVisible(sendsPasswordInClear(v));
            if (v == d->settings().webdavUrl.value_or(QString())) return;
            d->applyPatch({.webdavUrl = v}, false);
            afterAccountEdit(d);
        });
        card->addRow(url);
        card->addRow(warning);
        textField(d, card, QStringLiteral("webdavUser"), t.settings_username(), s.webdavUser.value_or(QString()),
                  [d](const QString& v) {
                      d->applyPatch({.webdavUser = v.trimmed()}, false);
                      afterAccountEdit(d);
                  });
        passwordRow(d, card, false);
        noteRow(card, t.settings_sync_note());
        // Checks skipped trust one certificate only: the one whose fingerprint the user
        // approves at the next test.
        switchRow(card, t.sync_skip_cert(), t.sync_skip_cert_hint(), s.webdavSkipCertVerification, [d](bool on) {
            dropResult(d);
            d->applyPatch({.webdavSkipCertVerification = on});
        });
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
