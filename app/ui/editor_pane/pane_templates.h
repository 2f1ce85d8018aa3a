#pragma once

// Templates applied to the open note: the front matter of a template (only a block at the
// very start of its text) with its header fields, the tag merge, and the full or snippet
// insertion in either mode. Nothing happens while the pane is not mounted.

#include "ui/editor_pane/pane_state.h"
#include "utils/app_api.h"
#include "core/template_library.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace skerrow {

class PaneMeta;

struct TemplateFrontMatter {
    // "header_style", "subtitle", "author_line", "abstract_text" to the value or none;
    // empty without front matter.
    QMap<QString, std::optional<QString>> fields;
    // The text without its front matter.
    QString body;
};

// Front matter is a block opened by a line "---" at the very start of the text and closed by
// the next line "---" (CR LF allowed); a "---" block further down is the note's own text.
SKERROW_APP_API TemplateFrontMatter parseTemplateFrontMatter(const QString& text);
// The current tags, then the template's: trimmed, empties dropped, the first spelling of a
// name (ignoring case) kept.
SKERROW_APP_API QStringList mergeTemplateTags(const QStringList& current, const QStringList& fromTemplate);

class SKERROW_APP_API PaneTemplates {
public:
    // What the pane's fields do for a template.
    struct Surface {
        std::function<QString()> sourceText;
        // The source field takes the text (the echo guard set by the caller).
        std::function<void(const QString&)> setSourceText;
        // Source mode: the text at the caret.
        std::function<void(const QString&)> insertSourceText;
        std::function<void()> focusEditor;
        // The note's text as the editor holds it now (the rich page's Markdown in rich mode).
        std::function<QString()> bodyText;
    };

    PaneTemplates(PaneState& state, PaneMeta& meta, Surface surface);
    ~PaneTemplates();

    // The toolbox's template tab: a full template replaces a short note (at most 10 characters,
    // no line break) or is appended after a blank line, merges its tags and fills empty header
    // fields; a snippet goes in at the caret.
    void insertTemplateContent(const QString& text, const QStringList& tags, TemplateType type);
    // Fills the header fields the note has not set; true when one was set.
    bool applyTemplateHeaderStyle(const QMap<QString, std::optional<QString>>& fields);

    // The template picker (the toolbar's and the More menu's Template): a whole-note template
    // replaces the note's content, asking first when the note holds more than 10 characters or
    // a line break, then merges its tags and sets its kind; a snippet goes in at the caret as
    // typed text. Declined or closed: nothing changes. host: the picker's parent.
    QCoro::Task<void> openTemplatePicker(QWidget* host);
    // What the picker does with its choice; false when nothing was applied.
    QCoro::Task<bool> applyPickedTemplate(QWidget* host, TemplateItem item);

    // The library the pane lists: its vault session's while that session is open, else one of
    // the pane's own (the root folder alone).
    TemplateLibrary& library();
    // Points the library at the settings' folder (else the default one) and the session's vault
    // "templates" folder, and reads them on a worker (the library tells when the lists are in).
    void prepareLibrary();
    // The picker's folder button: a folder asked through the dialog service becomes the root
    // and is kept in the settings; a folder that cannot be read changes nothing.
    QCoro::Task<void> chooseTemplateFolder(QWidget* host);
    // Back to the default folder with the shipped templates.
    void useDefaultTemplateFolder();

private:
    void replaceAll(const QString& text);
    QString currentBody() const;
    void rememberTemplateDir(const std::optional<QString>& dir);

    PaneState& state_;
    PaneMeta& meta_;
    Surface surface_;
    // The folder picked here until the owner's settings carry it (an owner that saves no
    // settings never does: the pane keeps its choice for itself).
    std::optional<std::optional<QString>> picked_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unique_ptr<TemplateLibrary> own_;  // made when first asked for without a session
};

}  // namespace skerrow
