// A language switch with the widgets of a note's pane live: the formatting toolbar, the
// metadata rows (the page's header, the classic header bar, the focus mode's header), the
// footer (status line, zoom, links) and the tag cards each read their texts, tips and
// accessible names in the new language once QEvent::LanguageChange reaches them, and keep what
// the user was doing (a title or search being typed, the toolbar's state).

#include "config/s.h"
#include "qstring_printer.h"
#include "ui/editor_pane/pane_links_strip.h"
#include "widgets/common/mini_header_bar.h"
#include "widgets/common/scaled_layout_box.h"
#include "widgets/editor/editor_header.h"
#include "widgets/editor/editor_status_bar.h"
#include "widgets/editor/note_footer_component.h"
#include "widgets/editor/note_header/note_header_component.h"
#include "widgets/editor/page_zoom_control.h"
#include "widgets/smart_tag_bubble.h"
#include "widgets/tag_quick_popover.h"
#include "widgets/toolbar/find_replace_panel.h"
#include "widgets/toolbar/mini_md_toolbar.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSlider>
#include <QToolButton>

#include <functional>
#include <memory>

using namespace skerrow;

namespace {

// Every text a user or a screen reader meets in the widget and its children: names, tips,
// shown texts, placeholders and menu entries.
QStringList textsOf(QWidget* root) {
    QStringList out;
    QList<QWidget*> all = root->findChildren<QWidget*>();
    all.prepend(root);
    for (QWidget* w : all) {
        out << w->accessibleName() << w->toolTip();
        if (auto* l = qobject_cast<QLabel*>(w)) out << l->text();
        if (auto* b = qobject_cast<QAbstractButton*>(w)) out << b->text();
        if (auto* e = qobject_cast<QLineEdit*>(w)) out << e->placeholderText();
        if (auto* e = qobject_cast<QPlainTextEdit*>(w)) out << e->placeholderText();
        if (auto* m = qobject_cast<QMenu*>(w))
            for (QAction* a : m->actions()) out << a->text();
    }
    out.removeAll(QString());
    return out;
}

// The language switch as the application announces it: the new localisation, then the event.
void switchTo(const char* locale, QWidget* w) {
    S::load(QLocale(QString::fromLatin1(locale)));
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(w, &change);
    // What a rebuild let go of (deleted later) is gone before the texts are read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct Case {
    const char* name;
    std::function<std::unique_ptr<QWidget>()> make;
    // Texts the widget shows in English, and the same in Chinese, in order.
    QStringList english, chinese;
};

// Builds each case's widget in English, switches it to Chinese and back, and reads it each time.
void expectFollows(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        ASSERT_EQ(c.english.size(), c.chinese.size()) << c.name;
        ScopedLocalization lang(QStringLiteral("en"));
        std::unique_ptr<QWidget> w = c.make();
        QStringList texts = textsOf(w.get());
        for (const QString& t : c.english)
            EXPECT_TRUE(texts.contains(t)) << c.name << ": no \"" << t.toStdString() << "\" in English";
        switchTo("zh", w.get());
        texts = textsOf(w.get());
        for (int i = 0; i < c.english.size(); ++i) {
            EXPECT_TRUE(texts.contains(c.chinese[i]))
                << c.name << ": no \"" << c.chinese[i].toStdString() << "\" after the switch";
            if (c.english[i] != c.chinese[i]) {
                EXPECT_FALSE(texts.contains(c.english[i]))
                    << c.name << ": still \"" << c.english[i].toStdString() << "\"";
            }
        }
        switchTo("en", w.get());
        texts = textsOf(w.get());
        for (const QString& t : c.english)
            EXPECT_TRUE(texts.contains(t)) << c.name << ": no \"" << t.toStdString() << "\" back in English";
    }
}

NoteHeaderFields headerFields() {
    NoteHeaderFields f;
    f.noteId = QStringLiteral("n1");
    f.title = QStringLiteral("Plans");
    f.createdAtMs = QDateTime(QDate(2026, 3, 4), QTime(10, 0)).toMSecsSinceEpoch();
    f.hasNotePassword = false;
    f.backlinkCount = 2;
    f.headerStyle = HeaderStyle::magazine;
    return f;
}

std::vector<BacklinkEntry> someLinks() {
    BacklinkEntry e;
    e.noteId = QStringLiteral("n2");
    e.title = QStringLiteral("Roadmap");
    return {e};
}

}  // namespace

TEST(LanguageChange, TheFormattingToolbarRetranslatesItsButtonsMenusAndName) {
    ScopedLocalization lang(QStringLiteral("en"));
    MiniMdToolbar toolbar(MiniMdToolbar::Callbacks{});
    MiniMdToolbar::State s = toolbar.state();
    s.richMode = false;
    s.canUndo = true;
    s.formatting.headingLevel = 2;
    toolbar.setState(s);
    struct Control {
        const char* name;
        const char* english;
        const char* chinese;
    };
    const Control controls[] = {{"undo", "Undo", "撤销"},
                                {"formatPainter", "Format Painter", "格式刷"},
                                {"clearFormatting", "Clear Formatting", "清除格式"},
                                {"ai", "AI Panel", "AI 面板"},
                                {"heading", "Heading", "标题"},
                                {"underline", "Underline", "下划线"},
                                {"strike", "Strikethrough", "删除线"},
                                {"list", "List", "列表"},
                                {"symbols", "Symbols & Formula", "符号与公式"},
                                {"insert", "Insert", "插入"},
                                {"more", "More", "更多"},
                                {"markdownMode", "Markdown Source", "Markdown 源码"}};
    const auto read = [&](bool zh) {
        for (const Control& c : controls) {
            QToolButton* b = toolbar.button(QString::fromLatin1(c.name));
            const QString want = QString::fromUtf8(zh ? c.chinese : c.english);
            EXPECT_EQ(b->accessibleName(), want) << c.name;
            EXPECT_EQ(b->toolTip(), want) << c.name;
        }
        EXPECT_TRUE(toolbar.button(QStringLiteral("bold"))
                        ->toolTip()
                        .startsWith(zh ? QStringLiteral("加粗") : QStringLiteral("Bold")));
        EXPECT_EQ(toolbar.accessibleName(), zh ? QStringLiteral("格式工具栏") : QStringLiteral("Formatting toolbar"));
        EXPECT_EQ(toolbar.headingMenu()->actions().first()->text(),
                  zh ? QStringLiteral("标题 1") : QStringLiteral("Heading 1"));
        EXPECT_EQ(toolbar.listMenu()->actions().first()->text(),
                  zh ? QStringLiteral("•  无序列表") : QStringLiteral("•  Bullet List"));
        QStringList more;
        for (QAction* a : toolbar.moreMenu()->actions())
            if (!a->isSeparator()) more << a->text();
        EXPECT_EQ(more.first(), zh ? QStringLiteral("查找 (Ctrl+F)") : QStringLiteral("Find (Ctrl+F)"));
        EXPECT_TRUE(more.contains(zh ? QStringLiteral("以富文本编辑") : QStringLiteral("Edit as Rich Text")))
            << more.join(", ").toStdString();
    };
    read(false);
    switchTo("zh", &toolbar);
    read(true);
    // The state the pane set stays: the mode's entries, the heading checked, undo enabled.
    EXPECT_EQ(toolbar.state(), s);
    QAction* checked = nullptr;
    for (QAction* a : toolbar.headingMenu()->actions())
        if (a->isChecked()) checked = a;
    ASSERT_NE(checked, nullptr);
    EXPECT_EQ(checked->data().toInt(), 2);
    EXPECT_TRUE(toolbar.button(QStringLiteral("undo"))->isEnabled());
    switchTo("en", &toolbar);
    read(false);
}

TEST(LanguageChange, TheFindBarsRetranslateAndKeepTheQuery) {
    using Flavour = rich::FindReplacePanel::Flavour;
    expectFollows({
        {"the rich editor's find panel",
         [] { return std::make_unique<rich::FindReplacePanel>(nullptr, Flavour::rich); },
         {"Find and replace", "Find", "Matches", "Previous (Shift+F3)", "Next (F3)", "Close (Esc)", "Case Sensitive",
          "Whole Word", "Regex (Regular Expression)", "Replace with", "Replace All"},
         {"查找和替换", "查找", "匹配", "上一步 (Shift+F3)", "下一步 (F3)", "关闭 (Esc)", "区分大小写", "全词匹配",
          "正则表达式", "替换为", "替换全部"}},
        {"the source field's find bar",
         [] { return std::make_unique<rich::FindReplacePanel>(nullptr, Flavour::source); },
         {"Search...", "Previous (Shift+Enter)", "Next (Enter)", "Replace (Ctrl+G)", "Replace ..."},
         {"搜索...", "上一步 (Shift+Enter)", "下一步 (Enter)", "替换 (Ctrl+G)", "替换 ..."}},
    });
    ScopedLocalization lang(QStringLiteral("en"));
    rich::FindReplacePanel panel(nullptr);
    panel.queryField()->setText(QStringLiteral("plan"));
    panel.replaceField()->setText(QStringLiteral("idea"));
    switchTo("zh", &panel);
    EXPECT_EQ(panel.queryField()->text(), QStringLiteral("plan"));
    EXPECT_EQ(panel.replaceField()->text(), QStringLiteral("idea"));
}

TEST(LanguageChange, TheMetadataRowsRetranslateTheirChipsNamesAndTips) {
    expectFollows({
        {"the page's header",
         [] {
             auto h = std::make_unique<NoteHeaderWidget>();
             h->setFields(headerFields());
             return h;
         },
         {"Note header",
          "Note title",
          "Untitled Note",
          "Subtitle",
          "Enter subtitle text",
          "Creation date: 03/04/2026",
          "Created at: 03/04/2026\nClick to modify",
          "Pinned",
          "Hidden from lists",
          "Note password",
          "Kind: Note",
          "Note",
          "Add Tag",
          "Pin Note",
          "Hidden",
          "Lock Note",
          "2 notes reference this page",
          "2 backlinks",
          "Collapse metadata",
          "Browse File",
          "Paste from Clipboard",
          "Cover image"},
         {"笔记页眉",
          "笔记标题",
          "未命名笔记",
          "副标题",
          "输入副标题文本",
          "创建日期: 03/04/2026",
          "创建于：03/04/2026\n点击修改",
          "置顶",
          "在列表中隐藏",
          "笔记密码",
          "类型: 笔记",
          "笔记",
          "添加标签",
          "置顶笔记",
          "已隐藏",
          "锁定笔记",
          "2 篇笔记引用了此页",
          "2 个反向链接",
          "折叠元数据",
          "选择文件",
          "从剪贴板粘贴",
          "封面图片"}},
        {"the classic header bar",
         [] {
             auto h = std::make_unique<EditorHeader>();
             EditorHeader::State s;
             s.tags = {QStringLiteral("work")};
             s.pinned = true;
             s.rich = false;
             h->setState(s);
             return h;
         },
         {"Untitled Note", "Click to edit", "Tag: work", "Unpin Note", "More Actions", "Lock Note", "Print Note",
          "Preview Mode"},
         {"未命名笔记", "点击编辑", "标签: work", "取消置顶", "更多操作", "锁定笔记", "打印笔记", "预览模式"}},
        {"the focus mode's header",
         [] {
             MiniHeaderBar::Inputs in;
             in.pinned = true;
             return std::make_unique<MiniHeaderBar>(in);
         },
         {"Click to scroll to top: Untitled Note", "Click to scroll to top"},
         {"点击回到顶部: 未命名笔记", "点击回到顶部"}},
    });
}

TEST(LanguageChange, TheHeaderKeepsATitleBeingTypedAcrossTheSwitch) {
    ScopedLocalization lang(QStringLiteral("en"));
    QWidget window;
    auto* header = new NoteHeaderWidget(&window);
    header->setFields(headerFields());
    window.show();
    header->titleField()->setFocus();
    header->titleField()->setText(QStringLiteral("Plans for May"));
    header->titleField()->setCursorPosition(5);
    switchTo("zh", &window);
    EXPECT_EQ(header->titleField()->text(), QStringLiteral("Plans for May"));
    EXPECT_EQ(header->titleField()->cursorPosition(), 5);
    EXPECT_EQ(header->kindButton()->accessibleName(), QStringLiteral("类型: 笔记"));
}

TEST(LanguageChange, TheFooterRetranslatesTheStatusLineZoomAndLinks) {
    ScaleValue zoom(1.25);
    expectFollows({
        {"the status line",
         [] {
             auto bar = std::make_unique<EditorStatusBar>();
             bar->setWordCount(12);
             return bar;
         },
         {"12 words · 0% scrolled"},
         {"12 字 · 已浏览 0%"}},
        {"the zoom control",
         [&zoom] {
             PageZoomControl::Inputs in;
             in.zoom = &zoom;
             return std::make_unique<PageZoomControl>(in);
         },
         {"Zoom: 125%", "Page zoom (Ctrl + scroll to adjust)"},
         {"缩放: 125%", "页面缩放（Ctrl + 滚轮调整）"}},
        {"the page's links footer",
         [] {
             auto f = std::make_unique<NoteFooterWidget>();
             f->setLinks(someLinks(), {});
             return f;
         },
         {"Note links", "Incoming", "Outgoing 0"},
         {"笔记链接", "入站", "出站 0"}},
        {"the classic links strip",
         [] {
             auto s = std::make_unique<BacklinksPanel>([](const BacklinkEntry&) {});
             s->setLinks({}, someLinks());
             return s;
         },
         {"Note links", "Incoming (0)", "Outgoing (1)", "Notes referencing this page", "No incoming links"},
         {"笔记链接", "入站 (0)", "出站 (1)", "引用此页的笔记", "暂无入站链接"}},
    });
}

TEST(LanguageChange, AnOpenZoomPopoverIsBuiltAgainInTheNewLanguage) {
    ScopedLocalization lang(QStringLiteral("en"));
    ScaleValue zoom(1.0);
    PageZoomControl::Inputs in;
    in.zoom = &zoom;
    PageZoomControl control(in);
    control.show();
    control.togglePopover();
    ASSERT_TRUE(control.popoverOpen());
    EXPECT_EQ(control.resetLink()->text(), QStringLiteral("Reset"));
    switchTo("zh", &control);
    ASSERT_TRUE(control.popoverOpen());
    EXPECT_EQ(control.resetLink()->text(), QStringLiteral("重置"));
    EXPECT_EQ(control.slider()->accessibleName(), QStringLiteral("缩放: 100%"));
    // The paper changes after the switch: the popover's parts go with it, nothing of them stays.
    control.setPaperColorHex(QStringLiteral("#202020"));
    EXPECT_EQ(control.popover(), nullptr);
    EXPECT_EQ(control.slider(), nullptr);
    zoom.setValue(1.5);
    EXPECT_EQ(control.accessibleName(), QStringLiteral("缩放: 150%"));
}

TEST(LanguageChange, TheTagCardsRetranslateAndKeepTheSearch) {
    expectFollows({
        {"the tag assistant's bubble",
         [] {
             auto b = std::make_unique<SmartTagBubble>(Qt::black, Qt::white, SmartTagBubble::Callbacks{});
             TagRecommendation r;
             r.tagId = QStringLiteral("work");
             r.source = QStringLiteral("rule");
             b->setRecommendations({r});
             return b;
         },
         {"Tags found for you", "Don't show again", "Accept all", "Accept tag work", "Rule"},
         {"为你找到了几个标签", "不再提示", "全部接受", "接受标签 work", "规则"}},
    });
    // The quick tag popover's own test switches its language with a search typed.
}

