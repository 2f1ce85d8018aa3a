#include "editor_rig.h"
#include "config/s.h"
#include "widgets/rich_doc_editor/editor_body.h"
#include "widgets/rich_doc_editor/link_menus.h"

#include <QClipboard>
#include <QMenu>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;
using namespace skerrow::rich::test;

namespace {

QPointF pointAt(Rig& rig, int block, int offset) {
    const QString id = rig.editor->bodyNodes()[std::size_t(block)]->id();
    const QRectF r = rig.view().documentLayout().caretRect(k::DocumentPosition::text(id, offset));
    return rig.view().documentToViewport(r.center() + QPointF(2, 0));
}

QStringList entries(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions()) out << a->data().toString() + "=" + a->text();
    return out;
}

LinkSpan linkOf(Rig& rig, const QString& word) {
    const QString text = rig.node(0)->text()->text();
    auto link = rig.editor->linkMenus().linkAt(rig.node(0)->id(), int(text.indexOf(word)) + 1);
    EXPECT_TRUE(link.has_value()) << word.toStdString();
    return link.value_or(LinkSpan{});
}

}  // namespace

TEST(LinkMenus, AClickOnALinkOpensItsMenuInTheUsersLanguage) {
    for (const char* locale : {"en", "zh"}) {
        ScopedLocalization language(QString::fromLatin1(locale));
        const bool zh = QLatin1String(locale) == QLatin1String("zh");
        Rig rig("see [[Alpha]] and [web](https://example.org) and [doc](file:///tmp/a.pdf)\n");
        const QString text = rig.node(0)->text()->text();
        LinkMenus& menus = rig.editor->linkMenus();
        auto click = [&](const char* word) {
            const QPointF at = pointAt(rig, 0, int(text.indexOf(QLatin1String(word))) + 1);
            QTest::mouseClick(rig.view().viewport(), Qt::LeftButton, {}, at.toPoint());
            QApplication::processEvents();
            return rig.view().viewport()->mapToGlobal(at.toPoint());
        };
        const QPoint pointer = click("Alpha");
        ASSERT_TRUE(menus.menuOpen()) << locale;
        EXPECT_FALSE(menus.menu()->accessibleName().isEmpty());
        EXPECT_EQ(entries(menus.menu()),
                  zh ? QStringList({"jump=跳转: Alpha", "change_target=修改链接", "copy=复制链接", "remove=移除链接"})
                     : QStringList({"jump=Jump to: Alpha", "change_target=Edit Link", "copy=Copy Link", "remove=Remove Link"}));
        EXPECT_EQ(menus.menu()->pos(), pointer + QPoint(0, LinkMenus::kMenuDrop));
        // While the menu is open, hovering another link shows nothing.
        rig.editor->body().hoverAt(pointAt(rig, 0, int(text.indexOf("web")) + 1), QPoint(10, 10));
        rig.clock->advance(400);
        EXPECT_FALSE(rig.editor->body().linkPreviewShown());
        menus.closeMenu();

        click("web");
        ASSERT_TRUE(menus.menuOpen());
        EXPECT_EQ(entries(menus.menu()),
                  zh ? QStringList({"launch=打开网页", "edit=编辑链接", "copy=复制地址", "remove=移除链接"})
                     : QStringList({"launch=Open Web Page", "edit=Edit Link", "copy=Copy Address", "remove=Remove Link"}));
        menus.closeMenu();
        click("doc");
        ASSERT_TRUE(menus.menuOpen());
        EXPECT_EQ(menus.menu()->actions().front()->text(), zh ? "打开文件" : "Open File");
        menus.closeMenu();
        // A plain click beside the links opens nothing.
        click("see");
        EXPECT_FALSE(menus.menuOpen());
    }
}

TEST(LinkMenus, EntriesJumpOpenAndCopy) {
    QStringList jumped;
    QList<QUrl> opened;
    Rig rig("see [[Alpha]] and [web](https://example.org/x)\n", [&](RichDocEditorConfig& c) {
        c.onLinkClick = [&](const k::Attribution& a) { jumped << a.payload(); };
        c.urlOpener = [&](const QUrl& u) {
            opened << u;
            return true;
        };
    });
    LinkMenus& menus = rig.editor->linkMenus();
    const LinkSpan wiki = linkOf(rig, "Alpha"), web = linkOf(rig, "web");
    EXPECT_EQ(wiki.type, "wiki");
    EXPECT_EQ(web.target, "https://example.org/x");
    menus.act("jump", wiki);
    EXPECT_EQ(jumped, QStringList{"Alpha"});
    menus.act("launch", web);
    QApplication::processEvents();
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://example.org/x")});
    menus.act("copy", wiki);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "[[Alpha]]");
    menus.act("copy", web);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://example.org/x");
}

TEST(LinkMenus, RewritesAndRemovalsKeepTheParagraphsOtherFormattingAndFormulas) {
    struct Case {
        const char* what;
        std::function<void(LinkMenus&, const LinkSpan&)> run;
        const char* markdown;
        int caret;
    };
    const std::vector<Case> cases = {
        // The link's own characters take only the new link; bold stays on both sides and
        // both formulas keep their sources. The caret ends right after the new text.
        {"rewrite as a note link", [](LinkMenus& m, const LinkSpan& l) { m.rewriteLink(l, "Shown", "Beta", true); },
         "$a+b$ then **bold **[[Beta|Shown]]** more** and $x^2$ end", 12 + 5},
        {"rewrite as an address", [](LinkMenus& m, const LinkSpan& l) { m.rewriteLink(l, "site", "https://example.org", false); },
         "$a+b$ then **bold **[site](https://example.org)** more** and $x^2$ end", 12 + 4},
        // Removing keeps the characters and all their other formatting; the caret goes to its start.
        {"remove", [](LinkMenus& m, const LinkSpan& l) { m.removeLink(l); }, "$a+b$ then **bold Alpha more** and $x^2$ end", 12},
    };
    for (const Case& c : cases) {
        Rig rig("$a+b$ then **bold [[Alpha]] more** and $x^2$ end\n");
        const auto before = rig.drafts.size();
        const LinkSpan link = linkOf(rig, "Alpha");
        c.run(rig.editor->linkMenus(), link);
        EXPECT_EQ(rig.editor->exportMarkdown().trimmed(), QString::fromUtf8(c.markdown)) << c.what;
        EXPECT_EQ(rig.selection()->extent.offset(), c.caret) << c.what;
        EXPECT_GT(rig.drafts.size(), before) << c.what;  // the draft went out at once
        EXPECT_TRUE(rig.editor->undo()) << c.what;
        EXPECT_EQ(rig.editor->exportMarkdown().trimmed(), "$a+b$ then **bold [[Alpha]] more** and $x^2$ end") << c.what;
    }
}
