// Notes carried into another vault through that vault's own store: what arrives, read back
// under the target's own password, and what a failed import leaves (nothing).

#include "enc_store_fixture.h"

#include "core/history/note_history_service.h"
#include "models/document/document_body.h"
#include "services/session/note_catalogue_target.h"
#include "services/vault_transfer.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/errors.h"

#include <QProcess>
#include <QSet>

namespace skerrow::test {
namespace {

const QString kTargetPassword = QStringLiteral("another vault's password");
constexpr qint64 kMadeAt = 1'700'000'000'000;
constexpr qint64 kMovedAt = 1'700'000'500'000;

// The blocks of a primary document in root order: their ids, and their type with their text.
QStringList rootIds(const json::Object& doc) {
    QStringList out;
    for (const json::Value& id : doc.at("doc").as_object().at("root").as_array())
        out << json::toQString(id.as_string());
    return out;
}
QStringList blockTexts(const json::Object& doc) {
    QStringList out;
    const json::Object& blocks = doc.at("doc").as_object().at("blocks").as_object();
    for (const QString& id : rootIds(doc)) {
        const json::Object& b = blocks.at(id.toStdString()).as_object();
        const json::Object* content = json::optObject(b, "content");
        out << json::stringOr(b, "type", {}) + QLatin1Char(':') +
                   (content ? json::stringOr(*content, "text", {}) : QString());
    }
    return out;
}
const json::Object& blockAt(const json::Object& doc, const QString& id) {
    return doc.at("doc").as_object().at("blocks").as_object().at(id.toStdString()).as_object();
}
QString textAt(const json::Object& o, std::initializer_list<std::string_view> path) {
    const json::Value* v = nullptr;
    const json::Object* at = &o;
    for (std::string_view key : path) {
        v = at->if_contains(key);
        if (!v) return {};
        if (v->is_object()) at = &v->as_object();
    }
    return v && v->is_string() ? json::toQString(v->as_string()) : QString();
}

class VaultTransferTest : public StoreTest {
protected:
    void SetUp() override {
        sourcePath_ = freshVaultCopy();
        targetPath_ = tmp_.file(QStringLiteral("target"));
        openVault(targetPath_, passwordScript(kTargetPassword));
    }

    // A note with a tag, an attachment, a decoration image and a note password.
    QString makeNote(EncryptedRepo& source) {
        const QString id =
            run(source.create(QStringLiteral("note"), {QStringLiteral("travel")}, QStringLiteral("Carried"))).id;
        json::Object doc = *run(source.readPrimaryJson(id));
        json::Object extras;
        extras["sha256"] = json::str(sha256Hex(decoration_));
        json::Object decoration;
        decoration["extras"] = extras;
        json::Array decorations;
        decorations.push_back(decoration);
        doc["meta"].as_object()["decorations"] = decorations;
        run(source.writePrimaryJson(id, doc));
        run(source.saveAttachment(attachment_, id, QStringLiteral("sheet.pdf")));
        run(source.writeDecorationBlob(sha256Hex(decoration_), decoration_));
        run(source.flushResourceRegistry());
        run(source.setNotePassword(id, QStringLiteral("np"), QStringLiteral("the usual")));
        return id;
    }

    QString sourcePath_;
    QString targetPath_;
    const QString kSelf = QStringLiteral("Carried");
    const QByteArray attachment_ = QByteArrayLiteral("%PDF-1.4 attachment bytes");
    const QByteArray decoration_ = QByteArrayLiteral("\x89PNG decoration bytes");
};

TEST_F(VaultTransferTest, TheTargetReopenedWithItsOwnPasswordHoldsTheWholeNote) {
    for (const bool keepCreated : {true, false}) {
        SCOPED_TRACE(keepCreated ? "keep creation date" : "new creation date");
        ScopedManualClock clock(kMadeAt);
        const std::shared_ptr<EncryptedRepo> source = openVault(freshVaultCopy());
        const QString id = makeNote(*source);
        const json::Object sourceDoc = *run(source->readPrimaryJson(id, QStringLiteral("np")));
        clock->setNowMs(kMovedAt);
        NoteExport exported = run(exportNoteFromVault(source, id, QStringLiteral("np")));
        std::shared_ptr<EncryptedRepo> target = run(openTransferTarget(targetPath_, kTargetPassword));
        const QString newId = run(importNoteToVault(std::move(exported), keepCreated, target));
        target.reset();

        const std::shared_ptr<EncryptedRepo> back = openVault(targetPath_, passwordScript(kTargetPassword));
        const std::optional<IndexRecord> record = back->findRecord(newId);
        ASSERT_TRUE(record);
        EXPECT_NE(newId, id);
        EXPECT_EQ(record->title, QStringLiteral("Carried"));
        EXPECT_EQ(record->tags, QStringList{QStringLiteral("travel")});
        EXPECT_EQ(record->created, keepCreated ? kMadeAt : kMovedAt);
        EXPECT_TRUE(back->hasNotePassword(newId));
        EXPECT_EQ(back->getNpHint(newId), QStringLiteral("the usual"));
        EXPECT_THROW(run(back->readPrimaryJson(newId)), std::exception);
        const std::optional<json::Object> doc = run(back->readPrimaryJson(newId, QStringLiteral("np")));
        ASSERT_TRUE(doc);
        EXPECT_EQ(json::toQString(doc->at("note_id").as_string()), newId);
        EXPECT_EQ(blockTexts(*doc), blockTexts(sourceDoc));
        EXPECT_EQ(doc->at("meta").as_object().at("decorations"), sourceDoc.at("meta").as_object().at("decorations"));
        EXPECT_EQ(doc->at("meta").as_object().at("created_at").to_number<std::int64_t>(),
                  keepCreated ? kMadeAt : kMovedAt);
        EXPECT_EQ(back->listAttachmentNames(newId), QStringList{QStringLiteral("sheet.pdf")});
        EXPECT_EQ(run(back->readAttachment(newId, QStringLiteral("sheet.pdf"), QStringLiteral("np"))), attachment_);
        EXPECT_EQ(back->readDecorationBlob(sha256Hex(decoration_)), decoration_);
    }
}

// The record becomes part of the target's index only in the save after its document and
// attachments; when that save fails, the import takes the files and the decoration images it
// wrote out again, so the target shows no half note. An image the target had before stays:
// other notes may name it.
TEST_F(VaultTransferTest, AFailedImportLeavesNoHalfNoteInTheTarget) {
    const std::shared_ptr<EncryptedRepo> source = openVault(sourcePath_);
    const QString id = makeNote(*source);
    NoteExport exported = run(exportNoteFromVault(source, id, QStringLiteral("np")));
    ASSERT_EQ(exported.decorations.size(), 1);
    for (const bool imageThereBefore : {false, true}) {
        SCOPED_TRACE(imageThereBefore);
        if (imageThereBefore) {
            const std::shared_ptr<EncryptedRepo> before = openVault(targetPath_, passwordScript(kTargetPassword));
            run(before->writeDecorationBlob(sha256Hex(decoration_), decoration_));
        }
        // The target's store fails its first index write once the note's attachment is written
        // (after the record, the document and the attachment are there); later writes succeed.
        auto failed = std::make_shared<bool>(false);
        EncryptedRepo::AtomicWrite inner = EncryptedRepo::fileAtomicWrite();
        const QString attachments = targetPath_ + QStringLiteral("/notes/attachments");
        EncryptedRepo::AtomicWrite failing = [failed, inner, attachments](QString path, QString text) {
            const bool attachmentWritten =
                QDirIterator(attachments, QDir::Files, QDirIterator::Subdirectories).hasNext();
            if (!*failed && attachmentWritten && path.endsWith(QStringLiteral("index.json.enc"))) {
                *failed = true;
                throw IoError(QStringLiteral("disk full"));
            }
            return inner(path, text);
        };
        std::shared_ptr<EncryptedRepo> target = makeRepo(passwordScript(kTargetPassword), failing);
        run(target->init(targetPath_));
        EXPECT_THROW(run(importNoteToVault(exported, false, target)), IoError);
        ASSERT_TRUE(*failed);
        EXPECT_TRUE(run(target->list()).isEmpty());
        target.reset();

        const std::shared_ptr<EncryptedRepo> back = openVault(targetPath_, passwordScript(kTargetPassword));
        EXPECT_TRUE(run(back->list()).isEmpty());
        EXPECT_EQ(QDir(targetPath_ + QStringLiteral("/notes")).entryList(QDir::Files), QStringList());
        EXPECT_FALSE(QDirIterator(attachments, QDir::Files, QDirIterator::Subdirectories).hasNext());
        EXPECT_EQ(back->readDecorationBlob(sha256Hex(decoration_)).has_value(), imageThereBefore);
        EXPECT_EQ(QDir(targetPath_ + QStringLiteral("/decoration_blobs")).entryList(QDir::Files).size(),
                  imageThereBefore ? 1 : 0);
        // The source keeps its note.
        EXPECT_TRUE(source->findRecord(id));
        EXPECT_FALSE(source->findRecord(id)->trashed);
    }
}

// The copy's history in the target begins with its document as it stays there (its own id,
// readable under its note password), and the source vault holds no history of the copy.
TEST_F(VaultTransferTest, TheCopysHistoryInTheTargetBeginsWithItsDocument) {
    const std::shared_ptr<EncryptedRepo> source = openVault(sourcePath_);
    const QString id = makeNote(*source);
    NoteExport exported = run(exportNoteFromVault(source, id, QStringLiteral("np")));
    std::shared_ptr<EncryptedRepo> target = run(openTransferTarget(targetPath_, kTargetPassword));
    const QString newId = run(importNoteToVault(std::move(exported), false, target));
    target.reset();

    TargetVaultCatalogue back(openVault(targetPath_, passwordScript(kTargetPassword)));
    back.rememberNotePassword(newId, QStringLiteral("np"));
    const json::Object stored = *run(back.read(newId));
    const HistoryMeta listed = run(back.history().getHistory(targetPath_, newId));
    ASSERT_EQ(listed.snapshots.size(), 1);
    const json::Object first = run(back.history().loadSnapshot(listed.snapshots.front().filename, newId, targetPath_));
    EXPECT_EQ(textAt(first, {"note_id"}), newId);
    EXPECT_EQ(blockTexts(first), blockTexts(stored));
    EXPECT_EQ(rootIds(first), rootIds(stored));
    // Locked as the note is: without its password the entry does not open.
    TargetVaultCatalogue stranger(openVault(targetPath_, passwordScript(kTargetPassword)));
    EXPECT_ANY_THROW(run(stranger.history().loadSnapshot(listed.snapshots.front().filename, newId, targetPath_)));
    EXPECT_FALSE(fileio::entryExists(NoteHistoryService::historyDir(sourcePath_, newId)));
}

// A transfer that fails midway leaves the target as it was (no note, no note file, no
// attachment, no history) and the source note where it was: an attachment of the source that
// does not read stops the export, and a failure of any of the target's index writes once the
// note is there (its own save, its note password) takes the note and its history out again.
TEST_F(VaultTransferTest, ATransferFailingMidwayLeavesTheTargetWholeAndTheSourceUntouched) {
    const QString attachments = targetPath_ + QStringLiteral("/notes/attachments");
    auto targetAsBefore = [&] {
        const std::shared_ptr<EncryptedRepo> back = openVault(targetPath_, passwordScript(kTargetPassword));
        EXPECT_TRUE(run(back->list()).isEmpty());
        EXPECT_EQ(QDir(targetPath_ + QStringLiteral("/notes")).entryList(QDir::Files), QStringList());
        EXPECT_FALSE(QDirIterator(attachments, QDir::Files, QDirIterator::Subdirectories).hasNext());
        EXPECT_EQ(QDir(targetPath_ + QStringLiteral("/history")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList());
    };
    {
        SCOPED_TRACE("an attachment that does not read");
        const QString brokenPath = freshVaultCopy();
        const std::shared_ptr<EncryptedRepo> broken = openVault(brokenPath);
        const QString id = makeNote(*broken);
        for (QDirIterator it(brokenPath + QStringLiteral("/notes/attachments/") + id, QDir::Files); it.hasNext();) {
            QFile f(it.next());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(R"({"nonce":"AAAA","mac":"AAAA","ct":"AAAA"})");
        }
        EXPECT_ANY_THROW(run(exportNoteFromVault(broken, id, QStringLiteral("np"))));
        targetAsBefore();
        EXPECT_FALSE(broken->findRecord(id)->trashed);
        EXPECT_TRUE(broken->primaryJsonExists(id));
    }
    const std::shared_ptr<EncryptedRepo> source = openVault(sourcePath_);
    const QString id = makeNote(*source);
    const json::Object sourceDoc = *run(source->readPrimaryJson(id, QStringLiteral("np")));
    NoteExport exported = run(exportNoteFromVault(source, id, QStringLiteral("np")));
    // The k-th index write of the target after the note's attachment is there fails, for each k
    // until the transfer has no index write left to fail.
    bool done = false;
    for (int k = 1; k <= 10 && !done; ++k) {
        SCOPED_TRACE(k);
        auto seen = std::make_shared<int>(0);
        EncryptedRepo::AtomicWrite inner = EncryptedRepo::fileAtomicWrite();
        EncryptedRepo::AtomicWrite failing = [seen, k, inner, attachments](QString path, QString text) {
            if (QDirIterator(attachments, QDir::Files, QDirIterator::Subdirectories).hasNext() &&
                path.endsWith(QStringLiteral("index.json.enc")) && ++*seen == k)
                throw IoError(QStringLiteral("disk full"));
            return inner(path, text);
        };
        std::shared_ptr<EncryptedRepo> target = makeRepo(passwordScript(kTargetPassword), failing);
        run(target->init(targetPath_));
        try {
            const QString newId = run(importNoteToVault(exported, false, target));
            done = true;
            EXPECT_GT(k, 1) << "the note's own save never failed";
            EXPECT_TRUE(target->hasNotePassword(newId));
        } catch (const IoError&) {
            target.reset();
            targetAsBefore();
        }
        EXPECT_EQ(*run(source->readPrimaryJson(id, QStringLiteral("np"))), sourceDoc);
        EXPECT_FALSE(source->findRecord(id)->trashed);
    }
    EXPECT_TRUE(done);
}

// Only a folder where something can tell a wrong password from the right one may be written
// into under a typed password.
TEST_F(VaultTransferTest, OnlyAFolderThatCanCheckAPasswordIsATarget) {
    const QString bare = tmp_.file(QStringLiteral("bare"));
    QDir().mkpath(bare);
    ASSERT_TRUE(QFile::copy(targetPath_ + QStringLiteral("/mk.json"), bare + QStringLiteral("/mk.json")));
    const QString garbled = tmp_.file(QStringLiteral("garbled"));
    QDir().mkpath(garbled);
    ASSERT_TRUE(QFile::copy(targetPath_ + QStringLiteral("/mk.json"), garbled + QStringLiteral("/mk.json")));
    {
        QFile index(garbled + QStringLiteral("/index.json.enc"));
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        index.write("not an index");
    }
    const struct {
        const char* name;
        QString path;
        bool checkable;
    } cases[] = {
        {"a made vault", targetPath_, true},
        {"an empty folder", tmp_.file(QStringLiteral("empty")), false},
        {"only a key file", bare, false},
        {"a key file and a garbled index", garbled, false},
    };
    for (const auto& c : cases) EXPECT_EQ(EncryptedRepo::passwordCanBeChecked(c.path), c.checkable) << c.name;
    // Such a folder indeed takes any password: the reason it is refused.
    EXPECT_TRUE(run(EncryptedRepo::verifyPasswordForVault(bare, QStringLiteral("any guess"))));
}

// The live notes of a vault folder titled so, read back under its own password.
QStringList liveCopies(const QString& vault, const QString& password, const QString& title) {
    const std::shared_ptr<EncryptedRepo> back = openVault(vault, passwordScript(password));
    QStringList out;
    for (const IndexRecord& r : run(back->list()))
        if (r.title == title) out << r.id;
    return out;
}

// A move killed at every one of its file writes, then tried again as a user would (unless the
// source note had already left for the trash): the target never shows a copy without its
// attachment, and after the retry it holds exactly one whole copy.
TEST_F(VaultTransferTest, AMoveKilledAtAnyWriteThenTriedAgainLeavesOneWholeCopy) {
    const QString child = QStringLiteral(SKERROW_TEST_BIN_DIR "/vault_jobs_child");
    ASSERT_TRUE(QFile::exists(child));
    const QString pristineSource = tmp_.file(QStringLiteral("pristine-source"));
    const QString pristineTarget = tmp_.file(QStringLiteral("pristine-target"));
    QString id;
    {
        const std::shared_ptr<EncryptedRepo> source = openVault(sourcePath_);
        id = run(source->create(QStringLiteral("note"), {QStringLiteral("travel")}, QStringLiteral("Carried"))).id;
        run(source->saveAttachment(attachment_, id, QStringLiteral("sheet.pdf")));
        run(source->flushResourceRegistry());
    }
    copyTree(sourcePath_, pristineSource);
    copyTree(targetPath_, pristineTarget);
    // Moves run four at a time, each between its own two folders (a sanitizer build spends most
    // of the sweep starting and ending them; more at once would crowd the memory the test programs
    // beside it need); each answers whether it ended whole, and its output.
    struct Move {
        QString source, target;
        int killAt = 0;
    };
    auto moveAll = [&](const QList<Move>& moves) {
        QList<std::pair<bool, QString>> out;
        constexpr qsizetype width = 4;
        for (qsizetype first = 0; first < moves.size(); first += width) {
            std::vector<std::unique_ptr<QProcess>> procs;
            for (qsizetype i = first; i < std::min(moves.size(), first + width); ++i) {
                const Move& m = moves[i];
                auto& proc = procs.emplace_back(std::make_unique<QProcess>());
                proc->setProcessChannelMode(QProcess::MergedChannels);
                proc->start(child, {QStringLiteral("move"), m.source, kVaultPassword, id, m.target, kTargetPassword,
                                    QString::number(m.killAt)});
            }
            for (const auto& proc : procs) {
                EXPECT_TRUE(proc->waitForStarted());
                EXPECT_TRUE(proc->waitForFinished(-1));
                out.append({proc->exitStatus() == QProcess::NormalExit && proc->exitCode() == 0,
                            QString::fromLocal8Bit(proc->readAllStandardOutput())});
            }
        }
        return out;
    };
    auto wholeCopy = [&](const QString& target, const QString& copyId) {
        const std::shared_ptr<EncryptedRepo> back = openVault(target, passwordScript(kTargetPassword));
        EXPECT_EQ(back->listAttachmentNames(copyId), QStringList{QStringLiteral("sheet.pdf")});
        EXPECT_EQ(run(back->readAttachment(copyId, QStringLiteral("sheet.pdf"))), attachment_);
        EXPECT_TRUE(run(back->readPrimaryJson(copyId)));
    };

    // An uncut move, to count its writes.
    int steps = 0;
    {
        const QString s = tmp_.file(QStringLiteral("count/source")), t = tmp_.file(QStringLiteral("count/target"));
        copyTree(pristineSource, s);
        copyTree(pristineTarget, t);
        const auto [ok, said] = moveAll({{s, t, 0}}).front();
        ASSERT_TRUE(ok) << said.toStdString();
        steps = said.section(QStringLiteral("steps "), 1).trimmed().toInt();
        ASSERT_GT(steps, 5);
        const QStringList copies = liveCopies(t, kTargetPassword, QStringLiteral("Carried"));
        ASSERT_EQ(copies.size(), 1);
        wholeCopy(t, copies.front());
    }
    QList<Move> killed;
    for (int k = 1; k <= steps; ++k) {
        const QString s = tmp_.file(QStringLiteral("r%1/source").arg(k)),
                      t = tmp_.file(QStringLiteral("r%1/target").arg(k));
        copyTree(pristineSource, s);
        copyTree(pristineTarget, t);
        killed.append({s, t, k});
    }
    const auto killedEnds = moveAll(killed);
    QList<Move> retries;
    QList<QStringList> leftBefore;
    for (int k = 1; k <= steps; ++k) {
        SCOPED_TRACE(k);
        const Move& m = killed[k - 1];
        ASSERT_FALSE(killedEnds[k - 1].first) << "not killed";
        // What the kill left, once the target is opened again: no copy, or a whole one.
        const QStringList left = liveCopies(m.target, kTargetPassword, QStringLiteral("Carried"));
        ASSERT_LE(left.size(), 1);
        if (!left.isEmpty()) wholeCopy(m.target, left.front());
        bool movable = false;
        {
            // Killed inside the source's own move to the trash, the note may be on its way
            // there: not one to move again.
            const std::shared_ptr<EncryptedRepo> src = openVault(m.source);
            movable = src->findRecord(id) && !src->findRecord(id)->trashed && src->primaryJsonExists(id);
        }
        if (!movable) {
            EXPECT_EQ(left.size(), 1) << "the source left without its copy";
            continue;
        }
        retries.append({m.source, m.target, 0});
        leftBefore.append(left);
    }
    // Each tried again as a user would.
    const auto retryEnds = moveAll(retries);
    for (qsizetype i = 0; i < retries.size(); ++i) {
        SCOPED_TRACE(retries[i].target.toStdString());
        const auto& [ok, said] = retryEnds[i];
        ASSERT_TRUE(ok) << said.toStdString();
        const QStringList after = liveCopies(retries[i].target, kTargetPassword, QStringLiteral("Carried"));
        ASSERT_EQ(after.size(), 1);
        wholeCopy(retries[i].target, after.front());
        if (!leftBefore[i].isEmpty()) {
            EXPECT_EQ(after.front(), leftBefore[i].front());
        }
        // Done: nothing of the transfer stays in the target.
        EXPECT_FALSE(fileio::entryExists(retries[i].target + QStringLiteral("/.transfers")));
    }
}

// A note whose blocks name each other: a caption its image, a reference block, a wiki link and
// an embed of its own blocks, a decoration anchored to one. Each copy gets block ids of its
// own (shared with neither the source nor the other copy), its references follow them, and it
// carries the time it was made.
TEST_F(VaultTransferTest, EachCopyHasBlockIdsOfItsOwnThatItsReferencesFollow) {
    ScopedManualClock clock(kMadeAt);
    const std::shared_ptr<EncryptedRepo> source = openVault(sourcePath_);
    const QString id = run(source->create(QStringLiteral("note"), {}, kSelf)).id;
    json::Object doc = *run(source->readPrimaryJson(id));
    auto block = [](const char* bid, const char* type, const QString& text, json::Object attrs = {},
                    json::Array spans = {}) {
        json::Object content{{"text", json::str(text)}, {"spans", std::move(spans)}};
        return json::Object{{"id", bid}, {"type", type}, {"content", std::move(content)}, {"attrs", std::move(attrs)}};
    };
    json::Object wikiData{{"target", json::str(kSelf + QStringLiteral("#^b-head"))}, {"targetNoteId", json::str(id)}};
    json::Array wiki{json::Object{{"kind", "wiki"}, {"start", 4}, {"end", 20}, {"data", std::move(wikiData)}}};
    const std::vector<json::Object> blocks = {
        block("b-head", "heading", QStringLiteral("Plan"), {{"level", 2}}),
        block("b-img", "image", QString(), {{"width", 300}}),
        block("b-cap", "image_caption", QStringLiteral("The map"), {{"for_node_id", "b-img"}}),
        block("b-ref", "ref_block", QStringLiteral("see the plan"),
              {{"ref_mode", "reference"}, {"target_note_id", json::str(id)}, {"target_block_id", "b-head"}}),
        block("b-link", "paragraph", QStringLiteral("See [[Carried#^b-head]]"), {}, std::move(wiki)),
        block("b-embed", "embed", QString(), {{"target", json::str(kSelf + QStringLiteral("#^b-cap?preview=full"))}}),
    };
    doc["doc"] = doc::bodyOf(blocks);
    json::Object& meta = doc["meta"].as_object();
    meta["updated_at"] = kMadeAt;
    json::Object anchor{{"block_id", "b-img"}, {"rel", "after"}, {"dx", 0}, {"dy", 0}};
    meta["decorations"] = json::Array{json::Object{{"id", "d1"}, {"anchor", std::move(anchor)}}};
    run(source->writePrimaryJson(id, doc));
    const json::Object sourceDoc = *run(source->readPrimaryJson(id));
    ASSERT_EQ(rootIds(sourceDoc).size(), 6);

    QList<json::Object> copies;
    QStringList copyIds;
    for (const qint64 at : {kMovedAt, kMovedAt + 60'000}) {
        clock->setNowMs(at);
        NoteExport exported = run(exportNoteFromVault(source, id, std::nullopt));
        std::shared_ptr<EncryptedRepo> target = run(openTransferTarget(targetPath_, kTargetPassword));
        const QString sourceVault = exported.sourceVaultId;
        copyIds << run(importNoteToVault(exported, true, target));
        if (copyIds.size() == 1) {
            // As though the first try had been killed before its references were turned to the
            // copy: the retry finds the copy and turns them.
            json::Object cut = *run(target->readPrimaryJson(copyIds[0]));
            for (auto& m : cut.at("doc").as_object().at("blocks").as_object())
                if (json::Value* attrs = m.value().as_object().if_contains("attrs");
                    attrs && attrs->as_object().contains("target_note_id"))
                    attrs->as_object()["target_note_id"] = json::str(id);
            run(target->writePrimaryJson(copyIds[0], cut));
            EXPECT_EQ(run(importNoteToVault(exported, true, target)), copyIds[0]);
        }
        run(finishNoteTransfer(target, sourceVault, id));
    }
    const std::shared_ptr<EncryptedRepo> back = openVault(targetPath_, passwordScript(kTargetPassword));
    for (const QString& copyId : std::as_const(copyIds)) copies << *run(back->readPrimaryJson(copyId));

    const QStringList sourceIds = rootIds(sourceDoc);
    QSet<QString> seen(sourceIds.begin(), sourceIds.end());
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        const json::Object& copy = copies[c];
        const QStringList ids = rootIds(copy);
        ASSERT_EQ(ids.size(), 6);
        for (const QString& b : ids) {
            EXPECT_FALSE(seen.contains(b)) << b.toStdString();
            seen.insert(b);
            EXPECT_EQ(textAt(blockAt(copy, b), {"id"}), b);
        }
        EXPECT_EQ(blockTexts(copy), blockTexts(sourceDoc));
        // Root order: heading, image, caption, reference, link, embed.
        EXPECT_EQ(textAt(blockAt(copy, ids[2]), {"attrs", "for_node_id"}), ids[1]);
        EXPECT_EQ(textAt(blockAt(copy, ids[3]), {"attrs", "target_block_id"}), ids[0]);
        EXPECT_EQ(textAt(blockAt(copy, ids[3]), {"attrs", "target_note_id"}), copyIds[c]);
        const json::Object& span =
            blockAt(copy, ids[4]).at("content").as_object().at("spans").as_array()[0].as_object();
        EXPECT_EQ(textAt(span, {"data", "target"}), kSelf + QStringLiteral("#^") + ids[0]);
        EXPECT_EQ(textAt(span, {"data", "targetNoteId"}), copyIds[c]);
        EXPECT_EQ(textAt(blockAt(copy, ids[5]), {"attrs", "target"}),
                  kSelf + QStringLiteral("#^") + ids[2] + QStringLiteral("?preview=full"));
        const json::Object& m = copy.at("meta").as_object();
        EXPECT_EQ(textAt(m.at("decorations").as_array()[0].as_object(), {"anchor", "block_id"}), ids[1]);
        EXPECT_EQ(m.at("updated_at").to_number<std::int64_t>(), c == 0 ? kMovedAt : kMovedAt + 60'000);
        EXPECT_EQ(m.at("created_at").to_number<std::int64_t>(),
                  sourceDoc.at("meta").as_object().at("created_at").to_number<std::int64_t>());
    }
    // The source note is as it was.
    EXPECT_EQ(*run(source->readPrimaryJson(id)), sourceDoc);
}

// A transfer cut short after its copy became a note, but before the note password was set on
// it, is completed by the retry: one copy, locked as the source note was.
TEST_F(VaultTransferTest, ARetryFinishesTheCopyAnEarlierTryLeftAndMakesNoSecond) {
    const std::shared_ptr<EncryptedRepo> source = openVault(sourcePath_);
    const QString id = makeNote(*source);
    NoteExport exported = run(exportNoteFromVault(source, id, QStringLiteral("np")));
    std::shared_ptr<EncryptedRepo> target = run(openTransferTarget(targetPath_, kTargetPassword));
    const QString first = run(importNoteToVault(exported, true, target));
    // As though the first try had been killed before its note password was set.
    run(target->clearNotePassword(first, QStringLiteral("np")));
    ASSERT_FALSE(target->hasNotePassword(first));
    target = run(openTransferTarget(targetPath_, kTargetPassword));
    EXPECT_EQ(run(importNoteToVault(exported, true, target)), first);
    EXPECT_TRUE(target->hasNotePassword(first));
    EXPECT_EQ(run(target->list()).size(), 1);
    // A copy that lost an attachment is no copy: the retry writes a whole one in its place.
    QDir(targetPath_ + QStringLiteral("/notes/attachments/") + first).removeRecursively();
    const QString second = run(importNoteToVault(exported, true, target));
    EXPECT_NE(second, first);
    EXPECT_FALSE(target->findRecord(first) && !target->findRecord(first)->trashed);
    EXPECT_EQ(run(target->readAttachment(second, QStringLiteral("sheet.pdf"), QStringLiteral("np"))), attachment_);
    // Once the transfer is finished, copying the note again makes a second copy, as asked.
    run(finishNoteTransfer(target, exported.sourceVaultId, id));
    const QString third = run(importNoteToVault(exported, true, target));
    EXPECT_NE(third, second);
    EXPECT_EQ(run(target->list()).size(), 2);
}

}  // namespace
}  // namespace skerrow::test
