// Notes carried into another vault through that vault's own store: what arrives, read back
// under the target's own password, and what a failed import leaves (nothing).

#include "enc_store_fixture.h"

#include "services/vault_transfer.h"
#include "utils/clock.h"
#include "utils/errors.h"

namespace skerrow::test {
namespace {

const QString kTargetPassword = QStringLiteral("another vault's password");
constexpr qint64 kMadeAt = 1'700'000'000'000;
constexpr qint64 kMovedAt = 1'700'000'500'000;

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
        EXPECT_EQ(doc->at("doc"), sourceDoc.at("doc"));
        EXPECT_EQ(doc->at("meta").as_object().at("decorations"), sourceDoc.at("meta").as_object().at("decorations"));
        EXPECT_EQ(doc->at("meta").as_object().at("created_at").to_number<std::int64_t>(),
                  keepCreated ? kMadeAt : kMovedAt);
        EXPECT_EQ(back->listAttachmentNames(newId), QStringList{QStringLiteral("sheet.pdf")});
        EXPECT_EQ(run(back->readAttachment(newId, QStringLiteral("sheet.pdf"), QStringLiteral("np"))), attachment_);
        EXPECT_EQ(back->readDecorationBlob(sha256Hex(decoration_)), decoration_);
    }
}

// The record is written before its document and attachments; when a later write fails, the
// import takes the record, the files and the decoration images it wrote out again, so the
// target shows no half note. An image the target had before stays: other notes may name it.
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

}  // namespace
}  // namespace skerrow::test
