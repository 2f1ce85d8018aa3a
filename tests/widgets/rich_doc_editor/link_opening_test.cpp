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

void recordInto(Opened& o, RichDocEditorConfig& c, bool confirm) {
    c.urlOpener = [&o](const QUrl& url) {
        o.urls << url;
        return true;
    };
    c.onConfirmOpenLocalFile = [&o, confirm](QString path) -> QCoro::Task<bool> {
        o.asked << path;
        co_return confirm;
    };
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
    EXPECT_EQ(o.urls.size(), 1);  // refused, and the user is told
    EXPECT_FALSE(EditorToast::current(rig.editor.get()).isEmpty());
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
        EXPECT_EQ(o.asked, QStringList{pdf});
        EXPECT_EQ(o.urls.size(), yes ? 1 : 0);
    }
    // A host that cannot ask gets no local files opened.
    Opened o;
    Rig rig("x\n", [&](RichDocEditorConfig& c) {
        recordInto(o, c, true);
        c.onConfirmOpenLocalFile = nullptr;
    });
    EXPECT_EQ(waitForTask(openEditorLink(*rig.editor, QUrl::fromLocalFile(pdf).toString())), LinkLaunchResult::refused);
    EXPECT_TRUE(o.urls.isEmpty());
}
