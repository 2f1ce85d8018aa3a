// Note content under note data keys, and note passwords.

#include "config/error_messages.h"
#include "enc_store_fixture.h"

#include "models/primary_note_document.h"
#include "utils/clock.h"
#include "utils/errors.h"

#include <QRegularExpression>

namespace skerrow::test {
namespace {

class StoreNotesTest : public StoreTest {
protected:
    void SetUp() override {
        vault_ = freshVaultCopy();
        repo_ = openVault(vault_);
    }

    QString noteFile(const QString& id, const char* suffix = ".json.enc") const {
        return vault_ + QStringLiteral("/notes/") + id + QLatin1String(suffix);
    }

    // A primary document whose compact JSON text has exactly `length` characters.
    static json::Object docOfLength(const QString& id, qsizetype length) {
        json::Object doc = primaryDocumentSkeleton(id, QStringLiteral("T"), QStringLiteral("note"), 1, QStringLiteral("b"));
        doc.emplace("pad", "");
        const qsizetype base = json::write(doc).size();
        doc["pad"] = json::str(QString(length - base, QLatin1Char('x')));
        EXPECT_EQ(json::write(doc).size(), length);
        return doc;
    }

    QString vault_;
    std::shared_ptr<EncryptedRepo> repo_;
};

TEST_F(StoreNotesTest, CreateWritesAFirstDocumentOrALegacyTextAndPutsTheRecordFirst) {
    ScopedManualClock clock(1'700'000'123'000);
    const IndexRecord a = run(repo_->create(QStringLiteral("task"), {QStringLiteral("t1")}, QStringLiteral("Empty")));
    EXPECT_TRUE(QFileInfo::exists(noteFile(a.id)));
    EXPECT_FALSE(QFileInfo::exists(noteFile(a.id, ".md.enc")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                    .match(a.id)
                    .hasMatch());
    EXPECT_EQ(a.created, clock->nowMs());
    EXPECT_EQ(a.kind, QStringLiteral("task"));
    EXPECT_TRUE(a.hasWrap("mk"));
    const json::Object doc = *run(repo_->readPrimaryJson(a.id));
    EXPECT_EQ(json::getString(doc, "note_id"), a.id);
    const json::Object* meta = json::optObject(doc, "meta");
    ASSERT_TRUE(meta);
    EXPECT_EQ(json::getString(*meta, "title"), QStringLiteral("Empty"));
    EXPECT_EQ(json::getString(*meta, "kind"), QStringLiteral("task"));
    EXPECT_EQ(json::getInt(*meta, "created_at"), clock->nowMs());

    const IndexRecord b = run(repo_->create(QStringLiteral("note"), {}, QStringLiteral("Text"), QStringLiteral("---\ntitle: Text\n---\nbody")));
    EXPECT_FALSE(QFileInfo::exists(noteFile(b.id)));
    EXPECT_TRUE(QFileInfo::exists(noteFile(b.id, ".md.enc")));
    EXPECT_EQ(run(repo_->readPlain(b.id)), QStringLiteral("---\ntitle: Text\n---\nbody"));
    EXPECT_FALSE(run(repo_->readPrimaryJson(b.id)).has_value());

    EXPECT_EQ(repo_->records().first().id, b.id);
    EXPECT_EQ(repo_->records().last().id, a.id);
    const json::Object index = decryptIndex(vault_);
    EXPECT_EQ(json::asArray(index.at("items"), "items").size(), 2u);
}

TEST_F(StoreNotesTest, DocumentsRoundTripOnBothSidesOfTheWorkerThreshold) {
    const QString id = run(repo_->create(QStringLiteral("note"), {}, QStringLiteral("T"))).id;
    for (qsizetype length : {qsizetype(5120), qsizetype(5121), qsizetype(200000)}) {
        const json::Object doc = docOfLength(id, length);
        run(repo_->writePrimaryJson(id, doc));
        const QString file = QString::fromUtf8(readFile(noteFile(id)));
        const json::Object box = json::parseObject(file);
        EXPECT_EQ(box.begin()->key(), "nonce") << length;  // SecretBox JSON, compact
        EXPECT_EQ(json::write(*run(repo_->readPrimaryJson(id))), json::write(doc)) << length;
        EXPECT_EQ(json::write(*repo_->decryptPrimaryJsonFile(id, noteFile(id))), json::write(doc)) << length;
    }
    EXPECT_FALSE(QFileInfo::exists(noteFile(id, ".json.enc.tmp")));

    // The pre-encoded text is what gets encrypted.
    run(repo_->writePrimaryJson(id, json::Object{}, json::write(docOfLength(id, 1000))));
    EXPECT_EQ(json::write(*run(repo_->readPrimaryJson(id))).size(), 1000);

    const std::optional<QString> sealed = repo_->encryptPrimaryJsonContent(id, docOfLength(id, 1100));
    ASSERT_TRUE(sealed.has_value());
    writeFile(tmp_.file(QStringLiteral("other.enc")), sealed->toUtf8());
    EXPECT_EQ(json::write(*repo_->decryptPrimaryJsonFile(id, tmp_.file(QStringLiteral("other.enc")))).size(), 1100);
    EXPECT_FALSE(repo_->decryptPrimaryJsonFile(id, tmp_.file(QStringLiteral("missing.enc"))).has_value());
    EXPECT_FALSE(repo_->encryptPrimaryJsonContent(QStringLiteral("unknown"), docOfLength(id, 1100)).has_value());
}

TEST_F(StoreNotesTest, WritesOfOneNoteApplyInCallOrder) {
    const QString id = run(repo_->create(QStringLiteral("note"), {}, QStringLiteral("T"))).id;
    // The first write is large (encrypted on a worker), the second small: the second must win.
    std::vector<QCoro::Task<void>> writes;
    writes.push_back(repo_->writePrimaryJson(id, docOfLength(id, 400000)));
    writes.push_back(repo_->writePrimaryJson(id, docOfLength(id, 1000)));
    writes.push_back(repo_->writePrimaryJson(id, docOfLength(id, 200000)));
    writes.push_back(repo_->writePrimaryJson(id, docOfLength(id, 2000)));
    for (auto& w : writes) run(std::move(w));
    EXPECT_EQ(json::write(*run(repo_->readPrimaryJson(id))).size(), 2000);
    EXPECT_FALSE(QFileInfo::exists(noteFile(id, ".json.enc.tmp")));
}

TEST_F(StoreNotesTest, WriteUpdatesTheIndexOnlyWhenAskedTo) {
    ScopedManualClock clock(1'700'000'000'000);
    const QString id = run(repo_->create(QStringLiteral("note"), {}, QStringLiteral("T"))).id;
    const QString indexPath = vault_ + QStringLiteral("/index.json.enc");
    const QByteArray before = readFile(indexPath);
    clock->advance(1000);
    run(repo_->writePrimaryJson(id, docOfLength(id, 1200)));
    EXPECT_EQ(readFile(indexPath), before);

    run(repo_->writePrimaryJson(id, docOfLength(id, 1200), std::nullopt,
                                [](IndexRecord& r) { r.title = QStringLiteral("Silent"); }, /*silent=*/true));
    EXPECT_EQ(repo_->records().first().title, QStringLiteral("Silent"));
    EXPECT_EQ(repo_->records().first().updated, clock->nowMs() - 1000);

    run(repo_->writePrimaryJson(id, docOfLength(id, 1200), std::nullopt,
                                [](IndexRecord& r) { r.title = QStringLiteral("Loud"); }));
    EXPECT_EQ(repo_->records().first().updated, clock->nowMs());
    const json::Object index = decryptIndex(vault_);
    EXPECT_EQ(json::getString(json::asArray(index.at("items"), "items").at(0).as_object(), "title"), QStringLiteral("Loud"));
}

TEST_F(StoreNotesTest, ReaderRefusesDocumentsOfAnotherFormat) {
    const QString id = run(repo_->create(QStringLiteral("note"), {}, QStringLiteral("T"))).id;
    run(repo_->writePrimaryJson(id, json::parseObject(QStringLiteral(R"({"note_id":"x"})"))));
    EXPECT_EQ(errorOf<StateError>(repo_->readPrimaryJson(id)),
              QStringLiteral("Unknown schema: null (expected qvnote.primary or blocks_v1_primary)"));
    run(repo_->writePrimaryJson(id, json::parseObject(QStringLiteral(R"({"schema":"blocks_v1_primary"})"))));
    EXPECT_TRUE(run(repo_->readPrimaryJson(id)).has_value());
}

TEST_F(StoreNotesTest, NotePasswordLocksReadsButNotWrites) {
    const IndexRecord note = run(repo_->create(QStringLiteral("note"), {}, QStringLiteral("Secret")));
    const QString id = note.id;
    run(repo_->writePrimaryJson(id, docOfLength(id, 1300)));
    const QByteArray content = readFile(noteFile(id));

    run(repo_->setNotePassword(id, QStringLiteral("np-1"), QStringLiteral("  first pet  ")));
    EXPECT_EQ(readFile(noteFile(id)), content);  // a second wrap, not a re-encryption
    const IndexRecord& r = repo_->records().first();
    EXPECT_TRUE(r.hasNp);
    EXPECT_TRUE(r.hasWrap("mk"));
    EXPECT_EQ(r.npHint(), QStringLiteral("first pet"));
    QStringList npKeys;
    const json::Object npWrap = *r.wrap("np");
    for (const auto& m : npWrap) npKeys.push_back(json::toQString(m.key()));
    EXPECT_EQ(npKeys, (QStringList{"ct", "nonce", "mac", "salt", "iter"}));
    EXPECT_EQ(json::getInt(*r.wrap("np"), "iter"), 200000);
    EXPECT_TRUE(repo_->hasNotePassword(id));
    EXPECT_EQ(repo_->getNpHint(id), QStringLiteral("first pet"));
    // The saved index carries the wrap too.
    const json::Object index = decryptIndex(vault_);
    EXPECT_TRUE(json::getBool(json::asArray(index.at("items"), "items").at(0).as_object(), "has_np"));

    EXPECT_EQ(codeOf(repo_->readPrimaryJson(id)), ErrorCode::notePasswordRequired);
    EXPECT_EQ(codeOf(repo_->readPrimaryJson(id, QStringLiteral("nope"))), ErrorCode::wrongNotePassword);
    EXPECT_EQ(errorOf<StateError>(repo_->readPrimaryJson(id, QStringLiteral("nope"))), QStringLiteral("NP_BAD_PASSWORD"));
    EXPECT_EQ(json::write(*run(repo_->readPrimaryJson(id, QStringLiteral("np-1")))), json::write(docOfLength(id, 1300)));

    // A derived note-password key opens it too; a wrong or malformed one does not.
    const json::Object np = *r.wrap("np");
    crypto::MkKdfParams params;
    params.salt = json::getString(np, "salt");
    params.iter = 200000;
    const QString keyB64 = crypto::b64(crypto::deriveMkSync(QStringLiteral("np-1"), params).bytes());
    EXPECT_TRUE(run(repo_->readPrimaryJson(id, std::nullopt, keyB64)).has_value());
    EXPECT_EQ(codeOf(repo_->readPrimaryJson(id, std::nullopt, crypto::b64(crypto::randBytes(32)))), ErrorCode::wrongNotePassword);
    EXPECT_EQ(codeOf(repo_->readPrimaryJson(id, std::nullopt, QStringLiteral("%%%"))), ErrorCode::wrongNotePassword);

    // Writers and sync helpers go through the master key.
    run(repo_->writePrimaryJson(id, docOfLength(id, 1500)));
    EXPECT_TRUE(repo_->decryptPrimaryJsonFile(id, noteFile(id)).has_value());
    EXPECT_TRUE(repo_->encryptPrimaryJsonContent(id, docOfLength(id, 1400)).has_value());

    // A password for a note that has none.
    const QString open = run(repo_->create(QStringLiteral("note"), {}, QStringLiteral("Open"))).id;
    EXPECT_EQ(errorOf<StateError>(repo_->readPrimaryJson(open, QStringLiteral("x"))), QStringLiteral("This note is not locked"));
    EXPECT_TRUE(run(repo_->readPrimaryJson(open, std::nullopt, keyB64)).has_value());  // a key for an open note is ignored
}

TEST_F(StoreNotesTest, ChangingOrClearingANotePasswordNeedsTheCurrentOne) {
    const QString id = run(repo_->create(QStringLiteral("note"), {}, QStringLiteral("N"))).id;
    run(repo_->setNotePassword(id, QStringLiteral("one"), std::nullopt));
    const QString firstSalt = json::getString(*repo_->records().first().wrap("np"), "salt");

    EXPECT_EQ(codeOf(repo_->setNotePassword(id, QStringLiteral("two"), std::nullopt)), ErrorCode::notePasswordRequired);
    EXPECT_EQ(codeOf(repo_->setNotePassword(id, QStringLiteral("two"), std::nullopt, QStringLiteral("bad"))), ErrorCode::wrongNotePassword);
    EXPECT_EQ(codeOf(repo_->clearNotePassword(id)), ErrorCode::notePasswordRequired);
    EXPECT_EQ(codeOf(repo_->clearNotePassword(id, QStringLiteral("bad"))), ErrorCode::wrongNotePassword);
    EXPECT_TRUE(repo_->hasNotePassword(id));

    run(repo_->setNotePassword(id, QStringLiteral("two"), QStringLiteral("   "), QStringLiteral("one")));
    EXPECT_NE(json::getString(*repo_->records().first().wrap("np"), "salt"), firstSalt);
    EXPECT_FALSE(repo_->getNpHint(id).has_value());
    EXPECT_EQ(codeOf(repo_->readPrimaryJson(id, QStringLiteral("one"))), ErrorCode::wrongNotePassword);
    EXPECT_TRUE(run(repo_->readPrimaryJson(id, QStringLiteral("two"))).has_value());

    run(repo_->clearNotePassword(id, QStringLiteral("two")));
    EXPECT_FALSE(repo_->hasNotePassword(id));
    EXPECT_TRUE(run(repo_->readPrimaryJson(id)).has_value());

    // Clearing a note without a note password still stamps and saves.
    ScopedManualClock clock(1'800'000'000'000);
    run(repo_->clearNotePassword(id));
    EXPECT_EQ(repo_->records().first().updated, clock->nowMs());
    const json::Object index = decryptIndex(vault_);
    EXPECT_EQ(json::getInt(json::asArray(index.at("items"), "items").at(0).as_object(), "updated"), clock->nowMs());
}

TEST_F(StoreNotesTest, LegacyTextAndDraftPayloadsFollowTheSameKeyRules) {
    const QString id = run(repo_->create(QStringLiteral("note"), {}, QStringLiteral("L"), QStringLiteral("legacy body"))).id;
    const QString draft = repo_->encryptDraftPayloadWithNoteDek(QStringLiteral("draft text"), id);
    EXPECT_EQ(run(repo_->decryptDraftPayloadWithNoteDek(id, draft, std::nullopt)), QStringLiteral("draft text"));

    run(repo_->setNotePassword(id, QStringLiteral("pw"), std::nullopt));
    EXPECT_EQ(codeOf(repo_->readPlain(id)), ErrorCode::notePasswordRequired);
    EXPECT_EQ(run(repo_->readPlain(id, QStringLiteral("pw"))), QStringLiteral("legacy body"));
    EXPECT_EQ(codeOf(repo_->decryptDraftPayloadWithNoteDek(id, draft, std::nullopt)), ErrorCode::notePasswordRequired);
    EXPECT_EQ(run(repo_->decryptDraftPayloadWithNoteDek(id, draft, QStringLiteral("pw"))), QStringLiteral("draft text"));
    // Drafts are written under the master-key wrap, password or not.
    EXPECT_EQ(run(repo_->decryptDraftPayloadWithNoteDek(id, repo_->encryptDraftPayloadWithNoteDek(QStringLiteral("d2"), id),
                                                         QStringLiteral("pw"))),
              QStringLiteral("d2"));

    // "has_np" without an "np" wrap: drafts count the note as locked, documents do not.
    const QString other = run(repo_->create(QStringLiteral("note"), {}, QStringLiteral("F"))).id;
    const QString otherDraft = repo_->encryptDraftPayloadWithNoteDek(QStringLiteral("x"), other);
    json::Array items = repo_->exportIndexItemsForSync();
    for (auto& item : items)
        if (json::getString(item.as_object(), "id") == other) item.as_object()["has_np"] = true;
    json::Object index;
    index.emplace("version", 1);
    index.emplace("items", items);
    writeFile(vault_ + QStringLiteral("/index.json.enc"),
              crypto::encryptTextWithDek(*repo_->masterKey(), json::write(index)).toUtf8());
    EXPECT_THROW(repo_->hasNotePassword(QStringLiteral("ghost")), StateError);  // a miss reloads the index
    // A stale "has_np" flag without a wrap is no note password.
    EXPECT_FALSE(repo_->hasNotePassword(other));
    EXPECT_EQ(codeOf(repo_->decryptDraftPayloadWithNoteDek(other, otherDraft, std::nullopt)), ErrorCode::notePasswordRequired);
    EXPECT_TRUE(run(repo_->readPrimaryJson(other)).has_value());
}

TEST_F(StoreNotesTest, UnknownIdsAndALockedVault) {
    try {
        repo_->hasNotePassword(QStringLiteral("ghost"));
        ADD_FAILURE() << "no error";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Index missing record for id=ghost"));
    }
    EXPECT_FALSE(repo_->getNpHint(QStringLiteral("ghost")).has_value());
    EXPECT_FALSE(run(repo_->readPrimaryJson(QStringLiteral("ghost"))).has_value());  // no file, no record check
    EXPECT_EQ(errorOf<StateError>(repo_->readPlain(QStringLiteral("ghost"))), QStringLiteral("Index missing record for id=ghost"));
    EXPECT_EQ(codeOf(repo_->readPlain(QStringLiteral("ghost"))), ErrorCode::notFound);

    const QString id = run(repo_->create(QStringLiteral("note"), {}, QStringLiteral("N"))).id;
    auto locked = makeRepo(passwordScript(std::nullopt));
    EXPECT_THROW(run(locked->init(vault_)), StateError);
    EXPECT_EQ(errorOf<StateError>(locked->create(QStringLiteral("note"), {}, QStringLiteral("x"))),
              QStringLiteral("Vault not unlocked: create/write prohibited"));
    EXPECT_EQ(codeOf(locked->create(QStringLiteral("note"), {}, QStringLiteral("x"))), ErrorCode::locked);
    EXPECT_EQ(errorOf<StateError>(locked->writePrimaryJson(id, json::Object{})),
              QStringLiteral("Vault not unlocked: write prohibited"));
    EXPECT_THROW(locked->encryptDraftPayloadWithNoteDek(QStringLiteral("x"), id), StateError);
    EXPECT_EQ(errorOf<StateError>(locked->setNotePassword(id, QStringLiteral("p"), std::nullopt)),
              QStringLiteral("Vault password not provided or incorrect"));
    EXPECT_EQ(codeOf(locked->setNotePassword(id, QStringLiteral("p"), std::nullopt)), ErrorCode::wrongPassword);
    // The store's words do not follow the language; the user's do, made from the code.
    ScopedLocalization zh(QStringLiteral("zh"));
    try {
        run(locked->writePrimaryJson(id, json::Object{}));
        ADD_FAILURE() << "no error";
    } catch (const StateError& e) {
        EXPECT_EQ(e.code(), ErrorCode::locked);
        EXPECT_EQ(e.message(), QStringLiteral("Vault not unlocked: write prohibited"));
        EXPECT_EQ(userMessage(e), QStringLiteral("笔记库未解锁"));
    }
}

TEST_F(StoreNotesTest, ANotePasswordOpensItsNoteWhileTheVaultIsLocked) {
    const QString id = run(repo_->create(QStringLiteral("note"), {}, QStringLiteral("N"))).id;
    run(repo_->setNotePassword(id, QStringLiteral("pw"), std::nullopt));
    // An index that no longer decrypts locks the store but keeps the records in memory.
    writeFile(vault_ + QStringLiteral("/index.json.enc"),
              R"({"nonce":"AAAAAAAAAAAAAAAA","mac":"AAAAAAAAAAAAAAAAAAAAAA==","ct":"AAAA"})");
    EXPECT_THROW(repo_->hasNotePassword(QStringLiteral("ghost")), StateError);
    EXPECT_FALSE(repo_->isUnlocked());
    EXPECT_TRUE(run(repo_->readPrimaryJson(id, QStringLiteral("pw"))).has_value());
    EXPECT_EQ(errorOf<StateError>(repo_->clearNotePassword(id, QStringLiteral("pw"))), QStringLiteral("Vault not unlocked"));
}

}  // namespace
}  // namespace skerrow::test
