#include "editor_rig.h"
#include "config/s.h"
#include "widgets/rich_doc_editor/editor_clipboard.h"
#include "widgets/rich_doc_editor/editor_context_menu.h"
#include "widgets/rich_doc_editor/inline_formats.h"
#include "widgets/rich_doc_editor/list_start_numbers.h"

#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QWidgetAction>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;
using namespace skerrow::rich::test;

namespace {

EditorContextMenu& openMenu(Rig& rig) {
    rig.editor->clipboard().showContextMenu(rig.view().viewport()->mapToGlobal(QPoint(40, 20)));
    EditorContextMenu* m = rig.editor->clipboard().contextMenu();
    EXPECT_TRUE(m && m->menu());
    return *m;
}

// "id=text" of every entry with an id; a disabled one is marked "-".
QStringList entries(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions())
        if (!a->isSeparator() && !a->objectName().isEmpty() && !qobject_cast<QWidgetAction*>(a))
            out << a->objectName() + (a->isEnabled() ? "=" : "-") + QString(a->text()).replace("&&", "&");
    return out;
}

template <typename W>
W* inPanel(EditorContextMenu& m, const QString& name) {
    return m.submenu("format")->findChild<W*>(name);
}

}  // namespace

TEST(ContextMenu, EntriesAndSubmenusAreNamedInTheUsersLanguage) {
    for (const char* locale : {"en", "zh"}) {
        ScopedLocalization language(QString::fromLatin1(locale));
        const bool zh = QLatin1String(locale) == QLatin1String("zh");
        QGuiApplication::clipboard()->clear();
        Rig rig("# Title\n\ntext\n", [](RichDocEditorConfig& c) { c.onPrint = [] {}; });
        rig.caretAt(0, 2);
        EditorContextMenu& m = openMenu(rig);
        EXPECT_FALSE(m.menu()->accessibleName().isEmpty());
        EXPECT_EQ(entries(m.menu()),
                  zh ? QStringList({"cut-剪切", "copy-复制", "paste-粘贴", "pastePlain-粘贴纯文本", "format=格式",
                                    "paragraph=段落", "insert=插入", "find=查找替换", "print=打印笔记", "export-导出...",
                                    "history-版本历史"})
                     : QStringList({"cut-Cut", "copy-Copy", "paste-Paste", "pastePlain-Paste Plain Text", "format=Format",
                                    "paragraph=Paragraph", "insert=Insert", "find=Find & Replace", "print=Print Note",
                                    "export-Export...", "history-Version History"}));
        // The caret's heading level is checked; Clear Formatting needs a selection.
        QMenu* para = m.submenu("paragraph");
        ASSERT_TRUE(para);
        EXPECT_EQ(para->title(), zh ? "段落" : "Paragraph");
        for (QAction* a : para->actions()) EXPECT_EQ(a->isChecked(), a->objectName() == "h1") << a->objectName().toStdString();
        QMenu* format = m.submenu("format");
        EXPECT_EQ(entries(format).first(), zh ? "bold=加粗" : "bold=Bold");
        EXPECT_EQ(entries(format).last(), zh ? "clear-清除格式" : "clear-Clear Formatting");
        for (QToolButton* b : format->findChildren<QToolButton*>()) EXPECT_FALSE(b->accessibleName().isEmpty());
        EXPECT_EQ(inPanel<QToolButton>(m, "swatch_FFEB3B")->toolTip(), zh ? "黄色" : "Yellow");
        EXPECT_EQ(inPanel<QToolButton>(m, "size_normal")->text(), zh ? "标准" : "Standard");
        // Inserts without the host's callback are offered disabled, never as dead entries.
        QMenu* insert = m.submenu("insert");
        EXPECT_TRUE(insert->findChild<QAction*>("hr")->isEnabled());
        EXPECT_FALSE(insert->findChild<QAction*>("table")->isEnabled());
        m.close();
    }
}

TEST(ContextMenu, PlacementStaysInsideTheWindow) {
    struct Case {
        QPoint pointer;
        QSize window;
        int height;
        QRect expected;
        bool scrolls;
    };
    const std::vector<Case> cases = {
        {{100, 100}, {1000, 800}, 300, {100, 100, 260, 300}, false},
        {{900, 100}, {1000, 800}, 300, {732, 100, 260, 300}, false},  // 100 from the right edge
        {{4, 100}, {200, 800}, 300, {8, 100, 260, 300}, false},       // narrower than the menu: 8 from the left
        {{100, 700}, {1000, 800}, 300, {100, 400, 260, 300}, false},  // near the bottom: upwards
        {{100, 200}, {1000, 420}, 300, {100, 8, 260, 300}, false},    // fits neither way: at the top limit
        {{100, 200}, {1000, 250}, 300, {100, 8, 260, 234}, true},     // too short: limited and scrolling
    };
    for (const Case& c : cases) {
        const MenuPlacement p = placeContextMenu(c.pointer, c.window, 260, c.height, 8, c.window.height() - 8);
        EXPECT_EQ(p.rect, c.expected) << c.pointer.x() << "," << c.pointer.y();
        EXPECT_EQ(p.scrolls, c.scrolls) << c.pointer.x() << "," << c.pointer.y();
    }
}

TEST(ContextMenu, ColourPanelsApplyAndRememberRecentColours) {
    Rig rig("red words here\n");
    const QString id = rig.node(0)->id();
    auto selectWord = [&] {
        rig.editor->composer().setSelection(
            k::DocumentSelection{k::DocumentPosition::text(id, 0), k::DocumentPosition::text(id, 3)});
    };
    auto choose = [&](const QString& swatch) {
        selectWord();
        EditorContextMenu& m = openMenu(rig);
        QToolButton* b = inPanel<QToolButton>(m, swatch);
        EXPECT_TRUE(b) << swatch.toStdString();
        if (b) b->click();
        QApplication::processEvents();
    };
    QStringList& recent = rig.editor->inlineFormats().recentHighlightColors();
    for (int i = 0; i < 3; ++i) choose("swatch_FFEB3B");  // the same colour thrice: one entry
    EXPECT_EQ(recent, QStringList{"FFEB3B"});
    for (const char* hex : {"FFD54F", "FFE0B2", "FFCCBC"}) choose(QStringLiteral("swatch_") + hex);
    EXPECT_EQ(recent, QStringList({"FFCCBC", "FFE0B2", "FFD54F"}));
    EXPECT_TRUE(rig.node(0)->text()->hasAttributionAt(1, k::Attribution::highlight("#FFCCBC")));
    choose("clearSwatch");  // clearing leaves the recent list alone
    EXPECT_EQ(recent.size(), 3);
    EXPECT_FALSE(rig.node(0)->text()->carries([](const k::Attribution& a) { return a.kind() == k::AttributionKind::highlight; }));

    // Text colour: the swatch of the colour in force is marked, whatever the case of its digits.
    selectWord();
    rig.editor->inlineFormats().toggleColorAttribution(k::Attribution::textColor("#f44336"));
    selectWord();
    EditorContextMenu& m = openMenu(rig);
    EXPECT_TRUE(m.submenu("format")->findChildren<QWidget*>("textColorPanel").size() <= 1);
    QWidget* panel = nullptr;
    for (QWidget* w : m.submenu("format")->findChildren<QWidget*>())
        if (w->accessibleName() == "Selected Text Color") panel = w;
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->findChild<QToolButton*>("swatch_F44336")->isChecked());
    EXPECT_FALSE(panel->findChild<QToolButton*>("swatch_D32F2F")->isChecked());
    // A recent colour in neither palette is named by its digits.
    m.close();
    recent = QStringList{"123456"};
    selectWord();
    EXPECT_EQ(inPanel<QToolButton>(openMenu(rig), "swatch_123456")->toolTip(), "123456");
}

TEST(ContextMenu, FontSizePresetsMarkAndToggleTheScale) {
    Rig rig("some text\n");
    const QString id = rig.node(0)->id();
    auto open = [&] {
        rig.editor->composer().setSelection(
            k::DocumentSelection{k::DocumentPosition::text(id, 0), k::DocumentPosition::text(id, 4)});
        return &openMenu(rig);
    };
    inPanel<QToolButton>(*open(), "size_large")->click();
    QApplication::processEvents();
    EXPECT_TRUE(rig.node(0)->text()->hasAttributionAt(1, k::Attribution::fontSize(1.2)));
    EditorContextMenu* m = open();
    EXPECT_TRUE(inPanel<QToolButton>(*m, "size_large")->isChecked());
    EXPECT_FALSE(inPanel<QToolButton>(*m, "size_normal")->isChecked());
    inPanel<QToolButton>(*m, "size_normal")->click();  // Standard removes the size
    QApplication::processEvents();
    EXPECT_FALSE(rig.node(0)->text()->carries([](const k::Attribution& a) { return a.kind() == k::AttributionKind::fontSize; }));
}

TEST(ContextMenu, ListNumbersAreSetSavedAndAskedFor) {
    Rig rig("1. one\n2. two\n\n- bullet\n");
    const QString first = rig.node(0)->id(), second = rig.node(1)->id();
    // Only an ordered item offers List Number.
    rig.caretAt(2, 1);
    EXPECT_EQ(openMenu(rig).submenu("listNumber"), nullptr);
    rig.caretAt(1, 2);
    EditorContextMenu& m = openMenu(rig);
    QMenu* list = m.submenu("listNumber");
    ASSERT_TRUE(list);
    EXPECT_FALSE(list->findChild<QAction*>("continue")->isEnabled());  // nothing of its own yet
    const auto drafts = rig.drafts.size();
    list->findChild<QAction*>("restart")->trigger();
    EXPECT_EQ(rig.editor->sideTables().listStartNumber(second), 1);
    // The change goes out with the draft at once, so that closing the note keeps it.
    ASSERT_GT(rig.drafts.size(), drafts);
    EXPECT_TRUE(rig.drafts.back().contains("\"start_number\":1")) << rig.drafts.back().toStdString();
    EXPECT_EQ(rig.selection()->extent, k::DocumentPosition::text(second, 0));
    EXPECT_TRUE(openMenu(rig).submenu("listNumber")->findChild<QAction*>("continue")->isEnabled());
    openMenu(rig).submenu("listNumber")->findChild<QAction*>("continue")->trigger();
    EXPECT_FALSE(rig.editor->sideTables().listStartNumber(second).has_value());
    EXPECT_TRUE(rig.editor->undo());
    EXPECT_EQ(rig.editor->sideTables().listStartNumber(second), 1);

    // The dialog: it shows the current number; OK takes only a number of 1 or more, Enter
    // waits for one.
    struct Case {
        QString typed;
        bool enter;
        std::optional<int> stored;
        bool staysOpen;
    };
    const std::vector<Case> cases = {
        {"5", false, 5, false}, {"0", false, std::nullopt, false}, {"-3", false, std::nullopt, false},
        {"x", false, std::nullopt, false}, {"", false, std::nullopt, false}, {"7", true, 7, false},
        {"0", true, std::nullopt, true}, {"abc", true, std::nullopt, true},
    };
    for (const Case& c : cases) {
        rig.editor->sideTables().setListStartNumber(first, std::nullopt);
        ListStartDialog* d = showListStartDialog(*rig.editor, first);
        EXPECT_EQ(d->field()->text(), "1");
        d->field()->setText(c.typed);
        if (c.enter) QTest::keyClick(d, Qt::Key_Return);
        else d->okButton()->click();
        EXPECT_EQ(rig.editor->sideTables().listStartNumber(first), c.stored ? std::optional<qint64>(*c.stored) : std::nullopt)
            << c.typed.toStdString();
        EXPECT_EQ(d->isVisible(), c.staysOpen) << c.typed.toStdString();
        if (c.staysOpen) d->cancelButton()->click();
        QApplication::processEvents();
    }
    rig.editor->sideTables().setListStartNumber(first, 7);
    ListStartDialog* d = showListStartDialog(*rig.editor, first);
    EXPECT_EQ(d->field()->text(), "7");
    d->cancelButton()->click();
    EXPECT_EQ(rig.editor->sideTables().listStartNumber(first), 7);
}
