#include "main/vault_opening.h"

#include "config/s.h"
#include "core/unlock_throttle.h"
#include "core/vault_keychain.h"
#include "platform/credential_store.h"
#include "services/process/local_auth_service.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "services/store/enc_store_index_file.h"
#include "utils/completion.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace skerrow {

namespace {
const QString kTag = QStringLiteral("VaultOpening");
}

VaultFolderKind classifyVaultFolder(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) return VaultFolderKind::brandNew;
    const QDir dir(path);
    if (QFileInfo::exists(dir.filePath(QStringLiteral("mk.json"))) ||
        QFileInfo::exists(dir.filePath(QStringLiteral(".keyguard/vault_id"))) ||
        QFileInfo::exists(dir.filePath(QStringLiteral(".keyguard/mk.sealed"))))
        return VaultFolderKind::existing;
    if (encstore::holdsEncryptedData(path)) return VaultFolderKind::damaged;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (entries.isEmpty()) return VaultFolderKind::brandNew;
    if (entries.size() == 1 && entries[0].isDir() && !entries[0].isSymLink() &&
        QDir(entries[0].filePath()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        return VaultFolderKind::brandNew;
    if (vaultInSubFolder(path)) return VaultFolderKind::holdsVaults;
    return VaultFolderKind::plainFolder;
}

std::optional<QString> vaultInSubFolder(const QString& path) {
    const QFileInfoList dirs = QDir(path).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& d : dirs)
        if (!d.isSymLink() && QFileInfo::exists(QDir(d.filePath()).filePath(QStringLiteral("mk.json")))) return d.filePath();
    return std::nullopt;
}

QString vaultDisplayName(const QString& path) {
    QFile label(QDir(path).filePath(QStringLiteral(".sync/vault.label")));
    if (label.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromUtf8(label.read(4096)).trimmed();
        if (!text.isEmpty()) return text;
    }
    return QFileInfo(QDir::cleanPath(path)).fileName();
}

VaultKeyFileSummary readVaultKeyFileSummary(const QString& path) {
    VaultKeyFileSummary summary;
    QFile file(QDir(path).filePath(QStringLiteral("mk.json")));
    if (!file.open(QIODevice::ReadOnly) || file.size() > (1 << 20)) return summary;
    try {
        const json::Object mk = json::parseObject(QString::fromUtf8(file.readAll()));
        if (std::optional<QString> hint = json::optString(mk, "hint"); hint && !hint->trimmed().isEmpty())
            summary.hint = hint->trimmed();
        summary.hasRecoveryKey = json::optObject(mk, "recovery") != nullptr;
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("read the vault key file's hint"), e);
    }
    return summary;
}

std::optional<AppSettings> migrateLegacyUnlockMode(const AppSettings& settings, const QString& vaultPath) {
    if (!settings.vaultUnlockModes.isEmpty()) return std::nullopt;
    const QString old = settings.vaultUnlockMode.trimmed();
    if (old.isEmpty() || old == QLatin1String("password")) return std::nullopt;
    AppSettings migrated = settings.withVaultUnlockMode(vaultPath, old);
    migrated.vaultUnlockMode = QStringLiteral("password");
    return migrated;
}

struct VaultOpening::State {
    bool opening = false;
    bool brandNew = false;
    bool cancelled = false;
    std::optional<QString> accepted;  // the password of the opening in progress
    std::optional<Completion<std::optional<QString>>> pending;
};

VaultOpening::VaultOpening(QString vaultPath, Host host)
    : path_(std::move(vaultPath)), host_(std::move(host)), state_(std::make_shared<State>()) {}

QString VaultOpening::displayName() const {
    return host_.displayName.trimmed().isEmpty() ? vaultDisplayName(path_) : host_.displayName.trimmed();
}

QCoro::Task<std::optional<QString>> VaultOpening::check(QString typed) {
    UnlockThrottle& throttle = UnlockThrottle::instance();
    const ThrottleState before = throttle.getState(path_);
    if (before.mustWait()) {
        // The persisted wait holds: the password is not tried.
        const qint64 seconds = (before.remainingMs + 999) / 1000;
        co_return localizedCount(seconds, QStringLiteral("Too many attempts. Please wait %1 second."),
                                 QStringLiteral("Too many attempts. Please wait %1 seconds."),
                                 QStringLiteral("尝试次数过多，请等待 %1 秒。"))
            .arg(seconds);
    }
    std::optional<QString> right;
    if (co_await EncryptedRepo::verifyPasswordForVault(path_, typed)) {
        right = typed;
    } else {
        const QString trimmed = typed.trimmed();
        if (!trimmed.isEmpty() && trimmed != typed) {
            const bool trimmedFits = co_await EncryptedRepo::verifyPasswordForVault(path_, trimmed);
            if (trimmedFits) right = trimmed;
        }
    }
    if (right) {
        throttle.recordSuccess(path_);
        state_->accepted = right;
        co_return std::nullopt;
    }
    throttle.recordFail(path_);
    co_return localized(QStringLiteral("Incorrect password. Please try again."), QStringLiteral("密码不正确，请重试。"));
}

QCoro::Task<std::optional<QString>> VaultOpening::prompt() {
    const std::shared_ptr<State> state = state_;
    if (state->opening) {
        if (state->cancelled) co_return std::nullopt;
        if (state->accepted) {
            // A copy: a member named in co_return is moved from by this compiler.
            const std::optional<QString> known = state->accepted;
            co_return known;
        }
        if (state->pending) co_return co_await *state->pending;
    }
    Completion<std::optional<QString>> pending;
    state->pending = pending;
    std::optional<QString> answer;
    try {
        const QString name = displayName();
        if (state->opening && state->brandNew) {
            std::optional<DialogService::NewPassword> made = co_await host_.askNew(name);
            if (made && !made->password.isEmpty()) {
                answer = made->password;
                hint_ = made->hint;
            }
        } else {
            if (state->opening && host_.takeHandedOver) {
                answer = host_.takeHandedOver(path_);
                if (answer && answer->isEmpty()) answer.reset();
                if (answer) asked_ = true;  // typed by the user, only earlier
            }
            // The credential store next, when the vault's unlock mode keeps the password there.
            if (!answer && state->opening && !host_.alwaysAsk) {
                answer = co_await rememberedPassword(name);
                if (answer) fromKeychain_ = true;
            }
            if (answer) state->accepted = answer;
        }
        if (!answer && !(state->opening && state->brandNew)) {
            // The form hands back what was typed; the check keeps the form that opened it.
            state->accepted.reset();
            const ThrottleState t = UnlockThrottle::instance().getState(path_);
            const int cooldown = int((t.remainingMs + 999) / 1000);
            const VaultKeyFileSummary keyFile = readVaultKeyFileSummary(path_);
            DialogService::Unlock request;
            request.vaultName = name;
            request.validator = [this](QString typed) { return check(std::move(typed)); };
            request.cooldownSeconds = cooldown;
            request.throttle = t;
            request.hint = keyFile.hint;
            request.recoveryAvailable = keyFile.hasRecoveryKey;
            const DialogService::UnlockAnswer reply = co_await host_.askUnlock(std::move(request));
            if (reply.useRecoveryKey) recoveryChosen_ = true;
            const std::optional<QString> typed = reply.password;
            if (typed && !typed->isEmpty()) {
                answer = state->accepted ? state->accepted : typed;
                asked_ = true;
            }
        }
    } catch (...) {
        state->pending.reset();
        pending.fail(std::current_exception());
        throw;
    }
    if (state->opening && state->brandNew && answer) asked_ = true;
    if (state->opening) {
        if (answer)
            state->accepted = answer;
        else
            state->cancelled = true;
    } else {
        state->accepted.reset();  // a later request: the answer serves this request only
    }
    state->pending.reset();
    pending.complete(answer);
    co_return answer;
}

QCoro::Task<std::optional<QString>> VaultOpening::rememberedPassword(QString name) {
    if (!host_.settings) co_return std::nullopt;
    const AppSettings settings = host_.settings();
    if (!settings.wantKeychainFor(path_) || settings.forceReauthOnSwitch) co_return std::nullopt;
    try {
        VaultKeychain& keychain = VaultKeychain::instance();
        std::optional<QString> password = co_await keychain.readPassword(path_);
        // Entries an older version keyed by the lower-cased path are read as stored.
        if (!password && path_.toLower() != path_) password = co_await keychain.readPassword(path_.toLower());
        if (!password || password->isEmpty()) co_return std::nullopt;
        if (settings.requireBiometricFor(path_)) {
            const QString reason =
                localized(QStringLiteral("Unlock \"%1\""), QStringLiteral("解锁「%1」")).arg(name);
            if (!co_await LocalAuthService::authenticate(reason)) co_return std::nullopt;
        }
        // A remembered password that no longer opens the vault is forgotten, and the user asked.
        if (!co_await EncryptedRepo::verifyPasswordForVault(path_, *password)) {
            co_await keychain.deletePassword(path_);
            co_return std::nullopt;
        }
        co_return password;
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("read the remembered password"), e);
    }
    co_return std::nullopt;
}

QCoro::Task<void> VaultOpening::keepOrForget(std::optional<QString> password, bool typed) {
    if (!host_.settings) co_return;
    const AppSettings settings = host_.settings();
    try {
        VaultKeychain& keychain = VaultKeychain::instance();
        if (settings.wantKeychainFor(path_)) {
            if (typed && password && !password->isEmpty()) co_await keychain.savePassword(path_, *password);
        } else if (co_await keychain.readPassword(path_)) {
            // Mode "password": nothing stays remembered (only an existing entry is removed, so a
            // desktop without a keyring is never asked to make one).
            co_await keychain.deletePassword(path_);
        }
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("remember or forget the password"), e);
    }
}

QCoro::Task<std::shared_ptr<VaultSession>> VaultOpening::open(bool brandNew) {
    const std::shared_ptr<State> state = state_;
    // A new unlock may ask the credential store again (once) after an earlier refusal.
    CredentialStore::forgetRefusal();
    state->opening = true;
    state->brandNew = brandNew;
    state->cancelled = false;
    state->accepted.reset();
    std::shared_ptr<VaultSession> session;
    try {
        // The password is known (and checked) before anything of the open vault is touched.
        if (!co_await prompt())
            throw PasswordRefusedError(ErrorCode::wrongPassword, QStringLiteral("Password incorrect or cancelled"));
        VaultSession::Options options;
        options.vaultPath = path_;
        options.passwordPrompt = [this](QString) { return prompt(); };
        options.derivedIndex = VaultSession::DerivedIndexStart::afterList;  // the home page begins it
        options.onStep = host_.onStep;
        // The open vault goes only once this one has unlocked.
        options.replaceCurrent = true;
        options.beforeReplacing = host_.beforeSwap;
        for (;;) {
            std::optional<int> orphanNotes;
            try {
                const VaultSession::Options attempt = options;
                session = co_await VaultSession::open(attempt);
            } catch (const NotesWithoutIndexError& e) {
                if (options.agreeToStartEmptyIndex || !host_.askStartEmptyIndex) throw;
                orphanNotes = e.notes();
            }
            if (session) break;
            // The password is kept for the retry; declining writes nothing.
            const bool agreed = co_await host_.askStartEmptyIndex(*orphanNotes);
            if (!agreed)
                throw NotesWithoutIndexError(localized(QStringLiteral("The vault was not opened: its note index is missing"),
                                                       QStringLiteral("未打开笔记库：其笔记索引缺失")),
                                             *orphanNotes);
            options.agreeToStartEmptyIndex = true;
        }
        const std::optional<QString> accepted = state->accepted;
        const bool typed = asked_;
        QCoro::Task<void> keeping = keepOrForget(accepted, typed);
        co_await std::move(keeping);
    } catch (...) {
        state->opening = false;
        state->accepted.reset();
        throw;
    }
    state->opening = false;
    state->accepted.reset();
    co_return session;
}

}  // namespace skerrow
