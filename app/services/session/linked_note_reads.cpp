#include "services/session/linked_note_reads.h"

#include "services/notes/file_service.h"
#include "services/notes/note_resolver.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "utils/log.h"

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("DocConversions");

}  // namespace

QCoro::Task<std::vector<docconv::NoteBlockInfo>> fetchNoteBlocks(std::shared_ptr<VaultSession> session,
                                                                 QString target) {
    if (!session || !session->isOpen()) co_return std::vector<docconv::NoteBlockInfo>{};
    NoteResolver& resolver = session->resolver();
    std::optional<QString> id = resolver.resolveToId(target);
    NoteCatalogue& notes = session->notes();
    if (!id) {
        // The resolver is filled by the note list; before it is, the catalogue knows the titles.
        auto resolving = notes.resolveTitle(target);
        id = co_await std::move(resolving);
    }
    if (!id || !session->isOpen()) co_return std::vector<docconv::NoteBlockInfo>{};
    // A note with its own password shows nothing of itself here.
    if (notes.hasNotePassword(*id)) co_return std::vector<docconv::NoteBlockInfo>{};
    const std::shared_ptr<NoteEntry> entry = resolver.entry(*id);
    try {
        notes::ReadRequest read{*id, std::nullopt};
        auto reading = notes.read(std::move(read));
        const std::optional<json::Object> doc = co_await std::move(reading);
        if (doc) {
            std::vector<docconv::NoteBlockInfo> blocks = docconv::extractBlocksFromPrimaryJson(*doc);
            if (!blocks.empty()) co_return blocks;
        }
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("reading a linked note's document"), e);
    }
    QString text;
    if (entry && !entry->masked) {
        text = entry->text;
    } else {
        try {
            notes::ReadRequest read{*id, std::nullopt};
            auto reading = notes.readPlain(std::move(read));
            text = co_await std::move(reading);
        } catch (const std::exception& e) {
            log::swallowed(kTag, QStringLiteral("reading a linked note's text"), e);
            co_return std::vector<docconv::NoteBlockInfo>{};
        }
    }
    co_return docconv::parseBlocksFromMarkdown(text);
}

QCoro::Task<std::optional<EmbeddedNote>> embeddedNoteOf(std::shared_ptr<VaultSession> session, QString target) {
    if (!session || !session->isOpen()) co_return std::nullopt;
    if (const qsizetype hash = target.indexOf(QLatin1Char('#')); hash > 0) target = target.left(hash).trimmed();
    NoteResolver& resolver = session->resolver();
    const std::optional<QString> id = resolver.resolveToId(target);
    const std::shared_ptr<NoteEntry> entry = id ? resolver.entry(*id) : nullptr;
    if (!id || !entry) co_return std::nullopt;
    EmbeddedNote out;
    out.title = entry->title();
    NoteCatalogue& notes = session->notes();
    QString text;
    if (!notes.hasNotePassword(*id)) {
        try {
            notes::ReadRequest read{*id, std::nullopt};
            const std::optional<json::Object> doc = co_await notes.read(std::move(read));
            if (doc) text = docconv::extractTextFromPrimaryJson(*doc);
        } catch (const std::exception& e) {
            log::swallowed(kTag, QStringLiteral("reading an embedded note"), e);
        }
        if (text.isEmpty() && !entry->masked) text = entry->text;
        if (text.isEmpty()) {
            try {
                notes::ReadRequest read{*id, std::nullopt};
                text = co_await notes.readPlain(std::move(read));
            } catch (const std::exception& e) {
                log::swallowed(kTag, QStringLiteral("reading an embedded note's text"), e);
                text.clear();
            }
        }
    } else if (const std::optional<QString> password = session->files().getCachedNpPassword(*id)) {
        try {
            notes::ReadRequest read{*id, password};
            const std::optional<json::Object> doc = co_await notes.read(std::move(read));
            if (doc) text = docconv::extractTextFromPrimaryJson(*doc);
        } catch (const std::exception& e) {
            log::swallowed(kTag, QStringLiteral("reading a locked embedded note"), e);
            text.clear();
            out.isLocked = true;
        }
    } else {
        out.isLocked = true;
    }
    out.content = docconv::removeFrontMatter(text);
    co_return out;
}

}  // namespace skerrow
