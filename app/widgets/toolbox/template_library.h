#pragma once

// The note templates: Markdown files under one root folder, read into whole-note templates and
// snippets with the fields of their front matter. A root laid out by locale ("en" or "zh",
// snippets under its "snippets") is read for the current language; any other root is read flat
// ("full", "snippet" and "snppit"). The shipped templates go into a root that has none.

#include "models/note_model.h"
#include "utils/app_api.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace skerrow {

enum class TemplateType { full, snippet };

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
};

struct TemplateFrontFields {
    std::optional<QString> title, subtitle, summary, description, emoji, id, category;
    QStringList tags, keywords;
    std::optional<NoteKind> kind;
};

class SKERROW_APP_API TemplateLibrary {
public:
    // Larger files in the root are left out like unreadable ones.
    static constexpr qint64 kMaxTemplateBytes = 1024 * 1024;

    static TemplateLibrary& instance();

    // The front matter of a template file: a first line "---" (trailing blanks allowed, a byte
    // order mark skipped) up to the next line "---"; none: every field absent.
    static TemplateFrontFields parseFrontFields(const QString& text);
    // The text a card previews: without a front matter that opens the text.
    static QString stripFrontMatterForPreview(const QString& text);
    // "en" or "zh" by the current language.
    static QString localeFolder();

    // Once per process: the default root (the application folder's "templates") with the
    // shipped templates, unless a root was set before.
    void initDefaultRoot();
    // Makes the folder the root and reads it; a missing folder changes nothing.
    bool loadFromFolder(const QString& folder);
    QString rootDir() const { return root_; }
    // Copies the shipped templates into a root that has neither locale folder with snippets;
    // existing files are never overwritten.
    static void installShipped(const QString& root);
    // Reads the root again: unreadable, undecodable or oversized files are left out; each list
    // sorted by title.
    void reload();
    const QList<TemplateItem>& fullTemplates() const { return full_; }
    const QList<TemplateItem>& snippetTemplates() const { return snippets_; }

private:
    QString root_;
    bool initialised_ = false;
    QList<TemplateItem> full_, snippets_;
};

}  // namespace skerrow
