#pragma once

// Owner of "app_settings.json" in the application data folder: one JSON object
// with the sections "app" (the settings record), "ui_editor", "vault_registry"
// and "templates"; top-level keys of no section are kept as they are.
//
// Saves are queued: each one reads the file, changes its section and writes the
// whole object atomically before the next one starts, so saves issued together
// never undo each other. A save whose write fails reaches its caller, is logged,
// and its change is written again with the next save of any section.
//
// A file that is damaged (not JSON, not an object, or an "app" record that cannot be
// read) is set aside as "app_settings.json.damaged-<stamp>" under a name no other file
// holds, before anything is written, and reads give the defaults. A file that exists
// but cannot be read is never written over: saves fail (their changes wait) until it
// can be read. Either way the user is told once; a kept copy is also reported by
// damageToReport until the user has acknowledged it.
//
// The AI service keys live in the credential store, never in the file: a key
// still found in an older file moves there when the record is loaded, and
// entries are written only when their value changes. When the credential store
// fails, the key stays in memory only.

#include "config/app_settings.h"
#include "utils/async_lock.h"

#include <QByteArray>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class CredentialStore;

class SettingsService {
public:
    // Credential-store entries of the secrets of the "ai" group.
    static QString aiApiKeyEntry();           // "ai-api-key"
    static QString aiEmbeddingApiKeyEntry();  // "ai-embedding-api-key"
    static QString agentApiTokenEntry();      // "agent-api-token"

    static SettingsService& instance();
    explicit SettingsService(CredentialStore& credentials);
    SettingsService(const SettingsService&) = delete;
    SettingsService& operator=(const SettingsService&) = delete;

    // "app_settings.json" in the application data folder (the folder is created).
    static QString filePath();

    // The record of the "app" section with its keys from the credential store; an
    // older file's secrets move there. An "app" that is not an object, or a member of
    // a type its rule refuses, makes the file damaged (set aside, defaults read).
    QCoro::Task<AppSettings> loadApp();
    // The record as the file holds it, without the credential store.
    AppSettings readApp() const;
    // readApp for a caller that reads the keys later with loadApp (start-up, which must not
    // wait on the credential store before its first paint). Until that caller has the keys
    // (endDeferredSecrets), a saveApp first reads the keys itself, and a key its record still
    // holds as handed out here keeps what the credential store holds.
    AppSettings readAppDeferringSecrets();
    void endDeferredSecrets();

    // Copies of the sections; empty when absent or null, a TypeError when not an object.
    json::Object loadUiAndEditor() const;
    json::Object loadVaultRegistry() const;
    json::Object loadTemplates() const;

    // Replaces the "app" section; the keys go to the credential store first.
    QCoro::Task<void> saveApp(AppSettings settings);
    // Merge the given members into their section; an empty map writes nothing.
    QCoro::Task<void> saveUiAndEditor(json::Object values);
    QCoro::Task<void> saveTemplates(json::Object values);
    // Replaces the section; an empty map writes nothing.
    QCoro::Task<void> saveVaultRegistry(json::Object registry);
    // Changes the "vault_registry" section in one queued save, so that no other save comes
    // between what the change is decided on and its write: edit gets what the section holds
    // then (the change of a failed save still waiting included; empty when absent or not an
    // object) and returns the new section, or nothing to leave it. A file that cannot be read
    // is left as it is (IoError), and the edit is not asked.
    using RegistryEdit = std::function<std::optional<json::Object>(const json::Object& now)>;
    QCoro::Task<void> editVaultRegistry(RegistryEdit edit);

    // Whether changes of a failed write wait for the next save.
    bool hasUnsavedChanges() const { return !pending_.empty(); }
    // A save is queued or being written (its keys or its file); an owner that goes waits for none.
    bool isWriting() const {
        return queue_.isLocked() || queue_.waiting() > 0 || secretsLock_.isLocked() || secretsLock_.waiting() > 0;
    }

    // Receives the user's message (English or Chinese) about a damaged or unreadable file;
    // messages from before it was installed are delivered at once. Installed by the application.
    void setNoticeHook(std::function<void(const QString& message)> hook);

    // A damaged settings file kept aside that the user has not acknowledged yet.
    struct Damage {
        QString keptPath;
        // Vault folders the kept copy names, the one used last first; not checked.
        QStringList vaultPaths;
        // Kept by an earlier start (its notice never acknowledged), not by this one.
        bool earlierStart = false;
    };
    // The copy this process set aside, else the newest one an earlier start kept whose
    // notice was not acknowledged in the current file. Reads the file first, so a file
    // damaged now is set aside by this call.
    std::optional<Damage> damageToReport() const;
    // Records the kept copy as seen ("ui_editor" member "settingsDamageSeen"); after it no
    // start reports that copy again. A failed save reaches the caller.
    QCoro::Task<void> acknowledgeDamage(QString keptPath);

private:
    // What saves asked for that is not on disk yet.
    struct Pending {
        std::optional<json::Object> app;
        std::optional<json::Object> uiEditor;  // members to merge
        std::optional<json::Object> templates;
        std::optional<json::Object> vaultRegistry;
        QStringList stripSecrets;  // "ai" members of an older file to remove
        bool empty() const { return !app && !uiEditor && !templates && !vaultRegistry && stripSecrets.isEmpty(); }
    };

    // What the file holds; empty when there is none, or when it was damaged and is now set
    // aside. IoError when it exists but cannot be read, or is damaged and could not be set aside.
    json::Object readChecked() const;
    // The same for reads, which go on with the defaults.
    json::Object readAll() const;
    // Tells the user, once for each distinct problem.
    void notice(const QString& message) const;
    json::Object section(const char* name) const;
    // Folds the change into what waits and writes it all as one queued step.
    QCoro::Task<void> writeStep(Pending change, RegistryEdit registryEdit = {});
    QCoro::Task<void> storeSecret(QString entry, QString value);
    // Reads the keys readAppDeferringSecrets left unread, unless a read has done so meanwhile.
    QCoro::Task<void> readDeferredSecrets();
    QCoro::Task<void> stripSecretsFromFile(QStringList keys);

    CredentialStore& credentials_;
    AsyncMutex queue_;
    AsyncMutex secretsLock_;  // credential-store writes keep call order
    Pending pending_;
    // What each credential-store entry is known to hold ("" for none); unknown until read.
    QHash<QString, QString> storedSecrets_;
    // The keys readAppDeferringSecrets handed out (by entry) while they are not read yet.
    std::optional<QHash<QString, QString>> deferredSecrets_;
    std::function<void(const QString&)> noticeHook_;
    // The app section parsed from the file's bytes last read (readApp may run on any thread).
    struct AppCache {
        QString path;
        QByteArray bytes;
        QLocale locale;
        AppSettings settings;
    };
    mutable QMutex appCacheLock_;
    mutable std::optional<AppCache> appCache_;
    mutable QStringList undelivered_;
    mutable QString lastNotice_;
    // The copy this process set aside last, until acknowledged.
    mutable QString keptThisRun_;
};

}  // namespace skerrow
