// The editor's note callbacks over a real vault: titles and aliases for wiki-link queries,
// headings from the derived index, note ids and a note's blocks for the link dialog.

#include "ui/editor_pane/note_link_sources.h"
#include "config/s.h"
#include "core/derived/derived_service.h"
#include "qstring_printer.h"
#include "services/session/note_catalogue.h"
#include "settle.h"
#include "test_support.h"
#include "utils/wait_for.h"
#include "vault_session_support.h"
#include "widgets/rich_doc_editor/link_dialog.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"
#include "widgets/rich_doc_editor/universal_link.h"

#include <QListWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;

TEST(NoteLinkSources, QueryRule) {
    const QStringList titles = {"Alpha", "Beta", "alphabet"};
    auto headings = [](const QString& t) -> std::optional<QStringList> {
        if (t == "Alpha") return QStringList{"Intro", "Details"};
        return std::nullopt;  // not in the index yet
    };
    struct Case {
        const char* query;
        QStringList expected;
    };
    const Case cases[] = {
        {"", {"Alpha", "Beta", "alphabet"}},
        {"ALP", {"Alpha", "alphabet"}},
        {"alpha#", {"Alpha#Intro", "Alpha#Details"}},
        {" Alpha #det", {"Alpha#Details"}},
        {"Beta#x", {}},       // headings unknown
        {"Gamma#Intro", {}},  // no such title
        {"zzz", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(answerWikiLinkQuery(titles, headings, QString::fromUtf8(c.query)), c.expected) << c.query;
}

TEST(NoteLinkSources, AnswersFromTheVault) {
    ScopedLocalization en(QStringLiteral("en"));
    QTemporaryDir dir;
    RichDocEditorConfig config;
    {
        test::TestVaultSession session(dir.path(), QStringLiteral("pass-word-1"));
        notes::CreateRequest a;
        a.title = QStringLiteral("Alpha");
        a.markdown = QStringLiteral("# Intro\n\nFirst words.\n\n## Details\n\n- one item\n\n```\ncode here\n```\n");
        const QString alphaId = waitForTask(session->notes().create(std::move(a))).noteId;
        notes::CreateRequest b;
        b.title = QStringLiteral("Beta");
        b.markdown = QStringLiteral("Beta body");
        const QString betaId = waitForTask(session->notes().create(std::move(b))).noteId;
        notes::SetMetadataRequest alias;
        alias.noteId = betaId;
        alias.aliases = QStringList{"B-note", "alpha"};  // "alpha" is a title already
        waitForTask(session->notes().setMetadata(std::move(alias)));
        waitForTask(session->derived().flushPending());

        installNoteLinkSources(config, session.shared());
        // Titles in index order, then the alias that is no title.
        QStringList all = config.onQueryWikiLinks(QString());
        ASSERT_EQ(all.size(), 3);
        EXPECT_EQ(all.last(), "B-note");
        all.removeLast();
        all.sort();
        EXPECT_EQ(all, QStringList({"Alpha", "Beta"}));
        EXPECT_EQ(config.onQueryWikiLinks(QStringLiteral("alpha#")), QStringList({"Alpha#Intro", "Alpha#Details"}));
        EXPECT_EQ(waitForTask(config.onResolveNoteIdByTitle(QStringLiteral("b-note"))), betaId);
        // A title wins over another note's alias of the same name.
        EXPECT_EQ(waitForTask(config.onResolveNoteIdByTitle(QStringLiteral("Alpha"))), alphaId);
        const auto blocks = waitForTask(config.onFetchNoteBlocks(QStringLiteral("Alpha")));
        ASSERT_TRUE(blocks);
        QStringList kinds, previews;
        for (const json::Object& o : *blocks) {
            kinds << json::getString(o, "type");
            previews << json::getString(o, "preview");
            EXPECT_FALSE(json::getString(o, "id").isEmpty());
        }
        EXPECT_EQ(previews, QStringList({"Intro", "First words.", "Details", "\u2022 one item", "[Code] code here"}));
        EXPECT_EQ(kinds, QStringList({"heading", "paragraph", "heading", "list", "code"}));
        EXPECT_EQ(waitForTask(config.onFetchNoteBlocks(QStringLiteral("Nowhere"))), std::vector<json::Object>{});
    }
    // The session closed: nothing, never a crash.
    EXPECT_TRUE(config.onQueryWikiLinks(QString()).isEmpty());
    EXPECT_EQ(waitForTask(config.onResolveNoteIdByTitle(QStringLiteral("Alpha"))), std::nullopt);
}

// The link dialog of an editor over a real vault lists a note's block summaries, in either
// language; a heading links by its text, other blocks by their id, and a heading whose text an
// earlier heading has by its id (its text would reach the first one).
TEST(NoteLinkSources, TheLinkDialogListsTheSummariesOfAVaultsNote) {
    ScopedLocalization en(QStringLiteral("en"));
    QTemporaryDir dir;
    test::TestVaultSession session(dir.path(), QStringLiteral("pass-word-1"));
    notes::CreateRequest a;
    a.title = QStringLiteral("Trip plan");
    a.markdown = QStringLiteral("# Packing\n\n- [ ] tent\n\n| a | b |\n|---|---|\n| 1 |   |\n\n---\n\n# Packing\n");
    waitForTask(session->notes().create(std::move(a)));
    RichDocEditorConfig config;
    installNoteLinkSources(config, session.shared());

    struct Language {
        const char* code;
        QStringList rows;
    };
    const Language languages[] = {
        {"en", {"Packing", "\u2610 tent", "\U0001F4CA Table (2 rows \u00D7 2 cols)",
                QString(11, QChar(0x2500)) + " (Divider)", "Packing"}},
        {"zh", {"Packing", "\u2610 tent", "\U0001F4CA \u8868\u683C (2\u884C \u00D7 2\u5217)",
                QString(11, QChar(0x2500)) + " (\u5206\u9694\u7EBF)", "Packing"}},
    };
    for (const Language& l : languages) {
        ScopedLocalization language(QString::fromUtf8(l.code));
        LinkDialog d(QString(), QString(), linkSources(config), Qt::white, Qt::black);
        d.setTargetText(QStringLiteral("trip plan"));
        d.loadBlocks();
        ASSERT_TRUE(test::settle([&] { return !d.loading(); })) << l.code;
        QStringList previews;
        for (const NoteBlockInfo& b : d.blocks()) previews << b.preview;
        EXPECT_EQ(previews, l.rows) << l.code;
        // The rows show them, each with its id.
        QListWidget* list = nullptr;
        for (QListWidget* w : d.findChildren<QListWidget*>())
            if (w->accessibleName() == localized(QStringLiteral("Blocks of the note"), QStringLiteral("笔记的块"))) list = w;
        ASSERT_TRUE(list);
        ASSERT_EQ(list->count(), int(l.rows.size()));
        for (int i = 0; i < list->count(); ++i) {
            EXPECT_TRUE(list->item(i)->text().contains(l.rows[i])) << list->item(i)->text().toStdString();
            EXPECT_TRUE(list->item(i)->text().contains(QStringLiteral("^") + d.blocks()[std::size_t(i)].id));
        }
        ASSERT_EQ(d.blocks().size(), 5u);
        d.pickBlock(0);
        EXPECT_EQ(d.target(), QStringLiteral("trip plan#Packing"));
        d.pickBlock(1);
        EXPECT_EQ(d.target(), QStringLiteral("trip plan#^") + d.blocks()[1].id);
        d.pickBlock(4);
        EXPECT_EQ(d.target(), QStringLiteral("trip plan#^") + d.blocks()[4].id);
        d.cancel();
    }
}
