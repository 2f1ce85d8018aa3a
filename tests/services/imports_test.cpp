// Documents and packages from outside into a real vault: every format, damaged and hostile
// files, archives that climb out of their folder or inflate beyond the bounds.

#include "enc_store_fixture.h"

#include "services/imports/bounded_zip.h"
#include "services/imports/document_import.h"
#include "services/imports/notes_package.h"
#include "utils/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <mutex>
#include <set>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace skerrow::test {
namespace {

using namespace imports;

using Entries = std::vector<std::pair<QString, QByteArray>>;

void writeZip(const QString& path, const Entries& entries) {
    QuaZip zip(path);
    ASSERT_TRUE(zip.open(QuaZip::mdCreate));
    for (const auto& [name, bytes] : entries) {
        QuaZipFile f(&zip);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0, Z_DEFLATED, Z_BEST_SPEED));
        f.write(bytes);
        f.close();
    }
    zip.close();
}

const QByteArray kPng = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");

Entries docxEntries() {
    return {{QStringLiteral("[Content_Types].xml"), "<Types/>"},
            {QStringLiteral("word/document.xml"),
             R"(<w:document xmlns:w="w" xmlns:r="r" xmlns:a="a"><w:body>
<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t>Quarterly plan</w:t></w:r></w:p>
<w:p><w:r><w:t>First </w:t></w:r><w:r><w:t>paragraph.</w:t></w:r></w:p>
<w:p><w:pPr><w:numPr/></w:pPr><w:r><w:t>an item</w:t></w:r></w:p>
<w:p><w:r><w:drawing><a:blip r:embed="rId5"/></w:drawing></w:r></w:p>
</w:body></w:document>)"},
            {QStringLiteral("word/_rels/document.xml.rels"),
             R"(<Relationships><Relationship Id="rId5" Target="media/image1.png"/></Relationships>)"},
            {QStringLiteral("word/media/image1.png"), kPng}};
}

// A one-page PDF with its cross-reference table computed.
QByteArray minimalPdf(const QByteArray& text) {
    const QByteArray stream = "BT /F1 24 Tf 72 720 Td (" + text + ") Tj ET";
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype o : offsets) pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

class ImportsTest : public StoreTest {
protected:
    void SetUp() override {
        vault_ = freshVaultCopy();
        repo_ = openVault(vault_);
        QDir().mkpath(tmp_.file(QStringLiteral("in")));
    }
    QString in(const QString& name) const { return tmp_.file(QStringLiteral("in/") + name); }
    QString put(const QString& name, const QByteArray& bytes) {
        writeFile(in(name), bytes);
        return in(name);
    }
    QString putZip(const QString& name, const Entries& entries) {
        writeZip(in(name), entries);
        return in(name);
    }
    const IndexRecord* record(const QString& id) const {
        for (const auto& r : repo_->records())
            if (r.id == id) return &r;
        return nullptr;
    }
    QString plain(const QString& id) { return run(repo_->readPlain(id)); }

    QString vault_;
    std::shared_ptr<EncryptedRepo> repo_;
};

TEST_F(ImportsTest, EveryFormatBecomesANoteAndDamagedFilesFailWithoutANote) {
    Entries pptx = {{QStringLiteral("ppt/presentation.xml"), "<p/>"},
                    {QStringLiteral("ppt/slides/slide2.xml"), "<p:sld xmlns:a='a' xmlns:p='p'><a:p><a:r><a:t>Second</a:t></a:r></a:p></p:sld>"},
                    {QStringLiteral("ppt/slides/slide1.xml"), "<p:sld xmlns:a='a' xmlns:p='p'><a:p><a:r><a:t>Opening</a:t></a:r></a:p></p:sld>"}};
    QByteArray truncated = [&] {
        writeZip(in(QStringLiteral("whole.docx")), docxEntries());
        return readFile(in(QStringLiteral("whole.docx"))).left(200);
    }();
    const QStringList files = {
        put(QStringLiteral("notes.txt"), "plain text body"),
        put(QStringLiteral("readme.md"), "# Title\n\n**bold**"),
        put(QStringLiteral("page.html"), "<h1>Web</h1><p>text <img src=\"data:image/png;base64," + kPng.toBase64() + "\"></p>"),
        putZip(QStringLiteral("plan.docx"), docxEntries()),
        putZip(QStringLiteral("deck.pptx"), pptx),
        put(QStringLiteral("paper.pdf"), minimalPdf("Hello from a PDF")),
        put(QStringLiteral("empty.txt"), "  \n\n "),
        put(QStringLiteral("old.doc"), "legacy"),
        put(QStringLiteral("broken.docx"), "not a zip at all"),
        put(QStringLiteral("cut.docx"), truncated),
        put(QStringLiteral("broken.pdf"), "%PDF-1.4 garbage"),
        in(QStringLiteral("missing.txt")),
    };
    const DocumentImportReport report = run(importDocuments(repo_, files));
    ASSERT_EQ(report.files.size(), std::size_t(files.size()));
    using K = DocumentImportOutcome::Kind;
    const std::vector<K> want = {K::created, K::created, K::created, K::created, K::created, K::created,
                                 K::skipped, K::failed,  K::failed,  K::failed,  K::failed,  K::skipped};
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(int(report.files[i].kind), int(want[i])) << files[int(i)].toStdString() << " " << report.files[i].message.toStdString();
    EXPECT_EQ(report.succeeded(), 6);
    EXPECT_EQ(report.failed(), 4);
    EXPECT_EQ(run(repo_->list()).size(), 6);  // failed files created nothing

    const QString txt = report.files[0].noteId;
    EXPECT_EQ(record(txt)->title, QStringLiteral("notes"));
    EXPECT_EQ(record(txt)->tags, QStringList{QStringLiteral("Imported")});
    EXPECT_TRUE(plain(txt).contains(QStringLiteral("plain text body")));
    const QString html = report.files[2].noteId;
    EXPECT_TRUE(plain(html).contains(QStringLiteral("att://imported_img_1.png"))) << plain(html).toStdString();
    EXPECT_EQ(run(repo_->readAttachment(html, QStringLiteral("imported_img_1.png"))), kPng);
    const QString docx = report.files[3].noteId;
    EXPECT_TRUE(plain(docx).contains(QStringLiteral("# Quarterly plan")));
    EXPECT_TRUE(plain(docx).contains(QStringLiteral("First paragraph.")));
    EXPECT_TRUE(plain(docx).contains(QStringLiteral("- an item")));
    EXPECT_TRUE(plain(docx).contains(QStringLiteral("att://image1.png")));
    EXPECT_EQ(run(repo_->readAttachment(docx, QStringLiteral("image1.png"))), kPng);
    const QString deck = plain(report.files[4].noteId);
    EXPECT_LT(deck.indexOf(QStringLiteral("Opening")), deck.indexOf(QStringLiteral("Second")));
    EXPECT_TRUE(plain(report.files[5].noteId).contains(QStringLiteral("Hello from a PDF")));
    EXPECT_TRUE(report.files[7].message.contains(QStringLiteral(".docx/.pptx")));
}

TEST(DocumentFormats, AcceptedExtensionsIgnoreCase) {
    for (const char* ok : {"a.txt", "b.MD", "c.Html", "d.htm", "e.docx", "f.doc", "g.PDF", "h.pptx", "i.ppt"})
        EXPECT_TRUE(isSupportedImportFile(QString::fromUtf8(ok))) << ok;
    for (const char* no : {"a.png", "folder", "b.md.exe", "c.", ".md.bak", "d.markdown"})
        EXPECT_FALSE(isSupportedImportFile(QString::fromUtf8(no))) << no;
}

TEST(DocumentFormats, HtmlBecomesMarkdownWithoutScripts) {
    const QByteArray html = "<html><head><script>alert(1)</script><style>p{}</style></head><body>"
                            "<h1>Title</h1><p>Some <b>bold</b> text and <a href=\"https://example.com\">a link</a>.</p>"
                            "<ul><li>one</li><li>two</li></ul></body></html>";
    const QString md = parseHtml(html).markdown;
    EXPECT_TRUE(md.contains(QStringLiteral("# Title"))) << md.toStdString();
    EXPECT_TRUE(md.contains(QStringLiteral("**bold**")));
    EXPECT_TRUE(md.contains(QStringLiteral("[a link](https://example.com)")));
    EXPECT_TRUE(md.contains(QStringLiteral("- one")));
    EXPECT_FALSE(md.contains(QStringLiteral("alert")));
    EXPECT_FALSE(md.contains(QStringLiteral("p{}")));
}

TEST_F(ImportsTest, BoundsAreCountedWhileInflatingNotTakenFromHeaders) {
    // Five megabytes of zeros deflate to a few kilobytes.
    const QString bomb = putZip(QStringLiteral("bomb.docx"), {{QStringLiteral("word/document.xml"), QByteArray(5 << 20, '\0')}});
    DocumentLimits limits;
    limits.zip.maxUncompressedBytes = 1 << 20;
    const DocumentImportReport report = run(importDocuments(repo_, {bomb}, limits));
    ASSERT_EQ(report.failed(), 1);
    EXPECT_TRUE(report.files[0].message.contains(QStringLiteral("too much data"))) << report.files[0].message.toStdString();

    Entries many;
    for (int i = 0; i < 50; ++i) many.emplace_back(QStringLiteral("e%1").arg(i), "x");
    const QString crowded = putZip(QStringLiteral("crowded.zip"), many);
    ZipLimits few;
    few.maxEntries = 10;
    EXPECT_THROW(BoundedZip(crowded, few), ArchiveError);

    DocumentLimits small;
    small.maxTextBytes = 10;
    const DocumentImportReport big = run(importDocuments(repo_, {put(QStringLiteral("big.txt"), QByteArray(100, 'a'))}, small));
    EXPECT_EQ(big.failed(), 1);
    EXPECT_TRUE(run(repo_->list()).isEmpty());
}

TEST_F(ImportsTest, BlankBaseNameIsTitledWithTheImportTime) {
    const qint64 at = QDateTime(QDate(2025, 3, 7), QTime(9, 5)).toMSecsSinceEpoch();
    EXPECT_EQ(importedNoteTitle(QStringLiteral("/x/  .txt"), at), QStringLiteral("2025-03-07 09:05 (Imported)"));
    EXPECT_EQ(importedNoteTitle(QStringLiteral("/x/ Plan .txt"), at), QStringLiteral("Plan"));
    EXPECT_TRUE(isSupportedImportFile(QStringLiteral("a.PDF")));
    EXPECT_FALSE(isSupportedImportFile(QStringLiteral("a.exe")));
}

QByteArray packageIndex(int version, const QStringList& ids) {
    QByteArray items;
    for (const QString& id : ids) {
        if (!items.isEmpty()) items += ",";
        items += "{\"id\":\"" + id.toUtf8() + "\",\"title\":\"T " + id.toUtf8() +
                 "\",\"created\":1600000000000,\"updated\":1600000001000,\"tags\":[\"a\"],\"pinned\":true}";
    }
    return "{\"format_version\":" + QByteArray::number(version) + ",\"items\":[" + items + "]}";
}

TEST_F(ImportsTest, NotesPackageAppendsUnderNewIdsAndAttachmentsStayInsideTheNote) {
    const QByteArray doc = R"({"format":"qvnote.primary","note_id":"src1","doc":{"blocks":{}}})";
    const QString pkg = putZip(QStringLiteral("p.qvn"),
                               {{QStringLiteral("index.partial.json"), packageIndex(2, {QStringLiteral("src1"), QStringLiteral("src2"), QStringLiteral("gone")})},
                                {QStringLiteral("notes/src1.json"), doc},
                                {QStringLiteral("notes/src2.md"), "---\ntitle: T src2\n---\n\nbody two"},
                                {QStringLiteral("notes/attachments/src1/pic.png"), kPng},
                                {QStringLiteral("notes/attachments/src1/sub/deep.bin"), "deep"},
                                {QStringLiteral("notes/attachments/src1/../../../escape.bin"), "evil"}});
    const PackageImportReport report = run(importNotesPackage(repo_, pkg));
    ASSERT_EQ(report.imported, 2);
    const QString a = report.newIds[0];
    EXPECT_NE(a, QStringLiteral("src1"));
    EXPECT_EQ(record(a)->title, QStringLiteral("T src1"));
    EXPECT_EQ(record(a)->created, 1600000000000);
    EXPECT_TRUE(record(a)->pinned);
    EXPECT_EQ(json::optString(*run(repo_->readPrimaryJson(a)), "note_id"), a);
    EXPECT_EQ(run(repo_->readAttachment(a, QStringLiteral("pic.png"))), kPng);
    EXPECT_EQ(run(repo_->readAttachment(a, QStringLiteral("deep.bin"))), QByteArray("deep"));
    // The climbing name keeps only its base name, inside the new note's folder.
    EXPECT_FALSE(QFileInfo::exists(vault_ + QStringLiteral("/escape.bin")));
    EXPECT_FALSE(QFileInfo::exists(vault_ + QStringLiteral("/notes/escape.bin")));
    EXPECT_TRUE(plain(report.newIds[1]).contains(QStringLiteral("body two")));
    // Twice: twice the notes, nothing replaced.
    EXPECT_EQ(run(importNotesPackage(repo_, pkg)).imported, 2);
    EXPECT_EQ(run(repo_->list()).size(), 4);
}

TEST_F(ImportsTest, NotesPackageRefusalsTable) {
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* message;
    };
    const QString noIndex = putZip(QStringLiteral("noindex.qvn"), {{QStringLiteral("notes/x.md"), "x"}});
    const QString noItems = putZip(QStringLiteral("noitems.qvn"), {{QStringLiteral("index.partial.json"), "{\"items\":[]}"}});
    const QString badUtf8 = putZip(QStringLiteral("bad.qvn"), {{QStringLiteral("index.partial.json"), packageIndex(1, {QStringLiteral("x")})},
                                                               {QStringLiteral("notes/x.md"), "\xff\xfe bad"}});
    const std::vector<std::pair<QString, QString>> cases = {
        {put(QStringLiteral("four.qvn"), QByteArray("PK\x03\x04", 4)), QStringLiteral("Not a valid notes package")},
        {put(QStringLiteral("text.qvn"), "hello world"), QStringLiteral("Not a valid notes package")},
        {noIndex, QStringLiteral("Missing index.partial.json")},
        {noItems, QStringLiteral("No note entries")},
        {badUtf8, QStringLiteral("Malformed UTF-8")},
    };
    for (const auto& [path, message] : cases) {
        QString got = QStringLiteral("<no error>");
        try {
            run(importNotesPackage(repo_, path));
        } catch (const ArchiveError& e) {
            got = e.message();
        } catch (const std::exception& e) {
            got = errorText(e);
        }
        EXPECT_TRUE(got.contains(message)) << path.toStdString() << ": " << got.toStdString();
    }
    EXPECT_TRUE(run(repo_->list()).isEmpty());

    int encrypted = 0;
    const QString enc = putZip(QStringLiteral("enc.qvn"), {{QStringLiteral("index.partial.json"), packageIndex(1, {QStringLiteral("e1"), QStringLiteral("e2")})},
                                                           {QStringLiteral("notes/e1.md.enc"), "x"},
                                                           {QStringLiteral("notes/e2.md.enc"), "x"}});
    EXPECT_EQ(run(importNotesPackage(repo_, enc, {}, [&] { ++encrypted; })).imported, 0);
    EXPECT_EQ(encrypted, 2);
}

// A package of n Markdown notes; every tenth note carries two attachments.
Entries bigPackage(int n) {
    Entries e;
    QStringList ids;
    for (int i = 0; i < n; ++i) {
        const QString id = QStringLiteral("s%1").arg(i);
        ids << id;
        e.emplace_back(QStringLiteral("notes/%1.md").arg(id), "body of " + id.toUtf8());
        if (i % 10 == 0) {
            e.emplace_back(QStringLiteral("notes/attachments/%1/a.bin").arg(id), "first " + id.toUtf8());
            e.emplace_back(QStringLiteral("notes/attachments/%1/b.bin").arg(id), "second " + id.toUtf8());
        }
    }
    e.emplace_back(QStringLiteral("index.partial.json"), packageIndex(1, ids));
    return e;
}

// The ids of the note files in a vault's notes folder.
QSet<QString> noteFileIds(const QString& vault) {
    QSet<QString> ids;
    for (const QString& name : QDir(vault + QStringLiteral("/notes")).entryList(QDir::Files | QDir::Hidden))
        ids.insert(name.section(QLatin1Char('.'), 0, 0));
    return ids;
}

class PackageBatchTest : public ImportsTest {
protected:
    ~PackageBatchTest() override { fileio::setWriteStepHook({}); }
    // Every note of the vault reads back whole: its body, and its two attachments when it has them.
    void expectWholeNotes(const std::shared_ptr<EncryptedRepo>& repo, const QString& vault) {
        const QList<IndexRecord> notes = run(repo->list());
        QSet<QString> recordIds;
        for (const IndexRecord& r : notes) {
            recordIds.insert(r.id);
            const QString source = r.title.mid(2);  // "T s12" -> "s12"
            EXPECT_EQ(run(repo->readPlain(r.id)), QStringLiteral("body of ") + source);
            if (source.mid(1).toInt() % 10 == 0) {
                EXPECT_EQ(run(repo->readAttachment(r.id, QStringLiteral("a.bin"))), "first " + source.toUtf8());
                EXPECT_EQ(run(repo->readAttachment(r.id, QStringLiteral("b.bin"))), "second " + source.toUtf8());
            }
        }
        EXPECT_EQ(recordIds, noteFileIds(vault));
        const QStringList journals = QDir(vault + QStringLiteral("/.import_journal")).entryList(QDir::Files | QDir::Hidden);
        EXPECT_TRUE(journals.isEmpty()) << journals.join(QLatin1Char(',')).toStdString();
    }
};

TEST_F(PackageBatchTest, AKillAtAnyWriteLeavesEachBatchWholeOrAbsent) {
    const QString pkg = putZip(QStringLiteral("big.qvn"), bigPackage(600));
    // The vault as a kill would leave it, at each step of each attachment and index write.
    std::mutex m;
    QStringList kills;
    int n = 0;
    fileio::setWriteStepHook([&](fileio::WriteStep step, const QString& path) {
        if (step != fileio::WriteStep::createTemp && step != fileio::WriteStep::rename) return;
        const bool index = path.endsWith(QStringLiteral("/index.json.enc")) || path.endsWith(QStringLiteral("/index.json.enc.tmp"));
        const bool attachment = path.contains(QStringLiteral("/attachments/"));
        std::lock_guard lock(m);
        // Every index write, and a few attachment writes in each batch.
        if (!index && !(attachment && (n++ % 37 == 0))) return;
        const QString copy = tmp_.file(QStringLiteral("kill%1").arg(kills.size()));
        copyTree(vault_, copy);
        kills << copy;
    });
    const PackageImportReport report = run(importNotesPackage(repo_, pkg));
    fileio::setWriteStepHook({});
    ASSERT_EQ(report.imported, 600);
    expectWholeNotes(repo_, vault_);
    ASSERT_GE(kills.size(), 6);
    std::set<qsizetype> counts;
    for (const QString& copy : kills) {
        SCOPED_TRACE(copy.toStdString());
        auto reopened = openVault(copy);
        const qsizetype count = run(reopened->list()).size();
        counts.insert(count);
        // Whole batches only: 250, 250 and 100 notes.
        EXPECT_TRUE(count == 0 || count == 250 || count == 500 || count == 600) << count;
        expectWholeNotes(reopened, copy);
    }
    // The kills fell inside different batches.
    EXPECT_GE(counts.size(), 2u);
}

TEST_F(PackageBatchTest, AFailedSaveOrACancelTakesBackOnlyTheBatchItCuts) {
    const QString pkg = putZip(QStringLiteral("big.qvn"), bigPackage(600));
    int indexWrites = 0;
    fileio::setWriteStepHook([&](fileio::WriteStep step, const QString& path) {
        if (step == fileio::WriteStep::rename && path.endsWith(QStringLiteral("/index.json.enc")) && ++indexWrites == 2)
            throw IoError(QStringLiteral("disk full"));
    });
    EXPECT_THROW(run(importNotesPackage(repo_, pkg)), std::exception);
    fileio::setWriteStepHook({});
    EXPECT_EQ(run(repo_->list()).size(), 250);
    expectWholeNotes(repo_, vault_);
    // The same on disk, as the next opening finds it.
    EXPECT_EQ(run(openVault(vault_)->list()).size(), 250);

    // Cancelled once the first batch is in: that batch stays, nothing after it.
    bool cancel = false;
    std::vector<std::pair<int, int>> steps;
    auto progress = [&](int done, int total) {
        steps.emplace_back(done, total);
        cancel = true;
    };
    const PackageImportReport report = run(importNotesPackage(repo_, pkg, {}, {}, progress, [&] { return cancel; }));
    EXPECT_TRUE(report.cancelled);
    EXPECT_EQ(report.imported, 250);
    EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{250, 600}}));
    EXPECT_EQ(run(repo_->list()).size(), 500);
    expectWholeNotes(repo_, vault_);

    // A cancel the store sees before its save leaves none of the batch's files or records.
    std::vector<ImportedNote> batch(3);
    for (ImportedNote& note : batch) {
        note.meta.title = QStringLiteral("T s1");
        note.plain = QStringLiteral("body of s1");
        note.attachments.emplace_back(QStringLiteral("a.bin"), "x");
    }
    EXPECT_FALSE(run(repo_->importNotes(std::move(batch), [] { return true; })).has_value());
    EXPECT_EQ(run(repo_->list()).size(), 500);
    expectWholeNotes(repo_, vault_);
    EXPECT_EQ(QDir(vault_ + QStringLiteral("/notes/attachments")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 50);
}

TEST(UnpackNames, SafeEntryPathsTable) {
    EXPECT_EQ(commonTopFolder({QStringLiteral("top/mk.json"), QStringLiteral("top/notes/a")}), QStringLiteral("top/"));
    EXPECT_EQ(commonTopFolder({QStringLiteral("mk.json"), QStringLiteral("top/notes/a")}), QString());
    EXPECT_EQ(commonTopFolder({QStringLiteral("a\\x"), QStringLiteral("a/y")}), QStringLiteral("a/"));
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("top/notes/a.enc"), QStringLiteral("notes/a.enc")},
        {QStringLiteral("top\\notes\\b.enc"), QStringLiteral("notes/b.enc")},
        {QStringLiteral("top/../evil"), QString()},
        {QStringLiteral("/etc/passwd"), QString()},
        {QStringLiteral("C:/Windows/x"), QString()},
        {QStringLiteral("top/a/../../x"), QString()},
        {QStringLiteral("top/"), QString()},
        {QStringLiteral("top/./a"), QStringLiteral("a")},
    };
    for (const auto& [name, want] : cases) EXPECT_EQ(safeEntryPath(name, QStringLiteral("top/")), want) << name.toStdString();
}

TEST_F(ImportsTest, WholeVaultArchiveUnpacksOnlyIntoAnEmptyFolderOutsideTheOpenVault) {
    const QString archive = putZip(QStringLiteral("v.nbk"), {{QStringLiteral("v/mk.json"), "{}"},
                                                            {QStringLiteral("v/notes/a.json.enc"), "A"},
                                                            {QStringLiteral("v/../../escape.txt"), "evil"},
                                                            {QStringLiteral("v\\..\\..\\evil2.txt"), "evil"}});
    // Into the open vault, a folder inside it, or a folder that holds it: refused, nothing written.
    const QMap<QString, QString> before = treeState(vault_);
    for (const QString& target : {vault_, vault_ + QStringLiteral("/notes/new"), QFileInfo(vault_).absolutePath()})
        EXPECT_THROW(run(unpackVaultArchive(archive, target, vault_)), ArchiveError) << target.toStdString();
    EXPECT_EQ(treeState(vault_), before);
    // A folder that is not empty: refused.
    const QString full = tmp_.file(QStringLiteral("full"));
    QDir().mkpath(full);
    writeFile(full + QStringLiteral("/keep.txt"), "mine");
    EXPECT_THROW(run(unpackVaultArchive(archive, full, vault_)), ArchiveError);
    EXPECT_EQ(readFile(full + QStringLiteral("/keep.txt")), QByteArray("mine"));

    const QString target = tmp_.file(QStringLiteral("out/restored"));
    const UnpackReport report = run(unpackVaultArchive(archive, target, vault_));
    EXPECT_EQ(report.written, 2);
    EXPECT_EQ(report.skipped, 2);
    EXPECT_EQ(readFile(target + QStringLiteral("/notes/a.json.enc")), QByteArray("A"));
    EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/mk.json")));
    EXPECT_FALSE(QFileInfo::exists(tmp_.file(QStringLiteral("escape.txt"))));
    EXPECT_FALSE(QFileInfo::exists(tmp_.file(QStringLiteral("out/escape.txt"))));
    // No temporary sibling is left.
    EXPECT_EQ(QDir(tmp_.file(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("restored")});

    // A bomb stops part way: the target is not created and the temporary folder goes.
    const QString bomb = putZip(QStringLiteral("bomb.nbk"), {{QStringLiteral("mk.json"), "{}"}, {QStringLiteral("big"), QByteArray(4 << 20, '\0')}});
    ZipLimits limits;
    limits.maxUncompressedBytes = 1 << 20;
    const QString target2 = tmp_.file(QStringLiteral("out2/restored"));
    EXPECT_THROW(run(unpackVaultArchive(bomb, target2, vault_, limits)), ArchiveError);
    EXPECT_FALSE(QFileInfo::exists(target2));
    EXPECT_TRUE(QDir(tmp_.file(QStringLiteral("out2"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

}  // namespace
}  // namespace skerrow::test
