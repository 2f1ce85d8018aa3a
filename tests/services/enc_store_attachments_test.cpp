// Attachments of notes: encrypted files under the note DEK, aliases for
// repeated content, the resource registry, note passwords and deletion.

#include "enc_store_fixture.h"

#include "models/note_id.h"
#include "services/store/resource_registry.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QThread>
#include <QImage>

#include <vector>

namespace skerrow::test {
namespace {

QByteArray pngBytes(int w, int h, QRgb colour) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    for (int x = 0; x < w; ++x) image.setPixel(x, x % h, qRgb(x * 7 % 256, 40, 200));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "PNG"));
    return out;
}

QByteArray allByteValues(int repeat) {
    QByteArray out;
    for (int r = 0; r < repeat; ++r)
        for (int b = 0; b < 256; ++b) out.append(char(b));
    return out;
}

class StoreAttachmentsTest : public StoreTest {
protected:
    void SetUp() override {
        vault_ = freshVaultCopy();
        repo_ = openVault(vault_);
        note_ = newNote(QStringLiteral("With attachments"));
    }

    void TearDown() override {
        if (repo_) run(repo_->flushResourceRegistry());
    }

    QString newNote(const QString& title) { return run(repo_->create(QStringLiteral("note"), {}, title)).id; }

    QString folder(const QString& id) const { return vault_ + QStringLiteral("/notes/attachments/") + id; }
    QString file(const QString& id, const QString& fileName) const { return folder(id) + QLatin1Char('/') + fileName; }

    crypto::SecretKey dekOf(const QString& id) const {
        for (const IndexRecord& r : repo_->records())
            if (r.id == id) return crypto::unwrapDek(*repo_->masterKey(), crypto::Wrapped::fromJson(*r.wrap("mk")));
        ADD_FAILURE() << "no record " << id.toStdString();
        return {};
    }

    // What the file holds, decrypted with the note DEK (SecretBox JSON checked on the way).
    QByteArray plainOf(const QString& id, const QString& fileName) const {
        const QString text = QString::fromUtf8(readFile(file(id, fileName)));
        const json::Object box = json::parseObject(text);
        EXPECT_TRUE(box.contains("nonce") && box.contains("mac") && box.contains("ct"));
        return crypto::decryptBytesWithDek(dekOf(id), text);
    }

    // Writes a file as the store would: the bytes encrypted under the note DEK.
    void plant(const QString& id, const QString& fileName, const QByteArray& plain) {
        QDir().mkpath(folder(id));
        writeFile(file(id, fileName), crypto::encryptBytesWithDek(dekOf(id), plain).toUtf8());
    }

    static QByteArray aliasTo(const char* target) {
        return QByteArray(R"({"qv_alias_v1":1,"target":")") + target + "\"}";
    }

    QByteArray read(const QString& name, std::optional<QString> password = {}) {
        return run(repo_->readAttachment(note_, name, password));
    }
    QString save(const QByteArray& bytes, const QString& name) { return run(repo_->saveAttachment(bytes, note_, name)); }

    json::Object registryFile() {
        run(repo_->flushResourceRegistry());
        return json::parseObject(
            QString::fromUtf8(readFile(vault_ + QLatin1Char('/') + ResourceRegistryV1::kFileName)));
    }
    json::Object registryEntry(const char* id) {
        const json::Object top = registryFile();
        const json::Object* resources = json::optObject(top, "resources");
        const json::Object* e = resources ? json::optObject(*resources, id) : nullptr;
        EXPECT_TRUE(e) << id;
        return e ? *e : json::Object{};
    }

    QStringList sortedNames(const QString& id) const {
        QStringList names = repo_->listAttachmentNames(id);
        names.sort();
        return names;
    }

    QString vault_;
    QString note_;
    std::shared_ptr<EncryptedRepo> repo_;
};

TEST_F(StoreAttachmentsTest, SavedBytesComeBackAndAreStoredEncryptedUnderTheNoteKey) {
    const QByteArray png = pngBytes(48, 32, qRgb(10, 200, 30));
    const QByteArray binary = allByteValues(600);  // past any small-text path
    const QByteArray text = QStringLiteral("plain text 笔记\n").toUtf8();
    const QByteArray empty;
    const std::pair<QString, QByteArray> cases[] = {
        {QStringLiteral("photo.png"), png},      {QStringLiteral("data.bin"), binary},
        {QStringLiteral("readme.txt"), text},    {QStringLiteral("empty"), empty},
        {QStringLiteral(".hidden"), QByteArray("h")},
    };
    for (const auto& [name, bytes] : cases) {
        const QString path = save(bytes, name);
        EXPECT_EQ(path, file(note_, name + QStringLiteral(".enc")));
        EXPECT_EQ(plainOf(note_, name + QStringLiteral(".enc")), bytes) << name.toStdString();
        EXPECT_FALSE(readFile(path).contains("plain text")) << name.toStdString();
    }
    for (const auto& [name, bytes] : cases) EXPECT_EQ(read(name), bytes) << name.toStdString();
    EXPECT_EQ(QImage::fromData(read(QStringLiteral("photo.png"))).size(), QSize(48, 32));
    EXPECT_EQ(sortedNames(note_), (QStringList{QStringLiteral(".hidden"), QStringLiteral("data.bin"), QStringLiteral("empty"),
                                              QStringLiteral("photo.png"), QStringLiteral("readme.txt")}));

    // A second store reads what the first wrote.
    run(repo_->flushResourceRegistry());
    repo_ = openVault(vault_);
    EXPECT_EQ(read(QStringLiteral("data.bin")), binary);
}

TEST_F(StoreAttachmentsTest, ListingIgnoresOtherFilesAndCreatesNothing) {
    const QString other = newNote(QStringLiteral("Never had attachments"));
    EXPECT_TRUE(repo_->listAttachmentNames(other).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder(other)));

    save("x", QStringLiteral("a.txt"));
    writeFile(file(note_, QStringLiteral("a.txt.enc.tmp")), "left by a crash");
    writeFile(file(note_, QStringLiteral("notes.md")), "not ours");
    QDir().mkpath(file(note_, QStringLiteral("sub.enc")));
    QFile::link(file(note_, QStringLiteral("a.txt.enc")), file(note_, QStringLiteral("link.enc")));
    EXPECT_EQ(repo_->listAttachmentNames(note_), QStringList{QStringLiteral("a.txt")});
}

TEST_F(StoreAttachmentsTest, NamesWithFolderPartsAreFlattenedToTheirLastPart) {
    const QString path = save("one", QStringLiteral("a/b/c.png"));
    EXPECT_EQ(path, file(note_, QStringLiteral("c.png.enc")));
    save("two", QStringLiteral("dir\\win.txt"));
    EXPECT_TRUE(QFileInfo::exists(file(note_, QStringLiteral("win.txt.enc"))));
    EXPECT_EQ(sortedNames(note_), (QStringList{QStringLiteral("c.png"), QStringLiteral("win.txt")}));
    EXPECT_EQ(read(QStringLiteral("a/b/c.png")), QByteArray("one"));
    EXPECT_EQ(read(QStringLiteral("c.png")), QByteArray("one"));  // the listed name reads the same file

    const json::Object e = registryEntry("a/b/c.png");
    EXPECT_EQ(json::getString(e, "storage_relpath"), QStringLiteral("notes/attachments/%1/c.png.enc").arg(note_));
    EXPECT_EQ(json::getString(e, "original_name"), QStringLiteral("a/b/c.png"));
    EXPECT_EQ(json::getString(e, "kind"), QStringLiteral("image"));
}

TEST_F(StoreAttachmentsTest, UnsafeNoteIdsAndNamesAreRefusedBeforeAnyFileIsTouched) {
    writeFile(tmp_.file(QStringLiteral("victim.enc")), "outside");
    run(repo_->flushResourceRegistry());  // no registry write may be running while the tree is read
    const QMap<QString, QString> before = treeState(tmp_.path());
    const QString badIds[] = {QStringLiteral("../../.."), QStringLiteral(".."), QStringLiteral("a/b"), QString(),
                              QStringLiteral("x\ny")};
    for (const QString& id : badIds) {
        EXPECT_THROW(run(repo_->saveAttachment("x", id, QStringLiteral("a.png"))), ArgumentError) << id.toStdString();
        EXPECT_THROW(run(repo_->readAttachment(id, QStringLiteral("a.png"))), ArgumentError) << id.toStdString();
        EXPECT_THROW(repo_->listAttachmentNames(id), ArgumentError) << id.toStdString();
    }
    const QString badNames[] = {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/.."),
                                QStringLiteral("../.."), QStringLiteral("dir/"), QStringLiteral("a\\.."),
                                QStringLiteral("x") + QChar(0) + QStringLiteral("y")};
    for (const QString& name : badNames) {
        EXPECT_EQ(errorOf<ArgumentError>(repo_->saveAttachment("x", note_, name)),
                  QStringLiteral("Invalid attachment name: ") + printableNoteId(name))
            << name.toStdString();
        EXPECT_THROW(run(repo_->readAttachment(note_, name)), ArgumentError) << name.toStdString();
    }
    // "../../victim" only ever names a file inside the note folder.
    save("inside", QStringLiteral("../../victim"));
    EXPECT_TRUE(QFileInfo::exists(file(note_, QStringLiteral("victim.enc"))));
    run(repo_->flushResourceRegistry());
    QMap<QString, QString> after = treeState(tmp_.path());
    for (auto it = after.begin(); it != after.end();) it = it.key().startsWith(QStringLiteral("vault")) ? after.erase(it) : std::next(it);
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (!it.key().startsWith(QStringLiteral("vault"))) {
            EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
        }
    }

    ScopedLocalization zh(QStringLiteral("zh"));
    EXPECT_EQ(errorOf<ArgumentError>(repo_->saveAttachment("x", note_, QStringLiteral(".."))),
              QStringLiteral("附件名称无效: .."));
}

TEST_F(StoreAttachmentsTest, LockedVaultRefusesSavesAndReadsButStillLists) {
    save("x", QStringLiteral("a.png"));
    run(repo_->flushResourceRegistry());
    repo_.reset();
    auto locked = makeRepo(passwordScript(QStringLiteral("wrong password")));
    EXPECT_THROW(run(locked->init(vault_)), StateError);
    EXPECT_EQ(locked->listAttachmentNames(note_), QStringList{QStringLiteral("a.png")});
    EXPECT_EQ(errorOf<StateError>(locked->saveAttachment("y", note_, QStringLiteral("b.png"))),
              QStringLiteral("Vault not unlocked: write prohibited"));
    EXPECT_EQ(errorOf<StateError>(locked->readAttachment(note_, QStringLiteral("a.png"))),
              QStringLiteral("Vault not unlocked: read prohibited"));
    ScopedLocalization zh(QStringLiteral("zh"));
    EXPECT_EQ(codeOf(locked->readAttachment(note_, QStringLiteral("a.png"))), ErrorCode::locked);
}

TEST_F(StoreAttachmentsTest, MissingAttachmentAndUnknownNoteFailWithTheirMessages) {
    EXPECT_EQ(errorOf<StateError>(repo_->readAttachment(note_, QStringLiteral("nope.png"))),
              QStringLiteral("Attachment not found: nope.png"));
    EXPECT_EQ(codeOf(repo_->readAttachment(note_, QStringLiteral("nope.png"))), ErrorCode::notFound);
    EXPECT_EQ(errorOf<StateError>(repo_->saveAttachment("x", QStringLiteral("no-such-note"), QStringLiteral("a"))),
              QStringLiteral("Index missing record for id=no-such-note"));
    ScopedLocalization zh(QStringLiteral("zh"));
    EXPECT_EQ(errorOf<StateError>(repo_->readAttachment(note_, QStringLiteral("nope.png"))),
              QStringLiteral("附件不存在: nope.png"));
}

TEST_F(StoreAttachmentsTest, RepeatedContentIsSkippedOrStoredAsAnAlias) {
    const QByteArray png = pngBytes(64, 64, qRgb(1, 2, 3));
    save(png, QStringLiteral("a.png"));
    const QByteArray firstFile = readFile(file(note_, QStringLiteral("a.png.enc")));

    // Same name, same bytes: nothing is written (a new nonce would change the file).
    save(png, QStringLiteral("a.png"));
    EXPECT_EQ(readFile(file(note_, QStringLiteral("a.png.enc"))), firstFile);

    // Another name in the same note: a small alias naming the stored copy.
    save(png, QStringLiteral("copy.png"));
    EXPECT_EQ(plainOf(note_, QStringLiteral("copy.png.enc")), aliasTo("a.png"));
    EXPECT_EQ(read(QStringLiteral("copy.png")), png);
    const json::Object e = registryEntry("copy.png");
    EXPECT_EQ(json::getInt(e, "byte_size"), png.size());
    EXPECT_EQ(json::getString(e, "sha256"), sha256Hex(png));

    // Another note: its own full copy under its own key.
    const QString other = newNote(QStringLiteral("Other"));
    run(repo_->saveAttachment(png, other, QStringLiteral("b.png")));
    EXPECT_EQ(plainOf(other, QStringLiteral("b.png.enc")), png);
}

TEST_F(StoreAttachmentsTest, NewAliasesNameTheEndOfAChainAndOnlyContentThatMatches) {
    const QByteArray bytes = allByteValues(4);
    save(bytes, QStringLiteral("z.bin"));
    save(bytes, QStringLiteral("b.bin"));  // alias to z.bin
    EXPECT_EQ(plainOf(note_, QStringLiteral("b.bin.enc")), aliasTo("z.bin"));
    // The registry offers b.bin first (ascending); the alias names where b.bin leads.
    save(bytes, QStringLiteral("c.bin"));
    EXPECT_EQ(plainOf(note_, QStringLiteral("c.bin.enc")), aliasTo("z.bin"));

    // A registry that is behind the files never makes an alias to other content.
    plant(note_, QStringLiteral("z.bin.enc"), "changed behind the registry's back");
    save(bytes, QStringLiteral("d.bin"));
    EXPECT_EQ(plainOf(note_, QStringLiteral("d.bin.enc")), bytes);
}

// An alias names its target trimmed when read: content repeated after a name with white space at
// an end (found by fuzzing the notes package import, whose names come as the archive spells them)
// is stored whole, and every name reads back what was saved under it.
TEST_F(StoreAttachmentsTest, ContentRepeatedAfterANameWithOuterSpacesIsCopiedNotAliased) {
    const QByteArray bytes = allByteValues(3);
    for (const char* spaced : {"de\t", " lead.bin", "sub/tail.bin "}) {
        const QString first = QString::fromUtf8(spaced);
        const QString second = first.trimmed() + QStringLiteral(".again");
        save(bytes, first);
        save(bytes, second);
        EXPECT_EQ(read(first), bytes) << spaced;
        EXPECT_EQ(read(second), bytes) << spaced;
    }
    // Names without outer spaces still share one copy.
    const QByteArray other = allByteValues(5);
    save(other, QStringLiteral("plain.bin"));
    save(other, QStringLiteral("plain2.bin"));
    EXPECT_EQ(plainOf(note_, QStringLiteral("plain2.bin.enc")), aliasTo("plain.bin"));
}

TEST_F(StoreAttachmentsTest, ReadsFollowAtMostFourAliasesInARow) {
    plant(note_, QStringLiteral("real.enc"), "content");
    plant(note_, QStringLiteral("a1.enc"), aliasTo("real"));
    plant(note_, QStringLiteral("a2.enc"), aliasTo("a1"));
    plant(note_, QStringLiteral("a3.enc"), aliasTo("a2"));
    plant(note_, QStringLiteral("a4.enc"), aliasTo("a3"));
    plant(note_, QStringLiteral("a5.enc"), aliasTo("a4"));
    EXPECT_EQ(read(QStringLiteral("a1")), QByteArray("content"));
    EXPECT_EQ(read(QStringLiteral("a4")), QByteArray("content"));
    EXPECT_EQ(errorOf<StateError>(repo_->readAttachment(note_, QStringLiteral("a5"))),
              QStringLiteral("Attachment alias chain too deep: a1 -> real"));

    plant(note_, QStringLiteral("self.enc"), aliasTo("self"));
    plant(note_, QStringLiteral("p.enc"), aliasTo("q"));
    plant(note_, QStringLiteral("q.enc"), aliasTo("p"));
    plant(note_, QStringLiteral("dangling.enc"), aliasTo("gone"));
    plant(note_, QStringLiteral("padded.enc"), R"( {"qv_alias_v1":1.0,"target":"  real "} )");
    EXPECT_EQ(errorOf<StateError>(repo_->readAttachment(note_, QStringLiteral("self"))),
              QStringLiteral("Attachment alias loop: self -> self"));
    EXPECT_EQ(errorOf<StateError>(repo_->readAttachment(note_, QStringLiteral("p"))),
              QStringLiteral("Attachment alias loop: q -> p"));
    EXPECT_EQ(errorOf<StateError>(repo_->readAttachment(note_, QStringLiteral("dangling"))),
              QStringLiteral("Attachment not found: gone"));
    EXPECT_EQ(read(QStringLiteral("padded")), QByteArray("content"));
    ScopedLocalization zh(QStringLiteral("zh"));
    EXPECT_EQ(errorOf<StateError>(repo_->readAttachment(note_, QStringLiteral("a5"))),
              QStringLiteral("附件别名链过深: a1 -> real"));
    EXPECT_EQ(errorOf<StateError>(repo_->readAttachment(note_, QStringLiteral("self"))),
              QStringLiteral("附件别名成环: self -> self"));
}

TEST_F(StoreAttachmentsTest, ContentThatOnlyLooksLikeAnAliasIsContent) {
    const QByteArray lookalikes[] = {
        R"({"qv_alias_v1":2,"target":"real"})", R"({"qv_alias_v1":"1","target":"real"})",
        R"({"qv_alias_v1":1,"target":"   "})",  R"({"qv_alias_v1":1,"target":5})",
        R"({"target":"real"})",                 R"([{"qv_alias_v1":1,"target":"real"}])",
        QByteArray(R"({"qv_alias_v1":1,"target":"re)") + char(0xFF) + "al\"}",
    };
    plant(note_, QStringLiteral("real.enc"), "content");
    int i = 0;
    for (const QByteArray& bytes : lookalikes) {
        const QString name = QStringLiteral("look%1").arg(i++);
        plant(note_, name + QStringLiteral(".enc"), bytes);
        EXPECT_EQ(read(name), bytes) << bytes.toStdString();
    }
}

TEST_F(StoreAttachmentsTest, OverwritingTheTargetOfAliasesKeepsWhatTheAliasesShow) {
    const QByteArray x = pngBytes(20, 20, qRgb(200, 0, 0));
    const QByteArray y = pngBytes(20, 20, qRgb(0, 0, 200));
    save(x, QStringLiteral("a.png"));
    save(x, QStringLiteral("b.png"));
    save(x, QStringLiteral("c.png"));
    ASSERT_EQ(plainOf(note_, QStringLiteral("b.png.enc")), aliasTo("a.png"));
    ASSERT_EQ(plainOf(note_, QStringLiteral("c.png.enc")), aliasTo("a.png"));

    save(y, QStringLiteral("a.png"));
    EXPECT_EQ(read(QStringLiteral("a.png")), y);
    EXPECT_EQ(read(QStringLiteral("b.png")), x);
    EXPECT_EQ(read(QStringLiteral("c.png")), x);
    // One copy of the old content; the other alias names it.
    EXPECT_EQ(plainOf(note_, QStringLiteral("b.png.enc")), x);
    EXPECT_EQ(plainOf(note_, QStringLiteral("c.png.enc")), aliasTo("b.png"));

    // The copy keeps serving as the stored content for later repeats.
    save(x, QStringLiteral("d.png"));
    EXPECT_EQ(read(QStringLiteral("d.png")), x);
    save(y, QStringLiteral("b.png"));
    EXPECT_EQ(read(QStringLiteral("c.png")), x);
    EXPECT_EQ(read(QStringLiteral("d.png")), x);
    EXPECT_EQ(read(QStringLiteral("b.png")), y);
}

TEST_F(StoreAttachmentsTest, AliasesUnknownToTheRegistryAreFoundOnDisk) {
    save("old", QStringLiteral("a.txt"));
    plant(note_, QStringLiteral("planted.enc"), aliasTo("a.txt"));  // e.g. written before the registry existed
    plant(note_, QStringLiteral("via-folder.enc"), aliasTo("some/dir/a.txt"));
    save("new", QStringLiteral("a.txt"));
    EXPECT_EQ(read(QStringLiteral("a.txt")), QByteArray("new"));
    EXPECT_EQ(read(QStringLiteral("planted")), QByteArray("old"));
    EXPECT_EQ(read(QStringLiteral("via-folder")), QByteArray("old"));
}

TEST_F(StoreAttachmentsTest, OverwritingAnAliasKeepsWhatAliasesOfItShow) {
    save("base", QStringLiteral("r.txt"));
    plant(note_, QStringLiteral("m.enc"), aliasTo("r.txt"));
    plant(note_, QStringLiteral("n.enc"), aliasTo("m"));  // n -> m -> r.txt
    save("fresh", QStringLiteral("m"));
    EXPECT_EQ(read(QStringLiteral("m")), QByteArray("fresh"));
    EXPECT_EQ(read(QStringLiteral("n")), QByteArray("base"));
    EXPECT_EQ(plainOf(note_, QStringLiteral("n.enc")), aliasTo("r.txt"));  // the alias it stood on, not a copy
}

TEST_F(StoreAttachmentsTest, FlattenedNamesThatCollideKeepTheirOwnContent) {
    save("from a", QStringLiteral("a/c.png"));
    save("from b", QStringLiteral("b/c.png"));
    save("plain", QStringLiteral("c.png"));
    EXPECT_EQ(read(QStringLiteral("a/c.png")), QByteArray("from a"));
    EXPECT_EQ(read(QStringLiteral("b/c.png")), QByteArray("from b"));
    EXPECT_EQ(read(QStringLiteral("c.png")), QByteArray("plain"));

    const QString ownA = QStringLiteral("c~") + sha256Hex("a/c.png").left(16) + QStringLiteral(".png");
    const QString ownB = QStringLiteral("c~") + sha256Hex("b/c.png").left(16) + QStringLiteral(".png");
    QStringList expected{QStringLiteral("c.png"), ownA, ownB};
    expected.sort();
    EXPECT_EQ(sortedNames(note_), expected);
    EXPECT_EQ(read(ownB), QByteArray("from b"));  // a listed name reads its file
    EXPECT_EQ(json::getString(registryEntry("a/c.png"), "storage_relpath"),
              QStringLiteral("notes/attachments/%1/%2.enc").arg(note_, ownA));

    // Saving again goes to the same files, and an unchanged save writes nothing.
    const QByteArray ownAFile = readFile(file(note_, ownA + QStringLiteral(".enc")));
    save("from a", QStringLiteral("a/c.png"));
    EXPECT_EQ(readFile(file(note_, ownA + QStringLiteral(".enc"))), ownAFile);
    save("from b, again", QStringLiteral("b/c.png"));
    save("plain, again", QStringLiteral("c.png"));

    run(repo_->flushResourceRegistry());
    repo_ = openVault(vault_);
    EXPECT_EQ(read(QStringLiteral("a/c.png")), QByteArray("from a"));
    EXPECT_EQ(read(QStringLiteral("b/c.png")), QByteArray("from b, again"));
    EXPECT_EQ(read(QStringLiteral("c.png")), QByteArray("plain, again"));
}

TEST_F(StoreAttachmentsTest, ANameGettingItsOwnFileKeepsWhatAliasesOfTheNameShowed) {
    save("plain", QStringLiteral("c.png"));
    plant(note_, QStringLiteral("al.enc"), aliasTo("x/c.png"));  // read the flattened file so far
    EXPECT_EQ(read(QStringLiteral("al")), QByteArray("plain"));
    save("x content", QStringLiteral("x/c.png"));
    EXPECT_EQ(read(QStringLiteral("x/c.png")), QByteArray("x content"));
    EXPECT_EQ(read(QStringLiteral("c.png")), QByteArray("plain"));
    EXPECT_EQ(read(QStringLiteral("al")), QByteArray("plain"));
}

TEST_F(StoreAttachmentsTest, RegistryRecordsSavesAndReadsAndIsWrittenWhenTheStoreGoes) {
    ScopedManualClock clock(1'700'000'000'000);
    const QByteArray png = pngBytes(8, 8, qRgb(9, 9, 9));
    save(png, QStringLiteral("pic.PNG"));
    save("doc", QStringLiteral("notes.pdf"));
    const json::Object top = registryFile();
    EXPECT_EQ(json::getInt(top, "version"), 1);
    EXPECT_EQ(json::getInt(top, "updated_at"), clock->nowMs());
    const json::Object& resources = json::asObject(top.at("resources"), "resources");
    ASSERT_EQ(resources.size(), 2u);
    EXPECT_EQ(resources.begin()->key(), "pic.PNG");  // insertion order
    const json::Object pic = json::asObject(resources.at("pic.PNG"), "pic");
    const QString expected =
        QStringLiteral(R"({"resource_id":"pic.PNG","kind":"image","mime":"image/png","byte_size":%1,)"
                       R"("created_at":1700000000000,"last_seen_at":1700000000000,)"
                       R"("storage_relpath":"notes/attachments/%2/pic.PNG.enc","sha256":"%3",)"
                       R"("original_name":"pic.PNG","ext":".png","note_refs":["%2"]})")
            .arg(png.size())
            .arg(note_, sha256Hex(png));
    EXPECT_EQ(json::write(pic), expected);
    EXPECT_EQ(json::getString(json::asObject(resources.at("notes.pdf"), "pdf"), "mime"), QStringLiteral("application/pdf"));

    // A read records its time; the store writes it when it lets go of the registry.
    clock->advance(5000);
    read(QStringLiteral("pic.PNG"));
    const QString registryPath = vault_ + QLatin1Char('/') + ResourceRegistryV1::kFileName;
    repo_.reset();
    const QByteArray want = QByteArray(R"("last_seen_at":)") + QByteArray::number(clock->nowMs());
    for (int i = 0; i < 1000 && !readFile(registryPath).contains(want); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    EXPECT_TRUE(readFile(registryPath).contains(want));
}

QCoro::Task<void> failingRegistryWrite(std::shared_ptr<int> failuresLeft, QString path, QString text) {
    if (path.endsWith(ResourceRegistryV1::kFileName) && *failuresLeft > 0) {
        --*failuresLeft;
        throw IoError(QStringLiteral("disk full"));
    }
    co_await EncryptedRepo::fileAtomicWrite()(path, text);
}

TEST_F(StoreAttachmentsTest, RegistryWriteFailuresNeverFailASaveAndAreRetriedOnFlush) {
    run(repo_->flushResourceRegistry());
    repo_.reset();
    auto failures = std::make_shared<int>(1);
    EncryptedRepo::AtomicWrite write = [failures](QString path, QString text) {
        return failingRegistryWrite(failures, std::move(path), std::move(text));
    };
    repo_ = makeRepo(passwordScript(), write);
    run(repo_->init(vault_));
    save("one", QStringLiteral("one.txt"));
    run(repo_->flushResourceRegistry());  // the failed text is written again
    EXPECT_EQ(*failures, 0) << "the first write of the registry failed";
    EXPECT_TRUE(json::optObject(registryFile(), "resources")->contains("one.txt"));

    *failures = 2;
    save("two", QStringLiteral("two.txt"));
    EXPECT_THROW(run(repo_->flushResourceRegistry()), IoError);
    run(repo_->flushResourceRegistry());
    EXPECT_EQ(read(QStringLiteral("two.txt")), QByteArray("two"));
    EXPECT_TRUE(json::optObject(registryFile(), "resources")->contains("two.txt"));
}

TEST_F(StoreAttachmentsTest, NotePasswordGuardsReadsButNotSaves) {
    save("before", QStringLiteral("a.txt"));
    run(repo_->setNotePassword(note_, QStringLiteral("np-secret"), std::nullopt));
    const QString path = save("after", QStringLiteral("b.txt"));  // saving needs no note password
    EXPECT_TRUE(QFileInfo::exists(path));

    EXPECT_EQ(codeOf(repo_->readAttachment(note_, QStringLiteral("a.txt"))), ErrorCode::notePasswordRequired);
    EXPECT_EQ(errorOf<StateError>(repo_->readAttachment(note_, QStringLiteral("missing.txt"))),
              QStringLiteral("Attachment not found: missing.txt"));  // presence is checked first
    EXPECT_EQ(codeOf(repo_->readAttachment(note_, QStringLiteral("a.txt"), QStringLiteral("wrong"))), ErrorCode::wrongNotePassword);
    EXPECT_EQ(codeOf(repo_->readAttachment(note_, QStringLiteral("a.txt"), QString())), ErrorCode::wrongNotePassword);  // an empty password is a password
    EXPECT_EQ(read(QStringLiteral("a.txt"), QStringLiteral("np-secret")), QByteArray("before"));
    EXPECT_EQ(read(QStringLiteral("b.txt"), QStringLiteral("np-secret")), QByteArray("after"));

    // A note without a note password ignores one given.
    const QString open = newNote(QStringLiteral("Open"));
    run(repo_->saveAttachment("free", open, QStringLiteral("f.txt")));
    EXPECT_EQ(run(repo_->readAttachment(open, QStringLiteral("f.txt"), QStringLiteral("anything"))), QByteArray("free"));
}

TEST_F(StoreAttachmentsTest, ALockedNoteDerivesItsKeyOncePerPasswordForManyReads) {
    for (int i = 0; i < 20; ++i) save(QByteArray::number(i) + pngBytes(4, 4, qRgb(i, i, i)), QStringLiteral("img%1.png").arg(i));
    run(repo_->setNotePassword(note_, QStringLiteral("pw"), std::nullopt));
    const int start = repo_->notePasswordKeyDerivations();

    // A first display: every read starts at once.
    std::vector<QCoro::Task<QByteArray>> reads;
    for (int i = 0; i < 20; ++i)
        reads.push_back(repo_->readAttachment(note_, QStringLiteral("img%1.png").arg(i), QStringLiteral("pw")));
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(run(std::move(reads[size_t(i)])).startsWith(QByteArray::number(i)));
    EXPECT_EQ(repo_->notePasswordKeyDerivations(), start + 1);
    for (int i = 0; i < 20; ++i) read(QStringLiteral("img%1.png").arg(i), QStringLiteral("pw"));
    EXPECT_EQ(repo_->notePasswordKeyDerivations(), start + 1);

    // A wrong password is derived each time and never remembered; the right one still is.
    EXPECT_THROW(read(QStringLiteral("img0.png"), QStringLiteral("nope")), StateError);
    EXPECT_THROW(read(QStringLiteral("img0.png"), QStringLiteral("nope")), StateError);
    EXPECT_EQ(repo_->notePasswordKeyDerivations(), start + 3);
    read(QStringLiteral("img0.png"), QStringLiteral("pw"));
    EXPECT_EQ(repo_->notePasswordKeyDerivations(), start + 3);

    // A changed note password: the old one no longer opens, the new one is derived once.
    run(repo_->setNotePassword(note_, QStringLiteral("pw2"), std::nullopt, QStringLiteral("pw")));
    const int changed = repo_->notePasswordKeyDerivations();
    EXPECT_EQ(codeOf(repo_->readAttachment(note_, QStringLiteral("img1.png"), QStringLiteral("pw"))), ErrorCode::wrongNotePassword);
    read(QStringLiteral("img1.png"), QStringLiteral("pw2"));
    read(QStringLiteral("img2.png"), QStringLiteral("pw2"));
    EXPECT_EQ(repo_->notePasswordKeyDerivations(), changed + 2);

    // Cleared and set again to the same password: derived afresh.
    run(repo_->clearNotePassword(note_, QStringLiteral("pw2")));
    EXPECT_EQ(read(QStringLiteral("img3.png")).left(1), QByteArray("3"));
    run(repo_->setNotePassword(note_, QStringLiteral("pw2"), std::nullopt));
    const int reset = repo_->notePasswordKeyDerivations();
    read(QStringLiteral("img3.png"), QStringLiteral("pw2"));
    EXPECT_EQ(repo_->notePasswordKeyDerivations(), reset + 1);

    // Each store derives for itself.
    run(repo_->flushResourceRegistry());
    repo_ = openVault(vault_);
    read(QStringLiteral("img4.png"), QStringLiteral("pw2"));
    read(QStringLiteral("img5.png"), QStringLiteral("pw2"));
    EXPECT_EQ(repo_->notePasswordKeyDerivations(), 1);
}

TEST_F(StoreAttachmentsTest, DeletingANoteForeverDeletesItsAttachmentFolder) {
    save("a", QStringLiteral("a.txt"));
    save("b", QStringLiteral("x/b.txt"));
    const QString keep = newNote(QStringLiteral("Kept"));
    run(repo_->saveAttachment("k", keep, QStringLiteral("k.txt")));
    // A link inside the folder is removed as a link; what it points at stays.
    writeFile(tmp_.file(QStringLiteral("outside.txt")), "outside");
    QDir().mkpath(tmp_.file(QStringLiteral("outside-dir")));
    writeFile(tmp_.file(QStringLiteral("outside-dir/f.txt")), "outside");
    QFile::link(tmp_.file(QStringLiteral("outside.txt")), file(note_, QStringLiteral("link.enc")));
    QFile::link(tmp_.file(QStringLiteral("outside-dir")), file(note_, QStringLiteral("dirlink")));

    run(repo_->moveToTrash(note_));
    EXPECT_TRUE(QFileInfo::exists(folder(note_)));  // the trash keeps them
    run(repo_->deleteForever(note_));
    EXPECT_FALSE(QFileInfo::exists(folder(note_)));
    EXPECT_FALSE(QFileInfo(folder(note_)).isSymLink());
    EXPECT_EQ(readFile(tmp_.file(QStringLiteral("outside.txt"))), QByteArray("outside"));
    EXPECT_EQ(readFile(tmp_.file(QStringLiteral("outside-dir/f.txt"))), QByteArray("outside"));
    EXPECT_EQ(run(repo_->readAttachment(keep, QStringLiteral("k.txt"))), QByteArray("k"));

    const QString trashed = newNote(QStringLiteral("Trashed"));
    run(repo_->saveAttachment("t", trashed, QStringLiteral("t.txt")));
    run(repo_->moveToTrash(trashed));
    EXPECT_EQ(run(repo_->deleteAllTrashed()), 1);
    EXPECT_FALSE(QFileInfo::exists(folder(trashed)));
    EXPECT_TRUE(QFileInfo::exists(folder(keep)));

    // The plain registry keeps no names or ids of the notes that are gone.
    run(repo_->flushResourceRegistry());
    const QString registry = QString::fromUtf8(readFile(repo_->rootPath() + QStringLiteral("/resource_registry_v1.json")));
    EXPECT_FALSE(registry.contains(note_));
    EXPECT_FALSE(registry.contains(trashed));
    EXPECT_FALSE(registry.contains(QStringLiteral("t.txt")));
    EXPECT_TRUE(registry.contains(QStringLiteral("k.txt")));
}

TEST_F(StoreAttachmentsTest, AttachmentsOfTheOlderLayoutReadAfterOpening) {
    save("legacy bytes", QStringLiteral("old.png"));
    run(repo_->flushResourceRegistry());
    repo_.reset();
    // The older layout kept the note folders in "attachments" at the vault root.
    ASSERT_TRUE(QDir().rename(vault_ + QStringLiteral("/notes/attachments"), vault_ + QStringLiteral("/attachments")));
    repo_ = openVault(vault_);
    EXPECT_FALSE(QFileInfo::exists(vault_ + QStringLiteral("/attachments")));
    EXPECT_EQ(read(QStringLiteral("old.png")), QByteArray("legacy bytes"));
}

}  // namespace
}  // namespace skerrow::test
