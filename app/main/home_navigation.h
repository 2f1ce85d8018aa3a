#pragma once

// The home page's navigation: the sidebar shown or hidden (and its width), focus mode, the
// search's entry points, the activity bar and the chrome around the list (focus stack, signals
// bar, search summary), the narrow layout (bottom bar, more panel, keyboard bar, the sliding
// panes), the collapse strip and the welcome panel. The navigation state itself is the list
// engine's (saved in the navigation preferences); this owner applies it to the widgets and
// holds what lives only for the window (focus mode, the keyboard's height, the welcome timers).

#include "utils/app_api.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QPushButton;
class QSplitter;
class QWidget;

namespace skerrow {

class ActivityBar;
class CanvasBarHost;
class CompactKeyboardBar;
class CompactLayout;
class EditorArea;
class EditorPane;
class HomePageCommands;
class JumpToLibraryBanner;
class MobileBottomBar;
class MobileMorePanel;
class NoteListPanel;
class SearchFocusSwitch;
class SignalsBar;
class ConflictStore;
class AppSettings;
class CrossDayCheck;
namespace sidebar {
class FocusStack;
class SidebarCollapseStrip;
class WelcomePanel;
}  // namespace sidebar
namespace explorer {
struct ChromeCounts;
class NoteListEngine;
enum class ActivityItem;
}  // namespace explorer

class SKERROW_APP_API HomeNavigation : public QObject {
public:
    // What the navigation needs of the page around it.
    class Host {
    public:
        virtual ~Host() = default;
        // The page (the keyboard bar's parent, its size, the keyboard's window).
        virtual QWidget& navPage() = 0;
        // The notes screen's column: the top row, then the sidebar and editor splitter.
        virtual QWidget& navMainContent() = 0;
        virtual QSplitter& navSplitter() = 0;
        virtual NoteListPanel& navListPanel() = 0;
        virtual EditorArea& navEditorArea() = 0;
        virtual explorer::NoteListEngine& navListEngine() = 0;
        virtual QPushButton& navSidebarButton() = 0;
        // The top row's buttons that the narrow layout leaves to the more panel.
        virtual QList<QPushButton*> navWideOnlyButtons() = 0;
        virtual SearchFocusSwitch& navSearchSwitch() = 0;
        virtual HomePageCommands& navCommands() = 0;
        // The notes of a vault are the screen shown.
        virtual bool navNotesShown() const = 0;
        virtual EditorPane* navPane() const = 0;
        virtual bool navHasCurrentNote() const = 0;
        virtual std::optional<QString> navVaultDir() const = 0;
        virtual const AppSettings& navSettings() const = 0;
        virtual void navSnack(const QString& text, int ms) = 0;
        virtual QCoro::Task<void> navOpenNote(QString noteId) = 0;
        virtual void navShowVaultSwitcher() = 0;
        virtual void navOpenVaultCentre(const QString& section) = 0;
        virtual void navUnlockListedVault(const QString& path) = 0;
        virtual void navSwitchOrCreateVault(bool newVault) = 0;
        // The open vault's conflict records (none without a vault) and the dialog that settles them.
        virtual std::shared_ptr<ConflictStore> navConflicts() = 0;
        virtual QCoro::Task<void> navOpenConflicts() = 0;
    };

    explicit HomeNavigation(Host& host);
    ~HomeNavigation() override;

    // The activity bar, the chrome around the list, the narrow layout's bars, the collapse
    // strip and the welcome panel, once the page's content is built.
    void buildChrome();
    // The settings centre over the page (the activity bar's and the narrow layout's buttons).
    void openSettingsCentre();
    // Texts and state from the current localisation, the vault and the navigation state.
    void refreshChrome();
    // The counts of the focus stack and the signals bar, after each list change.
    void refreshChromeCounts();

    // The sidebar hidden or shown (remembered in the navigation preferences).
    void setSidebarCollapsed(bool collapsed);
    bool sidebarCollapsed() const;
    // The sidebar, its button and the panes as the navigation state says.
    void applySidebarState();
    // Focus mode hides the sidebar and gives it back as it was when it ends.
    void toggleFocusMode();
    bool focusMode() const { return focusMode_; }
    // Ctrl+P: the library's list with the sidebar shown and the cursor in its search field.
    void openSearch();
    // Ctrl+F outside the editor: the search field, the sidebar left as it is.
    void focusSearch();
    // The filter sub-view opened, or closed when it shows.
    void toggleFilterPanel();
    // The library's titles list with the sidebar shown (the search banner's tap).
    void jumpToLibraryTitlesList();
    // A tap on an activity: the wide bar's rules, or the narrow bar's while the page is narrow.
    void tapActivity(explorer::ActivityItem item);
    // The toolbox of the current note's pane, from the navigation (the more panel, the right
    // edge's flick): the list pane goes first in the narrow layout.
    void toggleToolboxFromNav();
    // The note graph; without a vault a hint says to open one first.
    QCoro::Task<void> openGraphView();
    // The graph's open-note callback: a note no longer in the list opens nothing and an info
    // signal says so (rather than opening another note in its place).
    QCoro::Task<void> openNoteFromGraph(QString noteId);

    // Narrow: one pane at a time (the list, the more panel or the editor) over the bottom bar;
    // wide: the activity bar, the sidebar as it is and the editor.
    void applyLayoutPanes();
    // The page's width crossed the narrow layout's edge.
    void setCompact(bool compact);
    // The page's width: narrowed below kSidebarFoldBelow (and still wide) the sidebar folds so
    // that the editor keeps the window; widened past it again, a sidebar folded so comes back.
    void followWidth(int width);
    // Between the narrow layout and kSidebarFoldBelow the sidebar yields to the editor: it folds
    // on narrowing and after a note is opened from it.
    bool sidebarYields() const { return yieldBand_; }
    // The on-screen keyboard's height (the input method's; tests set it).
    void setKeyboardInset(int inset);
    int keyboardInset() const { return keyboardInset_; }

    // The welcome panel: hidden at once (its collapse button), or shown with its 300 s timer.
    void collapseWelcomePanel();
    void showWelcomePanel();
    // The minute's look at the date (the day check's tick): a new day, seen while the notes
    // screen shows and the panel is offered, stores the date and shows the welcome panel once.
    void checkWelcomeDay();
    // The page's one day-change check (running once the chrome is built).
    const CrossDayCheck* dayCheck() const { return dayCheck_.get(); }

    ActivityBar* activityBar() const;
    SignalsBar* signalsBar() const;
    sidebar::FocusStack* focusStack() const;
    // Null until the narrow layout first shows.
    MobileBottomBar* bottomBar() const;
    MobileMorePanel* morePanel() const;
    JumpToLibraryBanner* jumpBanner() const;
    // The greeting card in the focus stack's slot while shown (null otherwise), and the strip
    // at the editor area's left edge that shows or hides the sidebar in the wide layout.
    sidebar::WelcomePanel* welcomePanel() const;
    sidebar::SidebarCollapseStrip* collapseStrip() const;
    // The narrow layout's formatting row on the on-screen keyboard (null until first shown).
    CompactKeyboardBar* keyboardBar() const;
    // The owner of the canvas-mode handle and its mode bar in the bottom slot.
    CanvasBarHost* canvasBarHost() const;
    // The stack that slides the narrow layout's list pane and editor panel.
    CompactLayout* compactLayout() const;

    // The sidebar's width range while it is dragged (the window's width may lower the top).
    static constexpr int kSidebarMinWidth = 240;
    static constexpr int kSidebarMaxWidth = 800;
    static int clampSidebarWidth(int width);
    // The editor beside the sidebar keeps at least this width while the sidebar can still narrow.
    static constexpr int kEditorMinWidth = 400;
    // The widest the sidebar may be shown in a splitter of that room (its handle left out).
    static int sidebarWidthCap(int room);
    // Below this page width, the sidebar at its least width would leave the editor little more
    // than half the window.
    static constexpr int kSidebarFoldBelow = 800;
    // The shown sidebar within its range and the cap of the window's width, the stored width kept.
    void fitSidebarWidth();
    // The agenda's edit mode: the sidebar as wide as the window within 240–800 (and the editor's
    // least width), never stored; the stored width back when it ends.
    void widenSidebarForEdit(bool on);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Folds the sidebar for the window's width (given back when the window widens again).
    void foldForWidth();
    // A note opened from the list or the focus stack: the list gives way in a narrow window.
    void noteOpenedFromList();
    void buildFocusStack();
    void buildSignalsBar();
    // The bottom bar and the More panel, built when the narrow layout first shows.
    void buildMobileBars();
    void buildWelcomeAndStrip();
    void refreshWelcomePanel(const explorer::ChromeCounts& counts, bool slotShown);
    // The collapse strip's tap: the sidebar flips, and showing it ends focus mode.
    void tapCollapseStrip();
    // After the navigation state moved: the sidebar, the filter view and the bars follow.
    void applyNavigation(bool save);
    void refreshCompactBottomBar();
    QCoro::Task<void> refreshOtherVaults();

    Host& host_;
    QPointer<ActivityBar> activityBar_;
    QPointer<SignalsBar> signalsBar_;
    QPointer<sidebar::FocusStack> focusStack_;
    QPointer<MobileBottomBar> bottomBar_;
    QPointer<JumpToLibraryBanner> jumpBanner_;
    QPointer<MobileMorePanel> morePanel_;
    QPointer<sidebar::WelcomePanel> welcomePanel_;
    QPointer<CompactKeyboardBar> keyboardBar_;
    QPointer<CanvasBarHost> canvasBar_;
    QPointer<CompactLayout> compactLayout_;
    QPointer<sidebar::SidebarCollapseStrip> collapseStrip_;
    // The main column's last widget when the chrome was built: the bottom bar goes after it.
    QPointer<QWidget> bottomBarAfter_;
    bool chromeBuilt_ = false;
    int keyboardInset_ = 0;
    // The sidebar's width when its edge was pressed (-1: no press seen).
    int pressedSidebarWidth_ = -1;
    bool editWidth_ = false;  // the agenda's edit mode widened the sidebar
    bool yieldBand_ = false;        // the page is in the sidebar's yield band
    bool foldedForWidth_ = false;   // the band folded the sidebar, the user has not moved it since
    bool folding_ = false;
    // The welcome panel's timers are never cancelled on the clock, only outdated (a test's
    // clock may go before the page): a newer showing or the collapse moves the generation on.
    quint64 welcomeGeneration_ = 0;
    std::unique_ptr<CrossDayCheck> dayCheck_;
    QStringList otherVaults_;  // recent vaults that exist, other than the open one
    bool focusMode_ = false;
    bool collapsedBeforeFocus_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
