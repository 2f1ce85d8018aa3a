// vault_bench --make-notes SPEC.json --vault DIR --password-file FILE [--agent-markdown FILE.md]
//
// Makes a vault (or adds to one) with the notes SPEC.json describes, for the note list's
// outside checks: a JSON array of objects with "title", "body" (Markdown), "tags" (names),
// "kind" ("note" when absent), "pinned", "hidden", "created" and "updated" (milliseconds),
// "notePassword" (with "notePasswordHint", its hint), "paper" (the note's paper style) and
// "doc" (the stored document's body, {"root": [ids], "blocks": {id: block}}, written in place
// of the one the Markdown made: blocks that Markdown cannot hold), "decorations" (the note's
// stickers, stamps and sticky notes as stored under its "meta": an array of decoration objects)
// and "attachments" ([{"name": the stored name, which "att://NAME" in the body shows, "file": a
// file whose bytes it holds}]).
// SPEC may instead be an object {"notes": [...], "tagParents": {"Child": ["Parent", ...]}}:
// each tag named there is made (when no note made it) and given those manual parents; and
// "tagRenames": {"Old": "New"} renames the live tag named Old once the notes carry it (its id
// stays, as a rename in the tag centre leaves it).
// Every member is optional. Notes are created through the vault
// session; kind, flags and times are then set in their index records, keeping the given
// updated time. With --agent-markdown FILE.md, one more note titled by the file's name holds
// FILE.md read as an outside client's Markdown (the note service's api create). Prints one
// JSON line per note: its index in SPEC (the extra note's is one past the last) and its id.
//
// Exit codes: 0 done, 1 failed, 2 bad input, 3 wrong password.

#include "bench_password.h"
#include "vault_bench_import.h"

#include "config/s.h"
#include "core/tags/tag_service_v2.h"
#include "services/notes/note_service.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/wait_for.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace skerrow::bench {

namespace {

int failMake(int code, const QString& message) {
    std::fprintf(stderr, "vault_bench: %s\n", message.toUtf8().constData());
    if (code == 2)
        std::fputs("usage: vault_bench --make-notes SPEC.json --vault DIR --password-file FILE\n", stderr);
    return code;
}

struct NoteSpec {
    QString title;
    QString body;
    QStringList tags;
    std::optional<QString> kind;
    std::optional<QString> paper;
    std::optional<bool> pinned;
    std::optional<bool> hidden;
    std::optional<qint64> created;
    std::optional<qint64> updated;
    std::optional<QString> notePassword;
    std::optional<QString> notePasswordHint;
    std::optional<json::Object> doc;
    std::optional<json::Array> decorations;
    std::vector<std::pair<QString, QString>> attachments;  // stored name, file
};

NoteSpec readSpec(const json::Object& o) {
    NoteSpec s;
    s.title = json::stringOr(o, "title", QString());
    s.body = json::stringOr(o, "body", QString());
    if (const auto it = o.find("tags"); it != o.end() && !it->value().is_null())
        s.tags = json::toStringList(json::asArray(it->value(), "tags"), "tags");
    s.kind = json::optString(o, "kind");
    s.paper = json::optString(o, "paper");
    s.pinned = json::optBool(o, "pinned");
    s.hidden = json::optBool(o, "hidden");
    s.created = json::optInt(o, "created");
    s.updated = json::optInt(o, "updated");
    s.notePassword = json::optString(o, "notePassword");
    s.notePasswordHint = json::optString(o, "notePasswordHint");
    if (const auto it = o.find("doc"); it != o.end()) s.doc = json::asObject(it->value(), "doc");
    if (const auto it = o.find("decorations"); it != o.end()) {
        s.decorations = json::asArray(it->value(), "decorations");
        for (const json::Value& d : *s.decorations)
            if (!d.is_object() || json::stringOr(d.get_object(), "id", QString()).isEmpty())
                throw std::runtime_error("a decoration needs to be an object with an id");
    }
    if (const auto it = o.find("attachments"); it != o.end())
        for (const json::Value& item : json::asArray(it->value(), "attachments")) {
            const json::Object& a = json::asObject(item, "attachment");
            const QString name = json::stringOr(a, "name", QString());
            const QString file = json::stringOr(a, "file", QString());
            if (name.isEmpty() || file.isEmpty()) throw std::runtime_error("an attachment needs a name and a file");
            // Checked before the vault is opened: a missing file changes nothing.
            if (!QFileInfo(file).isFile() || !QFileInfo(file).isReadable())
                throw std::runtime_error("cannot read the attachment file " + file.toStdString());
            s.attachments.emplace_back(name, file);
        }
    return s;
}

struct Spec {
    std::vector<NoteSpec> notes;
    std::vector<std::pair<QString, QStringList>> tagParents;
    std::vector<std::pair<QString, QString>> tagRenames;
};

Spec readWholeSpec(const json::Value& value) {
    Spec spec;
    const json::Array* notes = nullptr;
    if (value.is_object()) {
        const json::Object& o = value.get_object();
        for (const auto& member : o)
            if (member.key() != "notes" && member.key() != "tagParents" && member.key() != "tagRenames")
                throw std::runtime_error("unknown member " + std::string(member.key()));
        if (const auto it = o.find("notes"); it != o.end()) notes = &json::asArray(it->value(), "notes");
        if (const auto it = o.find("tagParents"); it != o.end())
            for (const auto& member : json::asObject(it->value(), "tagParents"))
                spec.tagParents.emplace_back(QString::fromUtf8(member.key().data(), qsizetype(member.key().size())),
                                             json::toStringList(json::asArray(member.value(), "parents"), "parents"));
        if (const auto it = o.find("tagRenames"); it != o.end())
            for (const auto& member : json::asObject(it->value(), "tagRenames")) {
                if (!member.value().is_string()) throw std::runtime_error("tagRenames: a new name is not a text");
                spec.tagRenames.emplace_back(QString::fromUtf8(member.key().data(), qsizetype(member.key().size())),
                                             json::toQString(member.value().get_string()));
            }
    } else {
        notes = &json::asArray(value, "spec");
    }
    if (notes)
        for (const json::Value& item : *notes) spec.notes.push_back(readSpec(json::asObject(item, "note")));
    return spec;
}

}  // namespace

int runMakeNotes(const QStringList& args) {
    QString specFile, vault, passwordFile, agentMarkdown;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (i + 1 >= args.size()) return failMake(2, a + QStringLiteral(" needs a value"));
        const QString v = args[++i];
        if (a == QLatin1String("--make-notes")) specFile = v;
        else if (a == QLatin1String("--vault")) vault = v;
        else if (a == QLatin1String("--password-file")) passwordFile = v;
        else if (a == QLatin1String("--agent-markdown")) agentMarkdown = v;
        else return failMake(2, QStringLiteral("unknown option ") + a);
    }
    if (specFile.isEmpty() || vault.isEmpty() || passwordFile.isEmpty()) return failMake(2, QStringLiteral("missing option"));
    QString problem;
    const std::optional<QString> password = readPasswordFile(passwordFile, problem);
    if (!password) return failMake(2, problem);
    QFile f(specFile);
    if (!f.open(QIODevice::ReadOnly)) return failMake(2, QStringLiteral("cannot read ") + specFile);
    Spec spec;
    try {
        spec = readWholeSpec(json::parseUtf8(f.readAll()));
    } catch (const std::exception& e) {
        return failMake(2, QStringLiteral("bad spec: ") + QString::fromUtf8(e.what()));
    }

    std::shared_ptr<VaultSession> session;
    try {
        VaultSession::Options open;
        open.vaultPath = vault;
        open.passwordPrompt = [pw = *password](QString text) { return answerWith(pw, text); };
        open.derivedIndex = VaultSession::DerivedIndexStart::off;
        session = waitForTask(VaultSession::open(std::move(open)));
    } catch (const std::exception& e) {
        if (errorCode(e) == ErrorCode::wrongPassword) return failMake(3, QStringLiteral("wrong password"));
        return failMake(1, QStringLiteral("cannot open the vault: ") + QString::fromUtf8(e.what()));
    }
    const std::vector<NoteSpec>& specs = spec.notes;
    int code = 0;
    try {
        for (std::size_t i = 0; i < specs.size(); ++i) {
            const NoteSpec& s = specs[i];
            notes::CreateRequest request;
            if (!s.title.isEmpty()) request.title = s.title;
            if (!s.body.isEmpty()) request.markdown = s.body;
            request.tagNames = s.tags;
            // The document states the kind, pin and paper too, so that a later rewrite of it
            // (a pin, a rename) keeps what the index says.
            request.options.kind = s.kind.value_or(QStringLiteral("note"));
            request.options.pinned = s.pinned.value_or(false);
            if (s.paper) request.options.paperStyle = *s.paper;
            const QString id = waitForTask(session->notes().create(std::move(request))).noteId;
            for (const auto& [name, path] : s.attachments) {
                QFile bytes(path);
                if (!bytes.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read the attachment file " + path.toStdString());
                waitForTask(session->store().saveAttachment(bytes.readAll(), id, name));
            }
            if (s.doc || s.decorations) {
                std::optional<json::Object> stored = waitForTask(session->notes().read(notes::ReadRequest{id, std::nullopt}));
                if (!stored) throw std::runtime_error("the new note does not read back");
                if (s.doc) (*stored)["doc"] = *s.doc;
                if (s.decorations) {
                    json::Value& meta = (*stored)["meta"];
                    if (!meta.is_object()) meta = json::Object();
                    meta.as_object()["decorations"] = *s.decorations;
                }
                waitForTask(session->notes().writeDocument(notes::WriteDocumentRequest{id, std::move(*stored)}));
            }
            if (s.notePassword) waitForTask(session->store().setNotePassword(id, *s.notePassword, s.notePasswordHint));
            if (s.hidden.value_or(false)) {
                notes::SetMetadataRequest hide;
                hide.noteId = id;
                hide.hidden = true;
                hide.notePassword = s.notePassword;
                waitForTask(session->notes().setMetadata(std::move(hide)));
            }
            EncryptedRepo::MutatorList edits;
            edits.emplace_back(id, [s](IndexRecord& r) {
                r.kind = s.kind.value_or(QStringLiteral("note"));  // the create door makes journals
                if (s.pinned) r.pinned = *s.pinned;
                if (s.hidden) r.hidden = *s.hidden;
                if (s.created) r.created = *s.created;
                if (s.updated) r.updated = *s.updated;
            });
            waitForTask(session->store().batchUpdateMeta(std::move(edits), true));
            json::Object line;
            line["index"] = std::int64_t(i);
            line["id"] = json::str(id);
            std::puts(json::writeUtf8(line).constData());
        }
        if (!agentMarkdown.isEmpty()) {
            // One more note, its Markdown read as an outside client's, through the note
            // service's api create (the Agent API's door).
            QFile md(agentMarkdown);
            if (!md.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + agentMarkdown.toStdString());
            ApiCreateOptions options;
            options.kind = QStringLiteral("note");
            const json::Object made = waitForTask(session->noteService().apiCreateNote(
                QString::fromUtf8(md.readAll()), std::nullopt, QFileInfo(agentMarkdown).completeBaseName(), std::move(options)));
            json::Object line;
            line["index"] = std::int64_t(specs.size());
            line["id"] = json::str(json::getString(made, "id"));
            std::puts(json::writeUtf8(line).constData());
        }
        TagServiceV2& tags = session->tags();
        for (const auto& [child, parents] : spec.tagParents) {
            const QString childId = tags.ensureTagSync(child);
            for (const QString& parent : parents) waitForTask(tags.addParent(childId, tags.ensureTagSync(parent)));
        }
        for (const auto& [from, to] : spec.tagRenames) {
            const std::optional<QString> id = tags.findTagId(from);
            if (!id) throw std::runtime_error("tagRenames: no tag named " + from.toStdString());
            waitForTask(tags.renameTag(*id, to));
        }
    } catch (const std::exception& e) {
        code = failMake(1, QString::fromUtf8(e.what()));
    }
    waitForTask(session->close());
    return code;
}

}  // namespace skerrow::bench
