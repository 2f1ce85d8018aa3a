// Saving a finished export on real files: each form (one file, several, a Markdown folder with
// its "assets", a ZIP, nothing), names made safe and unique, files already there kept, and a
// save that cannot write.

#include "export/renderers/package_renderer.h"
#include "qstring_printer.h"
#include "utils/wait_for.h"
#include "widgets/dialogs/export_saving.h"

#include "utils/errors.h"

#include <QDir>
#include <algorithm>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

using namespace skerrow;

namespace {

ExportArtifact text(QString name, QString body) {
    return ExportArtifact{name, std::nullopt, std::move(body), name};
}

ExportArtifact bytes(QString name, QByteArray body) {
    return ExportArtifact{name, std::move(body), std::nullopt, name};
}

ExportResult resultOf(QList<ExportArtifact> artifacts) {
    ExportResult r;
    r.artifacts = std::move(artifacts);
    return r;
}

void addImage(ExportResult& r, const QString& noteId, const QString& name, QByteArray data) {
    r.resources[noteId].insert(ResolvedResource::make(name, std::move(data), QStringLiteral("image/png"), {}, {}, name));
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList filesUnder(const QString& root) {
    QStringList out;
    QDir dir(root);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString path = dir.filePath(name);
        if (QFileInfo(path).isDir())
            for (const QString& inner : filesUnder(path)) out << name + u'/' + inner;
        else
            out << name;
    }
    std::sort(out.begin(), out.end());  // by code unit, not by the locale
    return out;
}

std::map<QString, QByteArray> zipEntries(const QString& path) {
    std::map<QString, QByteArray> out;
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip)) return out;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFile f(&zip);
        if (!f.open(QIODevice::ReadOnly)) continue;
        out[zip.getCurrentFileName()] = f.readAll();
    }
    return out;
}

ExportOptions optionsWith(bool zip, ImageStrategy images = ImageStrategy::link) {
    ExportOptions o = ExportOptions::defaults();
    ExportOptions::Changes c;
    c.compressAsZip = zip;
    c.markdown = o.markdown.copyWith({.imageStrategy = images});
    return o.copyWith(c);
}

ExportSaveOutcome save(ExportResult r, ExportFormat f, ExportOptions o, QString path) {
    return waitForTask(saveExportResult(std::move(r), f, std::move(o), std::move(path)));
}

class ExportSavingTest : public ::testing::Test {
protected:
    QString at(const QString& name) const { return QDir(dir.path()).filePath(name); }
    QTemporaryDir dir;
};

}  // namespace

TEST(ExportSaveFormTest, TheSwitchThenTheFormatThenTheCountDecide) {
    const ExportResult none = resultOf({});
    const ExportResult one = resultOf({text("a.md", "a")});
    const ExportResult two = resultOf({text("a.md", "a"), text("b.md", "b")});
    struct Case {
        const ExportResult* result;
        ExportFormat format;
        bool zip;
        ExportSaveForm form;
    };
    const Case cases[] = {
        {&none, ExportFormat::pdf, true, ExportSaveForm::none},
        {&one, ExportFormat::pdf, true, ExportSaveForm::zip},
        {&one, ExportFormat::markdownFolder, false, ExportSaveForm::folder},
        {&two, ExportFormat::markdownZip, false, ExportSaveForm::zip},
        {&one, ExportFormat::doc, false, ExportSaveForm::singleFile},
        {&two, ExportFormat::doc, false, ExportSaveForm::severalFiles},
    };
    for (const Case& c : cases) EXPECT_EQ(exportSaveFormOf(*c.result, c.format, optionsWith(c.zip)), c.form);
}

TEST(ExportSegmentTest, NamesBecomeOneSafeSegment) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"Plain.md", "Plain.md"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"..", "x"},
        {"...", "x"},
        {"", "x"},
        {"C:\\Windows\\evil.md", "C__Windows_evil.md"},
        {"a\tb\nc.md", "a_b_c.md"},
        {"what? <now> | \"q\" *.md", "what_ _now_ _ _q_ _.md"},
        {"trailing.  ", "trailing"},
        {"笔记 一.md", "笔记 一.md"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(safeExportSegment(QString::fromUtf8(c.in), QStringLiteral("x")), QString::fromUtf8(c.out)) << c.in;
}

TEST_F(ExportSavingTest, ASingleFileReplacesOnlyTheConfirmedPath) {
    const QString path = at("deep/er/out.pdf");
    QDir().mkpath(at("deep/er"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    const ExportSaveOutcome o = save(resultOf({bytes("Other Name.pdf", "%PDF-new")}), ExportFormat::pdf, optionsWith(false), path);
    EXPECT_EQ(o.form, ExportSaveForm::singleFile);
    EXPECT_EQ(o.shownPath, path);
    EXPECT_EQ(readFile(path), QByteArray("%PDF-new"));
    EXPECT_EQ(filesUnder(at("deep/er")), QStringList{QStringLiteral("out.pdf")});  // no temporary left

    const QString fresh = at("new/parent/one.pdf");
    save(resultOf({text("t.pdf", "text form")}), ExportFormat::pdf, optionsWith(false), fresh);
    EXPECT_EQ(readFile(fresh), QByteArray("text form"));
}

TEST_F(ExportSavingTest, SeveralFilesGoIntoAFolderOfThatNameWithEqualNamesKept) {
    const QString path = at("notes.docx");
    const ExportSaveOutcome o =
        save(resultOf({bytes("Same.docx", "one"), bytes("Same.docx", "two"), bytes("same.docx", "three"),
                       bytes("../escape.docx", "four")}),
             ExportFormat::doc, optionsWith(false), path);
    EXPECT_EQ(o.form, ExportSaveForm::severalFiles);
    EXPECT_EQ(o.shownPath, path);
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_EQ(filesUnder(path), (QStringList{QStringLiteral(".._escape.docx"), QStringLiteral("Same (1).docx"),
                                             QStringLiteral("Same.docx"), QStringLiteral("same (2).docx")}));
    EXPECT_EQ(readFile(QDir(path).filePath("Same.docx")), QByteArray("one"));
    EXPECT_EQ(readFile(QDir(path).filePath("Same (1).docx")), QByteArray("two"));
    EXPECT_EQ(readFile(QDir(path).filePath("same (2).docx")), QByteArray("three"));
    EXPECT_FALSE(QFileInfo::exists(at("escape.docx")));
}

TEST_F(ExportSavingTest, AMarkdownFolderKeepsFilesAlreadyThereAndCopiesImagesIntoAssets) {
    const QString folder = at("md");
    QDir().mkpath(folder + "/assets");
    QFile mine(folder + "/Alpha.md");
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("the user's own file");
    mine.close();
    QFile same(folder + "/assets/pic.png");
    ASSERT_TRUE(same.open(QIODevice::WriteOnly));
    same.write("PNG1");
    same.close();

    ExportResult r = resultOf({text("Alpha.md", "![](assets/pic.png)"), text("Beta.md", "b")});
    addImage(r, "n1", "pic.png", "PNG1");     // the picture already there: linked, not copied again
    addImage(r, "n2", "chart.png", "PNG2");
    addImage(r, "n2", "sub/dir/x.png", "PNG3");  // never a path
    r.resources["n2"].insert(ResolvedResource::make("doc.pdf", "PDF", QStringLiteral("application/pdf"), {}, {}, QStringLiteral("doc.pdf")));
    const ExportSaveOutcome o = save(r, ExportFormat::markdownFolder, optionsWith(false, ImageStrategy::copy), folder);
    EXPECT_EQ(o.form, ExportSaveForm::folder);
    EXPECT_EQ(o.shownPath, folder);
    EXPECT_EQ(filesUnder(folder), (QStringList{QStringLiteral("Alpha (1).md"), QStringLiteral("Alpha.md"),
                                               QStringLiteral("Beta.md"), QStringLiteral("assets/chart.png"),
                                               QStringLiteral("assets/pic.png"), QStringLiteral("assets/sub_dir_x.png")}));
    EXPECT_EQ(readFile(folder + "/Alpha.md"), QByteArray("the user's own file"));
    EXPECT_EQ(readFile(folder + "/Alpha (1).md"), QByteArray("![](assets/pic.png)"));
    EXPECT_EQ(readFile(folder + "/assets/chart.png"), QByteArray("PNG2"));

    // Without the copy strategy no assets are written; one artifact is shown by its own path.
    const QString other = at("md2");
    const ExportSaveOutcome single = save(resultOf({text("Beta.md", "b")}), ExportFormat::markdownFolder,
                                          optionsWith(false, ImageStrategy::link), other);
    EXPECT_EQ(filesUnder(other), QStringList{QStringLiteral("Beta.md")});
    EXPECT_EQ(single.shownPath, QDir(other).filePath("Beta.md"));
}

TEST_F(ExportSavingTest, AZipHoldsTheFilesAtItsRootAndImagesUnderAssets) {
    ExportResult r = resultOf({text("A.md", "a"), text("A.md", "a2"), bytes("..", "dots")});
    addImage(r, "n1", "p.png", "PNG");
    addImage(r, "n2", "p.png", "OTHER");  // another picture of that name is kept apart
    const QString path = at("out/all.zip");
    const ExportSaveOutcome o = save(r, ExportFormat::markdownFolder, optionsWith(true, ImageStrategy::copy), path);
    EXPECT_EQ(o.form, ExportSaveForm::zip);
    EXPECT_EQ(o.shownPath, path);
    const std::map<QString, QByteArray> entries = zipEntries(path);
    const std::map<QString, QByteArray> expected = {{"A.md", "a"},           {"A (1).md", "a2"},
                                                    {"export", "dots"},      {"assets/p.png", "PNG"},
                                                    {"assets/p (1).png", "OTHER"}};
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(filesUnder(at("out")), QStringList{QStringLiteral("all.zip")});
}

TEST_F(ExportSavingTest, NothingIsWrittenForAResultWithoutArtifacts) {
    const QString path = at("none.pdf");
    const ExportSaveOutcome o = save(resultOf({}), ExportFormat::pdf, optionsWith(false), path);
    EXPECT_EQ(o.form, ExportSaveForm::none);
    EXPECT_TRUE(o.writtenFiles.isEmpty());
    EXPECT_TRUE(filesUnder(dir.path()).isEmpty());
}

TEST_F(ExportSavingTest, AFileInTheWayOfTheFolderFailsWithItsName) {
    const QString path = at("taken.docx");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("a file the user has");
    f.close();
    try {
        save(resultOf({bytes("a.docx", "1"), bytes("b.docx", "2")}), ExportFormat::doc, optionsWith(false), path);
        FAIL() << "saved over a file";
    } catch (const IoError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("taken.docx")));
    }
    EXPECT_EQ(readFile(path), QByteArray("a file the user has"));
}

TEST_F(ExportSavingTest, APageKeepsItsAssetsBesideItInsideTheFolder) {
    ExportArtifact page = text("Page.html", "<img src=\"assets/big.png\">");
    page.assets = {{QStringLiteral("assets/big.png"), "BIG"}, {QStringLiteral("../../escape.png"), "OUT"}};
    const QString path = at("site/Page.html");
    const ExportSaveOutcome o = save(resultOf({page}), ExportFormat::html, optionsWith(false), path);
    EXPECT_EQ(o.form, ExportSaveForm::singleFile);
    EXPECT_EQ(readFile(at("site/assets/big.png")), QByteArray("BIG"));
    // A path that would climb out is reduced to safe segments inside the folder.
    EXPECT_EQ(filesUnder(at("site")), (QStringList{QStringLiteral("Page.html"), QStringLiteral("assets/big.png"),
                                                   QStringLiteral("file/file/escape.png")}));
    EXPECT_EQ(filesUnder(dir.path()), (QStringList{QStringLiteral("site/Page.html"), QStringLiteral("site/assets/big.png"),
                                                   QStringLiteral("site/file/file/escape.png")}));
    const QString zip = at("page.zip");
    save(resultOf({page}), ExportFormat::html, optionsWith(true), zip);
    const std::map<QString, QByteArray> entries = zipEntries(zip);
    EXPECT_EQ(entries.count(QStringLiteral("assets/big.png")), 1u);
    EXPECT_EQ(entries.count(QStringLiteral("Page.html")), 1u);
}

TEST_F(ExportSavingTest, AnArtifactCarriedInARunFileIsMovedIntoPlaceOrStreamedIntoTheZip) {
    const QString single = at("one.qvn");
    ExportArtifact moved{QStringLiteral("1 Notes"), std::nullopt, std::nullopt, QStringLiteral("x.qvn")};
    moved.file = ExportRunFile::holding("PK-archive");
    const QString temp = moved.file->path();
    save(resultOf({moved}), ExportFormat::notesPackage, optionsWith(false), single);
    EXPECT_EQ(readFile(single), QByteArray("PK-archive"));
    EXPECT_FALSE(QFileInfo::exists(temp));  // moved, not copied
    EXPECT_EQ(filesUnder(dir.path()), QStringList{QStringLiteral("one.qvn")});

    ExportArtifact inZip{QStringLiteral("W"), std::nullopt, std::nullopt, QStringLiteral("W.docx")};
    inZip.file = ExportRunFile::holding("docx-bytes");
    const QString path = at("z/all.zip");
    save(resultOf({inZip, bytes("B.docx", "b")}), ExportFormat::doc, optionsWith(true), path);
    const std::map<QString, QByteArray> expected = {{"W.docx", "docx-bytes"}, {"B.docx", "b"}};
    EXPECT_EQ(zipEntries(path), expected);
    EXPECT_EQ(filesUnder(at("z")), QStringList{QStringLiteral("all.zip")});

    ExportArtifact inFolder{QStringLiteral("F"), std::nullopt, std::nullopt, QStringLiteral("F.docx")};
    inFolder.file = ExportRunFile::holding("folder-bytes");
    save(resultOf({inFolder, bytes("G.docx", "g")}), ExportFormat::doc, optionsWith(false), at("several"));
    EXPECT_EQ(readFile(at("several/F.docx")), QByteArray("folder-bytes"));
}
