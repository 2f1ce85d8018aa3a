// A document imported into the open vault is a whole note at once: the pane opens it with its
// text, counts its words, and search finds it straight after the import, without a rebuild.

#include "core/tags/tag_service_v2.h"
#include "pane_fixture.h"
#include "services/imports/document_import.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_derived_index.h"
#include "services/tabs/tabs_controller.h"
#include "ui/editor_pane/pane_status_row.h"
#include "utils/text_stats.h"
#include "widgets/editor/editor_status_bar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace skerrow::test {
namespace {

class PaneImportedNoteTest : public EditorPaneTest {
protected:
    void SetUp() override {
        EditorPaneTest::SetUp();
        run(VaultDerivedIndex::initDerivedServices(**session_, repo_, true));
    }
    QString input(const QString& name, const QByteArray& bytes) {
        const QString path = tmp_.file(QStringLiteral("in/") + name);
        QDir().mkpath(QFileInfo(path).path());
        writeFile(path, bytes);
        return path;
    }
    QStringList searched(const QString& query) {
        QStringList ids;
        for (const SearchResult& r : (*session_)->notes().search({query})) ids << r.noteId;
        return ids;
    }
    static QStringList blockTypes(const json::Object& doc) {
        QStringList out;
        const json::Object& body = doc.at("doc").as_object();
        const json::Object& blocks = body.at("blocks").as_object();
        for (const json::Value& id : body.at("root").as_array())
            out << json::getString(blocks.at(id.as_string()).as_object(), "type");
        return out;
    }
};

const QByteArray kMarkdown = R"(---
title: Not the title
subtitle: A field guide
author_line: "R. Walker"
aliases: [Lantern, "Night light"]
---

# Lantern notes

The quokka grins at dawn.

<details>
<summary>More about it</summary>

Folded away words.

</details>

![[Other note]]
)";

// Each file imported, opened as the list opens it: its text, its word count, found by one of its
// words at once, announced once as "imported".
TEST_F(PaneImportedNoteTest, AnImportedDocumentOpensWithItsTextAndSearchFindsItAtOnce) {
    struct Case {
        const char* file;
        QByteArray bytes;
        QString title;
        QStringList shown;  // lines the pane shows
        int bodyWords;      // as the pane counts them
        QString searchWord;
        QStringList types;  // the stored blocks, in order
    };
    const Case cases[] = {
        {"Lantern guide.md",
         kMarkdown,
         QStringLiteral("Lantern guide"),
         {QStringLiteral("Lantern notes"), QStringLiteral("The quokka grins at dawn."),
          QStringLiteral("![[Other note]]")},
         // The blocks with a text line: the heading 2, the paragraph 5, the embed 2 (the folded
         // block has no line of its own)
         2 + 5 + 2,
         QStringLiteral("quokka"),
         {QStringLiteral("heading"), QStringLiteral("paragraph"), QStringLiteral("collapsible"),
          QStringLiteral("embed")}},
        {"Web clip.html",
         "<h1>Wombat burrows</h1><p>The wombat digs at night.</p>",
         QStringLiteral("Web clip"),
         {QStringLiteral("Wombat burrows"), QStringLiteral("The wombat digs at night.")},
         2 + 5,
         QStringLiteral("wombat"),
         {QStringLiteral("heading"), QStringLiteral("paragraph")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<NoteChange> heard;
        const int listener =
            (*session_)->subscribeNoteChanged([&](const NoteChange& change) { heard.push_back(change); });
        const imports::DocumentImportReport report =
            run(imports::importDocuments(session_->shared(), {input(QString::fromUtf8(c.file), c.bytes)}));
        (*session_)->unsubscribeNoteChanged(listener);
        ASSERT_EQ(report.createdIds().size(), 1)
            << (report.files.empty() ? std::string() : report.files[0].message.toStdString());
        const QString id = report.createdIds().front();
        // The pane of the case before may write its note as it goes: only this note's events count.
        std::erase_if(heard, [&](const NoteChange& change) { return change.noteId != id; });
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].kind, NoteChangeKind::imported);
        ASSERT_NE(heard[0].document, nullptr);
        EXPECT_EQ(json::optString(*heard[0].document, "note_id"), id);

        // Found at once: the index took the written document, nothing was rebuilt.
        run((*session_)->derived().flushPending());
        EXPECT_EQ(searched(c.searchWord), QStringList{id});

        // Its primary document holds the blocks of the editor's Markdown reader.
        const json::Object stored = onDisk(id);
        EXPECT_EQ(blockTypes(stored), c.types);
        EXPECT_EQ(json::getString(stored.at("meta").as_object(), "title"), c.title);

        const std::optional<IndexRecord> record = repo_->findRecord(id);
        ASSERT_TRUE(record);
        auto pane = paneFor(tabs::entryForRecord(vault_, *record));
        ASSERT_NE(pane->richEditor(), nullptr);
        EXPECT_FALSE(pane->isUnreadable());
        const QString text = pane->plainText();
        for (const QString& line : c.shown) EXPECT_TRUE(text.contains(line)) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Not the title"))) << text.toStdString();
        // The count under the page is the body's; the outline's adds the title's.
        EXPECT_EQ(pane->statusRow()->statusBar()->wordCount(), c.bodyWords) << text.toStdString();
        // A short note with no links fits the page (the links footer takes no room then).
        EXPECT_EQ(pane->statusRow()->statusBar()->accessibleName(),
                  QStringLiteral("%1 words · %2% scrolled").arg(c.bodyWords).arg(pane->statusRow()->statusBar()->percent()));
        EXPECT_EQ(pane->outline().wordCount(), countWords(c.title) + c.bodyWords);
    }
}

// An imported table whose short rows store only the cells they write (a header of 1,000 columns
// over one-cell rows, cut at the cell limit) opens without a write, though the editor's drafts
// of it hold the full grid; opened in the session that imported it.
TEST_F(PaneImportedNoteTest, AnImportedTableOfShortRowsOpensWithoutAWrite) {
    QByteArray md = "|" + QByteArray("h|").repeated(1000) + "\n|" + QByteArray("---|").repeated(1000) + "\n" +
                    QByteArray("|x|\n").repeated(2000) + "\n";
    for (int i = 0; i < 40; ++i) md += "Paragraph " + QByteArray::number(i) + " after the table.\n\n";
    const imports::DocumentImportReport report =
        run(imports::importDocuments(session_->shared(), {input(QStringLiteral("Wide.md"), md)}));
    ASSERT_EQ(report.createdIds().size(), 1);
    const QString id = report.createdIds().front();
    const QString file = QDir(vault_).filePath(QStringLiteral("notes/") + id + QStringLiteral(".json.enc"));
    const QByteArray before = readFile(file);
    const IndexRecord record = *repo_->findRecord(id);
    clock_->advance(60'000);  // a write now would stamp another time

    auto pane = paneFor(tabs::entryForRecord(vault_, record));
    ASSERT_NE(pane->richEditor(), nullptr);
    for (int i = 0; i < 6; ++i) {  // a large document is taken in slices
        clock_->advance(1000);
        drain(10);
    }
    EXPECT_TRUE(pane->plainText().contains(QStringLiteral("Paragraph 39 after the table.")));
    pane->retire();
    pane.reset();
    EXPECT_TRUE(run(notes().flushAllPrimaryJson()));
    drain(10);
    EXPECT_EQ(repo_->findRecord(id)->updated, record.updated);
    EXPECT_TRUE(readFile(file) == before) << "the note's document was written";
}

// A Markdown file's front matter gives the header fields; title and tags are the import's.
TEST_F(PaneImportedNoteTest, TheFrontMatterGivesTheHeaderFields) {
    const imports::DocumentImportReport report =
        run(imports::importDocuments(session_->shared(), {input(QStringLiteral("Lantern guide.md"), kMarkdown)}));
    ASSERT_EQ(report.createdIds().size(), 1);
    const QString id = report.createdIds().front();
    const json::Object stored = onDisk(id);
    const json::Object& meta = stored.at("meta").as_object();
    EXPECT_EQ(json::getString(meta, "title"), QStringLiteral("Lantern guide"));
    EXPECT_EQ(json::optString(meta, "subtitle"), QStringLiteral("A field guide"));
    EXPECT_EQ(json::optString(meta, "author_line"), QStringLiteral("R. Walker"));
    const std::optional<IndexRecord> record = repo_->findRecord(id);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->aliases, (QStringList{QStringLiteral("Lantern"), QStringLiteral("Night light")}));
    EXPECT_EQ(record->title, QStringLiteral("Lantern guide"));
    ASSERT_EQ(record->tags.size(), 1);
    const std::optional<TagNode> tag = (*session_)->tags().getTag(record->tags.front());
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->name, QStringLiteral("Imported"));
    // One unit: the document beside its record, no legacy body, no batch left open.
    EXPECT_TRUE(QFile::exists(QDir(vault_).filePath(QStringLiteral("notes/") + id + QStringLiteral(".json.enc"))));
    EXPECT_FALSE(QFile::exists(QDir(vault_).filePath(QStringLiteral("notes/") + id + QStringLiteral(".md.enc"))));
    EXPECT_TRUE(QDir(vault_ + QStringLiteral("/.import_journal")).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

}  // namespace
}  // namespace skerrow::test
