// The editor's note callbacks over a real vault: titles and aliases for wiki-link queries,
// headings from the derived index, note ids and a note's blocks for the link dialog.

#include "core/derived/derived_service.h"
#include "config/s.h"
#include "qstring_printer.h"
#include "services/note_catalogue.h"
#include "test_support.h"
#include "utils/wait_for.h"
#include "vault_session_support.h"
#include "ui/editor_pane/note_link_sources.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"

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
            kinds << json::getString(o, "kind");
            previews << json::getString(o, "preview");
            EXPECT_FALSE(json::getString(o, "id").isEmpty());
        }
        EXPECT_EQ(previews.mid(0, 3), QStringList({"Intro", "First words.", "Details"}));
        EXPECT_EQ(kinds.mid(0, 3), QStringList({"heading1", "paragraph", "heading2"}));
        EXPECT_TRUE(kinds.contains("list"));
        EXPECT_TRUE(kinds.contains("code"));
        EXPECT_EQ(waitForTask(config.onFetchNoteBlocks(QStringLiteral("Nowhere"))), std::vector<json::Object>{});
    }
    // The session closed: nothing, never a crash.
    EXPECT_TRUE(config.onQueryWikiLinks(QString()).isEmpty());
    EXPECT_EQ(waitForTask(config.onResolveNoteIdByTitle(QStringLiteral("Alpha"))), std::nullopt);
}
