#pragma once

// The note templates: Markdown files under one root folder (the user's chosen folder, else the
// default one with the shipped templates), and the open vault's own "templates" folder, read
// into whole-note templates and snippets with the fields of their front matter. A folder laid
// out by locale ("en" or "zh", snippets under its "snippets") is read for the current language;
// any other is read flat ("full", "snippet" and "snppit"). Links are never followed: a template
// must be a plain file inside its folder. Files that cannot be templates are listed as skipped.

#include "models/note_model.h"
#include "utils/app_api.h"
#include "utils/clock.h"
#include "utils/completion.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

#include <qcoro/qcorotask.h>

class QFileSystemWatcher;

namespace skerrow {

enum class TemplateType { full, snippet };
// Where a template was found: the root (shipped or chosen) or the open vault's folder.
enum class TemplateSource { library, vault };

struct TemplateItem {
    std::optional<QString> id;
    QString title;
    QString content;  // the whole file, front matter included
    QStringList tags;
    QString path;
    TemplateType type;
    std::optional<QString> emoji;
    std::optional<QString> subtitle;
    std::optional<QString> summary;
    std::optional<QString> category;
    QStringList keywords;
    std::optional<NoteKind> kind;
    TemplateSource source = TemplateSource::library;
};

// A file left out of the lists, and why.
struct TemplateSkip {
    enum class Reason { link, notRegular, tooLarge, unreadable, notText, unclosedFrontMatter };
    QString path;
    Reason reason;
};

struct TemplateFrontFields {
    std::optional<QString> title, subtitle, summary, description, emoji, id, category;
    QStringList tags, keywords;
    std::optional<NoteKind> kind;
};

class SKERROW_APP_API TemplateLibrary : public QObject {
    Q_OBJECT
public:
    // Larger files in the root are left out like unreadable ones.
    static constexpr qint64 kMaxTemplateBytes = 1024 * 1024;
    // Folder events wait this long for the next before a scan starts.
    static constexpr qint64 kWatchDebounceMs = 300;

    // Owned by the vault session (the open vault's folder), or by a pane shown without a vault.
    TemplateLibrary();
    ~TemplateLibrary() override;

    // What one scan reads, and what it finds: a scan touches nothing shared (it runs on a worker).
    struct ScanInput {
        QString root, vault, locale;
    };
    struct ScanResult {
        QList<TemplateItem> full, snippets;
        QList<TemplateSkip> skipped;
    };
    static ScanResult scan(const ScanInput& input);

    // The front matter of a template file: a first line "---" (trailing blanks allowed, a byte
    // order mark skipped) up to the next line "---"; none: every field absent.
    static TemplateFrontFields parseFrontFields(const QString& text);
    // The text a card previews: without a front matter that opens the text.
    static QString stripFrontMatterForPreview(const QString& text);
    // "en" or "zh" by the current language.
    static QString localeFolder();

    // The user's words for why a file was skipped.
    static QString skipReasonText(TemplateSkip::Reason reason);

    // The application folder's "templates".
    static QString defaultRoot();
    // Once: the default root with the shipped templates, unless a root was set before.
    void initDefaultRoot();
    // The root from the settings: the chosen folder when it is one, else the default root with
    // the shipped templates. The caller reloads.
    void initPersistentTemplateDir(const std::optional<QString>& chosen);
    // Makes the folder the root and reads it; a missing folder changes nothing.
    bool loadFromFolder(const QString& folder);
    QString rootDir() const { return root_; }
    bool usesDefaultRoot() const;
    // The chosen folder of the settings when it is missing (the default root stands in).
    QString missingChosenDir() const { return missingChosen_; }
    // The vault's "templates" folder ready to read, made with its "full" and "snippet" when
    // absent; empty when it is a link or not a folder (nothing is created then).
    static QString prepareVaultTemplateDir(const QString& vaultDir);
    // The open vault's templates folder, read with the root; empty for none. The caller reloads.
    void setVaultTemplateDir(const QString& folder);
    QString vaultTemplateDir() const { return vault_; }
    // Copies the shipped templates into a root that has neither locale folder with snippets;
    // existing files are never overwritten.
    static void installShipped(const QString& root);
    // Reads the root and the vault's folder again, here and now: links, files that are not
    // plain, unreadable, undecodable or oversized files and unclosed front matter are skipped;
    // each list sorted by title. A scan running on the worker meanwhile is dropped.
    void reload();
    // The same scan on a worker; returns once lists from a scan begun after the call are in
    // (or the library is gone). A call during a scan makes one more scan after it.
    QCoro::Task<void> reloadInBackground();
    bool scanning() const { return scanning_; }
    // The folders watched (the root and the vault's folder, with the folders their layout reads).
    const QStringList& watchedFolders() const { return watched_; }
    // A watched folder changed: one scan after 300 ms of quiet (on the clock facility).
    void folderChanged();
    const QList<TemplateItem>& fullTemplates() const { return full_; }
    const QList<TemplateItem>& snippetTemplates() const { return snippets_; }
    const QList<TemplateSkip>& skipped() const { return skipped_; }

signals:
    // New lists are in (after every scan).
    void scanned();

private:
    ScanInput scanInput() const;
    void apply(ScanResult result);
    QCoro::Task<void> runScans();
    void restartWatch();

    QString root_;
    QString vault_;
    QString missingChosen_;
    bool initialised_ = false;
    QList<TemplateItem> full_, snippets_;
    QList<TemplateSkip> skipped_;
    bool scanning_ = false;
    quint64 requested_ = 0, completed_ = 0, generation_ = 0;
    // Completed after each scan. Waiters are not parked on the "scanned" signal: a queued
    // signal waiter hears a second emission that comes before its first is delivered, after
    // its coroutine has moved on.
    Completion<void> passDone_;
    QFileSystemWatcher* watcher_ = nullptr;
    QStringList watched_;
    quint64 debounceGeneration_ = 0;
};

}  // namespace skerrow
