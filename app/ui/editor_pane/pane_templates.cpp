#include "ui/editor_pane/pane_templates.h"

#include "config/s.h"
#include "core/editor/blocks/note_header_footer.h"
#include "services/session/vault_session.h"
#include "ui/editor_pane/pane_meta.h"
#include "utils/color_utils.h"
#include "utils/next_emission.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/toolbox/tabs/template_picker_dialog.h"

#include <qcoro/qcorotask.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QPointer>
#include <QTimer>

namespace skerrow {

namespace {

bool knownHeaderStyle(const QString& id) {
    for (HeaderStyle s : {HeaderStyle::defaultStyle, HeaderStyle::minimal, HeaderStyle::classic, HeaderStyle::magazine,
                          HeaderStyle::newspaper, HeaderStyle::academic, HeaderStyle::creative})
        if (headerStyleId(s) == id) return true;
    return false;
}

bool blank(const std::optional<QString>& v) { return !v || v->isEmpty(); }

// The picker's folder button: the choice, then the picker shows the new folder.
QCoro::Task<void> chooseFolderThenRefresh(PaneTemplates* templates, QPointer<TemplatePickerDialog> dialog) {
    auto choose = templates->chooseTemplateFolder(dialog.data());
    co_await std::move(choose);
    if (dialog) dialog->refresh();
}

}  // namespace

TemplateFrontMatter parseTemplateFrontMatter(const QString& text) {
    static const QRegularExpression block(QStringLiteral("\\A---\\r?\\n([\\s\\S]*?)\\r?\\n---(?:\\r?\\n|\\z)"));
    TemplateFrontMatter out;
    const QRegularExpressionMatch m = block.match(text);
    if (!m.hasMatch()) {
        out.body = text;
        return out;
    }
    const QString head = m.captured(1);
    out.body = text.mid(m.capturedEnd(0));
    for (const char* key : {"header_style", "subtitle", "author_line", "abstract_text"}) {
        const QString k = QString::fromLatin1(key);
        const QRegularExpression field(QStringLiteral("^%1:\\s*[\"']?([^\"'\\n]+)[\"']?").arg(k),
                                       QRegularExpression::MultilineOption);
        const QRegularExpressionMatch f = field.match(head);
        if (f.hasMatch())
            out.fields.insert(k, f.captured(1).trimmed());
        else
            out.fields.insert(k, std::nullopt);
    }
    return out;
}

QStringList mergeTemplateTags(const QStringList& current, const QStringList& fromTemplate) {
    QStringList out;
    QSet<QString> seen;
    for (const QStringList* list : {&current, &fromTemplate})
        for (const QString& raw : *list) {
            const QString name = raw.trimmed();
            if (name.isEmpty() || seen.contains(name.toLower())) continue;
            seen.insert(name.toLower());
            out << name;
        }
    return out;
}

PaneTemplates::PaneTemplates(PaneState& state, PaneMeta& meta, Surface surface)
    : state_(state), meta_(meta), surface_(std::move(surface)) {}

PaneTemplates::~PaneTemplates() { *alive_ = false; }

TemplateLibrary& PaneTemplates::library() {
    if (VaultSession* session = state_.vault.session()) return session->templates();
    if (!own_) own_ = std::make_unique<TemplateLibrary>();
    return *own_;
}

void PaneTemplates::prepareLibrary() {
    TemplateLibrary& library = this->library();
    std::optional<QString> dir = state_.settings().templateDir;
    if (picked_) {
        if (*picked_ == dir) picked_.reset();
        else dir = *picked_;
    }
    library.initPersistentTemplateDir(dir);
    // The vault's own templates: plain Markdown files in its folder, beside the encrypted notes.
    const VaultSession* session = state_.vault.session();
    library.setVaultTemplateDir(session ? TemplateLibrary::prepareVaultTemplateDir(session->vaultPath()) : QString());
    // Read on the worker; the tab and the picker list the new lists when they come in.
    auto reading = library.reloadInBackground();
    Q_UNUSED(reading);
}

void PaneTemplates::rememberTemplateDir(const std::optional<QString>& dir) {
    // The owner saves the settings with the others; the pane's look is not touched.
    AppSettings s = state_.settings();
    s.templateDir = dir;
    picked_ = dir;
    if (state_.host) state_.host->settingsChanged(s);
    prepareLibrary();
}

QCoro::Task<void> PaneTemplates::chooseTemplateFolder(QWidget* host) {
    std::weak_ptr<bool> alive = alive_;
    const QString title = localized(QStringLiteral("Choose Template Folder"), QStringLiteral("选择模板文件夹"));
    auto pick = DialogService::instance().pickFolder(host, title, library().rootDir());
    const std::optional<QString> folder = co_await std::move(pick);
    if (alive.expired() || !folder || folder->trimmed().isEmpty()) co_return;
    const QFileInfo info(folder->trimmed());
    if (!info.isDir() || !info.isReadable()) {
        if (state_.host)
            state_.host->snack(localized(QStringLiteral("This folder cannot be read: "), QStringLiteral("无法读取此文件夹：")) +
                                   QDir::toNativeSeparators(folder->trimmed()),
                               3000);
        co_return;
    }
    rememberTemplateDir(QDir::cleanPath(info.absoluteFilePath()));
}

void PaneTemplates::useDefaultTemplateFolder() { rememberTemplateDir(std::nullopt); }

void PaneTemplates::replaceAll(const QString& text) {
    state_.suppressTextEcho = true;
    state_.note->setBody(text);
    if (surface_.setSourceText) surface_.setSourceText(text);
    state_.suppressTextEcho = false;
    state_.host->noteChanged();
    if (state_.isWysiwyg() && state_.controller) state_.controller->replaceAllMarkdown(text);
}

QString PaneTemplates::currentBody() const {
    // A rich note's entry may lag behind its page: what decides a replacement is what is shown.
    return surface_.bodyText ? surface_.bodyText() : state_.note->text;
}

void PaneTemplates::insertTemplateContent(const QString& text, const QStringList& tags, TemplateType type) {
    // A pane being torn down has no editor to take the template: nothing is written.
    if (!state_.mounted || !state_.note || state_.masked()) return;
    const TemplateFrontMatter fm = parseTemplateFrontMatter(text);
    if (type == TemplateType::full) {
        QString body = fm.body;
        while (!body.isEmpty() && body.back().isSpace()) body.chop(1);
        const QString current = currentBody().trimmed();
        if (current.size() <= 10 && !current.contains(QLatin1Char('\n'))) {
            replaceAll(body);
        } else if (state_.isWysiwyg()) {
            if (state_.controller) state_.controller->insertMarkdownAtCursor(QStringLiteral("\n\n") + body);
        } else {
            const QString now = surface_.sourceText ? surface_.sourceText() : state_.note->text;
            const QString next = now + QStringLiteral("\n\n") + body;
            state_.suppressTextEcho = true;
            state_.note->setBody(next);
            if (surface_.setSourceText) surface_.setSourceText(next);
            state_.suppressTextEcho = false;
            state_.host->noteChanged();
        }
        if (!tags.isEmpty()) meta_.applyTags(mergeTemplateTags(state_.note->tags(state_.vault.tagNames()), tags));
        applyTemplateHeaderStyle(fm.fields);
    } else if (state_.isWysiwyg()) {
        if (state_.controller) state_.controller->insertMarkdownAtCursor(fm.body);
    } else if (surface_.insertSourceText) {
        surface_.insertSourceText(fm.body);
    }
    if (surface_.focusEditor) QTimer::singleShot(0, [f = surface_.focusEditor] { f(); });
}

bool PaneTemplates::applyTemplateHeaderStyle(const QMap<QString, std::optional<QString>>& fields) {
    if (fields.isEmpty() || !state_.note) return false;
    NoteMeta& m = state_.note->meta;
    bool set = false;
    const std::optional<QString> style = fields.value(QStringLiteral("header_style"));
    if (!blank(style) && (blank(m.headerPresetId) || *m.headerPresetId == QLatin1String("default") ||
                            *m.headerPresetId == QLatin1String("defaultStyle")) &&
        knownHeaderStyle(*style)) {
        m.headerPresetId = *style;
        set = true;
    }
    auto fill = [&](const char* key, BoxedOptional<QString>& field) {
        const std::optional<QString> v = fields.value(QString::fromLatin1(key));
        if (!blank(v) && blank(field)) {
            field = *v;
            set = true;
        }
    };
    fill("subtitle", m.subtitle);
    fill("author_line", m.authorLine);
    fill("abstract_text", m.abstractText);
    // The header fields are the document's: they go out with it even when the template's body
    // changed nothing.
    if (set) meta_.edited(true);
    return set;
}

QCoro::Task<void> PaneTemplates::openTemplatePicker(QWidget* host) {
    if (!state_.mounted || !state_.note || state_.masked()) co_return;
    prepareLibrary();
    TemplateLibrary& library = this->library();
    const QColor paper = QVcolorFromHex(state_.look().editorPaperColorHex.isEmpty()
                                            ? QStringLiteral("#FFFFFF")
                                            : state_.look().editorPaperColorHex);
    const QColor ink = paper.lightnessF() > 0.5 ? QColor(40, 40, 40) : QColor(235, 235, 235);
    QPointer<TemplatePickerDialog> dialog = new TemplatePickerDialog(library, paper, ink, host);
    // The session's library goes when its vault closes: the picker showing it closes first.
    QObject::connect(&library, &QObject::destroyed, dialog.data(), [dialog] {
        if (dialog) dialog->reject();
    });
    std::weak_ptr<bool> alive = alive_;
    QObject::connect(dialog.data(), &TemplatePickerDialog::chooseFolderRequested, dialog.data(), [this, alive, dialog] {
        if (alive.expired() || !dialog) return;
        auto t = chooseFolderThenRefresh(this, dialog);
        Q_UNUSED(t);
    });
    QObject::connect(dialog.data(), &TemplatePickerDialog::defaultFolderRequested, dialog.data(), [this, alive, dialog] {
        if (alive.expired() || !dialog) return;
        useDefaultTemplateFolder();
        dialog->refresh();
    });
    // Deleted only after its choice is read (a deletion on close can come before the resume).
    dialog->open();
    co_await nextEmission(dialog.data(), &QDialog::finished);
    if (!dialog) co_return;
    const std::optional<TemplateItem> chosen = dialog->chosen();
    dialog->deleteLater();
    if (!chosen) co_return;
    QPointer<QWidget> guard = host;
    auto apply = applyPickedTemplate(guard, *chosen);
    co_await std::move(apply);
}

QCoro::Task<bool> PaneTemplates::applyPickedTemplate(QWidget* host, TemplateItem item) {
    if (!state_.mounted || !state_.note || state_.masked()) co_return false;
    const quint64 generation = state_.loadGeneration;
    const std::shared_ptr<NoteEntry> note = state_.note;
    QString body = parseTemplateFrontMatter(item.content).body;
    if (item.type == TemplateType::snippet) {
        if (state_.isWysiwyg()) {
            if (state_.controller) state_.controller->insertCharacter(body);
        } else if (surface_.insertSourceText) {
            surface_.insertSourceText(body);
        }
    } else {
        while (!body.isEmpty() && body.back().isSpace()) body.chop(1);
        const QString current = currentBody().trimmed();
        if (current.size() > 10 || current.contains(QLatin1Char('\n'))) {
            DialogService::Question q;
            q.title = localized(QStringLiteral("Confirm Replace"), QStringLiteral("确认替换"));
            q.text = localized(QStringLiteral("This template will replace all current content. Continue?"),
                               QStringLiteral("应用此模板将替换当前全部内容，是否继续？"));
            q.confirm = localized(QStringLiteral("Replace"), QStringLiteral("替换"));
            q.cancel = localized(QStringLiteral("Cancel"), QStringLiteral("取消"));
            auto ask = DialogService::instance().confirm(host, q);
            const bool yes = co_await std::move(ask);
            // The note may have changed while the question was open.
            if (!yes || !state_.mounted || state_.loadGeneration != generation || state_.note != note) co_return false;
        }
        replaceAll(body);
        meta_.applyTags(mergeTemplateTags(note->tags(state_.vault.tagNames()), item.tags));
        // Its header style and header fields, as a template inserted from the templates tab.
        applyTemplateHeaderStyle(parseTemplateFrontMatter(item.content).fields);
        if (item.kind && *item.kind != note->meta.kind) meta_.handleKindChanged(*item.kind);
    }
    if (surface_.focusEditor) QTimer::singleShot(0, [f = surface_.focusEditor] { f(); });
    co_return true;
}

}  // namespace skerrow
