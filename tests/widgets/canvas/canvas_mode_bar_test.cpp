// The narrow window's mode bar: which buttons show and which are enabled for each count and
// density, what taps reach, and the side rail's count chip.

#include "widgets/canvas/canvas_mode_bar.h"

#include "config/s.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QTest>

namespace skerrow {
namespace {

struct Counts {
    int selected, nodes;
};

QString enabledSet(const QList<CanvasModeBarEntry>& entries) {
    QStringList on;
    for (const CanvasModeBarEntry& e : entries)
        if (e.name != QLatin1String("separator") && e.enabled) on << e.name;
    return on.join(',');
}

QString shown(const QList<CanvasModeBarEntry>& entries) {
    QStringList out;
    for (const CanvasModeBarEntry& e : entries) out << (e.name == QLatin1String("separator") ? QStringLiteral("|") : e.name);
    return out.join(',');
}

TEST(CanvasModeBarTest, EnablingTablePerCountAndDensity) {
    ScopedLocalization en("en");
    struct Case {
        const char* name;
        CanvasBarDensity density;
        Counts counts;
        bool optional;  // the three optional callbacks given
        const char* shown;
        const char* enabled;
        const char* toggleLabel;
    };
    const QList<Case> cases = {
        {"empty board", CanvasBarDensity::full, {0, 0}, true,
         "selectAll,copy,delete,|,undo,redo,|,fitToView,|,addNode,autoLayout,align,|,more", "undo,redo,addNode,more", "Select all"},
        {"one selected", CanvasBarDensity::full, {1, 3}, true,
         "selectAll,copy,delete,|,undo,redo,|,fitToView,|,addNode,autoLayout,align,|,more",
         "selectAll,copy,delete,undo,redo,fitToView,addNode,autoLayout,more", "Deselect all"},
        {"two selected", CanvasBarDensity::full, {2, 3}, true,
         "selectAll,copy,delete,|,undo,redo,|,fitToView,|,addNode,autoLayout,align,|,more",
         "selectAll,copy,delete,undo,redo,fitToView,addNode,autoLayout,align,more", "Deselect all"},
        {"compact hides optional", CanvasBarDensity::compact, {2, 3}, true,
         "selectAll,copy,delete,|,undo,redo,|,fitToView,|,more", "selectAll,copy,delete,undo,redo,fitToView,more", "Deselect all"},
        {"full without optional", CanvasBarDensity::full, {0, 3}, false,
         "selectAll,copy,delete,|,undo,redo,|,fitToView,|,more", "selectAll,undo,redo,fitToView,more", "Select all"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasModeBarInputs in;
        in.density = c.density;
        in.selectedCount = c.counts.selected;
        in.nodeCount = c.counts.nodes;
        in.canUndo = in.canRedo = true;
        if (c.optional) in.onAddNode = in.onAutoLayout = in.onAlign = [] {};
        const auto entries = canvasModeBarEntries(in);
        EXPECT_EQ(shown(entries), QString::fromLatin1(c.shown));
        EXPECT_EQ(enabledSet(entries), QString::fromLatin1(c.enabled));
        EXPECT_EQ(entries.first().label, QString::fromLatin1(c.toggleLabel));
    }
    CanvasModeBarInputs noUndo;
    noUndo.nodeCount = 1;
    EXPECT_EQ(enabledSet(canvasModeBarEntries(noUndo)), "selectAll,fitToView,more");
}

TEST(CanvasModeBarTest, LabelsFollowTheLanguage) {
    ScopedLocalization zh("zh");
    CanvasModeBarInputs in;
    in.selectedCount = 1;
    QStringList labels;
    for (const CanvasModeBarEntry& e : canvasModeBarEntries(in))
        if (!e.label.isEmpty()) labels << e.label;
    EXPECT_EQ(labels.join('/'), QString::fromUtf8("取消选择/复制/删除/撤销/重做/适应视图/更多"));
}

TEST(CanvasModeBarTest, TapsReachOnlyEnabledButtons) {
    ScopedLocalization en("en");
    CanvasModeBar bar;
    QStringList calls;
    CanvasModeBarInputs in;
    in.nodeCount = 0;
    in.canUndo = true;
    in.onToggleSelectAll = [&] { calls << "toggle"; };
    in.onCopy = [&] { calls << "copy"; };
    in.onUndo = [&] { calls << "undo"; };
    in.onFitToView = [&] { calls << "fit"; };
    in.onMore = [&] { calls << "more"; };
    in.onDone = [&] { calls << "done"; };
    bar.setInputs(in);
    bar.resize(420, bar.sizeHint().height());
    bar.show();
    for (const char* name : {"selectAll", "copy", "undo", "fitToView", "more", "done"}) {
        CanvasModeBarButton* b = bar.button(QString::fromLatin1(name));
        ASSERT_TRUE(b) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    EXPECT_EQ(calls.join(','), "undo,more,done");
    EXPECT_FALSE(bar.button("addNode"));
    EXPECT_EQ(bar.button("done")->accessibleName(), "Done");

    // Counts changing rebuild the row: the toggle now deselects and copy works.
    in.nodeCount = 2;
    in.selectedCount = 1;
    bar.setInputs(in);
    calls.clear();
    QTest::mouseClick(bar.button("selectAll"), Qt::LeftButton);
    QTest::mouseClick(bar.button("copy"), Qt::LeftButton);
    EXPECT_EQ(calls.join(','), "toggle,copy");
    EXPECT_EQ(bar.button("selectAll")->accessibleName(), "Deselect all");
}

TEST(CanvasModeBarTest, CountChipShowsBothCountsAndNamesThem) {
    ScopedLocalization zh("zh");
    CanvasCountChip chip(3, 0, Qt::black);
    EXPECT_EQ(canvasCountChipTooltip(3, 0), QString::fromUtf8("3 nodes \u00b7 0 edges"));
    EXPECT_EQ(chip.accessibleName(), canvasCountChipTooltip(3, 0));
    chip.setCounts(4, 2);
    EXPECT_EQ(chip.nodes(), 4);
    EXPECT_EQ(chip.edges(), 2);
    EXPECT_EQ(chip.size(), QSize(36, 32));
}

}  // namespace
}  // namespace skerrow
