// A note open in the pane whose file sync replaced (another device changed another block): the
// pane shows the stored change with the caret where it was, its own typing (written or not)
// stays, and what it writes next holds both; its older document never goes over the newer one.

#include "pane_fixture.h"
#include "sync_replace.h"

#include "pane_text.h"
#include "services/session/note_catalogue.h"
#include "services/session/open_notes.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

class PaneStoredFollowerTest : public EditorPaneTest {
protected:
    // What a sync download does: the note's file replaced behind the note service, then told.
    void syncReplaces(const QString& id, const QStringList& lines) {
        json::Object other = *run(repo_->readPrimaryJson(id));
        other["doc"] = docMap(lines);
        other["doc"].as_object()["payload_kind"] = "blocks_v2_primary";
        replaceAsSyncDoes(*repo_, id, other);
        (*session_)->notes().followSyncedNotes({id});
    }
    static QStringList shown(EditorPane& pane) {
        QStringList out;
        for (const kit::NodePtr& n : pane.richEditor()->bodyNodes())
            if (n->hasText() && !QString(n->text()->text()).remove(QChar(0x200B)).isEmpty())
                out << QString(n->text()->text()).remove(QChar(0x200B));
        return out;
    }
    static std::optional<kit::DocumentPosition> caret(EditorPane& pane) {
        const std::optional<kit::DocumentSelection> s = pane.richEditor()->composer().selection();
        if (!s) return std::nullopt;
        return s->extent;
    }
    // Every save of the pane written.
    void writeAll(EditorPane& pane) {
        pane.controller().flushDraftNow();
        run(pane.saveChain().flushSaveChainAsync());
        drain(5);
    }
};

}  // namespace

TEST_F(PaneStoredFollowerTest, TypingNotYetWrittenStaysAndTheOtherDevicesBlockShowsWithTheCaretKept) {
    auto note = noteWith(QStringLiteral("X"), {"alpha", "beta"});
    const OpenNotes::Hold tab = (*session_)->openNotes().hold(note->noteId(), [&] { return note; });  // its tab
    auto pane = paneFor(note);
    ASSERT_TRUE(typeIntoPane(*pane, QStringLiteral(" typed")));
    const std::optional<kit::DocumentPosition> before = caret(*pane);
    ASSERT_TRUE(before);

    syncReplaces(note->id(), {"alpha from A", "beta"});
    ASSERT_TRUE(settle([&] { return shown(*pane).value(0) == QStringLiteral("alpha from A"); }))
        << shown(*pane).join(u'|').toStdString();
    EXPECT_EQ(shown(*pane), (QStringList{"alpha from A", "beta typed"}));
    EXPECT_EQ(caret(*pane), before) << "the caret left the block it was typing in";
    // The merge is on disk already: the pane's edit went onto the stored file, not over it.
    EXPECT_EQ(textsOf(onDisk(note->id())), (QStringList{"alpha from A", "beta typed"}));

    // The user types on where the caret is; the next write holds both sides' changes.
    QTest::keyClicks(&pane->richEditor()->view(), QStringLiteral(" on"));
    QApplication::processEvents();
    writeAll(*pane);
    EXPECT_EQ(textsOf(onDisk(note->id())), (QStringList{"alpha from A", "beta typed on"}));
}

TEST_F(PaneStoredFollowerTest, APlainDownloadIntoAnUntouchedPaneIsShownAndTheNextKeystrokeKeepsIt) {
    auto note = noteWith(QStringLiteral("X"), {"alpha", "beta"});
    const OpenNotes::Hold tab = (*session_)->openNotes().hold(note->noteId(), [&] { return note; });  // its tab
    auto pane = paneFor(note);
    ASSERT_TRUE(typeIntoPane(*pane, QStringLiteral(" mine")));
    writeAll(*pane);
    ASSERT_EQ(textsOf(onDisk(note->id())), (QStringList{"alpha", "beta mine"}));

    syncReplaces(note->id(), {"alpha from A", "beta mine"});
    ASSERT_TRUE(settle([&] { return shown(*pane).value(0) == QStringLiteral("alpha from A"); }));
    QTest::keyClicks(&pane->richEditor()->view(), QStringLiteral("!"));
    QApplication::processEvents();
    writeAll(*pane);
    EXPECT_EQ(textsOf(onDisk(note->id())), (QStringList{"alpha from A", "beta mine!"}));
    EXPECT_FALSE(notes().hasPendingPrimaryJson(note->id()));
}
