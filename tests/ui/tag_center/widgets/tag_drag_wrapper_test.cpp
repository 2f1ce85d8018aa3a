#include "ui/tag_center/widgets/tag_drag_wrapper.h"

#include "config/s.h"
#include "core/tags/tag_service_v2.h"
#include "settle.h"
#include "test_support.h"
#include "ui/sidebar/views/tag_tree_view.h"
#include "ui/tag_center/views/tag_views.h"

#include <gtest/gtest.h>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTreeView>

using namespace skerrow;
using namespace skerrow::tag_centre;

namespace {

QString s(const char* t) { return QString::fromUtf8(t); }

class TagDragWrapperTest : public ::testing::Test {
protected:
    void SetUp() override {
        service.bindLoadedGraph({TagNode::make(s("work"), s("work")), TagNode::make(s("proj"), s("proj"), {s("work")}),
                                 TagNode::make(s("ui"), s("ui"), {s("proj")}), TagNode::make(s("home"), s("home"))});
        view = std::make_unique<TagListView>(service, std::weak_ptr<VaultSession>());
        TagViewInputs in;
        in.onRefresh = [this] {
            ++refreshed;
            view->rebuild();
        };
        in.onMessage = [this](QString text, bool error) { messages << (error ? s("!") : QString()) + text; };
        view->setInputs(in);
        view->resize(700, 400);
        view->rebuild();
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    QPoint rowCentre(const QString& id) {
        QTableView* t = view->table();
        const int r = int(view->rowIds().indexOf(id));
        return r < 0 ? QPoint() : t->visualRect(t->model()->index(r, 0)).center();
    }
    // Moves a drag of the payload over the target row and drops it there, with the modifiers.
    bool dropOn(const QMimeData* mime, const QString& target, Qt::KeyboardModifiers mods) {
        QWidget* vp = view->table()->viewport();
        const QPoint at = rowCentre(target);
        QDragEnterEvent enter(at, Qt::MoveAction, mime, Qt::LeftButton, mods);
        QApplication::sendEvent(vp, &enter);
        QDragMoveEvent move(at, Qt::MoveAction, mime, Qt::LeftButton, mods);
        QApplication::sendEvent(vp, &move);
        hoveredDuringDrag = view->dragWrapper()->hoveredId();
        QDropEvent drop(at, Qt::MoveAction, mime, Qt::LeftButton, mods);
        QApplication::sendEvent(vp, &drop);
        return drop.isAccepted();
    }
    QStringList parents(const char* id) { return service.getTag(s(id))->parents; }

    ScopedLocalization loc{s("en")};
    TagServiceV2 service;
    std::unique_ptr<TagListView> view;
    int refreshed = 0;
    QStringList messages;
    QString hoveredDuringDrag;
};

}  // namespace

TEST_F(TagDragWrapperTest, AHeldPressDragsTheChipAndADropMovesOrWithCtrlAppends) {
    QWidget* vp = view->table()->viewport();
    int drags = 0;
    QString target = s("home");
    Qt::KeyboardModifiers mods = Qt::NoModifier;
    bool accepted = false;
    QString draggingSeen;
    view->dragWrapper()->execDrag = [&](QDrag* drag) {
        ++drags;
        EXPECT_EQ(drag->mimeData()->data(TagDragData::kMime), QByteArray("ui"));
        EXPECT_FALSE(drag->pixmap().isNull());
        draggingSeen = view->dragWrapper()->draggingId();
        accepted = dropOn(drag->mimeData(), target, mods);
        drag->deleteLater();
    };
    // A short tap is no drag.
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, rowCentre(s("ui")));
    QTest::qWait(40);
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, rowCentre(s("ui")));
    QTest::qWait(200);
    EXPECT_EQ(drags, 0);
    // Held: the drag starts and a plain drop on home moves ui under it.
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, rowCentre(s("ui")));
    QTest::qWait(250);
    ASSERT_EQ(drags, 1);
    test::drain(20);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(draggingSeen, s("ui"));
    EXPECT_EQ(hoveredDuringDrag, s("home"));
    EXPECT_EQ(parents("ui"), QStringList{s("home")});
    EXPECT_EQ(messages.value(0), s("Added \"ui\" to \"home\""));
    EXPECT_TRUE(view->dragWrapper()->draggingId().isEmpty());
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, rowCentre(s("ui")));
    // With Ctrl held the row's tag is added as one more parent, first.
    target = s("proj");
    mods = Qt::ControlModifier;
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, rowCentre(s("ui")));
    QTest::qWait(250);
    test::drain(20);
    EXPECT_EQ(parents("ui"), (QStringList{s("proj"), s("home")}));
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, rowCentre(s("ui")));
    // Ctrl onto a current parent: "is already a membership", nothing changes.
    messages.clear();
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, rowCentre(s("ui")));
    QTest::qWait(250);
    test::drain(20);
    EXPECT_EQ(messages.value(0), s("\"proj\" is already a membership"));
    EXPECT_EQ(parents("ui"), (QStringList{s("proj"), s("home")}));
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, rowCentre(s("ui")));
    EXPECT_EQ(drags, 3);
}

TEST_F(TagDragWrapperTest, RowsRefuseTheirOwnTagAndWithTheAppendFlagTheirAncestors) {
    std::unique_ptr<QMimeData> self(TagDragData{s("work")}.toMime());
    EXPECT_FALSE(dropOn(self.get(), s("work"), Qt::NoModifier));
    EXPECT_TRUE(hoveredDuringDrag.isEmpty());  // no feedback
    // First drag with Ctrl over ui leaves its flag on: the next drag of work is refused there.
    dropOn(self.get(), s("ui"), Qt::ControlModifier);
    test::drain(20);
    EXPECT_EQ(messages.value(0), s("!Cannot add: would create a cycle"));
    EXPECT_TRUE(view->dragWrapper()->appendFlag(s("ui")));
    messages.clear();
    EXPECT_FALSE(dropOn(self.get(), s("ui"), Qt::ControlModifier));
    test::drain(20);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(parents("work").isEmpty());
    // The payload matches the sidebar's tag rows.
    EXPECT_EQ(TagDragData::kMime, sidebar::TagTreeModel::kTagMime);
}

TEST_F(TagDragWrapperTest, TheRootZoneMakesADroppedTagARootAndSaysSoWhileHovered) {
    TagTreeView tree(service, std::weak_ptr<VaultSession>());
    TagViewInputs in;
    in.onMessage = [this](QString text, bool) { messages << text; };
    in.onRefresh = [&tree] { tree.rebuild(); };
    tree.setInputs(in);
    tree.rebuild();
    tree.show();
    TagRootDropZone* zone = tree.rootZone();
    ASSERT_TRUE(zone);
    EXPECT_EQ(zone->text(), s("Drag to reorder · Ctrl+drag to set membership"));
    std::unique_ptr<QMimeData> mime(TagDragData{s("ui")}.toMime());
    QDragEnterEvent enter(zone->rect().center(), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &enter);
    QDragMoveEvent move(zone->rect().center(), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &move);
    EXPECT_EQ(zone->text(), s("Drop to set as root tag"));
    QDropEvent drop(zone->rect().center(), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &drop);
    test::drain(20);
    EXPECT_EQ(zone->text(), s("Drag to reorder · Ctrl+drag to set membership"));
    EXPECT_TRUE(parents("ui").isEmpty());
    EXPECT_EQ(messages.value(0), s("Set \"ui\" as root tag"));
}
