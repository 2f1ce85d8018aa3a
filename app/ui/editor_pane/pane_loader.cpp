#include "ui/editor_pane/pane_loader.h"

#include "config/s.h"
#include "core/decoration/decoration.h"
#include "core/editor/blocks/block_kind.h"
#include "core/editor/blocks/draft_reader.h"
#include "models/document/document_body.h"
#include "services/notes/legacy_note_text.h"
#include "services/notes/note_drafts.h"
#include "services/notes/note_service.h"
#include "services/session/note_catalogue.h"
#include "services/session/note_tag_rewriter.h"
#include "services/session/vault_session.h"
#include "ui/editor_pane/pane_state.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/number_cast.h"
#include "utils/worker.h"

#include <QFileInfo>
#include <algorithm>

namespace skerrow {

namespace {
const QString kTag = QStringLiteral("EditorPane");

std::optional<QString> textOf(const json::Object& o, std::string_view key) {
    auto it = o.find(key);
    if (it == o.end() || !it->value().is_string()) return std::nullopt;
    return json::toQString(it->value().get_string());
}

struct DraftMapRead {
    std::shared_ptr<const json::Object> map;
    // The document gives the editor blocks, or is empty: anything else would open as an empty
    // note, and what is typed would replace it.
    bool readable = false;
};

// An empty document: its root lists no block (and its block map, if any, is a map).
bool isEmptyDocument(const json::Object& doc) {
    const json::Array* root = doc::rootOf(doc);
    const auto blocks = doc.find("blocks");
    return root && root->empty() && (blocks == doc.end() || blocks->value().is_object());
}

// The editor's draft around a stored document, built on a worker (the copy of a large note's
// document would hold up the UI thread), and whether the editor can take it in. Not a
// coroutine: the worker's closure is built here.
QCoro::Task<DraftMapRead> draftMapInWorker(std::shared_ptr<const json::Object> primary, qint64 updatedAtMs) {
    return runInWorker([primary = std::move(primary), updatedAtMs]() -> DraftMapRead {
        const json::Object& doc = primary->at("doc").as_object();
        DraftMapRead out;
        out.map = std::make_shared<const json::Object>(draftMapForDoc(doc, updatedAtMs));
        doc::NodeIdSource ids;
        out.readable = isEmptyDocument(doc) || rich::readDraftBlocks(*out.map, ids).has_value();
        return out;
    });
}
// What the pane shows in place of a note it must not open: the reason, and that the file
// was left alone (and where its copy is).
QString notOpenedMessage(const StoredNoteRead& read) {
    QString text = localized(QStringLiteral("This note cannot be read: %1."), QStringLiteral("无法读取此笔记：%1。")).arg(read.reason);
    text += QLatin1Char('\n');
    if (!read.keptCopy.isEmpty())
        text += localized(QStringLiteral("Its file is left as it was, and a copy of it was kept as %1. Nothing was written over it."),
                          QStringLiteral("其文件保持原样，并另存了一份副本 %1。没有任何内容写入其中。"))
                    .arg(QFileInfo(read.keptCopy).fileName());
    else
        text += localized(QStringLiteral("Its file is left as it was. Nothing was written over it."),
                          QStringLiteral("其文件保持原样。没有任何内容写入其中。"));
    return text;
}

// A stored note that did not read opens nothing editable: locked when its note password is
// what is missing, else with the reason. No first draft goes out, so nothing replaces it.
PaneLoadChoice notOpened(PaneLoadChoice choice, const StoredNoteRead& read, const NoteEntry& note) {
    choice.baseMarkdown = note.text;
    choice.emitInitialDraft = false;
    if (read.needsNotePassword())
        choice.locked = true;
    else
        choice.unreadable = notOpenedMessage(read);
    return choice;
}

}  // namespace

QCoro::Task<std::optional<QString>> sourceMarkdownOf(std::shared_ptr<const json::Object> draftMap) {
    if (!draftMap) co_return QString();
    auto write = [draftMap = std::move(draftMap)]() -> std::optional<QString> {
        doc::NodeIdSource ids;
        if (const std::optional<std::vector<json::Object>> blocks = rich::readDraftBlocks(*draftMap, ids))
            return rich::blocks::writeMarkdown(*blocks);
        // No block read: an empty document is an empty note, anything else is not Markdown.
        const json::Object* doc = json::optObject(*draftMap, "doc");
        const json::Array* root = doc ? doc::rootOf(*doc) : nullptr;
        if (root && root->empty()) return QString();
        return std::nullopt;
    };
    std::optional<QString> text = co_await runInWorker(std::move(write));
    co_return text;
}

void applyPrimaryMeta(NoteMeta& meta, const json::Object& m) {
    if (auto v = textOf(m, "header_preset_id")) meta.headerPresetId = v;
    if (auto v = textOf(m, "subtitle")) meta.subtitle = v;
    if (auto v = textOf(m, "author_line")) meta.authorLine = v;
    if (auto v = textOf(m, "abstract_text")) meta.abstractText = v;
    if (auto v = textOf(m, "cover_image_id")) meta.coverImageId = v;
    if (auto v = textOf(m, "custom_preset_id")) meta.customPresetId = v;
    if (auto it = m.find("drop_cap_enabled"); it != m.end() && it->value().is_bool() && it->value().get_bool())
        meta.dropCapEnabled = true;
    if (auto v = textOf(m, "title_align")) meta.titleAlign = v;
    double zoom = 1.0;
    if (auto it = m.find("page_zoom"); it != m.end())
        if (const std::optional<double> z = json::numberValue(it->value())) zoom = std::clamp(*z, 0.25, 4.0);
    meta.pageZoom = zoom;
    if (auto it = m.find("due_date_ms"); it != m.end())
        if (const std::optional<double> d = json::numberValue(it->value()))
            if (const std::optional<qint64> ms = truncatedTo<qint64>(*d)) meta.dueDateMs = *ms;
    if (const json::Object* topic = json::optObject(m, "ai_topic")) meta.aiTopic = *topic;
    if (const json::Object* style = json::optObject(m, "style_override")) meta.styleOverride = NoteStyleOverride::fromJson(style);
}

json::Object draftMapForDoc(const json::Object& doc, qint64 updatedAtMs) {
    json::Object map;
    map["format"] = "qvnote.draft";
    map["schema_version"] = 1;
    map["payload_kind"] = "blocks_v1_sub";
    map["updated_at"] = updatedAtMs;
    map["doc"] = doc;
    return map;
}

QCoro::Task<std::optional<PaneLoadChoice>> PaneLoader::run(std::shared_ptr<NoteEntry> note, PaneVault vault,
                                                           StillCurrent stillCurrent) {
    const int seq = ++seq_;
    std::weak_ptr<bool> alive = alive_;
    auto current = [&] { return !alive.expired() && seq == seq_ && stillCurrent(); };
    PaneLoadChoice choice;
    const bool vaultNote = note->isVaultNote();
    const QString id = note->noteId().toString();
    // Whether a document is stored and the stored draft: the note service's (a note still being
    // created has none yet); every read of the note goes through the catalogue. Asked of the
    // vault each time: one that closed meanwhile has none, and its catalogue reports it.
    auto primaryStored = [&id, &vault] {
        const VaultSession* session = vault.session();
        return session && session->noteService().primaryJsonExists(id);
    };
    // The pane's saves write the entry's metadata back to the index: what only the index
    // keeps (the list's hidden flag, aliases) is taken from it first, whoever built the entry.
    std::optional<IndexRecord> record;
    if (vaultNote)
        if (VaultSession* session = vault.session()) record = session->notes().record(id);
    if (record) {
        note->meta.hidden = record->hidden;
        note->meta.aliases = record->aliases;
        // The password was set or removed elsewhere (another window, sync): the record tells
        // how the note reads. A stale flag would ask for a password the note has not, or read
        // without the one it has.
        if (const bool own = record->hasWrap("np"); own != note->meta.hasNp) {
            log::info(kTag, QStringLiteral("note password flag of %1 follows its record (%2)").arg(id).arg(own));
            note->meta.hasNp = own;
            choice.notePasswordFlagFollowed = true;
        }
    }
    // The note password by the catalogue's rule: the one entered for the note in this session.
    // One kept for a note that has none any more (removed elsewhere) would fail the read.
    std::optional<QString> password;
    if (vaultNote) {
        NoteCatalogue& notes = vault.notes();
        password = notes.notePasswordFor(id, std::nullopt);
        if (password && !notes.hasNotePassword(id)) {
            notes.forgetNotePassword(id);
            password.reset();
        }
    }
    if (vaultNote && primaryStored()) {
        NoteCatalogue& notes = vault.notes();
        if (notes.hasNotePassword(id) && !password) {
            // Locked without its password: nothing is read, the pane asks for it.
            log::info(kTag, QStringLiteral("[NP Guard] Primary JSON exists but NP password not cached — aborting load"));
            choice.locked = true;
            choice.baseMarkdown = note->text;
            co_return choice;
        }
        // Named before the wait: a temporary in the awaited call would be destroyed twice.
        notes::ReadRequest request{id, password};
        auto reading = notes.readChecked(std::move(request));
        const StoredNoteRead read = co_await std::move(reading);
        if (!current()) co_return std::nullopt;
        // A cached password that no longer opens the note (changed elsewhere) is dropped and
        // the note stays locked: it never opens empty, where typing would replace it. A file
        // that does not read with it is damaged, not locked: it is told as such below.
        if (password && read.needsNotePassword()) vault.notes().forgetNotePassword(id);
        if (read.didNotRead())
            co_return notOpened(std::move(choice), read, *note);
        std::shared_ptr<const json::Object> primary = read.document;
        std::optional<QString> notOpenable;
        try {
            const json::Object* doc = primary ? json::optObject(*primary, "doc") : nullptr;
            if (primary && !doc)
                notOpenable = localized(QStringLiteral("the note file holds no note body"), QStringLiteral("笔记文件中没有笔记正文"));
            if (doc) {
                if (const json::Object* meta = json::optObject(*primary, "meta")) {
                    log::info(kTag, QStringLiteral("[LoadPrimaryJSON] Meta from file: header_preset_id=%1, drop_cap_enabled=%2")
                                        .arg(textOf(*meta, "header_preset_id").value_or(QStringLiteral("null")),
                                             meta->contains("drop_cap_enabled")
                                                 ? json::write(meta->at("drop_cap_enabled"))
                                                 : QStringLiteral("null")));
                    applyPrimaryMeta(note->meta, *meta);
                    if (!note->meta.decorations) {
                        const json::Array* stored = json::optArray(*meta, "decorations");
                        note->meta.decorations = stored ? decorationsFromJson(*stored) : QList<Decoration>();
                        if (stored)
                            if (json::Array kept = unreadableDecorationsOf(*stored); !kept.empty())
                                note->meta.unreadableDecorations = std::move(kept);
                    }
                }
                // Tags follow the index (a renamed or removed tag does not come back from an older
                // document). A document that disagrees is left as it is: opening writes nothing,
                // and the note's next save writes the index's tags.
                adoptIndexTags(note->meta, record, vault.tagNames());
                DraftMapRead drafted = co_await draftMapInWorker(primary, Clock::current().nowMs());
                if (!current()) co_return std::nullopt;
                if (!drafted.readable) {
                    log::error(kTag, QStringLiteral("[E1] Primary JSON of %1 holds no block the editor reads").arg(id));
                    const StoredNoteRead setAside = vault.notes().setAsideUnreadable(
                        id, localized(QStringLiteral("the note file holds a note body in a form that cannot be read"),
                                      QStringLiteral("笔记文件中的笔记正文格式无法读取")));
                    co_return notOpened(std::move(choice), setAside, *note);
                }
                std::shared_ptr<const json::Object> map = std::move(drafted.map);
                choice.source = PaneLoadChoice::Source::primary;
                // The stored document itself, not the draft map's copy of it: the map goes once the
                // editor has read it (a long note's body is held once less).
                choice.primaryDoc = std::shared_ptr<const json::Object>(primary, &primary->at("doc").as_object());
                choice.draftMap = std::move(map);
                choice.baseMarkdown = note->text;
                co_return choice;
            }
        } catch (const std::exception& e) {
            log::error(kTag, QStringLiteral("[E1] Primary JSON does not open: ") + errorText(e));
            notOpenable = errorText(e);
        }
        if (notOpenable) {
            // It read but the editor cannot take it: set aside like a file that does not decrypt.
            const StoredNoteRead setAside = vault.notes().setAsideUnreadable(id, *notOpenable);
            co_return notOpened(std::move(choice), setAside, *note);
        }
    }
    // A legacy note (an import, an older package's note) opens from its own file, never from
    // the list entry's text, which holds no body.
    if (vaultNote && !primaryStored()) {
        notes::ReadRequest request{id, password};
        auto reading = vault.notes().readLegacyChecked(std::move(request));
        const StoredNoteRead read = co_await std::move(reading);
        if (!current()) co_return std::nullopt;
        if (read.didNotRead())
            co_return notOpened(std::move(choice), read, *note);
        if (read.status == StoredNoteRead::Status::read) {
            choice.legacyBody = true;
            // Loading is no edit: the entry stays clean.
            note->text = LegacyNoteText::splitFrontMatter(read.text).body;
        }
    }
    // The editor hands on the document as loaded: a vault note with no stored content (a new
    // one) writes it as its first document; a legacy note keeps it as the mark its edits are
    // told by, and writes nothing until one comes.
    if (vaultNote) choice.emitInitialDraft = true;
    // A loose file's draft is a plain file of the application's own data; a vault note's is
    // read through its vault (one that closed meanwhile has none to give).
    std::optional<QString> draft;
    if (!vaultNote) {
        NoteDrafts looseDrafts;
        auto reading = looseDrafts.tryReadDraftPayloadJson(note, false);
        draft = co_await std::move(reading);
    } else if (VaultSession* session = vault.session()) {
        auto reading = session->noteService().tryReadDraftPayloadJson(note, true);
        draft = co_await std::move(reading);
    }
    if (!current()) co_return std::nullopt;
    choice.baseMarkdown = note->text;
    if (!draft) co_return choice;
    if (!NoteDrafts::isDraftMatchingBase(*draft, *note, vault.tagNames())) {
        // The note changed after the draft was made: the newer content wins and the draft stays.
        log::info(kTag, QStringLiteral("stored draft of %1 was made from other content; opening the note").arg(note->id()));
        choice.staleDraftKept = true;
        co_return choice;
    }
    choice.source = PaneLoadChoice::Source::draft;
    choice.draftJson = *draft;
    co_return choice;
}

}  // namespace skerrow
