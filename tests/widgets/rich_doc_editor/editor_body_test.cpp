// The frame around the editor: insets by window width, the loading card of a large
// note, link hover previews on the manual clock, cursors and Ctrl+wheel zoom.

#include "config/s.h"
#include "core/editor/blocks/note_header_footer.h"
#include "editor_rig.h"
#include "widgets/rich_doc_editor/editor_clipboard.h"
#include "widgets/rich_doc_editor/editor_context_menu.h"
#include "qstring_printer.h"
#include "widgets/rich_doc_editor/editor_body.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QLayout>
#include <QScrollBar>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;
using namespace skerrow::rich::test;
namespace k = skerrow::kit;

TEST(EditorBody, InsetsByWindowWidth) {
    struct Case {
        double width;
        bool fixed, keyboard;
        BodyInsets want;
    };
    const Case cases[] = {
        {599, false, false, {14, 20, 10, 24, 0}}, {599, false, true, {14, 20, 10, 12, 0}},
        {600, false, false, {28, 20, 24, 48, 16}}, {600, false, true, {28, 20, 24, 48, 16}},
        {959, false, false, {28, 20, 24, 48, 16}}, {960, false, false, {60, 20, 48, 48, 16}},
        {1400, true, false, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(bodyInsets(c.width, c.fixed, c.keyboard), c.want) << c.width;

    Rig rig("text\n");
    const auto margins = [&] { return rig.view().viewportInsets(); };
    EXPECT_EQ(margins(), QMargins(28, 20, 24, 48));  // the rig's window is 700 wide
    EXPECT_EQ(rig.editor->layout()->contentsMargins().right(), 16);
    rig.editor->resize(1000, 500);
    QApplication::processEvents();
    EXPECT_EQ(margins(), QMargins(60, 20, 48, 48));
    auto c = rig.editor->configuration();
    c.fixedPageMode = true;
    rig.editor->setConfiguration(c);
    rig.editor->body().relayout();
    EXPECT_EQ(margins(), QMargins());
    EXPECT_EQ(rig.editor->layout()->contentsMargins().right(), 0);
    EXPECT_TRUE(rig.view().verticalScrollBar()->styleSheet().contains("transparent"));
}

TEST(EditorBody, InkOnThePage) {
    struct Case {
        const char* font;
        const char* paper;
        QColor ink;
    };
    const Case cases[] = {{"#123456", "#000000", QColor(0x12, 0x34, 0x56)},
                          {"", "", Qt::black},
                          {"", "#101418", Qt::white},
                          {"bad", "#fafafa", Qt::black},
                          {"", "not a colour", Qt::black}};  // a page that does not parse counts as white
    for (const Case& c : cases) EXPECT_EQ(bodyInkColor(c.font, c.paper), c.ink) << c.font << "/" << c.paper;
    EXPECT_EQ(bodyPageColor("nope"), QColor(Qt::white));
}

TEST(EditorBody, LoadingCardWhileALargeNoteLoads) {
    EXPECT_EQ(loadingOverlayTitle(20480), QStringLiteral("Loading document · 20.0 KB…"));
    EXPECT_EQ(loadingOverlayTitle(0), QStringLiteral("Loading document…"));
    {
        ScopedLocalization zh("zh");
        EXPECT_EQ(loadingOverlayTitle(1536), QStringLiteral("正在加载文档 · 1.5 KB…"));
        EXPECT_TRUE(loadingOverlayNote().startsWith(QStringLiteral("首次打开大文档")));
    }

    QString md;
    for (int i = 0; i < 250; ++i) md += QStringLiteral("para %1\n\n").arg(i);
    QString draftJson;
    {
        Rig first(md);
        draftJson = first.editor->currentDraft()->text;
    }
    Rig rig(md, [&](RichDocEditorConfig& c) { c.initialDraftJson = draftJson; });
    LoadingOverlay* card = rig.editor->body().loadingOverlay();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->title(), loadingOverlayTitle(md.size()));
    EXPECT_EQ(card->geometry(), rig.editor->rect());
    EXPECT_TRUE(card->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_NE(rig.view().graphicsEffect(), nullptr);  // the placeholder behind is dimmed
    EXPECT_LE(card->cardRect().width(), 460);
    rig.settle(60);
    EXPECT_FALSE(rig.editor->isAsyncLoading());
    EXPECT_FALSE(card->isVisible());
    EXPECT_EQ(rig.view().graphicsEffect(), nullptr);

    // A small note never shows it.
    Rig small("short\n");
    EXPECT_EQ(small.editor->body().loadingOverlay(), nullptr);
}

namespace {

// The viewport point of a text offset of a body block.
QPointF pointAt(Rig& rig, int block, int offset) {
    const QString id = rig.editor->bodyNodes()[std::size_t(block)]->id();
    const QRectF r = rig.view().documentLayout().caretRect(k::DocumentPosition::text(id, offset));
    return rig.view().documentToViewport(r.center() + QPointF(2, 0));
}

}  // namespace

TEST(EditorBody, LinkHoverPreviewsWaitAndFollowTheMouse) {
    std::vector<QString> asked;
    std::optional<QString> answer = QStringLiteral("The first lines of Alpha");
    Rig rig("see [[Alpha]] and [web](https://example.org) here\n", [&](RichDocEditorConfig& c) {
        c.onQueryNotePreview = [&](QString target) -> QCoro::Task<std::optional<QString>> {
            asked.push_back(target);
            co_return answer;
        };
    });
    EditorBody& body = rig.editor->body();
    const QString text = rig.node(0)->text()->text();
    const int wiki = int(text.indexOf("Alpha")) + 1, web = int(text.indexOf("web")) + 1;
    const QPointF wikiAt = pointAt(rig, 0, wiki), webAt = pointAt(rig, 0, web), plainAt = pointAt(rig, 0, 1);
    ASSERT_TRUE(body.linkAt(wikiAt));
    EXPECT_EQ(body.linkAt(wikiAt)->type, "wiki");
    EXPECT_EQ(body.linkAt(wikiAt)->target, "Alpha");
    EXPECT_EQ(body.linkAt(webAt)->type, "web");
    EXPECT_FALSE(body.linkAt(plainAt));

    // 599 ms of hovering: nothing yet; at 600 the note's preview.
    body.hoverAt(wikiAt, QPoint(100, 100));
    rig.clock->advance(599);
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(body.linkPreviewShown());
    body.hoverAt(wikiAt + QPointF(1, 0), QPoint(101, 100));  // the same link: the wait goes on
    rig.clock->advance(1);
    QApplication::processEvents();
    EXPECT_EQ(asked, std::vector<QString>{"Alpha"});
    ASSERT_TRUE(body.linkPreviewShown());
    EXPECT_EQ(body.linkPreview()->text(), "The first lines of Alpha");
    EXPECT_FALSE(body.linkPreview()->accessibleName().isEmpty());

    // Leaving the links dismisses it; a web link shows its tooltip after 350 ms.
    body.hoverAt(plainAt, {});
    EXPECT_FALSE(body.linkPreviewShown());
    body.hoverAt(webAt, QPoint(50, 50));
    rig.clock->advance(349);
    EXPECT_FALSE(body.linkPreviewShown());
    rig.clock->advance(1);
    ASSERT_TRUE(body.linkPreviewShown());
    EXPECT_EQ(body.linkPreview()->text(), "URL: web\nTarget: https://example.org");

    // Moving to another link restarts the wait; no preview text gives the tooltip.
    answer.reset();
    body.hoverAt(wikiAt, QPoint(100, 100));
    EXPECT_FALSE(body.linkPreviewShown());
    rig.clock->advance(300);
    body.hoverAt(plainAt, {});
    rig.clock->advance(400);
    EXPECT_EQ(asked.size(), 1u);  // the timer was cancelled
    body.hoverAt(wikiAt, QPoint(100, 100));
    rig.clock->advance(600);
    QApplication::processEvents();
    ASSERT_TRUE(body.linkPreviewShown());
    EXPECT_EQ(body.linkPreview()->text(), "Wikilink: Alpha");
    EXPECT_EQ(hoverLinkTooltipLabel("", "Beta", "wiki"), "Wikilink: Beta");
}

TEST(EditorBody, CursorsAndZoom) {
    std::vector<double> zoom;
    Rig rig("one\n\ntwo [x](https://x.org)\n", [&](RichDocEditorConfig& c) {
        c.headerNode = NoteHeaderNode::create({.noteId = "n", .title = "Title"});
        c.onZoomStep = [&](double dy) { zoom.push_back(dy); };
    });
    auto& delegate = rig.view().cursorDelegate;
    ASSERT_TRUE(delegate);
    const auto header = k::DocumentPosition::block(kNoteHeaderNodeId, k::BlockEdge::upstream);
    EXPECT_EQ(delegate(header, std::nullopt), Qt::ArrowCursor);
    const auto inText = k::DocumentPosition::text(rig.node(0)->id(), 1);
    EXPECT_EQ(delegate(inText, std::nullopt), std::nullopt);  // the view's text cursor
    EXPECT_EQ(delegate(inText, k::Attribution::link("https://x.org")), Qt::PointingHandCursor);

    // Ctrl + wheel zooms and does not scroll; a plain wheel does not zoom.
    QWidget* vp = rig.view().viewport();
    const QPointF at(20, 20);
    QWheelEvent ctrl(at, vp->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    const int before = rig.view().verticalScrollBar()->value();
    QApplication::sendEvent(vp, &ctrl);
    ASSERT_EQ(zoom.size(), 1u);
    EXPECT_GT(zoom[0], 0);  // the wheel turned towards the user: a scroll down
    EXPECT_EQ(rig.view().verticalScrollBar()->value(), before);
    QWheelEvent plain(at, vp->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(vp, &plain);
    EXPECT_EQ(zoom.size(), 1u);
}

TEST(EditorBody, RightClickOnALinkOpensNoMenu) {
    Rig rig("see [web](https://example.org) here\n");
    const QString text = rig.node(0)->text()->text();
    const QPointF onLink = pointAt(rig, 0, int(text.indexOf("web")) + 1), plain = pointAt(rig, 0, 1);
    QWidget* vp = rig.view().viewport();
    const auto rightClick = [&](const QPointF& at) {
        QContextMenuEvent e(QContextMenuEvent::Mouse, at.toPoint(), vp->mapToGlobal(at.toPoint()));
        QApplication::sendEvent(vp, &e);
    };
    const auto menuShown = [&] {
        QMenu* m = rig.editor->clipboard().contextMenu()->menu();
        return m && m->isVisible();
    };
    rightClick(onLink);
    EXPECT_FALSE(menuShown());
    rightClick(plain);
    EXPECT_TRUE(menuShown());
    rig.editor->clipboard().contextMenu()->close();
}
