#include "editor_rig.h"
#include "utils/wait_for.h"
#include "widgets/rich_doc_editor/editor_toast.h"
#include "widgets/rich_doc_editor/link_opening.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;
using namespace skerrow::rich::test;

namespace {

struct Opened {
    QList<QUrl> urls;
    QStringList asked, attachments, wiki;
};

// Answers every question with one answer and keeps its text; asks for no file.
struct RecordedQuestions final : BlockQuestions {
    RecordedQuestions(Opened& o, bool answer) : opened(o), yes(answer) {}
    QCoro::Task<bool> confirm(QWidget*, ConfirmQuestion q) override {
        opened.asked << q.text;
        co_return yes;
    }
    QCoro::Task<std::optional<QString>> askText(QWidget*, TextQuestion) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> pickSaveFileIn(QWidget*, QString, QString, QStringList, QString) override {
        co_return std::nullopt;
    }
    QCoro::Task<QStringList> pickFilesIn(QWidget*, QString, QStringList, bool, QString) override { co_return {}; }
    QCoro::Task<std::optional<QStringList>> pickFiles(QWidget*, bool, bool) override { co_return std::nullopt; }
    Opened& opened;
    bool yes;
};

void recordInto(Opened& o, RichDocEditorConfig& c, bool confirm) {
    c.urlOpener = [&o](const QUrl& url) {
        o.urls << url;
        return true;
    };
    c.questions = std::make_shared<RecordedQuestions>(o, confirm);
    c.onOpenAttachment = [&o](QString link, QString, QVariant) -> QCoro::Task<void> {
        o.attachments << link;
        co_return;
    };
    c.onLinkClick = [&o](const k::Attribution& a) { o.wiki << a.payload(); };
}

QPointF pointAt(Rig& rig, int block, int offset) {
    const QString id = rig.editor->bodyNodes()[std::size_t(block)]->id();
    const QRectF r = rig.view().documentLayout().caretRect(k::DocumentPosition::text(id, offset));
    return rig.view().documentToViewport(r.center() + QPointF(2, 0));
}

}  // namespace

TEST(EditorLinkOpening, CtrlClickSendsEachLinkKindItsOwnWay) {
    Opened o;
    Rig rig("see [web](https://example.org/x) [bad](javascript:alert(1)) [[Alpha]] [file](att://r1)\n",
            [&](RichDocEditorConfig& c) { recordInto(o, c, true); });
    const QString text = rig.node(0)->text()->text();
    auto click = [&](const char* word) {
        const QPointF at = pointAt(rig, 0, int(text.indexOf(QLatin1String(word))) + 1);
        QTest::mouseClick(rig.view().viewport(), Qt::LeftButton, Qt::ControlModifier, at.toPoint());
        QApplication::processEvents();
    };
    click("web");
    EXPECT_EQ(o.urls, QList<QUrl>{QUrl("https://example.org/x")});
    click("bad");
    EXPECT_EQ(o.urls.size(), 1);  // a script address is never drawn as a link: nothing opens
    click("Alpha");
    EXPECT_EQ(o.wiki, QStringList{"Alpha"});
    click("file");
    EXPECT_EQ(o.attachments, QStringList{"att://r1"});
    EXPECT_EQ(o.urls.size(), 1);
}

TEST(EditorLinkOpening, LocalFilesWaitForTheHostsAnswer) {
    skerrow::test::TempDir dir;
    const QString pdf = dir.file(QStringLiteral("a.pdf"));
    skerrow::test::writeFile(pdf, "%PDF");
    for (const bool yes : {false, true}) {
        Opened o;
        Rig rig("x\n", [&](RichDocEditorConfig& c) { recordInto(o, c, yes); });
        waitForTask(openEditorLink(*rig.editor, QUrl::fromLocalFile(pdf).toString()));
        ASSERT_EQ(o.asked.size(), 1);
        EXPECT_TRUE(o.asked.first().contains(pdf)) << o.asked.first().toStdString();  // the question names the file
        EXPECT_EQ(o.urls.size(), yes ? 1 : 0);
    }
    // A host that cannot ask gets no local files opened.
    Opened o;
    Rig rig("x\n", [&](RichDocEditorConfig& c) {
        recordInto(o, c, true);
        c.questions = nullptr;
    });
    EXPECT_EQ(waitForTask(openEditorLink(*rig.editor, QUrl::fromLocalFile(pdf).toString())), LinkLaunchResult::refused);
    EXPECT_TRUE(o.urls.isEmpty());
}
