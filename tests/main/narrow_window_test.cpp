// A window narrowed to 700 px and widened again: the sidebar folds for the editor and comes
// back at its stored width, the top row's labels fit or give way to icons (their
// texts kept as tooltips and accessible names), no two of its buttons overlap, and neither do
// the formatting toolbar's; 900 and 1280 px keep the wide look.

#include "home_page_fixture.h"
#include "main/home_navigation.h"
#include "ui/editor_pane/pane_toolbar.h"
#include "ui/home/top_bar.h"
#include "widgets/toolbar/mini_md_toolbar.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QStyleOptionButton>
#include <QToolTip>

namespace {

// The shown buttons of a row in the row's coordinates, left to right.
template <typename B>
std::vector<B*> shownInOrder(QWidget* row) {
    std::vector<B*> out;
    for (B* b : row->findChildren<B*>())
        if (b->isVisibleTo(row->window())) out.push_back(b);
    std::sort(out.begin(), out.end(),
              [row](B* a, B* b) { return a->mapTo(row, QPoint()).x() < b->mapTo(row, QPoint()).x(); });
    return out;
}

QRect boxIn(QWidget* w, QWidget* row) { return QRect(w->mapTo(row, QPoint()), w->size()); }
// The part of it that shows: a tool scrolled partly under the toolbar's overflow button is cut
// at the row's edge.
QRect shownBoxIn(QWidget* w, QWidget* row) {
    const QRect r = w->visibleRegion().boundingRect();
    return QRect(w->mapTo(row, r.topLeft()), r.size());
}

// The room the style gives a push button's label.
int labelRoom(QPushButton* b) {
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    return b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b).width();
}

}  // namespace

TEST_F(HomePageTest, ANarrowWindowFoldsTheSidebarForTheEditorAndWideningGivesItBack) {
    const QString vault = folder(QStringLiteral("Narrow"));
    makeVault(vault, QStringLiteral("pw"), {QStringLiteral("Alpha"), QStringLiteral("Beta")});
    HomePage& home = start();
    window->resize(1280, 800);
    ASSERT_TRUE(launchIdle(home));
    ASSERT_TRUE(openTyped(home, vault));
    ASSERT_TRUE(waitUntil([&] { return home.noteModel()->rowCount() == 2 && home.pane() && home.pane()->isLoaded(); }));
    const double stored = home.noteListEngine().nav().sidebarWidth;
    ASSERT_EQ(stored, 380.0);

    struct Case {
        int width;
        int sidebar;  // the width shown, 0: folded, -1: shown narrower than the stored width
    };
    for (const Case c : {Case{1280, 380}, Case{700, 0}, Case{900, 380}, Case{760, 0}, Case{800, -1}, Case{1280, 380}}) {
        window->resize(c.width, 800);
        QCoreApplication::processEvents();
        ASSERT_FALSE(home.editorArea()->compact()) << c.width;
        if (c.sidebar) {
            EXPECT_TRUE(home.noteListPanel()->isVisible()) << c.width;
            if (c.sidebar > 0) {
                EXPECT_EQ(home.noteListPanel()->width(), c.sidebar) << c.width;
            } else {
                EXPECT_LT(home.noteListPanel()->width(), int(stored)) << c.width;
                EXPECT_GE(home.noteListPanel()->width(), HomeNavigation::kSidebarMinWidth) << c.width;
                EXPECT_GE(home.editorArea()->width(), HomeNavigation::kEditorMinWidth) << c.width;
            }
            // The panel and the editor lie side by side inside the window.
            const QRect panel = boxIn(home.noteListPanel(), &home);
            const QRect editor = boxIn(home.editorArea(), &home);
            EXPECT_LE(panel.right(), editor.left()) << c.width;
            EXPECT_LE(editor.right(), home.width() - 1) << c.width;
        } else {
            EXPECT_FALSE(home.noteListPanel()->isVisible()) << c.width;
            // The editor has the window but for the activity bar.
            EXPECT_GE(home.editorArea()->width(), c.width - 80) << c.width;
        }
        // Only a drag of the edge changes the stored width.
        EXPECT_EQ(home.noteListEngine().nav().sidebarWidth, stored) << c.width;
    }

    // Shown again by the user in the narrow window, the sidebar comes back narrowed beside the
    // editor's least width, and a note opened from it folds it away again.
    window->resize(700, 800);
    QCoreApplication::processEvents();
    ASSERT_TRUE(home.navigation().sidebarCollapsed());
    home.navigation().setSidebarCollapsed(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(home.noteListPanel()->isVisible());
    EXPECT_LT(home.noteListPanel()->width(), int(stored));
    EXPECT_GE(home.noteListPanel()->width(), HomeNavigation::kSidebarMinWidth);
    EXPECT_GE(home.editorArea()->width(), HomeNavigation::kEditorMinWidth);
    ASSERT_TRUE(home.currentEntry());
    emit home.noteListPanel()->noteActivated(home.currentEntry()->id());
    QCoreApplication::processEvents();
    EXPECT_TRUE(home.navigation().sidebarCollapsed());
    window->resize(1280, 800);
    QCoreApplication::processEvents();
    EXPECT_TRUE(home.noteListPanel()->isVisible()) << "folded for the note, given back when wide";

    // Hidden by the user while wide, the sidebar stays hidden through a narrowing and widening.
    home.navigation().setSidebarCollapsed(true);
    for (const int width : {700, 1280}) {
        window->resize(width, 800);
        QCoreApplication::processEvents();
        EXPECT_TRUE(home.navigation().sidebarCollapsed()) << width;
    }
    // Shown by the user in the band, it stays shown when the window widens.
    window->resize(700, 800);
    QCoreApplication::processEvents();
    home.navigation().setSidebarCollapsed(false);
    window->resize(1280, 800);
    QCoreApplication::processEvents();
    EXPECT_FALSE(home.navigation().sidebarCollapsed());

    // Shown in the narrow window, its edge dragged.
    window->resize(700, 800);
    QCoreApplication::processEvents();
    home.navigation().setSidebarCollapsed(false);
    QCoreApplication::processEvents();
    QSplitterHandle* edge = home.splitter()->handle(1);
    auto drag = [&](int dx) {
        const QPoint from = edge->rect().center(), to = from + QPoint(dx, 0);
        QMouseEvent down(QEvent::MouseButtonPress, from, edge->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(edge, &down);
        QMouseEvent move(QEvent::MouseMove, to, edge->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(edge, &move);
        QMouseEvent up(QEvent::MouseButtonRelease, to, edge->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(edge, &up);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    // A click on the edge that moves nothing keeps the stored width, narrower as the sidebar shows.
    drag(0);
    EXPECT_EQ(home.noteListEngine().nav().sidebarWidth, stored);
    // Dragged narrower at 700 px, the sidebar keeps what the drag left and stores it.
    drag(-100);
    EXPECT_EQ(home.noteListPanel()->width(), HomeNavigation::kSidebarMinWidth);
    ASSERT_TRUE(
        waitUntil([&] { return home.noteListEngine().nav().sidebarWidth == HomeNavigation::kSidebarMinWidth; }, 5000));
    // Dragged wider, the edge stops where the editor keeps its least width.
    drag(600);
    EXPECT_GE(home.editorArea()->width(), HomeNavigation::kEditorMinWidth);
    EXPECT_GT(home.noteListPanel()->width(), HomeNavigation::kSidebarMinWidth);
    ASSERT_TRUE(
        waitUntil([&] { return home.noteListEngine().nav().sidebarWidth == home.noteListPanel()->width(); }, 5000));
    settle();
}

TEST_F(HomePageTest, TheTopRowAndTheToolbarFitEachWidthWithoutOverlapInBothLanguages) {
    const QString vault = folder(QStringLiteral("Row"));
    makeVault(vault, QStringLiteral("pw"), {QStringLiteral("Alpha")});
    initializeCommands();
    HomePage& home = start();
    window->resize(1280, 800);
    ASSERT_TRUE(launchIdle(home));
    ASSERT_TRUE(openTyped(home, vault));
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }));
    auto* bar = home.findChild<TopBar*>(QStringLiteral("topBar"));
    ASSERT_TRUE(bar);

    for (const QString& lang : {QStringLiteral("en"), QStringLiteral("zh")}) {
        app->updateFullSettings(app->settings().copyWith({.locale = lang}));
        QCoreApplication::processEvents();
        for (const int width : {700, 900, 1280}) {
            window->resize(width, 800);
            QCoreApplication::processEvents();
            const std::string at = lang.toStdString() + " " + std::to_string(width);
            const std::vector<TopBarButton*> row = shownInOrder<TopBarButton>(bar);
            ASSERT_GE(row.size(), 11u) << at;
            int compact = 0;
            for (size_t i = 0; i < row.size(); ++i) {
                TopBarButton* b = row[i];
                const std::string name = at + " " + b->objectName().toStdString();
                EXPECT_FALSE(b->accessibleName().isEmpty()) << name;
                if (i > 0) {
                    EXPECT_LE(boxIn(row[i - 1], bar).right(), boxIn(b, bar).left())
                        << name << " overlaps the one before";
                }
                EXPECT_LE(boxIn(b, bar).right(), bar->width() - 1) << name;
                const QString shown = b->shownText();
                if (b->compact() && shown.isEmpty()) {
                    // An icon: its label is said by its tooltip.
                    ++compact;
                    QHelpEvent help(QEvent::ToolTip, b->rect().center(), b->mapToGlobal(b->rect().center()));
                    QApplication::sendEvent(b, &help);
                    EXPECT_TRUE(QToolTip::isVisible()) << name;
                    EXPECT_EQ(QToolTip::text(), b->toolTip().isEmpty() ? b->text() : b->toolTip()) << name;
                    QToolTip::hideText();
                } else {
                    EXPECT_LE(b->fontMetrics().horizontalAdvance(shown), labelRoom(b))
                        << name << " clips \"" << shown.toStdString() << "\"";
                }
            }
            // The wide window keeps every label; the narrow one needs icons.
            if (width == 1280) {
                EXPECT_EQ(compact, 0) << at;
            }
            if (width == 700) {
                EXPECT_GT(compact, 0) << at;
            }

            MiniMdToolbar* toolbar = home.pane()->toolbar()->widget();
            ASSERT_TRUE(toolbar->isVisibleTo(window.get())) << at;
            std::vector<QToolButton*> tools = shownInOrder<QToolButton>(toolbar);
            std::erase_if(tools, [](QToolButton* b) { return b->visibleRegion().isEmpty(); });
            ASSERT_GE(tools.size(), 10u) << at;
            for (size_t i = 1; i < tools.size(); ++i) {
                EXPECT_LE(shownBoxIn(tools[i - 1], toolbar).right(), shownBoxIn(tools[i], toolbar).left())
                    << at << " " << tools[i - 1]->objectName().toStdString() << " overlaps "
                    << tools[i]->objectName().toStdString();
            }
        }
    }
    settle();
}
