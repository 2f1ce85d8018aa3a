// The pane's layout: which areas exist at each width of the breakpoints, in both layouts and
// modes; the page zoom by its setter, real Ctrl+wheel and Shift+wheel events and the zoom
// control; the status row's text; the accessible names of every control in both languages;
// and a hidden pane that wakes no timer of its own.

#include "pane_fixture.h"

#include "core/editor/page_geometry.h"
#include "qstring_printer.h"
#include "ui/editor_pane/pane_layout.h"
#include "ui/editor_pane/pane_status_row.h"
#include "ui/editor_pane/pane_toolbar.h"
#include "widgets/editor/backlinks_panel.h"
#include "widgets/blocks/header_style.h"
#include "widgets/common/mini_header_bar.h"
#include "widgets/editor/editor_status_bar.h"
#include "widgets/editor/note_header/note_header_component.h"
#include "widgets/editor/page_zoom_control.h"
#include "widgets/toolbar/mini_md_toolbar.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace skerrow;
using namespace skerrow::test;

namespace {

// Counts the callbacks that fire among those scheduled through it (the pane's own timers,
// made after it is installed); the manual clock underneath keeps time.
class CountingClock final : public Clock {
public:
    explicit CountingClock(Clock& inner) : inner_(inner) {}
    qint64 nowMs() const override { return inner_.nowMs(); }
    TimerId schedule(qint64 delayMs, Callback callback) override {
        return inner_.schedule(delayMs, [this, callback = std::move(callback)] {
            ++fired;
            callback();
        });
    }
    void cancel(TimerId id) override { inner_.cancel(id); }
    int fired = 0;

private:
    Clock& inner_;
};

AppSettings settingsWith(const QString& layout, const QString& mode) {
    return AppSettings().copyWith({.previewMode = mode, .editorLayoutMode = layout});
}

}  // namespace

TEST(PaneLayout, AreasAtEachBreakpointInBothLayoutsAndModes) {
    struct Case {
        const char* layout;
        bool rich;
        bool focus;
        double window;
        double pane;
        PaneAreas expect;
    };
    auto areas = [](bool modern, bool header, bool toolbar, bool status, bool floating, bool mini, bool links,
                    bool compact, bool narrow, bool wide, int inset) {
        PaneAreas a;
        a.modern = modern;
        a.header = header;
        a.toolbar = toolbar;
        a.statusRow = a.statusBar = a.zoomControl = status;
        a.floatingTitle = floating;
        a.miniHeader = mini;
        a.linksStrip = links;
        a.compact = compact;
        a.narrow = narrow;
        a.wide = wide;
        a.rightInset = inset;
        return a;
    };
    const Case cases[] = {
        // modern, rich: the mini header may show; no classic header, no links strip
        {"modern", true, false, 359, 359, areas(true, false, true, true, false, true, false, true, true, false, 0)},
        {"modern", true, false, 360, 360, areas(true, false, true, true, false, true, false, false, true, false, 0)},
        {"modern", true, false, 599, 599, areas(true, false, true, true, false, true, false, false, true, false, 0)},
        {"modern", true, false, 600, 600, areas(true, false, true, true, false, true, false, false, false, false, 16)},
        {"modern", true, false, 900, 900, areas(true, false, true, true, false, true, false, false, false, false, 16)},
        {"modern", true, false, 901, 901, areas(true, false, true, true, false, true, false, false, false, true, 16)},
        // classic, rich: the header bar hides itself in a window of 500 or less, whatever the pane
        {"classic", true, false, 500, 500, areas(false, false, true, true, false, false, true, false, true, false, 0)},
        {"classic", true, false, 501, 400, areas(false, true, true, true, false, false, true, false, true, false, 0)},
        {"classic", true, false, 800, 480, areas(false, true, true, true, false, false, true, false, false, false, 16)},
        {"classic", true, false, 1200, 1200, areas(false, true, true, true, false, false, true, false, false, true, 16)},
        // source mode: no status row, no mini header, no inset
        {"classic", false, false, 1200, 1200,
         areas(false, true, true, false, false, false, false, false, false, true, 0)},
        {"modern", false, false, 599, 599, areas(true, false, true, false, false, false, false, false, true, false, 0)},
        // focus mode: no header, toolbar or mini header; a floating title
        {"classic", true, true, 1200, 1200,
         areas(false, false, false, true, true, false, true, false, false, true, 16)},
        {"modern", true, true, 1200, 1200, areas(true, false, false, true, true, false, false, false, false, true, 16)},
    };
    for (const Case& c : cases) {
        PaneLayoutInputs in;
        in.rich = c.rich;
        in.layoutMode = c.layout;
        in.focusMode = c.focus;
        in.windowWidth = c.window;
        in.paneWidth = c.pane;
        EXPECT_EQ(paneAreas(in), c.expect)
            << c.layout << " rich=" << c.rich << " focus=" << c.focus << " " << c.window << "/" << c.pane;
    }
    PaneLayoutInputs off;
    off.showMiniToolbar = false;
    off.showFooterStats = false;
    const PaneAreas a = paneAreas(off);
    EXPECT_FALSE(a.toolbar);
    EXPECT_FALSE(a.statusBar);
    EXPECT_TRUE(a.zoomControl);  // the zoom stays without the figures
    PaneLayoutInputs other;
    other.layoutMode = "something";
    EXPECT_FALSE(paneAreas(other).modern);  // any value but "modern" is classic
}

TEST(PaneLayout, MiniHeaderShowsPastTheHeaderMarginAndTheStyleHeight) {
    const double margin = rich::calculateHeaderTopMargin(rich::HeaderDensity::comfortable, HeaderStyle::academic, 1000);
    EXPECT_EQ(miniHeaderThreshold(HeaderStyle::academic, "comfortable", 1000), margin + 180);
    EXPECT_EQ(miniHeaderStyleHeight(HeaderStyle::minimal), 48);
    EXPECT_EQ(miniHeaderStyleHeight(HeaderStyle::magazine), 120);
    EXPECT_EQ(miniHeaderStyleHeight(HeaderStyle::defaultStyle), 72);
}

class PaneLayoutTest : public EditorPaneTest {
protected:
    // The pane alone in a window of the given width.
    std::unique_ptr<EditorPane> paneIn(QWidget& window, std::shared_ptr<NoteEntry> note, AppSettings s) {
        EditorPane::Inputs in;
        in.session = paneSession();
        in.host = &host;
        in.settings = [s] { return s; };
        auto pane = std::make_unique<EditorPane>(std::move(note), in, &window);
        window.layout()->addWidget(pane.get());
        window.resize(1000, 700);
        window.show();
        run(pane->load());
        quiet(*pane);
        return pane;
    }
    static void widthOf(QWidget& window, int w) {
        window.resize(w, 600);
        QApplication::processEvents();
    }
};

TEST_F(PaneLayoutTest, ResizingAcrossTheBreakpointsShowsTheRightAreas) {
    for (const char* layout : {"modern", "classic"}) {
        QWidget window;
        new QVBoxLayout(&window);
        window.layout()->setContentsMargins(0, 0, 0, 0);
        auto pane = paneIn(window, noteWith("Wide", {"one two three"}), settingsWith(layout, "wysiwyg"));
        ASSERT_TRUE(pane->richEditor());
        PageZoomControl* zoom = pane->statusRow()->zoomControl();
        EditorStatusBar* status = pane->statusRow()->statusBar();
        widthOf(window, 359);
        EXPECT_TRUE(pane->toolbar()->widget()->isVisible()) << layout;
        EXPECT_TRUE(pane->statusRow()->isVisible());
        EXPECT_TRUE(pane->toolbar()->widget()->touchSize());
        EXPECT_EQ(status->text(), "100%");  // compact: the percentage alone
        zoom->click();
        EXPECT_FALSE(zoom->popoverOpen());  // no popover under 360
        widthOf(window, 360);
        EXPECT_EQ(status->text(), "3  ·  100%");
        widthOf(window, 599);
        EXPECT_TRUE(pane->toolbar()->widget()->touchSize());
        EXPECT_EQ(pane->richEditor()->layout()->contentsMargins().right(), 0);
        widthOf(window, 600);
        EXPECT_FALSE(pane->toolbar()->widget()->touchSize());
        EXPECT_EQ(pane->richEditor()->layout()->contentsMargins().right(), 16);
        zoom->click();
        EXPECT_TRUE(zoom->popoverOpen());
        zoom->hidePopover();
        widthOf(window, 901);
        EXPECT_TRUE(pane->areas().wide);
        EXPECT_EQ(pane->areas().header, QLatin1String(layout) == QLatin1String("classic"));
        // Focus mode: no toolbar or header; the floating title instead, which leaves it.
        pane->setFocusMode(true);
        QApplication::processEvents();
        EXPECT_FALSE(pane->toolbar()->widget()->isVisible());
        EXPECT_TRUE(pane->floatingTitle()->isVisible());
        EXPECT_TRUE(pane->statusRow()->isVisible());
        pane->setFocusMode(false);
        EXPECT_FALSE(pane->floatingTitle()->isVisible());
        EXPECT_TRUE(pane->toolbar()->widget()->isVisible());
    }
}

TEST_F(PaneLayoutTest, SourceModeHasTheToolbarButNoStatusRow) {
    QWidget window;
    new QVBoxLayout(&window);
    auto pane = paneIn(window, noteWith("Source", {"text"}), settingsWith("classic", "markdown"));
    EXPECT_FALSE(pane->isWysiwyg());
    EXPECT_TRUE(pane->toolbar()->widget()->isVisible());
    EXPECT_FALSE(pane->statusRow()->isVisible());
    EXPECT_FALSE(pane->toolbar()->widget()->button("clearFormatting")->isVisible());
    EXPECT_EQ(pane->toolbar()->widget()->moreEntries(),
              (QStringList{"find", "", "history", "", "outline", "template", "style", "", "rich_mode", "preview", "",
                           "hide_toolbar"}));
    // Without the setting no toolbar is built.
    QWidget other;
    new QVBoxLayout(&other);
    auto hidden = paneIn(other, noteWith("Hidden", {"x"}), AppSettings().copyWith({.showMiniToolbar = false}));
    EXPECT_FALSE(hidden->toolbar()->widget()->isVisible());
}

TEST_F(PaneLayoutTest, ZoomClampsStoresPerNoteAndFollowsRealWheelEvents) {
    QWidget window;
    new QVBoxLayout(&window);
    auto note = noteWith("Zoom", lines(80, "a rather long line of words that fills the width"));
    auto pane = paneIn(window, note, settingsWith("modern", "wysiwyg"));
    PanePageZoom& zoom = pane->pageZoom();
    note->dirty = false;
    EXPECT_FALSE(zoom.set(1.0005));  // too small a change: nothing stored
    EXPECT_FALSE(note->dirty);
    EXPECT_TRUE(zoom.set(5));
    EXPECT_EQ(zoom.value(), 4.0);
    EXPECT_EQ(note->meta.pageZoom, 4.0);
    EXPECT_TRUE(note->dirty);
    EXPECT_TRUE(zoom.set(0.1));
    EXPECT_EQ(zoom.value(), 0.25);
    zoom.set(3.5);
    for (int i = 0; i < 10; ++i) zoom.wheelStep(-120);  // upwards
    EXPECT_EQ(zoom.value(), 4.0);
    zoom.set(1.0);
    zoom.pinchStart();
    zoom.pinchUpdate(1.234);
    EXPECT_NEAR(zoom.value(), 1.25, 1e-9);
    zoom.pinchUpdate(1.003);  // within the dead zone of the start
    EXPECT_NEAR(zoom.value(), 1.25, 1e-9);
    zoom.pinchEnd();
    zoom.pinchUpdate(2.0);  // outside a pinch
    EXPECT_NEAR(zoom.value(), 1.25, 1e-9);
    zoom.set(1.0);

    kit::DocumentEditorView& view = pane->richEditor()->view();
    QWidget* vp = view.viewport();
    const QPointF at(vp->width() / 2.0, vp->height() / 2.0);
    auto wheel = [&](int dy, Qt::KeyboardModifiers mods) {
        QWheelEvent e(at, vp->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(vp, &e);
        QApplication::processEvents();
    };
    wheel(-120, Qt::ControlModifier);  // a notch downwards zooms out
    EXPECT_NEAR(zoom.value(), 0.9, 1e-9);
    wheel(120, Qt::ControlModifier);
    wheel(120, Qt::ControlModifier);
    EXPECT_NEAR(zoom.value(), 1.1, 1e-9);
    EXPECT_EQ(view.scale(), zoom.value());  // the view paints and hit-tests at the zoom
    EXPECT_EQ(pane->statusRow()->zoomControl()->readout(), "110%");
    // The page is wider than the pane: Shift+wheel scrolls it sideways.
    QScrollBar* h = view.horizontalScrollBar();
    ASSERT_GT(h->maximum(), 0);
    EXPECT_TRUE(h->isVisible());
    EXPECT_GT(h->height(), 0);
    const int v = view.verticalScrollBar()->value();
    wheel(-120, Qt::ShiftModifier);
    EXPECT_GT(h->value(), 0);
    EXPECT_EQ(view.verticalScrollBar()->value(), v);
    // A point on the page maps to the document and back through the zoom.
    const QPointF doc = view.viewportToDocument(QPointF(40, 50));
    EXPECT_NEAR(view.documentToViewport(doc).x(), 40, 1e-6);
    EXPECT_NEAR(view.documentToViewport(doc).y(), 50, 1e-6);
    // At 100 % nothing scrolls sideways, and Shift+wheel does not move the page.
    zoom.set(1.0);
    EXPECT_EQ(h->maximum(), 0);
    wheel(-120, Qt::ShiftModifier);
    EXPECT_EQ(h->value(), 0);
    // The zoom control's slider and reset go through the same setter.
    PageZoomControl* control = pane->statusRow()->zoomControl();
    control->togglePopover();
    ASSERT_TRUE(control->popoverOpen());
    control->slider()->setValue(0);
    EXPECT_EQ(zoom.value(), 0.25);
    EXPECT_TRUE(control->popoverOpen());  // the slider keeps it open
    control->slider()->setValue(PageZoomControl::kSliderDivisions);
    EXPECT_EQ(zoom.value(), 4.0);
    control->resetLink()->click();
    EXPECT_EQ(zoom.value(), 1.0);
    EXPECT_FALSE(control->popoverOpen());
}

TEST_F(PaneLayoutTest, FixedPagesLayTheTextOnASheetOfThePaper) {
    QWidget window;
    new QVBoxLayout(&window);
    AppSettings s = settingsWith("modern", "wysiwyg").copyWith({.pageSizeMode = "fixed", .pagePaperPreset = "A5"});
    auto pane = paneIn(window, noteWith("Sheet", {"words on paper"}), s);
    const kit::DocumentEditorView& view = pane->richEditor()->view();
    ASSERT_TRUE(view.pageFrame().sheet);
    EXPECT_NEAR(view.pageFrame().sheet->width(), 148 * 96 / 25.4, 1e-6);
    // The sheet is centred while it fits, and the text starts inside its margins.
    const QRectF sheet = view.pageRectInViewport();
    EXPECT_NEAR(sheet.center().x(), view.viewport()->width() / 2.0, 1.0);
    const QPointF origin = view.documentToViewport(QPointF(0, 0));
    EXPECT_NEAR(origin.x() - sheet.left(), 25.4 * 96 / 25.4, 1e-6);
    pane->pageZoom().set(1.5);
    EXPECT_NEAR(view.pageRectInViewport().width(), 148 * 96 / 25.4 * 1.5, 1e-6);
}

TEST_F(PaneLayoutTest, EveryControlHasANameInBothLanguagesAndTheStatusIsReadable) {
    for (const char* locale : {"en", "zh"}) {
        ScopedLocalization lang(QString::fromLatin1(locale));
        QWidget window;
        new QVBoxLayout(&window);
        auto pane = paneIn(window, noteWith("Named", {"alpha beta"}), settingsWith("modern", "wysiwyg"));
        pane->statusRow()->zoomControl()->togglePopover();
        QList<QWidget*> widgets = pane->findChildren<QWidget*>();
        if (QWidget* pop = pane->statusRow()->zoomControl()->popover()) widgets += pop->findChildren<QWidget*>();
        int operable = 0;
        for (QWidget* w : widgets) {
            if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QAbstractSlider*>(w)) continue;
            if (qobject_cast<QScrollBar*>(w)) continue;  // scroll bars are named by their role
            ++operable;
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            ASSERT_TRUE(a) << w->objectName().toStdString();
            EXPECT_FALSE(a->text(QAccessible::Name).trimmed().isEmpty())
                << locale << " " << w->objectName().toStdString();
        }
        EXPECT_GE(operable, 14);
        MiniMdToolbar* bar = pane->toolbar()->widget();
        for (QMenu* m : {bar->headingMenu(), bar->listMenu(), bar->insertMenu(), bar->moreMenu()})
            for (QAction* a : m->actions())
                if (!a->isSeparator()) {
                    EXPECT_FALSE(a->text().trimmed().isEmpty()) << locale;
                }
        const bool zh = QLatin1String(locale) == QLatin1String("zh");
        EXPECT_EQ(
            bar->button("bold")->accessibleName().startsWith(zh ? QStringLiteral("加粗") : QStringLiteral("Bold")),
            true);
        EXPECT_EQ(bar->headingMenu()->actions().last()->text(),
                  zh ? QStringLiteral("正文") : QStringLiteral("Normal Text"));
        EditorStatusBar* status = pane->statusRow()->statusBar();
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(status);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->text(QAccessible::Name), status->fullText());
        EXPECT_EQ(status->fullText(),
                  zh ? QStringLiteral("2 字 · 已浏览 100%") : QStringLiteral("2 words · 100% scrolled"));
        EXPECT_EQ(pane->statusRow()->zoomControl()->accessibleName(),
                  zh ? QStringLiteral("缩放: 100%") : QStringLiteral("Zoom: 100%"));
        pane->statusRow()->zoomControl()->hidePopover();
    }
}

TEST_F(PaneLayoutTest, TheCompactHeaderShowsPastTheHeaderInTheModernLayoutOnly) {
    for (const char* layout : {"modern", "classic"}) {
        QWidget window;
        new QVBoxLayout(&window);
        auto pane = paneIn(window, noteWith("Long", lines(200)), settingsWith(layout, "wysiwyg"));
        QScrollBar* bar = pane->richEditor()->view().verticalScrollBar();
        ASSERT_GT(bar->maximum(), 400);
        const double threshold = miniHeaderThreshold(HeaderStyle::defaultStyle, "comfortable", window.width());
        bar->setValue(int(threshold) - 5);
        EXPECT_FALSE(pane->miniHeader()->isVisible()) << layout;
        bar->setValue(int(threshold) + 5);
        EXPECT_EQ(pane->miniHeader()->isVisible(), QLatin1String(layout) == QLatin1String("modern")) << layout;
        pane->setFocusMode(true);
        EXPECT_FALSE(pane->miniHeader()->isVisible()) << layout;
    }
}

TEST_F(PaneLayoutTest, CommandsNotBuiltSayNotAvailableAndHideToolbarSavesTheSetting) {
    ScopedLocalization lang("en");
    QWidget window;
    new QVBoxLayout(&window);
    std::optional<AppSettings> saved;
    QStringList asked;
    EditorPane::Inputs in;
    in.session = paneSession();
    in.host = &host;
    in.settings = [] { return settingsWith("modern", "wysiwyg"); };
    in.saveSettings = [&](AppSettings s) { saved = s; };
    in.paneCommand = [&](const QString& id) {
        asked << id;
        return id == QLatin1String("pane.find");
    };
    auto pane = std::make_unique<EditorPane>(noteWith("Hooks", {"x"}), in, &window);
    window.layout()->addWidget(pane.get());
    window.show();
    run(pane->load());
    quiet(*pane);
    EXPECT_TRUE(pane->runPaneCommand("pane.find"));
    EXPECT_FALSE(host.saw("info"));
    EXPECT_FALSE(pane->runPaneCommand("pane.notBuiltYet"));
    EXPECT_TRUE(host.saw("info:Not available yet"));
    EXPECT_EQ(asked, (QStringList{"pane.find", "pane.notBuiltYet"}));
    MiniMdToolbar* bar = pane->toolbar()->widget();
    QAction* hide = nullptr;
    for (QAction* a : bar->moreMenu()->actions())
        if (a->data().toString() == QLatin1String("hide_toolbar")) hide = a;
    ASSERT_TRUE(hide);
    hide->trigger();
    ASSERT_TRUE(saved);
    EXPECT_FALSE(saved->showMiniToolbar);
    EXPECT_FALSE(bar->isVisible());
}

// The classic layout's backlinks panel: nothing while both lists are empty; tabs with counts
// (the outgoing one marked for a missing note); rows that open existing notes only; the
// snippet's highlight; a folded body opened again by a tab, faded on the clock.
TEST_F(PaneLayoutTest, TheBacklinksPanelsTabsRowsAndFold) {
    ScopedLocalization lang("en");
    ScopedManualClock clock;
    std::vector<BacklinkEntry> opened;
    BacklinksPanel panel([&](const BacklinkEntry& e) { opened.push_back(e); });
    EXPECT_TRUE(panel.isHidden());
    BacklinkEntry there{"a", "Alpha", QStringLiteral("see [[Here]] now"), std::nullopt, true};
    BacklinkEntry gone{"b", "b", std::nullopt, std::nullopt, false};
    BacklinkEntry block{"c", "Gamma", std::nullopt, QStringLiteral("block-123456789"), true};
    panel.setTitle(QStringLiteral("here"));
    panel.setLinks({there}, {gone, block});
    panel.resize(600, 200);
    panel.show();
    EXPECT_FALSE(panel.isHidden());
    EXPECT_EQ(panel.tabButton(LinkDirection::incoming)->accessibleName(), "Incoming (1)");
    EXPECT_EQ(panel.tabButton(LinkDirection::outgoing)->accessibleName(), "Outgoing (2)");
    EXPECT_TRUE(panel.tabButton(LinkDirection::outgoing)->text().contains(QStringLiteral("⚠")));
    EXPECT_FALSE(panel.tabButton(LinkDirection::incoming)->text().contains(QStringLiteral("⚠")));
    const auto rows = [&](const char* name) { return panel.findChildren<QPushButton*>(QString::fromLatin1(name)); };
    ASSERT_EQ(rows("backlinksIncomingRow").size(), 1);
    const QList<QLabel*> snippets = panel.findChildren<QLabel*>(QStringLiteral("backlinksContext"));
    ASSERT_EQ(snippets.size(), 1);
    EXPECT_TRUE(snippets[0]->text().contains(QStringLiteral(">Here</span>")));

    panel.tabButton(LinkDirection::outgoing)->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<QPushButton*> out = rows("backlinksOutgoingRow");
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0]->accessibleName(), "b — Not Created");
    EXPECT_EQ(out[1]->accessibleName(), "Gamma #block-123456789");
    for (QPushButton* b : out) b->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front().noteId, "c");

    // Folded, then the incoming tab opens it again on incoming; the body fades in 250 ms (only
    // in the active window: unseen, a fold lands at once).
    panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    panel.arrowButton()->click();
    clock->advance(BacklinksPanel::kFadeMs + 20);
    EXPECT_FALSE(panel.isExpanded());
    EXPECT_EQ(panel.bodyOpacity(), 0.0);
    panel.tabButton(LinkDirection::incoming)->click();
    EXPECT_TRUE(panel.isExpanded());
    EXPECT_EQ(panel.direction(), LinkDirection::incoming);
    clock->advance(100);
    EXPECT_GT(panel.bodyOpacity(), 0.0);
    EXPECT_LT(panel.bodyOpacity(), 1.0);
    clock->advance(200);
    EXPECT_EQ(panel.bodyOpacity(), 1.0);

    EXPECT_EQ(BacklinksPanel::countText(1), "1 backlink");
    EXPECT_EQ(BacklinksPanel::countText(3), "3 backlinks");
    panel.setLinks({}, {});
    EXPECT_TRUE(panel.isHidden());
    // One link in: the outgoing tab reads its empty line.
    panel.setLinks({there}, {});
    panel.tabButton(LinkDirection::outgoing)->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<QLabel*> none = panel.findChildren<QLabel*>(QStringLiteral("backlinksNone"));
    ASSERT_EQ(none.size(), 1);
    EXPECT_EQ(none[0]->text(), "No outgoing links");
}

// The counting clock outlives the test body: writes still resuming in the tear-down ask it the time.
class PaneTimerTest : public PaneLayoutTest {
protected:
    CountingClock counting{*clock_};
};

TEST_F(PaneTimerTest, AHiddenPaneWakesNoTimerOfItsOwn) {
    Clock::setCurrent(&counting);
    {
        QWidget window;
        new QVBoxLayout(&window);
        // The header's metadata row fades on hover while it is not pinned open.
        auto pane = paneIn(window, noteWith("Quiet", {"still text"}),
                           settingsWith("modern", "wysiwyg").copyWith({.headerMetaPinned = false}));
        pane->focusEditor();
        NoteHeaderWidget* header = pane->virtualBlocks().header() ? pane->virtualBlocks().header()->widget() : nullptr;
        ASSERT_TRUE(header);
        for (int i = 0; i < 20; ++i) {
            clock_->advance(100);
            QApplication::processEvents();
        }
        EXPECT_GT(counting.fired, 0);  // shown and focused: the caret breathes, drafts are polled
        window.hide();
        for (int i = 0; i < 10; ++i) {
            clock_->advance(100);
            drain(2);
        }
        counting.fired = 0;
        // Hover changes of a hidden header start no fade.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(header, &enter);
        for (int i = 0; i < 50; ++i) {
            clock_->advance(100);
            QApplication::processEvents();
        }
        EXPECT_EQ(header->metaOpacity(), 1.0);  // took its state at once
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(header, &leave);
        for (int i = 0; i < 50; ++i) {
            clock_->advance(100);
            QApplication::processEvents();
        }
        EXPECT_EQ(header->metaOpacity(), 0.0);
        EXPECT_EQ(counting.fired, 0);
        // Shown again, it polls again.
        window.show();
        pane->focusEditor();
        for (int i = 0; i < 10; ++i) {
            clock_->advance(100);
            QApplication::processEvents();
        }
        EXPECT_GT(counting.fired, 0);
        pane.reset();
    }
    Clock::setCurrent(&*clock_);
}

TEST_F(PaneLayoutTest, OutsideTheWideLayoutTheToolbarFadesAtBothEndsWithoutTakingClicks) {
    QWidget window;
    new QVBoxLayout(&window);
    window.layout()->setContentsMargins(0, 0, 0, 0);
    auto pane = paneIn(window, noteWith("Fades", {"text"}), settingsWith("modern", "wysiwyg"));
    MiniMdToolbar* bar = pane->toolbar()->widget();
    widthOf(window, 900);
    ASSERT_TRUE(bar->scrollHint());
    QWidget* left = bar->fade(false);
    QWidget* right = bar->fade(true);
    EXPECT_TRUE(left->isVisible());
    EXPECT_TRUE(right->isVisible());
    const QRect row = bar->scrollArea()->geometry();
    EXPECT_EQ(left->geometry().left(), row.left());
    EXPECT_NEAR(left->width(), row.width() * 0.02, 1);
    EXPECT_EQ(right->geometry().right(), row.right());
    EXPECT_NEAR(right->width(), row.width() * 0.12, 1);
    // A press on the fade reaches what lies under it.
    EXPECT_NE(bar->childAt(right->geometry().center()), right);
    widthOf(window, 901);
    EXPECT_FALSE(bar->scrollHint());
    EXPECT_FALSE(left->isVisible());
    EXPECT_FALSE(right->isVisible());
}
