// The layers panel's copy of the layers and what each of its operations reports.

#include "core/ink_canvas/ink_layers_panel.h"

#include "config/s.h"

#include <gtest/gtest.h>

namespace skerrow {
namespace {

QList<InkLayer> named(std::initializer_list<const char*> names) {
    QList<InkLayer> out;
    int id = 0;
    for (const char* n : names) out.append(InkLayer{.id = id++, .name = QString::fromUtf8(n)});
    return out;
}

struct PanelFixture : ::testing::Test {
    PanelFixture() { S::load(QLocale(QLocale::English)); }
    int next = 100;
    InkLayersPanel make(std::initializer_list<const char*> names, int active = 0) {
        return InkLayersPanel(named(names), active, [this] { return next++; });
    }
};

QStringList namesOf(const QList<InkLayer>& layers) {
    QStringList out;
    for (const InkLayer& l : layers) out << l.name;
    return out;
}

TEST_F(PanelFixture, AddingAppendsANamedActiveLayerUpToTen) {
    InkLayersPanel p = make({"A", "B", "C"}, 1);
    const auto change = p.addLayer();
    ASSERT_TRUE(change);
    const InkLayer& added = change->layers.last();
    EXPECT_EQ(added.name, QStringLiteral("Layer 4"));
    EXPECT_EQ(added.id, 100);
    EXPECT_TRUE(added.visible);
    EXPECT_FALSE(added.locked);
    EXPECT_EQ(added.opacity, 1.0);
    EXPECT_EQ(change->activeLayerId, 100);
    EXPECT_FALSE(change->deletedLayerId || change->mergedFromLayerId);
    while (p.canAdd()) ASSERT_TRUE(p.addLayer());
    EXPECT_EQ(p.layers().size(), 10);
    EXPECT_FALSE(p.addLayer());
    ASSERT_TRUE(p.deleteLayer(0));
    EXPECT_TRUE(p.canAdd());
    S::load(QLocale(QLocale::Chinese));
    EXPECT_EQ(p.addLayer()->layers.last().name, QStringLiteral("图层 10"));
}

TEST_F(PanelFixture, AnAllocatorBehindTheStoredIdsNeverRepeatsOne) {
    next = 1;  // the stored list already holds 0..2
    InkLayersPanel p = make({"A", "B", "C"});
    EXPECT_EQ(p.addLayer()->layers.last().id, 3);
}

TEST_F(PanelFixture, RenameTrimsAndReportsOnlyARealChange) {
    struct Case {
        const char* typed;
        bool reported;
        const char* name;
    } cases[] = {{"  Sketch  ", true, "Sketch"}, {"", false, "B"}, {"   ", false, "B"}, {"B", false, "B"}, {" B ", false, "B"}};
    for (const Case& c : cases) {
        InkLayersPanel p = make({"A", "B"});
        p.startRename(1);
        EXPECT_EQ(p.renamingIndex(), 1);
        const auto change = p.commitRename(1, QString::fromUtf8(c.typed));
        EXPECT_EQ(bool(change), c.reported) << c.typed;
        EXPECT_EQ(p.layers()[1].name, QString::fromUtf8(c.name)) << c.typed;
        EXPECT_FALSE(p.renamingIndex()) << c.typed;
    }
    InkLayersPanel p = make({"A", "B"});
    p.startRename(0);
    p.cancelRename();
    EXPECT_FALSE(p.renamingIndex());
    EXPECT_EQ(p.layers()[0].name, QStringLiteral("A"));
}

TEST_F(PanelFixture, MergeDownFoldsIntoTheLayerBeneathAndMovesTheActiveOne) {
    InkLayersPanel p = make({"A", "B", "C"}, 2);
    EXPECT_FALSE(p.canMergeDown(0));
    EXPECT_FALSE(p.mergeDown(0));
    auto change = p.mergeDown(2);  // the active layer: its target becomes active
    ASSERT_TRUE(change);
    EXPECT_EQ(change->mergedFromLayerId, 2);
    EXPECT_EQ(change->mergedToLayerId, 1);
    EXPECT_FALSE(change->deletedLayerId);
    EXPECT_EQ(change->activeLayerId, 1);
    EXPECT_EQ(namesOf(change->layers), (QStringList{"A", "B"}));
    InkLayersPanel q = make({"A", "B", "C"}, 2);
    EXPECT_EQ(q.mergeDown(1)->activeLayerId, 2);  // a layer not active leaves the active one
}

TEST_F(PanelFixture, DeletingNeverTakesTheLastLayerAndFallsBackToTheLowest) {
    InkLayersPanel p = make({"A", "B", "C"}, 1);
    auto change = p.deleteLayer(1);
    ASSERT_TRUE(change);
    EXPECT_EQ(change->deletedLayerId, 1);
    EXPECT_EQ(change->activeLayerId, 0);
    EXPECT_EQ(p.deleteLayer(1)->activeLayerId, 0);  // "C", not active
    EXPECT_FALSE(p.canDelete());
    EXPECT_FALSE(p.deleteLayer(0));
    EXPECT_EQ(p.layers().size(), 1);
}

TEST_F(PanelFixture, VisibilityLockOpacityAndActivation) {
    InkLayersPanel p = make({"A", "B"});
    EXPECT_FALSE(p.toggleVisible(1)->layers[1].visible);
    EXPECT_TRUE(p.toggleVisible(1)->layers[1].visible);
    EXPECT_TRUE(p.toggleLocked(0)->layers[0].locked);
    EXPECT_FALSE(p.setOpacity(0, 1.0));  // unchanged: nothing reported
    EXPECT_EQ(p.setOpacity(0, 0.375)->layers[0].opacity, 0.375);
    EXPECT_EQ(p.setOpacity(0, 7)->layers[0].opacity, 1.0);
    EXPECT_EQ(p.setOpacity(0, -1)->layers[0].opacity, 0.0);
    EXPECT_FALSE(p.setOpacity(0, std::nan("")));
    EXPECT_FALSE(p.activate(0));
    EXPECT_FALSE(p.activate(42));  // no such layer
    EXPECT_EQ(p.activate(1)->activeLayerId, 1);
    EXPECT_FALSE(p.toggleVisible(5));
}

TEST_F(PanelFixture, MoveReordersAndEndsARename) {
    InkLayersPanel p = make({"A", "B", "C"});
    p.startRename(2);
    EXPECT_EQ(namesOf(p.move(0, 2)->layers), (QStringList{"B", "C", "A"}));
    EXPECT_FALSE(p.renamingIndex());
    EXPECT_EQ(namesOf(p.move(2, 0)->layers), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(namesOf(p.move(1, 99)->layers), (QStringList{"A", "C", "B"}));
    EXPECT_FALSE(p.move(1, 1));
    EXPECT_FALSE(p.move(-1, 0));
}

TEST_F(PanelFixture, OpacityLabelsAndDialogTexts) {
    EXPECT_EQ(InkLayersPanel::opacityLabel(0.375), QStringLiteral("38%"));
    EXPECT_EQ(InkLayersPanel::opacityLabel(1.0), QStringLiteral("100%"));
    EXPECT_EQ(InkLayersPanel::opacityLabel(0.005), QStringLiteral("1%"));
    EXPECT_EQ(InkLayersPanel::opacityLabel(0.0), QStringLiteral("0%"));
    EXPECT_EQ(InkLayersPanel::deleteQuestion(QStringLiteral("Ink")),
              QStringLiteral("All strokes on “Ink” will be removed. You can undo once afterwards."));
    S::load(QLocale(QLocale::Chinese));
    EXPECT_EQ(InkLayersPanel::mergeQuestion(QStringLiteral("上"), QStringLiteral("下")),
              QStringLiteral("“上” 图层的笔迹将合并到“下”图层，源图层会被移除。此操作无法撤销。"));
}

}  // namespace
}  // namespace skerrow
