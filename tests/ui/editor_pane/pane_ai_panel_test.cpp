// The AI suggestion panel in a real pane against the stand-in: a panel whose note or pane goes
// is removed with it, its job is cancelled, and its late answer lands in no note.

#include "ai_service_scope.h"
#include "pane_extras_support.h"
#include "settle.h"
#include "widgets/ai/ai_suggestion_panel.h"
#include "widgets/rich_doc_editor/ai_writing.h"

#include <QPointer>

namespace skerrow::test {
namespace {

class PaneAiPanelTest : public PaneExtrasTest {
protected:
    AppSettings aiSettings() {
        AppSettings s = richMode();
        s.aiEnabled = true;
        return s;
    }
    static AiSuggestionPanel* panelOf(EditorPane& pane) {
        rich::RichDocEditor* ed = pane.richEditor();
        AiSuggestionController* c = ed ? ed->aiWriting().suggestion() : nullptr;
        return c ? c->panel() : nullptr;
    }
};

TEST_F(PaneAiPanelTest, APanelWhoseNoteOrPaneGoesIsRemovedAndItsLateAnswerLandsNowhere) {
    enum class Goes { noteSwitched, paneClosed };
    const struct {
        const char* what;
        Goes goes;
    } cases[] = {{"note switched", Goes::noteSwitched}, {"pane closed", Goes::paneClosed}};
    for (const auto& c : cases) {
        AiStandIn server;
        server.keep(AiStandIn::live());
        AiServiceScope scope(server);
        auto a = noteWith(QStringLiteral("Harbour %1").arg(int(c.goes)), {"alpha beta gamma"});
        auto b = noteWith(QStringLiteral("Other %1").arg(int(c.goes)), {"other words"});
        auto pane = extrasPane(a, aiSettings());
        rich::RichDocEditor* ed = pane->richEditor();
        ASSERT_TRUE(ed) << c.what;
        const QString id = ed->bodyNodes().front()->id();
        ed->composer().setSelection(
            kit::DocumentSelection{kit::DocumentPosition::text(id, 0), kit::DocumentPosition::text(id, 5)});
        ed->aiWriting().launch(AiWritingAction::rewrite);
        ASSERT_TRUE(server.waitForRequests(1)) << c.what;
        QPointer<AiSuggestionPanel> panel = panelOf(*pane);
        ASSERT_TRUE(panel) << c.what;
        server.send(0, QStringLiteral("EARLY "));
        ASSERT_TRUE(settle([&] { return panel && panel->answerText() == QLatin1String("EARLY "); }, 60000)) << c.what;

        switch (c.goes) {
            case Goes::noteSwitched:
                run(pane->setNote(b));
                break;
            case Goes::paneClosed:
                pane.reset();
                break;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(!panel || !panel->isVisible()) << c.what << ": the panel stayed";
        ASSERT_TRUE(settle([&] { return server.droppedByClient(0); }, 60000)) << c.what << ": the job went on";
        server.send(0, QStringLiteral("LATE"));
        server.finish(0);
        drain(5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(panel) << c.what << ": the panel was not deleted";
        if (pane) {
            EXPECT_FALSE(pane->text().contains(QLatin1String("LATE"))) << c.what << ": " << pane->text().toStdString();
            EXPECT_FALSE(pane->text().contains(QLatin1String("EARLY"))) << c.what;
            EXPECT_FALSE(panelOf(*pane)) << c.what;
            run(pane->flushSaveChainAsync());
        }
        for (const auto& note : {a, b})
            for (const QString& line : textsOf(onDisk(note->id())))
                EXPECT_FALSE(line.contains(QLatin1String("LATE")) || line.contains(QLatin1String("EARLY"))) << c.what;
    }
}

}  // namespace
}  // namespace skerrow::test
