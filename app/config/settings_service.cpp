#include "config/settings_service.h"

#include "config/s.h"
#include "platform/app_paths.h"
#include "platform/credential_store.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/damaged_file.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <utility>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("Settings");

// The secrets of the "ai" group: record field, member key, credential-store entry.
struct SecretField {
    QString AppSettings::*field;
    const char* key;
    QString entry;
};

const std::array<SecretField, 3>& secretFields() {
    static const std::array<SecretField, 3> fields{{
        {&AppSettings::aiApiKey, "apiKey", SettingsService::aiApiKeyEntry()},
        {&AppSettings::aiEmbeddingApiKey, "embeddingApiKey", SettingsService::aiEmbeddingApiKeyEntry()},
        {&AppSettings::aiAgentApiToken, "agentApiToken", SettingsService::agentApiTokenEntry()},
    }};
    return fields;
}

// A section as an object: absent or null reads as empty, anything else is a TypeError.
json::Object sectionOf(const json::Object& all, const char* name) {
    const json::Object* s = json::optObject(all, name);
    return s ? *s : json::Object{};
}

// The file's object; nothing (and why) when it is not JSON, not an object, or its "app"
// record cannot be read: the next save of that record would otherwise replace what was
// never read.
std::optional<json::Object> parseSettingsFile(const QByteArray& bytes, QString& problem) {
    try {
        json::Value v = json::parseUtf8(bytes);
        if (!v.is_object()) {
            problem = QStringLiteral("not a JSON object");
            return std::nullopt;
        }
        json::Object all = std::move(v.get_object());
        (void)AppSettings::fromJson(sectionOf(all, "app"));
        return all;
    } catch (const FormatError& e) {
        problem = e.message();
    } catch (const TypeError& e) {
        problem = QStringLiteral("the app record cannot be read: ") + e.message();
    }
    return std::nullopt;
}

// Kept copies sort by their stamp, then by their counter.
bool keptBefore(const QString& a, const QString& b) {
    static const QRegularExpression form(QStringLiteral(R"(\.damaged-(\d{8}-\d{6})(?:-(\d+))?$)"));
    const QRegularExpressionMatch ma = form.match(a), mb = form.match(b);
    const QString sa = ma.captured(1), sb = mb.captured(1);
    if (sa != sb) return sa < sb;
    return ma.captured(2).toInt() < mb.captured(2).toInt();
}

// The vault folders a kept copy names, the one used last first: read from its
// "vault_registry" when it parses, else picked out of whatever text survived.
QStringList vaultPathsNamedIn(const QByteArray& bytes) {
    QStringList paths;
    auto add = [&paths](const QString& p) {
        if (!p.trimmed().isEmpty() && !paths.contains(p)) paths << p;
    };
    try {
        const json::Value v = json::parseUtf8(bytes);
        if (v.is_object()) {
            if (const json::Value* r = v.get_object().if_contains("vault_registry"); r && r->is_object()) {
                if (const json::Value* last = r->get_object().if_contains("lastUsed"); last && last->is_string())
                    add(json::toQString(last->get_string()));
                if (const json::Value* recents = r->get_object().if_contains("recents"); recents && recents->is_array())
                    for (const json::Value& item : recents->get_array())
                        if (item.is_string()) add(json::toQString(item.get_string()));
            }
            return paths;
        }
    } catch (const FormatError&) {
        // Not JSON: the members are looked for in the text below.
    }
    const QString text = QString::fromUtf8(bytes);
    const QString literal = QStringLiteral(R"("(?:[^"\\\x00-\x1f]|\\.)*")");
    auto decode = [](const QString& quoted) -> std::optional<QString> {
        try {
            const json::Value v = json::parseUtf8(quoted.toUtf8());
            if (v.is_string()) return json::toQString(v.get_string());
        } catch (const FormatError&) {
        }
        return std::nullopt;
    };
    static const QRegularExpression lastUsed(QStringLiteral(R"("lastUsed"\s*:\s*()") + literal + QStringLiteral(")"));
    static const QRegularExpression recents(QStringLiteral(R"("recents"\s*:\s*\[([^\]]*))"));
    static const QRegularExpression item(literal);
    for (auto it = lastUsed.globalMatch(text); it.hasNext();)
        if (std::optional<QString> p = decode(it.next().captured(1))) add(*p);
    for (auto it = recents.globalMatch(text); it.hasNext();) {
        const QString list = it.next().captured(1);
        for (auto in = item.globalMatch(list); in.hasNext();)
            if (std::optional<QString> p = decode(in.next().captured(0))) add(*p);
    }
    return paths;
}

bool sectionIsUsable(const json::Object& all, const char* name) {
    auto it = all.find(name);
    return it == all.end() || it->value().is_null() || it->value().is_object();
}

}  // namespace

QString SettingsService::aiApiKeyEntry() { return QStringLiteral("ai-api-key"); }
QString SettingsService::aiEmbeddingApiKeyEntry() { return QStringLiteral("ai-embedding-api-key"); }
QString SettingsService::agentApiTokenEntry() { return QStringLiteral("agent-api-token"); }

SettingsService& SettingsService::instance() {
    static SettingsService service(CredentialStore::instance());
    return service;
}

SettingsService::SettingsService(CredentialStore& credentials) : credentials_(credentials) {}

QString SettingsService::filePath() { return AppPaths::appDataDir() + QStringLiteral("/app_settings.json"); }

void SettingsService::setNoticeHook(std::function<void(const QString& message)> hook) {
    noticeHook_ = std::move(hook);
    if (!noticeHook_) return;
    const QStringList waiting = std::exchange(undelivered_, {});
    for (const QString& message : waiting) noticeHook_(message);
}

void SettingsService::notice(const QString& message) const {
    log::error(kTag, message);
    if (message == lastNotice_) return;
    lastNotice_ = message;
    if (noticeHook_)
        noticeHook_(message);
    else
        undelivered_ << message;
}

json::Object SettingsService::readChecked() const {
    const QString path = filePath();
    if (!fileio::entryExists(path)) return {};
    QFile f(path);
    QByteArray bytes;
    if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
    if (!f.isOpen() || f.error() != QFileDevice::NoError) {
        const QString reason = f.errorString();
        notice(localizedOrEnglish(
            QStringLiteral("The settings file cannot be read (%1). It is left as it is, and settings are not saved "
                           "until it can be read.")
                .arg(reason),
            QStringLiteral("无法读取设置文件（%1）。文件保持原样，在能够读取之前不会保存设置。").arg(reason)));
        throw IoError(QStringLiteral("Cannot read %1: %2").arg(path, reason));
    }
    QString problem;
    if (std::optional<json::Object> all = parseSettingsFile(bytes, problem)) return std::move(*all);
    // Damaged: kept under a name of its own before anything can be written in its place.
    try {
        keptThisRun_ = fileio::setAsideDamaged(path);
        const QString kept = QFileInfo(keptThisRun_).fileName();
        log::error(kTag, QStringLiteral("settings file damaged (%1); kept as %2").arg(problem, kept));
        notice(localizedOrEnglish(
            QStringLiteral("The settings file was damaged and is kept as %1. Default settings are in use.").arg(kept),
            QStringLiteral("设置文件已损坏，已保留为 %1。当前使用默认设置。").arg(kept)));
        return {};
    } catch (const IoError& e) {
        notice(localizedOrEnglish(
            QStringLiteral("The settings file is damaged and could not be kept aside (%1). Settings are not saved "
                           "over it.")
                .arg(e.message()),
            QStringLiteral("设置文件已损坏且无法另行保留（%1）。不会用新设置覆盖它。").arg(e.message())));
        throw;
    }
}

json::Object SettingsService::readAll() const {
    try {
        return readChecked();
    } catch (const IoError&) {
        return {};  // told already; reads go on with the defaults
    }
}

json::Object SettingsService::section(const char* name) const { return sectionOf(readAll(), name); }

AppSettings SettingsService::readApp() const {
    // Read on every history checkpoint: the file is read each time, parsed only when its bytes
    // changed since the last read.
    const QString path = filePath();
    if (fileio::entryExists(path)) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = f.readAll();
            if (f.error() == QFileDevice::NoError) {
                // Defaults follow the system's locale.
                const QLocale system = QLocale::system();
                {
                    QMutexLocker lock(&appCacheLock_);
                    if (appCache_ && appCache_->path == path && appCache_->bytes == bytes && appCache_->locale == system)
                        return appCache_->settings;
                }
                QString problem;
                if (std::optional<json::Object> all = parseSettingsFile(bytes, problem)) {
                    try {
                        AppSettings settings = AppSettings::fromJson(sectionOf(*all, "app"), system);
                        QMutexLocker lock(&appCacheLock_);
                        appCache_ = AppCache{path, bytes, system, settings};
                        return settings;
                    } catch (const TypeError&) {
                        // Changed since it was checked: the checked read below decides.
                    }
                }
            }
        }
    }
    // Missing, unreadable or damaged: the checked read tells and sets aside as it does.
    return AppSettings::fromJson(section("app"));
}

std::optional<SettingsService::Damage> SettingsService::damageToReport() const {
    const json::Object all = readAll();
    QString seen;
    try {
        seen = json::optString(sectionOf(all, "ui_editor"), "settingsDamageSeen").value_or(QString());
    } catch (const TypeError&) {
        // A section of the wrong kind records nothing seen.
    }
    QString kept = keptThisRun_;
    const bool earlier = kept.isEmpty();
    if (earlier) {
        // A copy an earlier start kept whose notice was never acknowledged: the newest one.
        const QFileInfo file(filePath());
        // By prefix, as the name filter "<file>.damaged-*" matches: a name filter is compiled to
        // an expression on the UI thread, before the first paint.
        const QString prefix = file.fileName() + QStringLiteral(".damaged-");
        QStringList names = QDir(file.absolutePath()).entryList(QDir::Files | QDir::Hidden);
        names.removeIf([&prefix](const QString& name) { return !name.startsWith(prefix, Qt::CaseInsensitive); });
        if (names.isEmpty()) return std::nullopt;
        std::sort(names.begin(), names.end(), keptBefore);
        kept = file.absoluteDir().filePath(names.last());
    }
    if (QFileInfo(kept).fileName() == seen || !fileio::entryExists(kept)) return std::nullopt;
    Damage damage;
    damage.keptPath = kept;
    damage.earlierStart = earlier;
    QFile f(kept);
    if (f.open(QIODevice::ReadOnly)) damage.vaultPaths = vaultPathsNamedIn(f.readAll());
    return damage;
}

QCoro::Task<void> SettingsService::acknowledgeDamage(QString keptPath) {
    json::Object seen;
    seen["settingsDamageSeen"] = json::str(QFileInfo(keptPath).fileName());
    co_await saveUiAndEditor(std::move(seen));
    if (keptThisRun_ == keptPath) keptThisRun_.clear();
}

json::Object SettingsService::loadUiAndEditor() const { return section("ui_editor"); }
json::Object SettingsService::loadVaultRegistry() const { return section("vault_registry"); }
json::Object SettingsService::loadTemplates() const { return section("templates"); }

QCoro::Task<AppSettings> SettingsService::loadApp() {
    const json::Object app = section("app");
    AppSettings s = AppSettings::fromJson(app);
    const json::Object* ai = json::optObject(app, "ai");

    // A key is taken out of the file once the credential store holds it, so a key found there
    // was put in by hand since: the user's latest word, it replaces the stored one. The file
    // keeps it until the store has it, and a file that does not read names no key (the stored
    // one stays).
    QStringList movedKeys;  // secrets of the file that the credential store now holds
    for (const SecretField& secret : secretFields()) {
        const bool inFile = ai && json::optString(*ai, secret.key).value_or(QString()).size() > 0;
        std::optional<QString> stored;
        try {
            stored = co_await credentials_.read(secret.entry);
        } catch (const CredentialStoreUnavailable& e) {
            log::error(kTag, QStringLiteral("credential store unreadable for %1: %2").arg(secret.entry, e.message()));
            continue;
        }
        storedSecrets_.insert(secret.entry, stored.value_or(QString()));
        if (!inFile) {
            if (stored) s.*secret.field = *stored;
            continue;
        }
        const QString value = s.*secret.field;
        if (stored && *stored == value) {
            movedKeys << QString::fromLatin1(secret.key);
            continue;
        }
        try {
            co_await credentials_.write(secret.entry, value);
            storedSecrets_.insert(secret.entry, value);
            movedKeys << QString::fromLatin1(secret.key);
            log::info(kTag, QString::fromLatin1(stored ? "replaced %1 in the credential store by the settings file's"
                                                       : "moved %1 from the settings file to the credential store")
                                .arg(secret.entry));
        } catch (const CredentialStoreUnavailable& e) {
            // The file's key serves this run; the stored one stays as it was.
            log::error(kTag, QStringLiteral("credential store refused %1; the settings file's is used: %2")
                                 .arg(secret.entry, e.message()));
        }
    }
    if (!movedKeys.isEmpty()) co_await stripSecretsFromFile(movedKeys);
    co_return s;
}

AppSettings SettingsService::readAppDeferringSecrets() {
    AppSettings s = readApp();
    QHash<QString, QString> handedOut;
    for (const SecretField& secret : secretFields()) handedOut.insert(secret.entry, s.*secret.field);
    deferredSecrets_ = std::move(handedOut);
    return s;
}

void SettingsService::endDeferredSecrets() { deferredSecrets_.reset(); }

QCoro::Task<void> SettingsService::readDeferredSecrets() {
    auto guard = co_await secretsLock_.lock();
    if (!deferredSecrets_) co_return;
    for (const SecretField& secret : secretFields()) {
        if (storedSecrets_.contains(secret.entry)) continue;
        try {
            const std::optional<QString> stored = co_await credentials_.read(secret.entry);
            storedSecrets_.insert(secret.entry, stored.value_or(QString()));
        } catch (const CredentialStoreUnavailable& e) {
            log::error(kTag, QStringLiteral("credential store unreadable for %1: %2").arg(secret.entry, e.message()));
        }
    }
}

QCoro::Task<void> SettingsService::stripSecretsFromFile(QStringList keys) {
    Pending change;
    change.stripSecrets = keys;
    try {
        co_await writeStep(std::move(change));
    } catch (const AppError& e) {
        // Logged by the step; the next save of any section writes the file without them.
        log::info(kTag, QStringLiteral("secrets stay in the file until the next save: ") + e.message());
    }
}

QCoro::Task<void> SettingsService::storeSecret(QString entry, QString value) {
    auto guard = co_await secretsLock_.lock();
    auto known = storedSecrets_.constFind(entry);
    if (known != storedSecrets_.constEnd() && *known == value) co_return;
    try {
        if (value.isEmpty())
            co_await credentials_.remove(entry);
        else
            co_await credentials_.write(entry, value);
        storedSecrets_.insert(entry, value);
    } catch (const CredentialStoreUnavailable& e) {
        // The entry keeps what it held; the value stays in the record only.
        log::error(kTag, QStringLiteral("credential store refused %1: %2").arg(entry, e.message()));
    }
}

QCoro::Task<void> SettingsService::saveApp(AppSettings settings) {
    QStringList keep;  // entries this save leaves as they are
    if (deferredSecrets_) {
        // The record came before the keys were read: a key it holds unchanged is not the
        // user's (an empty one would otherwise remove the stored key).
        const QHash<QString, QString> handedOut = *deferredSecrets_;
        co_await readDeferredSecrets();
        for (const SecretField& secret : secretFields()) {
            QString& value = settings.*secret.field;
            if (value != handedOut.value(secret.entry)) continue;
            // Handed out from the file: the user's key, stored in place of the older one.
            if (!value.isEmpty()) continue;
            const auto stored = storedSecrets_.constFind(secret.entry);
            if (stored == storedSecrets_.constEnd())
                keep << secret.entry;  // unreadable: what it holds stays
            else if (!stored->isEmpty())
                value = *stored;
        }
    }
    if (!keep.contains(aiApiKeyEntry())) co_await storeSecret(aiApiKeyEntry(), settings.aiApiKey);
    if (!keep.contains(aiEmbeddingApiKeyEntry()))
        co_await storeSecret(aiEmbeddingApiKeyEntry(), settings.aiEmbeddingApiKey);
    Pending change;
    change.app = settings.toJson();
    co_await writeStep(std::move(change));
}

QCoro::Task<void> SettingsService::saveUiAndEditor(json::Object values) {
    if (values.empty()) co_return;
    Pending change;
    change.uiEditor = std::move(values);
    co_await writeStep(std::move(change));
}

QCoro::Task<void> SettingsService::saveTemplates(json::Object values) {
    if (values.empty()) co_return;
    Pending change;
    change.templates = std::move(values);
    co_await writeStep(std::move(change));
}

QCoro::Task<void> SettingsService::saveVaultRegistry(json::Object registry) {
    if (registry.empty()) co_return;
    Pending change;
    change.vaultRegistry = std::move(registry);
    co_await writeStep(std::move(change));
}

QCoro::Task<void> SettingsService::editVaultRegistry(RegistryEdit edit) {
    if (!edit) co_return;
    Pending none;
    co_await writeStep(std::move(none), std::move(edit));
}

namespace {

void mergeInto(std::optional<json::Object>& into, const std::optional<json::Object>& from) {
    if (!from) return;
    if (!into) into.emplace();
    for (const auto& member : *from) (*into)[member.key()] = member.value();
}

// Puts one section's change into the file's object. A section that is not an
// object fails the save that asked for the change; a change left over from an
// earlier failed save is dropped instead, so that it cannot block every later save.
bool applySection(json::Object& all, const char* name, const json::Object& change, bool merge, bool ownChange) {
    if (!sectionIsUsable(all, name)) {
        if (ownChange) throw TypeError(QStringLiteral("\"%1\" must be an object").arg(QLatin1String(name)));
        log::error(kTag, QStringLiteral("unsaved change of \"%1\" dropped: the section is not an object")
                             .arg(QLatin1String(name)));
        return false;
    }
    if (!merge) {
        all[name] = change;
        return true;
    }
    json::Object section = sectionOf(all, name);
    for (const auto& member : change) section[member.key()] = member.value();
    all[name] = std::move(section);
    return true;
}

}  // namespace

QCoro::Task<void> SettingsService::writeStep(Pending change, RegistryEdit registryEdit) {
    auto guard = co_await queue_.lock();

    Pending next = pending_;
    if (change.app) next.app = change.app;
    mergeInto(next.uiEditor, change.uiEditor);
    mergeInto(next.templates, change.templates);
    if (change.vaultRegistry) next.vaultRegistry = change.vaultRegistry;
    for (const QString& key : change.stripSecrets)
        if (!next.stripSecrets.contains(key)) next.stripSecrets << key;

    json::Object all;
    try {
        all = readChecked();
    } catch (const IoError& e) {
        // Never written over: the change waits until the file can be read.
        pending_ = std::move(next);
        log::error(kTag, QStringLiteral("settings not saved; kept for the next save: ") + e.message());
        throw;
    }
    if (registryEdit) {
        const json::Object now = next.vaultRegistry                            ? *next.vaultRegistry
                                 : sectionIsUsable(all, "vault_registry") ? sectionOf(all, "vault_registry")
                                                                          : json::Object{};
        std::optional<json::Object> edited = registryEdit(now);
        if (!edited) co_return;  // nothing to change: what waits goes with the next save
        change.vaultRegistry = *edited;
        next.vaultRegistry = std::move(*edited);
    }
    if (next.app && !applySection(all, "app", *next.app, false, bool(change.app))) next.app.reset();
    if (next.uiEditor && !applySection(all, "ui_editor", *next.uiEditor, true, bool(change.uiEditor)))
        next.uiEditor.reset();
    if (next.templates && !applySection(all, "templates", *next.templates, true, bool(change.templates)))
        next.templates.reset();
    if (next.vaultRegistry &&
        !applySection(all, "vault_registry", *next.vaultRegistry, false, bool(change.vaultRegistry)))
        next.vaultRegistry.reset();
    if (!next.stripSecrets.isEmpty()) {
        auto app = all.find("app");
        if (app != all.end() && app->value().is_object()) {
            auto ai = app->value().get_object().find("ai");
            if (ai != app->value().get_object().end() && ai->value().is_object())
                for (const QString& key : next.stripSecrets) ai->value().get_object().erase(key.toStdString());
        }
    }

    const QString path = filePath();
    const QString tmp = fileio::tmpSibling(path);
    const QByteArray bytes = json::writeUtf8(all);
    try {
        co_await fileio::writeAtomic(path, bytes, tmp);
    } catch (const AppError& e) {
        pending_ = std::move(next);
        log::error(kTag, QStringLiteral("settings save failed; kept for the next save: ") + e.message());
        throw;
    }
    pending_ = {};
}

}  // namespace skerrow
