#pragma once

// The side panel of the open note: its outline (a collapsible heading tree whose rows jump to
// their heading), the notes that link to it, and an information sheet (quick pin and hidden
// switches, statistics, times, security). Drawn in the note's paper colour. The panel knows no
// vault: the pane hands it the headings, the caret's offset and the resolved backlinks.

#include "core/editor/blocks/note_header_footer.h"
#include "markdown/outline_tree.h"
#include "utils/app_api.h"
#include "widgets/outline_rows.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace skerrow {

class NoteEntry;

enum class SideBarTab { outline, backlinks, info };

class SKERROW_APP_API OutlinePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 280;

    struct Inputs {
        std::shared_ptr<NoteEntry> entry;
        // The file that holds the note (its size, times and place shown); empty when none.
        QString storedFile;
        // The characters of the note's body as the editor holds it, asked at each build of the
        // info tab; unknown (or no function): the entry's text.
        std::function<std::optional<qsizetype>()> bodyChars;
        // After a quick action changed the note's metadata.
        std::function<void()> onChanged;
        std::vector<markdown::OutlineItem> headings;
        std::function<void(int offset)> onHeadingTap;
        std::function<void()> onClose;
        QString paperColorHex;
        int currentOffset = 0;
        SideBarTab initialTab = SideBarTab::outline;
        // The notes linking here, one entry each, and the links they hold in all.
        std::vector<BacklinkEntry> backlinks;
        int backlinkCount = 0;
        std::function<void(const BacklinkEntry&)> onOpenBacklink;
        // The note-lock switch: the pane's note password prompt (set or remove).
        std::function<void()> onToggleLock;
    };

    explicit OutlinePanel(Inputs inputs, QWidget* parent = nullptr);

    // The pane's later values; the tab shown stays as the user left it.
    void setHeadings(std::vector<markdown::OutlineItem> headings);
    void setCurrentOffset(int offset);
    void setBacklinks(std::vector<BacklinkEntry> backlinks, int count);
    void setPaperColorHex(const QString& hex);
    // The note's metadata changed elsewhere (pin, hidden, title).
    void refreshInfo();

    SideBarTab currentTab() const { return tab_; }
    void setCurrentTab(SideBarTab tab);
    const QSet<int>& collapsed() const { return collapsed_; }
    // The outline's list (its rows drawn as they scroll into view) and the rows it shows.
    OutlineRowsView* outlineList() const { return outlineList_; }
    std::vector<OutlineRowInfo> outlineRows() const;
    QToolButton* tabButton(SideBarTab tab) const;
    QToolButton* closeButton() const { return close_; }
    // "Collapse All" or "Expand All"; none while there are no headings.
    QToolButton* collapseButton() const { return collapseAll_; }
    // The texts of the info sheet's rows, label and value, for reading back.
    QStringList infoLines() const;
    std::vector<QAbstractButton*> backlinkRows() const;
    QAbstractButton* pinChip() const { return pinChip_; }
    QAbstractButton* hiddenChip() const { return hiddenChip_; }
    QAbstractButton* lockSwitch() const { return lockSwitch_; }
    // "Technical Parameters" of an encrypted note, closed at start; none for a plain one.
    QToolButton* technicalFold() const { return techFold_; }
    QWidget* technicalRows() const { return techRows_; }

    // "-", else "2024-03-05 09:07" in local time.
    static QString formatDate(const std::optional<QDateTime>& time);
    // "-" without statistics; "1023 B", "1.0 KB", "1024.0 KB", "1.0 MB".
    static QString formatSize(std::optional<qint64> bytes);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildTabBar();
    void rebuildOutline();
    void rebuildBacklinks();
    void rebuildInfo();
    void applyColors();
    void retranslate();
    QColor textColor() const;
    QColor accentColor() const;
    bool dark() const;

    Inputs in_;
    SideBarTab tab_;
    QSet<int> collapsed_;
    std::optional<qint64> fileSize_;
    std::optional<QDateTime> fileBirth_, fileModified_;
    QToolButton* tabs_[3] = {nullptr, nullptr, nullptr};
    QToolButton* close_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QScrollArea* scroll_[3] = {nullptr, nullptr, nullptr};
    QWidget* outlineBody_ = nullptr;
    OutlineRowsView* outlineList_ = nullptr;
    QWidget* backlinksBody_ = nullptr;
    QWidget* infoBody_ = nullptr;
    QToolButton* collapseAll_ = nullptr;
    QAbstractButton* pinChip_ = nullptr;
    QAbstractButton* hiddenChip_ = nullptr;
    QAbstractButton* lockSwitch_ = nullptr;
    QToolButton* techFold_ = nullptr;
    QWidget* techRows_ = nullptr;
    bool techOpen_ = false;
    QStringList infoLines_;
};

}  // namespace skerrow
