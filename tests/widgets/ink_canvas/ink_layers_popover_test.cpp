// The layers panel in its card, driven as a user would, against a real drawing state.

#include "widgets/ink_canvas/ink_layers_popover.h"

#include "config/s.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace skerrow {
namespace {

struct NullStorage : InkCanvasStorage {
    int saves = 0;
    QString schedule(const QString&, const std::optional<QString>& blobId, const QList<InkStroke>&,
                     const QList<InkEntity>&) override {
        ++saves;
        return blobId.value_or(QStringLiteral("res_ink_layers"));
    }
};

InkStroke dot(qint64 id, int layer) {
    return InkStroke{.id = id, .layerId = layer, .width = 3, .points = InkPointList({{.x = 10, .y = 10}, {.x = 20, .y = 20}})};
}

class InkLayersPopoverTest : public ::testing::Test {
protected:
    InkLayersPopoverTest() {
        S::load(QLocale(QLocale::English));
        InkCanvasAttrs a;
        a.layers = {InkLayer{.id = 0, .name = QStringLiteral("Base")}, InkLayer{.id = 1, .name = QStringLiteral("Top")}};
        a.activeLayerId = 1;
        state_ = std::make_shared<InkCanvasState>(QStringLiteral("n"), QStringLiteral("b"), a, &storage_);
        state_->finishLoaded({dot(1, 0), dot(2, 1), dot(3, 1)}, {});
        QObject::connect(state_.get(), &InkCanvasState::attrsChangeRequested, [this](const InkCanvasAttrs& next) {
            sent_ << next;
            state_->setAttrs(next);
        });
        window_.resize(800, 900);
        anchor_ = new QWidget(&window_);
        window_.show();
        panel_ = new InkLayersPopover(state_, Qt::white, anchor_);
        panel_->popupAt(window_.mapToGlobal(QPoint(20, 20)));
        QApplication::processEvents();
    }
    template <typename W = QAbstractButton>
    W* named(const QString& name) const {
        for (auto* w : window_.findChildren<W*>())
            if (w->isVisible() && w->accessibleName() == name) return w;
        return nullptr;
    }
    void press(const QString& name) {
        QAbstractButton* b = named(name);
        ASSERT_NE(b, nullptr) << name.toStdString();
        b->click();
        QApplication::processEvents();
    }
    void menuItem(const QString& rowMenu, const QString& item) {
        auto* more = named<QToolButton>(rowMenu);
        ASSERT_NE(more, nullptr) << rowMenu.toStdString();
        for (QAction* a : more->menu()->actions())
            if (a->text() == item) {
                a->trigger();
                QApplication::processEvents();
                return;
            }
        FAIL() << item.toStdString();
    }
    QStringList layerNames() const {
        QStringList out;
        for (const InkLayer& l : state_->effectiveLayers()) out << l.name;
        return out;
    }

    NullStorage storage_;
    std::shared_ptr<InkCanvasState> state_;
    QList<InkCanvasAttrs> sent_;
    QWidget window_;
    QWidget* anchor_ = nullptr;
    InkLayersPopover* panel_ = nullptr;
};

TEST_F(InkLayersPopoverTest, AddRenameByKeyboardAndHideReachTheDrawing) {
    press(QStringLiteral("Add layer"));
    EXPECT_EQ(layerNames(), (QStringList{"Base", "Top", "Layer 3"}));
    EXPECT_EQ(state_->effectiveActiveLayerId(), panel_->panel().layers().last().id);
    ASSERT_NE(named<QWidget>(QStringLiteral("3/10")), nullptr);
    press(QStringLiteral("Rename, Layer 3"));
    QApplication::processEvents();
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->selectedText(), QStringLiteral("Layer 3"));
    QTest::keyClicks(field, QStringLiteral("  Notes  "));
    QTest::keyClick(field, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(layerNames(), (QStringList{"Base", "Top", "Notes"}));
    EXPECT_EQ(sent_.last().layers.last().name, QStringLiteral("Notes"));
    const qsizetype reports = sent_.size();
    // Escape ends an edit with the old name and nothing sent; the card stays open.
    press(QStringLiteral("Rename, Notes"));
    QApplication::processEvents();
    field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, QStringLiteral("Gone"));
    QTest::keyClick(field, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(sent_.size(), reports);
    EXPECT_EQ(layerNames().last(), QStringLiteral("Notes"));
    ASSERT_NE(named(QStringLiteral("Hide layer, Notes")), nullptr);
    press(QStringLiteral("Hide layer, Notes"));
    EXPECT_FALSE(state_->effectiveLayers().last().visible);
    EXPECT_FALSE(sent_.last().layers.last().visible);
    EXPECT_NE(named(QStringLiteral("Show layer, Notes")), nullptr);
}

TEST_F(InkLayersPopoverTest, DeleteAsksFirstAndIsOneUndoStep) {
    EXPECT_EQ(named(QStringLiteral("More actions, Base"))->isVisible(), true);
    menuItem(QStringLiteral("More actions, Top"), QStringLiteral("Delete"));
    ASSERT_NE(named<QWidget>(QStringLiteral("Delete layer?")), nullptr);
    press(QStringLiteral("Cancel"));  // refused: nothing happens
    EXPECT_EQ(layerNames(), (QStringList{"Base", "Top"}));
    EXPECT_EQ(QApplication::focusWidget(), named(QStringLiteral("More actions, Top"))) << "the keyboard is back on the row";
    EXPECT_EQ(state_->strokes().size(), 3);
    menuItem(QStringLiteral("More actions, Top"), QStringLiteral("Delete"));
    press(QStringLiteral("Delete"));
    EXPECT_EQ(layerNames(), (QStringList{"Base"}));
    EXPECT_EQ(state_->strokes().size(), 1);
    EXPECT_EQ(state_->effectiveActiveLayerId(), 0);
    // With one layer left there is no row menu.
    EXPECT_EQ(named(QStringLiteral("More actions, Base")), nullptr);
    ASSERT_TRUE(state_->canUndo());
    state_->undo();
    EXPECT_EQ(state_->strokes().size(), 3);
    EXPECT_EQ(layerNames(), (QStringList{"Base", "Top"}));
}

TEST_F(InkLayersPopoverTest, MergeDownMovesTheStrokesOntoTheLayerBeneath) {
    menuItem(QStringLiteral("More actions, Top"), QStringLiteral("Merge down"));
    ASSERT_NE(named<QWidget>(QStringLiteral("Merge down?")), nullptr);
    press(QStringLiteral("Merge down"));
    EXPECT_EQ(layerNames(), (QStringList{"Base"}));
    ASSERT_EQ(state_->strokes().size(), 3);
    for (const InkStroke& s : state_->strokes()) EXPECT_EQ(s.layerId, 0);
    EXPECT_EQ(state_->effectiveActiveLayerId(), 0);
}

TEST_F(InkLayersPopoverTest, OpacitySliderAndReorderByKeyboard) {
    auto* slider = named<QSlider>(QStringLiteral("Opacity, Base"));
    ASSERT_NE(slider, nullptr);
    const qsizetype before = sent_.size();
    slider->setValue(slider->maximum());  // the value it has: nothing sent
    EXPECT_EQ(sent_.size(), before);
    slider->setValue(375);
    EXPECT_EQ(state_->effectiveLayers()[0].opacity, 0.375);
    EXPECT_NE(named<QWidget>(QStringLiteral("Opacity, Base")), nullptr);
    auto* handle = named(QStringLiteral("Drag to reorder, Base"));
    ASSERT_NE(handle, nullptr);
    QTest::keyClick(handle, Qt::Key_Down, Qt::AltModifier);
    QApplication::processEvents();
    EXPECT_EQ(layerNames(), (QStringList{"Top", "Base"}));
    EXPECT_EQ(state_->paintLayerOrder(), (QList<int>{1, 0}));
}

}  // namespace
}  // namespace skerrow
