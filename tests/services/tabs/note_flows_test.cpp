#include "services/tabs/note_flows.h"
#include "services/tabs/export_hooks.h"

#include "config/s.h"
#include "platform/app_paths.h"
#include "qstring_printer.h"
#include "services/notes/file_service.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "test_support.h"
#include "test_vault.h"
#include "utils/errors.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

struct TitleCase {
    const char* content;
    std::optional<const char*> title;
};

}  // namespace

TEST(NoteFlowsTitles, TitlesFromContent) {
    const QString longLine = QString(61, QLatin1Char('x'));
    QStringList sixteen;
    for (int i = 0; i < 15; ++i) sixteen << QStringLiteral("```");
    sixteen << QStringLiteral("## Late heading");
    const std::vector<TitleCase> cases = {
        {"# Meeting notes\n\nText follows", "Meeting notes"},
        {"Sure, here is your summary:\n**Summary**", "Summary**"},
        {"```\n---\n\n", std::nullopt},
        {"", std::nullopt},
        {"当然，这是总结\n要点", "要点"},
        {"#\n## \n> quoted line", "quoted line"},
        {"1. first item", "first item"},
        {"- [x] task", "[x] task"},
        {"   ###   Spaced   \nbody", "Spaced"},
        {"Here are the notes\nReal title", "Real title"},
        {"#hashtag only", "hashtag only"},
    };
    for (const TitleCase& c : cases) {
        const std::optional<QString> got = tabs::titleFromContent(QString::fromUtf8(c.content));
        if (c.title)
            EXPECT_EQ(got.value_or("<none>"), QString::fromUtf8(*c.title)) << c.content;
        else
            EXPECT_FALSE(got) << c.content << " gave " << got->toStdString();
    }
    EXPECT_EQ(tabs::titleFromContent(longLine + QStringLiteral("yz")), longLine.left(60));
    // A heading only on line 16 is left to the line pass, which takes it without its marks.
    EXPECT_EQ(tabs::titleFromContent(sixteen.join('\n')), QStringLiteral("Late heading"));
}

TEST(NoteFlowsTitles, CopyTitlesInBothLanguages) {
    {
        ScopedLocalization en(QStringLiteral("en"));
        EXPECT_EQ(tabs::duplicateTitle(QStringLiteral("Plan")), QStringLiteral("Plan - Copy"));
        EXPECT_EQ(tabs::duplicateTitle(QString()), QStringLiteral("Untitled - Copy"));
    }
    ScopedLocalization zh(QStringLiteral("zh"));
    EXPECT_EQ(tabs::duplicateTitle(QStringLiteral("Plan")), QStringLiteral("Plan - 副本"));
    EXPECT_EQ(tabs::duplicateTitle(QStringLiteral("  ")), QStringLiteral("无标题 - 副本"));
}

TEST(NoteFlowsDocument, CopyGetsNewBlockIdsAndLeavesTheSourceAlone) {
    const json::Object source = json::parseObject(QStringLiteral(
        R"({"meta":{"title":"Plan","created_at":1,"updated_at":2,"pinned":true,"kind":"task"},)"
        R"("doc":{"blocks":{"a":{"id":"a","t":"p"},"b":{"id":"b","t":"h"}},"root":["b","a","ghost"]},)"
        R"("derived":{"text":"x"},"resources":{"r":1}})"));
    const json::Object before = source;
    const json::Object copy = tabs::duplicateDocument(source, QStringLiteral("Plan - Copy"), 5000);
    EXPECT_EQ(source, before);
    const json::Object& meta = copy.at("meta").as_object();
    EXPECT_EQ(json::getString(meta, "title"), QStringLiteral("Plan - Copy"));
    EXPECT_EQ(json::getInt(meta, "created_at"), 5000);
    EXPECT_EQ(json::getInt(meta, "updated_at"), 5000);
    EXPECT_FALSE(json::getBool(meta, "pinned"));
    EXPECT_EQ(json::getString(meta, "kind"), QStringLiteral("task"));
    EXPECT_TRUE(copy.at("derived").is_null());
    EXPECT_EQ(copy.at("resources"), source.at("resources"));
    const json::Object& blocks = copy.at("doc").as_object().at("blocks").as_object();
    const QStringList root = json::toStringList(copy.at("doc").as_object().at("root").as_array());
    ASSERT_EQ(blocks.size(), 2u);
    ASSERT_EQ(root.size(), 3);
    EXPECT_EQ(root[2], QStringLiteral("ghost"));
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(root[i], QStringLiteral("a"));
        EXPECT_NE(root[i], QStringLiteral("b"));
        const json::Object& b = blocks.at(root[i].toStdString()).as_object();
        EXPECT_EQ(json::getString(b, "id"), root[i]);
    }
    // The order of root is the source's: "b" (a heading) first.
    EXPECT_EQ(json::getString(blocks.at(root[0].toStdString()).as_object(), "t"), QStringLiteral("h"));
}

TEST(NoteFlowsCreated, TheTimeOfDayStaysOnTheNewDay) {
    const qint64 at1430 = QDateTime(QDate(2024, 3, 7), QTime(14, 30)).toMSecsSinceEpoch();
    EXPECT_EQ(tabs::createdOnDay(at1430, QDate(2020, 1, 2)), QDateTime(QDate(2020, 1, 2), QTime(14, 30)).toMSecsSinceEpoch());
    EXPECT_EQ(tabs::createdOnDay(std::nullopt, QDate(2020, 1, 2)), QDateTime(QDate(2020, 1, 2), QTime(0, 0)).toMSecsSinceEpoch());
    EXPECT_EQ(tabs::createdOnDay(at1430, QDate(2100, 1, 1)), QDateTime(QDate(2100, 1, 1), QTime(0, 0)).toMSecsSinceEpoch() - 1);
    EXPECT_EQ(tabs::createdPickerStart(at1430, {}), QDate(2024, 3, 7));
    EXPECT_EQ(tabs::createdPickerStart(QDateTime(QDate(2300, 1, 1), QTime(1, 0)).toMSecsSinceEpoch(), {}), QDate(2100, 1, 1));
}

class NoteFlowsVault : public ::testing::Test {
protected:
    void SetUp() override { AppPaths::setAppDataDirOverride(tmp.file("appdata")); }
    void TearDown() override { AppPaths::setAppDataDirOverride({}); }
    TempDir tmp;
    TestVault vault;
};

TEST_F(NoteFlowsVault, ADuplicateCarriesTheDocumentTagsKindAndAttachments) {
    const QString id = vault.add({.title = "Plan", .body = "# Plan\n\nFirst line\n\n- item", .tags = {"work"}, .kind = "task", .pinned = true});
    QByteArray big(300 * 1024, 'z');
    run(vault.store().saveAttachment(QByteArray("picture bytes"), id, QStringLiteral("a b.png")));
    run(vault.store().saveAttachment(big, id, QStringLiteral("data.bin")));
    const tabs::DuplicateResult made = run(tabs::duplicateNote(vault.sessionShared(), id));
    EXPECT_NE(made.noteId, id);
    EXPECT_EQ(made.title, QStringLiteral("Plan - Copy"));
    EXPECT_EQ(made.attachments, 2);
    const std::optional<IndexRecord> r = vault.store().findRecord(made.noteId);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->title, QStringLiteral("Plan - Copy"));
    EXPECT_EQ(r->kind, QStringLiteral("task"));
    EXPECT_EQ(r->tags, QStringList{QStringLiteral("work")});
    EXPECT_FALSE(r->pinned);
    EXPECT_EQ(run(vault.store().readAttachment(made.noteId, QStringLiteral("a b.png"))), QByteArray("picture bytes"));
    EXPECT_EQ(run(vault.store().readAttachment(made.noteId, QStringLiteral("data.bin"))), big);
    notes::ReadRequest read{made.noteId, std::nullopt};
    const std::optional<json::Object> doc = run(vault.session().notes().read(std::move(read)));
    ASSERT_TRUE(doc);
    EXPECT_TRUE(json::write(*doc).contains(QStringLiteral("First line")));
    // The source is untouched.
    EXPECT_EQ(vault.store().findRecord(id)->title, QStringLiteral("Plan"));
    EXPECT_EQ(run(vault.store().readAttachment(id, QStringLiteral("a b.png"))), QByteArray("picture bytes"));
}

TEST_F(NoteFlowsVault, AProtectedNotesCopyKeepsItsPasswordOrIsRefused) {
    const QString id = vault.add({.title = "Secret", .body = "hidden words", .notePassword = QStringLiteral("np-1")});
    run(vault.store().saveAttachment(QByteArray("secret picture"), id, QStringLiteral("s.png")));
    // Without the password typed in this session nothing is made.
    const int before = int(run(vault.store().list()).size());
    try {
        run(tabs::duplicateNote(vault.sessionShared(), id));
        ADD_FAILURE() << "a copy was made without the note password";
    } catch (const AppError& e) {
        EXPECT_EQ(e.code(), ErrorCode::notePasswordRequired);
    }
    EXPECT_EQ(int(run(vault.store().list()).size()), before);

    vault.session().files().cacheNpPassword(id, QStringLiteral("np-1"));
    const tabs::DuplicateResult made = run(tabs::duplicateNote(vault.sessionShared(), id));
    EXPECT_TRUE(vault.store().hasNotePassword(made.noteId));
    // The copy opens with the same password only.
    EXPECT_TRUE(run(vault.store().readPrimaryJson(made.noteId, QStringLiteral("np-1"))));
    EXPECT_ANY_THROW(run(vault.store().readPrimaryJson(made.noteId, QStringLiteral("wrong"))));
    EXPECT_EQ(run(vault.store().readAttachment(made.noteId, QStringLiteral("s.png"), QStringLiteral("np-1"))),
              QByteArray("secret picture"));
}

TEST_F(NoteFlowsVault, AMissingSourceIsFileNotFoundAndMakesNothing) {
    const int before = int(run(vault.store().list()).size());
    try {
        run(tabs::duplicateNote(vault.sessionShared(), QStringLiteral("no-such-note")));
        ADD_FAILURE() << "a copy of nothing was made";
    } catch (const AppError& e) {
        EXPECT_EQ(e.code(), ErrorCode::notFound);
        EXPECT_EQ(e.message(), QStringLiteral("File not found"));
    }
    EXPECT_EQ(int(run(vault.store().list()).size()), before);
}

TEST_F(NoteFlowsVault, TheCreatedDateMovesKeepingTheTimeOfDay) {
    const qint64 at1430 = QDateTime(QDate(2024, 3, 7), QTime(14, 30)).toMSecsSinceEpoch();
    const QString id = vault.add({.title = "Dated", .body = "x", .createdMs = at1430, .updatedMs = at1430});
    const qint64 now = run(tabs::changeCreatedAt(vault.sessionShared(), id, QDate(2021, 6, 1)));
    EXPECT_EQ(now, QDateTime(QDate(2021, 6, 1), QTime(14, 30)).toMSecsSinceEpoch());
    EXPECT_EQ(vault.store().findRecord(id)->created, now);
    EXPECT_GT(vault.store().findRecord(id)->updated, at1430);
}

TEST(ExportHooks, FormatsNamesAndFreePaths) {
    struct Case {
        const char* name;
        tabs::HeadlessFormat format;
    };
    for (const Case& c : std::vector<Case>{{"PDF", tabs::HeadlessFormat::pdf},
                                           {"Word", tabs::HeadlessFormat::doc},
                                           {"docx", tabs::HeadlessFormat::doc},
                                           {"html", tabs::HeadlessFormat::html},
                                           {"md", tabs::HeadlessFormat::markdownFolder},
                                           {"Markdown", tabs::HeadlessFormat::markdownFolder},
                                           {"txt", tabs::HeadlessFormat::pdf}})
        EXPECT_EQ(tabs::headlessFormat(QString::fromUtf8(c.name)), c.format) << c.name;
    EXPECT_EQ(tabs::exportBaseName(QStringLiteral("a/b\\c:d*e?f\"g<h>i|j"), QStringLiteral("id")), QStringLiteral("a_b_c_d_e_f_g_h_i_j"));
    EXPECT_EQ(tabs::exportBaseName(QStringLiteral("line\nbreak"), QStringLiteral("id")), QStringLiteral("line_break"));
    for (const char* empty : {"", "   ", ".", "..", "...."})
        EXPECT_EQ(tabs::exportBaseName(QString::fromUtf8(empty), QStringLiteral("note-id")), QStringLiteral("note-id")) << empty;
    EXPECT_EQ(tabs::exportBaseName(QStringLiteral("../../etc/passwd"), QStringLiteral("id")), QStringLiteral(".._.._etc_passwd"));
    TempDir dir;
    EXPECT_EQ(tabs::freeExportPath(dir.path(), "Plan", ".md"), QDir(dir.path()).filePath("Plan.md"));
    writeFile(QDir(dir.path()).filePath("Plan.md"), "x");
    writeFile(QDir(dir.path()).filePath("Plan (1).md"), "x");
    EXPECT_EQ(tabs::freeExportPath(dir.path(), "Plan", ".md"), QDir(dir.path()).filePath("Plan (2).md"));
}

TEST_F(NoteFlowsVault, AHeadlessMarkdownExportWritesAFreshFileEachTime) {
    const QString id = vault.add({.title = "Plan: \"Q1\"", .body = "# Goals\n\n- **ship** it\n- [[Other]]", .tags = {"work"}});
    TempDir downloads;
    const QString first = run(tabs::headlessExportNote(vault.sessionShared(), id, QStringLiteral("md"), downloads.path()));
    const QString second = run(tabs::headlessExportNote(vault.sessionShared(), id, QStringLiteral("Markdown"), downloads.path()));
    EXPECT_EQ(QFileInfo(first).fileName(), QStringLiteral("Plan_ _Q1_.md"));
    EXPECT_EQ(QFileInfo(second).fileName(), QStringLiteral("Plan_ _Q1_ (1).md"));
    const QString text = QString::fromUtf8(readFile(first));
    // The Markdown writer's front matter: the title quoted (it holds ":" and quotes), the tags as
    // a list, the times and the kind.
    EXPECT_TRUE(text.startsWith(QStringLiteral("---\ntitle: \"Plan: \\\"Q1\\\"\"\ntags:\n  - work\ncreated: "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nkind: note\n---\n\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("# Goals")));
    EXPECT_TRUE(text.contains(QStringLiteral("**ship**")));
    EXPECT_TRUE(text.contains(QStringLiteral("[[Other]]")));
    EXPECT_EQ(readFile(second), readFile(first));
    try {
        run(tabs::headlessExportNote(vault.sessionShared(), id, QStringLiteral("pdf"), downloads.path()));
        ADD_FAILURE() << "a PDF was claimed";
    } catch (const AppError& e) {
        EXPECT_EQ(e.code(), ErrorCode::unavailable);
    }
    EXPECT_EQ(QDir(downloads.path()).entryList(QDir::Files).size(), 2);
}
