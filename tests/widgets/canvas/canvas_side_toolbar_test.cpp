// The side rail on real widgets: which buttons show and answer for which board, its menus and
// their choices, the count chip, the hover bubble's delay and a short rail's keyboard scroll.

#include "widgets/canvas/canvas_side_toolbar.h"

#include "config/s.h"
#include "widgets/common/hover_tooltip.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace skerrow {
namespace {

void drain() {
    for (int i = 0; i < 4; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

struct Rail {
    ScopedLocalization locale{"en"};
    QWidget window;
    CanvasSideToolbar* rail = nullptr;
    QStringList calls;

    explicit Rail(CanvasSideToolbarInputs in = {}, int height = 0) {
        wire(in);
        rail = new CanvasSideToolbar(in, &window);
        window.resize(400, 700);
        rail->setGeometry(0, 0, rail->sizeHint().width(), height > 0 ? height : rail->sizeHint().height());
        window.show();
        drain();
    }
    void wire(CanvasSideToolbarInputs& in) {
        in.onAddNode = [this](CanvasAddNodeKind k) { calls << canvasEnumText(k); };
        in.onUndo = [this] { calls << "undo"; };
        in.onRedo = [this] { calls << "redo"; };
        in.onAutoLayout = [this](const QString& v) { calls << "layout:" + v; };
        in.onAlign = [this](const QString& v) { calls << "align:" + v; };
        in.onFitToView = [this] { calls << "fit"; };
        in.onToggleSnapToGrid = [this] { calls << "snap"; };
        in.onDefaultEdgeStyle = [this](const QString& v) { calls << "style:" + v; };
        in.onApplyDefaultEdgeStyleToAll = [this] { calls << "apply-all"; };
        in.onAiGenerate = [this] { calls << "ai"; };
    }
    void set(CanvasSideToolbarInputs in) {
        wire(in);
        rail->setInputs(std::move(in));
        drain();
    }
    QToolButton* b(const char* name) const { return rail->button(QString::fromLatin1(name)); }
    bool shown(const char* name) const { return b(name) && b(name)->isVisibleTo(rail); }
    QStringList entries(QMenu* m) const {
        QStringList out;
        for (QAction* a : m->actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    }
};

}  // namespace

TEST(CanvasSideToolbar, WhatAnswersOnAnEmptyBoardAndWithASelection) {
    struct Case {
        const char* name;
        int nodes, selected;
        std::map<std::string, bool> enabled;
    };
    const Case cases[] = {
        {"empty", 0, 0, {{"canvasAddNode", true}, {"canvasAutoLayout", false}, {"canvasAlign", false}, {"canvasFit", false},
                         {"canvasLineStyle", true}, {"canvasSnap", true}, {"canvasAiGenerate", true}}},
        {"one selected", 3, 1, {{"canvasAutoLayout", true}, {"canvasAlign", false}, {"canvasFit", true}}},
        {"two selected", 3, 2, {{"canvasAlign", true}}},
    };
    for (const Case& c : cases) {
        CanvasSideToolbarInputs in;
        in.nodeCount = c.nodes;
        in.selectedNodeCount = c.selected;
        in.aiAvailable = true;
        Rail r(in);
        for (const auto& [name, on] : c.enabled) {
            ASSERT_TRUE(r.shown(name.c_str())) << c.name << " " << name;
            EXPECT_EQ(r.b(name.c_str())->isEnabled(), on) << c.name << " " << name;
        }
    }
}

TEST(CanvasSideToolbar, AlignOpensOnlyForTwoSelectedAndPicksByValue) {
    CanvasSideToolbarInputs in;
    in.nodeCount = 3;
    in.selectedNodeCount = 1;
    Rail r(in);
    r.b("canvasAlign")->click();
    drain();
    EXPECT_FALSE(r.rail->openMenu());
    in.selectedNodeCount = 2;
    r.set(in);
    r.b("canvasAlign")->click();
    drain();
    QMenu* menu = r.rail->openMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(r.entries(menu).size(), 6);
    // Beside the rail: 44 to the right of the button.
    EXPECT_EQ(menu->pos().x(), r.b("canvasAlign")->mapToGlobal(QPoint(44, 0)).x());
    menu->actions()[3]->trigger();
    drain();
    EXPECT_EQ(r.calls, QStringList{"align:top"});
}

TEST(CanvasSideToolbar, UndoAndRedoComeWithTheirDividerOnly) {
    CanvasSideToolbarInputs in;
    in.showUndoRedo = true;
    in.canUndo = true;
    Rail r(in);
    EXPECT_TRUE(r.shown("canvasUndo"));
    EXPECT_TRUE(r.b("canvasUndo")->isEnabled());
    EXPECT_FALSE(r.b("canvasRedo")->isEnabled());
    EXPECT_TRUE(r.rail->findChild<QWidget*>("canvasUndoDivider")->isVisibleTo(r.rail));
    r.b("canvasUndo")->click();
    EXPECT_EQ(r.calls, QStringList{"undo"});
    in.showUndoRedo = false;
    r.set(in);
    EXPECT_FALSE(r.shown("canvasUndo"));
    EXPECT_FALSE(r.shown("canvasRedo"));
    EXPECT_FALSE(r.rail->findChild<QWidget*>("canvasUndoDivider")->isVisibleTo(r.rail));
    EXPECT_TRUE(r.rail->findChild<QWidget*>("canvasToolsDivider")->isVisibleTo(r.rail));
}

TEST(CanvasSideToolbar, OptionalButtonsAreAbsentNotDimmed) {
    Rail r;
    EXPECT_FALSE(r.shown("canvasAiGenerate"));
    EXPECT_FALSE(r.shown("canvasAddDecoration"));
    EXPECT_FALSE(r.shown("canvasStartPresentation"));
    CanvasSideToolbarInputs in;
    in.aiAvailable = true;
    int decorations = 0, shows = 0;
    in.onAddDecoration = [&decorations] { ++decorations; };
    in.onStartPresentation = [&shows] { ++shows; };
    r.set(in);
    r.b("canvasAiGenerate")->click();
    r.b("canvasAddDecoration")->click();
    r.b("canvasStartPresentation")->click();
    EXPECT_EQ(r.calls, QStringList{"ai"});
    EXPECT_EQ(decorations, 1);
    EXPECT_EQ(shows, 1);
}

TEST(CanvasSideToolbar, TheLineStyleMenuMarksTheDefaultAndAppliesToAll) {
    CanvasSideToolbarInputs in;
    in.defaultEdgeStyle = QStringLiteral("orthogonal");
    Rail r(in);
    QMenu* menu = r.rail->buildMenu(QStringLiteral("canvasLineStyle"));
    const QStringList items = r.entries(menu);
    ASSERT_EQ(items.size(), 6);
    EXPECT_EQ(items.filter(QString::fromUtf8("✓")).size(), 1);
    EXPECT_TRUE(items[2].endsWith(QString::fromUtf8("\t✓"))) << items[2].toStdString();
    EXPECT_EQ(items[4], "-");
    EXPECT_EQ(items[5], "Apply default to all edges");
    menu->actions()[1]->trigger();
    menu->actions()[5]->trigger();
    drain();
    EXPECT_EQ(r.calls, (QStringList{"style:straight", "apply-all"}));
    delete menu;
    in.defaultEdgeStyle = QStringLiteral("zigzag");
    r.set(in);
    menu = r.rail->buildMenu(QStringLiteral("canvasLineStyle"));
    EXPECT_TRUE(r.entries(menu).filter(QString::fromUtf8("✓")).isEmpty());
    delete menu;
}

TEST(CanvasSideToolbar, TheAddNodeMenuListsTheKindsWithoutGroups) {
    Rail r;
    QMenu* menu = r.rail->buildMenu(QStringLiteral("canvasAddNode"));
    EXPECT_EQ(r.entries(menu), (QStringList{"Text Card", "Note Reference", "Add Image", "Add File", "Add Web Embed"}));
    menu->actions()[4]->trigger();
    drain();
    EXPECT_EQ(r.calls, QStringList{"CanvasAddNodeKind.webEmbed"});
    delete menu;
    // Only what the board carries out.
    CanvasSideToolbarInputs in;
    in.addNodeKinds = {CanvasAddNodeKind::text};
    r.set(in);
    menu = r.rail->buildMenu(QStringLiteral("canvasAddNode"));
    EXPECT_EQ(r.entries(menu), QStringList{"Text Card"});
    delete menu;
}

TEST(CanvasSideToolbar, EveryButtonIsNamedInBothLanguagesAndTheChipCounts) {
    for (const char* lang : {"en", "zh"}) {
        CanvasSideToolbarInputs in;
        in.showUndoRedo = in.aiAvailable = true;
        in.onAddDecoration = [] {};
        in.onStartPresentation = [] {};
        in.nodeCount = 3;
        ScopedLocalization l(QString::fromLatin1(lang));
        CanvasSideToolbar rail(in);
        for (QToolButton* b : rail.findChildren<QToolButton*>()) {
            EXPECT_FALSE(b->accessibleName().isEmpty()) << b->objectName().toStdString();
            EXPECT_EQ(b->focusPolicy() & Qt::TabFocus, Qt::TabFocus) << b->objectName().toStdString();
            EXPECT_TRUE(b->toolTip().isEmpty()) << "the toolkit's tooltip is off";
        }
        EXPECT_EQ(rail.button("canvasStartPresentation")->accessibleName(),
                  std::string(lang) == "zh" ? QString::fromUtf8("开始演示") : QString("Start Presentation"));
        // The chip's text is English in both languages.
        EXPECT_EQ(rail.countChip()->accessibleName(), QString::fromUtf8("3 nodes · 0 edges"));
    }
}

TEST(CanvasSideToolbar, TheBubbleWaitsFourHundredMillisecondsBesideTheButton) {
    Rail r;
    auto* tip = r.rail->findChild<HoverTooltip*>("canvasFitTip");
    ASSERT_TRUE(tip);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(tip, &enter);
    QTest::qWait(200);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(tip, &leave);
    QTest::qWait(300);
    EXPECT_FALSE(tip->shown()) << "crossed within 400 ms";
    QApplication::sendEvent(tip, &enter);
    QTest::qWait(500);
    ASSERT_TRUE(tip->shown());
    const QPoint buttonRight = r.b("canvasFit")->mapTo(&r.window, QPoint(r.b("canvasFit")->width(), 0));
    EXPECT_EQ(tip->shown()->x(), buttonRight.x() + 6);
    EXPECT_EQ(tip->shown()->text(), "Fit to view");
    QApplication::sendEvent(tip, &leave);
    EXPECT_FALSE(tip->shown());
}

TEST(CanvasSideToolbar, AShortRailScrollsTheFocusedButtonIntoSight) {
    CanvasSideToolbarInputs in;
    in.onStartPresentation = [] {};
    in.aiAvailable = true;
    Rail r(in, 180);
    QToolButton* last = r.b("canvasStartPresentation");
    QScrollArea* area = r.rail->scrollArea();
    const auto inSight = [&](QWidget* w) {
        const QRect box(w->mapTo(area->viewport(), QPoint(0, 0)), w->size());
        return area->viewport()->rect().contains(box);
    };
    ASSERT_FALSE(inSight(last)) << "the rail is taller than 180";
    // The snap button and the chip stay below the scrolling part.
    EXPECT_TRUE(r.b("canvasSnap")->isVisible());
    EXPECT_FALSE(area->isAncestorOf(r.b("canvasSnap")));
    last->setFocus(Qt::TabFocusReason);
    drain();
    EXPECT_TRUE(inSight(last));
    r.b("canvasAddNode")->setFocus(Qt::BacktabFocusReason);
    drain();
    EXPECT_TRUE(inSight(r.b("canvasAddNode")));
}

}  // namespace skerrow
