#include "note_service_fixture.h"

#include "core/tags/tag_service_v2.h"
#include "markdown/markdown_reader.h"
#include "models/document/draft_document.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

struct B {
    QString type;
    QString text;
    json::Object attrs;
};

std::vector<B> blocksOf(const json::Object& doc) {
    std::vector<B> out;
    const json::Object& body = doc.at("doc").as_object();
    for (const auto& id : body.at("root").as_array()) {
        const json::Object& b = body.at("blocks").as_object().at(id.as_string()).as_object();
        out.push_back({json::getString(b, "type"), json::stringOr(b.at("content").as_object(), "text", QString()),
                       b.at("attrs").as_object()});
    }
    return out;
}

// Each test's vault session has its own tag service, empty for the prepared vault.
class NoteCreationTest : public NoteServiceTest {
protected:
    std::optional<IndexRecord> record(const QString& id) {
        for (const IndexRecord& r : repo_->records())
            if (r.id == id) return r;
        return std::nullopt;
    }
};

}  // namespace

TEST(NoteCreationLines, EachLineBecomesOneBlock) {
    const InitialDoc doc = NoteCreationService::linesToBlocks(
        QStringLiteral("# Title\n- [x] done\n  2. two\n> quote\nplain\n#word\n####### seven\n\n   \n- [ ] cr\r"));
    ASSERT_EQ(doc.root.size(), 10);
    struct Want {
        const char* type;
        QString text;
        QString attrs;
    };
    const Want want[] = {
        {"heading", "Title", R"({"level":1})"},
        {"todo_item", "done", R"({"checked":true,"indent":0})"},
        {"list_item", "two", R"({"list_type":"ordered","indent":1})"},
        {"blockquote", "quote", "{}"},
        {"paragraph", "plain", "{}"},
        {"paragraph", "#word", "{}"},
        {"paragraph", "####### seven", "{}"},
        {"paragraph", "", "{}"},
        {"paragraph", "   ", "{}"},
        {"paragraph", "- [ ] cr\r", "{}"},  // the carriage return keeps the task rule from matching
    };
    for (int i = 0; i < 10; ++i) {
        const json::Object& b = doc.blocks.at(json::str(doc.root[i])).as_object();
        EXPECT_EQ(json::getString(b, "id"), doc.root[i]);
        EXPECT_EQ(json::getString(b, "type"), want[i].type) << i;
        EXPECT_EQ(json::getString(b.at("content").as_object(), "text"), want[i].text) << i;
        EXPECT_EQ(json::write(b.at("attrs")), want[i].attrs) << i;
        QStringList keys;
        for (const auto& m : b) keys << json::toQString(m.key());
        EXPECT_EQ(keys, (QStringList{"id", "type", "content", "attrs"}));
    }
}

TEST(NoteCreationTitles, DefaultTitleIsTheLocalDateAndTime) {
    ScopedManualClock clock(QDateTime(QDate(2026, 3, 7), QTime(9, 5, 59)).toMSecsSinceEpoch());
    EXPECT_EQ(NoteCreationService::defaultTitle(), "2026-03-07 09:05");
}

TEST_F(NoteCreationTest, CreateInMemoryThenPersist) {
    NoteCreationService& c = (*session_)->creation();
    NoteCreationResult r = c.createInMemory("idea", *repo_->masterKey(), {"t1", "t1"}, "Fresh", vault_);
    EXPECT_EQ(r.entry->meta.kind, NoteKind::note);  // unknown kinds read as plain notes in memory
    EXPECT_EQ(r.record.kind, "idea");
    EXPECT_EQ(r.entry->noteId().toString(), r.record.id);
    EXPECT_EQ(r.entry->vaultDir(), QDir::cleanPath(vault_));
    EXPECT_FALSE(QFile::exists(QDir(vault_).filePath("notes/" + r.record.id + ".json.enc")));
    const QString id = r.record.id;
    run(c.persistToStorage(std::move(r), PersistOptions{false, QStringLiteral("# Head\nbody"), std::nullopt, std::nullopt}));
    EXPECT_EQ(c.inflightCount(), 0);
    const json::Object doc = onDisk(id);
    EXPECT_EQ(json::getString(doc.at("meta").as_object(), "kind"), "idea");
    const auto blocks = blocksOf(doc);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].type, "heading");
    EXPECT_EQ(doc.at("tags").as_object().at("assignments").as_array().size(), 2u);  // duplicates kept
    ASSERT_TRUE(record(id));
    EXPECT_EQ(repo_->records().front().id, id);  // new notes go first
    // The index was saved: a fresh store sees the note.
    auto again = openVault(vault_);
    bool seen = false;
    for (const IndexRecord& rec : again->records()) seen |= rec.id == id;
    EXPECT_TRUE(seen);
}

TEST_F(NoteCreationTest, ApiCreateNoteFromMarkdownWithOptions) {
    clock_->setNowMs(QDateTime(QDate(2026, 3, 7), QTime(9, 5)).toMSecsSinceEpoch());
    ApiCreateOptions o;
    o.subtitle = QStringLiteral("<i>Sub</i> title");
    o.dueDate = QStringLiteral("2026-04-01");
    o.paperStyle = QStringLiteral("grid");
    o.pinned = true;
    const json::Object result = run(notes().apiCreateNote(
        QStringLiteral("# 标题\n\n- [ ] 任务\n\n| a | b |\n|---|---|\n| 1 | 2 |\n"),
        QStringList{"  work ", "<b></b>", QString(150, 'x')}, std::nullopt, o));
    EXPECT_EQ(json::getString(result, "title"), "2026-03-07 09:05");
    EXPECT_EQ(json::getString(result, "kind"), "journal");
    const json::Array& tags = result.at("tags").as_array();
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(json::getString(tags[0].as_object(), "name"), "work");
    EXPECT_EQ(json::getString(tags[1].as_object(), "id").size(), 100);

    const QString id = json::getString(result, "id");
    const json::Object doc = onDisk(id);
    const json::Object& meta = doc.at("meta").as_object();
    QStringList keys;
    for (const auto& m : meta) keys << json::toQString(m.key());
    EXPECT_EQ(keys, (QStringList{"title", "created_at", "updated_at", "status", "pinned", "kind", "sort_hints", "flags",
                                 "subtitle", "style_override", "due_date_ms"}));
    EXPECT_TRUE(json::getBool(meta, "pinned"));
    EXPECT_EQ(json::getString(meta, "subtitle"), "Sub title");
    // The due date under the key the editor reads, and in the record, as the editor keeps it.
    EXPECT_EQ(json::getInt(meta, "due_date_ms"), QDate(2026, 4, 1).startOfDay().toMSecsSinceEpoch());
    EXPECT_EQ(record(id)->dueDateMs(), std::optional<qint64>(QDate(2026, 4, 1).startOfDay().toMSecsSinceEpoch()));
    const auto blocks = blocksOf(doc);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].text, QStringLiteral("标题"));
    EXPECT_EQ(blocks[1].type, "todo_item");
    EXPECT_EQ(blocks[2].type, "table");
    EXPECT_FALSE(record(id)->pinned);  // the record keeps its defaults
}

TEST_F(NoteCreationTest, ApiCreateNoteEdges) {
    // A title of only a tag pair becomes empty; an empty content gives the empty document.
    json::Object r = run(notes().apiCreateNote(QString(), std::nullopt, QStringLiteral("<b></b>")));
    EXPECT_EQ(json::getString(r, "title"), "");
    auto blocks = blocksOf(onDisk(json::getString(r, "id")));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].type, "paragraph");
    EXPECT_EQ(blocks[0].text, "");

    // Blank Markdown: the converter's one empty paragraph. A word as due date: no key.
    ApiCreateOptions o;
    o.dueDate = QStringLiteral("tomorrow");
    r = run(notes().apiCreateNote(QStringLiteral("   "), std::nullopt, QStringLiteral("T"), o));
    const json::Object doc = onDisk(json::getString(r, "id"));
    EXPECT_FALSE(doc.at("meta").as_object().contains("due_date_ms"));
    EXPECT_EQ(blocksOf(doc).size(), 1u);

    // A locked store refuses before anything happens.
    closeSession();
    auto locked = makeRepo(passwordScript(std::nullopt));
    EXPECT_THROW(run(locked->init(vault_)), AppError);
    NoteService overLocked(NoteService::Parts{locked});
    EXPECT_EQ(errorOf<StateError>(overLocked.apiCreateNote(QStringLiteral("x"), std::nullopt, std::nullopt)),
              "Vault not unlocked");
}

TEST_F(NoteCreationTest, BatchGivesOneResultPerItemAndSavesTheIndexOnce) {
    json::Array items;
    for (int i = 0; i < 10; ++i) {
        json::Object item;
        item["title"] = json::str(QStringLiteral("Item %1").arg(i));
        item["content"] = json::str(QStringLiteral("para %1").arg(i));
        if (i == 2) item["pinned"] = "yes";  // wrong type: this item fails
        if (i == 4) {
            json::Array tags;
            tags.emplace_back("batch");
            item["tags"] = std::move(tags);
        }
        items.emplace_back(std::move(item));
    }
    const int snapshotsBefore = int(snapshotNames(vault_).size());
    const json::Object out = run(notes().apiCreateNoteBatch(items));
    EXPECT_EQ(json::getInt(out, "successCount"), 9);
    const json::Array& results = out.at("results").as_array();
    ASSERT_EQ(results.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        const json::Object& r = results[size_t(i)].as_object();
        EXPECT_EQ(json::getString(r, "title"), QStringLiteral("Item %1").arg(i));
        EXPECT_EQ(json::getInt(r, "status"), i == 2 ? 500 : 201);
        if (i == 2) {
            EXPECT_FALSE(json::getString(r, "error").isEmpty());
        } else {
            EXPECT_EQ(textsOf(onDisk(json::getString(r, "id"))), QStringList{QStringLiteral("para %1").arg(i)});
        }
    }
    EXPECT_EQ(json::getString(results[4].as_object().at("tags").as_array()[0].as_object(), "name"), "batch");
    // One index save: one new snapshot at most.
    EXPECT_LE(int(snapshotNames(vault_).size()), snapshotsBefore + 1);
    auto reopened = openVault(vault_);
    int found = 0;
    for (const IndexRecord& rec : reopened->records()) found += rec.title.startsWith("Item ");
    EXPECT_EQ(found, 9);

    // Tags that are not a list of texts fail the whole call.
    json::Array bad;
    json::Object item;
    item["tags"] = "not a list";
    bad.emplace_back(std::move(item));
    EXPECT_THROW(run(notes().apiCreateNoteBatch(bad)), AppError);
}

TEST_F(NoteCreationTest, EditsAppendPrependReplaceAndDelete) {
    auto e = newNote();
    const QString id = e->id();
    run(notes().apiAppendToNote(QStringLiteral("after"), id));
    run(notes().apiPrependToNote(QStringLiteral("before"), id));
    QStringList texts = textsOf(onDisk(id));
    EXPECT_EQ(texts, (QStringList{"before", "", "after"}));

    json::Object doc = onDisk(id);
    doc["extra"] = "kept";
    run(repo_->writePrimaryJson(id, doc));
    run(notes().apiReplaceContent(QStringLiteral("only"), id));
    doc = onDisk(id);
    EXPECT_EQ(textsOf(doc), QStringList{"only"});
    EXPECT_EQ(json::getString(doc, "extra"), "kept");
    EXPECT_EQ(json::getString(doc.at("doc").as_object(), "payload_kind"), "blocks_v2_primary");

    EXPECT_EQ(errorOf<StateError>(notes().apiAppendToNote("x", "no-such-note")), "Note not found: no-such-note");

    // An editor save of the note is pending: outside edits wait their turn by being refused.
    notes().savePrimaryJsonDebounced(docMap({"editor"}), e, id);
    EXPECT_THROW(run(notes().apiAppendToNote("x", id)), StateError);
    EXPECT_THROW(run(notes().apiDeleteNote(id)), StateError);
    run(notes().flushPrimaryJson(id));
    run(notes().apiAppendToNote(QStringLiteral("tail"), id));
    EXPECT_EQ(textsOf(onDisk(id)), (QStringList{"editor", "tail"}));

    run(notes().apiDeleteNote(id));
    EXPECT_TRUE(record(id)->trashed);
}

TEST_F(NoteCreationTest, EditOfANoteWithoutDocCreatesIt) {
    auto e = newNote();
    const QString id = e->id();
    json::Object doc = onDisk(id);
    doc.erase("doc");
    run(repo_->writePrimaryJson(id, doc));
    run(notes().apiAppendToNote(QStringLiteral("new"), id));
    const json::Object body = onDisk(id).at("doc").as_object();
    QStringList keys;
    for (const auto& m : body) keys << json::toQString(m.key());
    EXPECT_EQ(keys, (QStringList{"root", "blocks"}));
}

// A note of more blocks than the converter keeps says so; Markdown with a table beyond
// the bounds is refused with its reason and leaves no note and no tag behind.
TEST_F(NoteCreationTest, CutMarkdownIsReportedAndOverLargeTablesAreRefused) {
    QString longText;
    for (int i = 0; i < 6000; ++i) longText += QStringLiteral("p%1\n\n").arg(i);
    const json::Object cut = run(notes().apiCreateNote(longText, std::nullopt, QStringLiteral("Long")));
    EXPECT_TRUE(json::optBool(cut, "truncated").value_or(false));
    const double kept = cut.at("keptFraction").to_number<double>();
    EXPECT_GT(kept, 0.7);
    EXPECT_LT(kept, 0.9);
    const json::Object whole = run(notes().apiCreateNote(QStringLiteral("short"), std::nullopt, QStringLiteral("S")));
    EXPECT_FALSE(whole.contains("truncated"));

    const QString wide = QStringLiteral("|") + QStringLiteral("a|").repeated(2000) + QStringLiteral("\n|") +
                         QStringLiteral("-|").repeated(2000) + QStringLiteral("\n") + QStringLiteral("x\n").repeated(3000);
    const qsizetype before = repo_->records().size();
    const QString error = errorOf<MarkdownTooLarge>(notes().apiCreateNote(wide, QStringList{QStringLiteral("t-new")}, std::nullopt));
    EXPECT_TRUE(error.contains(QLatin1String("table row has 2000 cells"))) << error.toStdString();
    EXPECT_EQ(repo_->records().size(), before);
    EXPECT_FALSE((*session_)->tags().getTag(QStringLiteral("t-new")));

    json::Array items;
    for (const QString& content : {wide, longText}) {
        json::Object item;
        item["title"] = "B";
        item["content"] = json::str(content);
        items.emplace_back(std::move(item));
    }
    const json::Object out = run(notes().apiCreateNoteBatch(items));
    EXPECT_EQ(json::getInt(out, "successCount"), 1);
    const json::Array& results = out.at("results").as_array();
    EXPECT_TRUE(json::getString(results[0].as_object(), "error").contains(QLatin1String("table row has 2000 cells")));
    EXPECT_TRUE(json::optBool(results[1].as_object(), "truncated").value_or(false));
}

namespace {

// A stored document's blocks in root order, their ids dropped (each reader makes its own).
json::Array storedBlocks(const json::Object& doc) {
    json::Array out;
    const json::Object& body = doc.at("doc").as_object();
    for (const auto& id : body.at("root").as_array()) {
        json::Object b = body.at("blocks").as_object().at(id.as_string()).as_object();
        b.erase("id");
        out.emplace_back(std::move(b));
    }
    return out;
}

json::Array withoutIds(std::vector<json::Object> blocks) {
    json::Array out;
    for (json::Object& b : blocks) {
        b.erase("id");
        out.emplace_back(std::move(b));
    }
    return out;
}

json::Array editorBlocksOf(const QString& markdown) {
    doc::NodeIdSource ids;
    return withoutIds(markdown::readMarkdown(markdown, ids).objects());
}

json::Array agentBlocksOf(const QString& markdown) {
    const MarkdownBlocksResult read = MarkdownToBlocks::convert(markdown);
    std::vector<json::Object> blocks;
    for (const QString& id : read.root) blocks.push_back(read.blocks.at(json::str(id)).as_object());
    return withoutIds(std::move(blocks));
}

struct DialectCase {
    const char* name;
    QString markdown;
    const char* editorMark;  // what the editor's blocks hold and the agent's do not
};

}  // namespace

// The program's own Markdown (a new note with content, the bench's notes) reads as the editor
// reads it, through either in-app door; outside clients' Markdown keeps the agent dialect.
// (Formula fences are no case here: both dialects read them as formula blocks.)
TEST_F(NoteCreationTest, InAppMarkdownReadsInTheEditorsDialect) {
    const DialectCase cases[] = {
        {"superscript", QStringLiteral("plain x<sup>2</sup> after"), R"("kind":"superscript")"},
        {"open details", QStringLiteral("<details open>\n<summary>More</summary>\n\ninside\n\n</details>"), R"("expanded":true)"},
        {"embed", QStringLiteral("see\n\n![[Other]]\n\nend"), R"("type":"embed")"},
    };
    NoteCatalogue& catalogue = (*session_)->notes();
    for (const DialectCase& c : cases) {
        SCOPED_TRACE(c.name);
        const json::Array editor = editorBlocksOf(c.markdown);
        const json::Array agent = agentBlocksOf(c.markdown);
        ASSERT_TRUE(json::write(editor).contains(QLatin1String(c.editorMark)));
        ASSERT_FALSE(json::write(agent).contains(QLatin1String(c.editorMark)));

        notes::CreateRequest made;
        made.title = QStringLiteral("Made");
        made.markdown = c.markdown;
        const QString madeId = run(catalogue.create(std::move(made))).noteId;

        notes::CreateRequest prepared;
        prepared.markdown = c.markdown;
        const QString preparedId = run(catalogue.persistCreated(catalogue.prepareCreate(std::move(prepared)))).noteId;

        for (const QString& id : {madeId, preparedId}) {
            const json::Object doc = onDisk(id);
            EXPECT_EQ(storedBlocks(doc), editor) << json::write(doc.at("doc")).toStdString();
            EXPECT_TRUE(json::write(doc.at("doc")).contains(QLatin1String(c.editorMark)));
            // As the editor's own documents say: a "$" in a text is a dollar.
            EXPECT_EQ(doc::textMember(doc.at("doc").as_object(), doc::kInlineMathMember),
                      QString::fromLatin1(doc::kInlineMathSpans));
        }

        const QString outsideId = json::getString(run(notes().apiCreateNote(c.markdown, std::nullopt, QStringLiteral("Api"))), "id");
        const json::Object outside = onDisk(outsideId);
        EXPECT_EQ(storedBlocks(outside), agent) << json::write(outside.at("doc")).toStdString();
        // The converter writes formulas as spans: a "$" left in an outside client's text is a dollar too.
        EXPECT_EQ(doc::textMember(outside.at("doc").as_object(), doc::kInlineMathMember),
                  QString::fromLatin1(doc::kInlineMathSpans));

        notes::CreateRequest asAgent;
        asAgent.markdown = c.markdown;
        asAgent.dialect = markdown::Dialect::agent;
        EXPECT_EQ(storedBlocks(onDisk(run(catalogue.create(std::move(asAgent))).noteId)), agent);
    }
}

// An outside client's note says its formulas are spans: "$5 and $10" left in its text stays
// money when the note opens, and the formula is the span the converter wrote.
TEST_F(NoteCreationTest, ApiNotesMarkTheirFormulasAsSpans) {
    const json::Object result = run(notes().apiCreateNote(QStringLiteral("costs $5 and $10, area $x^2$"), std::nullopt,
                                                          QStringLiteral("Money"), ApiCreateOptions{}));
    const json::Object doc = onDisk(json::getString(result, "id"));
    const json::Object& body = doc.at("doc").as_object();
    EXPECT_EQ(json::getString(body, "inline_math"), "spans");
    const QString all = json::write(body);
    EXPECT_TRUE(all.contains(QStringLiteral("costs $5 and $10, area \uFFFC"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QLatin1String(R"("latex":"x^2")")));
}
