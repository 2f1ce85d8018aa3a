#pragma once

// The tag centre: a movable dialog over the window with the four views of the tags (tree,
// cards, cloud, list), a sidebar of views, statistics, recently used tags and tools, a search
// bar, the keys on the selected tag and the multi-select bar. It stores nothing of its own.

#include "core/tags/tag_centre_engine.h"
#include "core/tags/tag_merge.h"
#include "core/tags/tag_service_v2.h"
#include "ui/tag_center/dialogs/batch_ai_tag_dialog.h"
#include "utils/app_api.h"
#include "utils/ordered_map.h"

#include <QFrame>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace skerrow {

class VaultSession;
namespace tag_centre {
class TagViewBase;
}

enum class TagViewMode { tree, card, cloud, list };

// The notes the page counts over, read afresh at each refresh; none when the page has none.
using TagCentreNotes = std::function<std::optional<QList<TaggedNote>>()>;
// Writes notes' new tag lists in one batch (index, then memory); raises on failure.
using TagCentreNoteWriter = std::function<QCoro::Task<void>(QList<NoteTagChange>)>;
// The notes with no tag, with their titles and bodies, for the AI recommendations.
using TagCentreAiNotes = std::function<QList<AiTagNote>()>;

class SKERROW_APP_API TagCenterPage : public QFrame {
    Q_OBJECT
public:
    TagCenterPage(TagServiceV2& service, std::weak_ptr<VaultSession> session, TagCentreNotes notes,
                  QWidget* parent = nullptr);
    ~TagCenterPage() override;

    // Opens the centre over host's window; completes when it closes, with the tag whose notes the
    // user asked to see, or nothing.
    static QCoro::Task<std::optional<QString>> showAsDialog(QWidget* host, std::weak_ptr<VaultSession> session,
                                                            TagCentreNotes notes, TagCentreNoteWriter writer = {},
                                                            TagCentreAiNotes aiNotes = {}, AiTagBodyReader reader = {});
    void setNoteWriter(TagCentreNoteWriter writer);
    void setAiNotes(TagCentreAiNotes aiNotes, AiTagBodyReader reader = {});
    // Without notes, or a way to write them, there is nothing to recommend tags for.
    bool aiToolShown() const { return aiNotes_ && writer_; }

    TagViewMode viewMode() const { return mode_; }
    void setViewMode(TagViewMode mode);
    const std::optional<QString>& selectedTagId() const { return selected_; }
    const QStringList& multiSelected() const { return multi_; }
    const TagCentreStats& stats() const { return stats_; }
    const OrderedMap<qint64>& noteCounts() const { return noteCounts_; }
    const std::optional<QString>& result() const { return result_; }
    bool narrow() const { return narrow_; }

    QLineEdit* searchField() const { return search_; }
    tag_centre::TagViewBase* view() const;
    QWidget* sidebar() const { return sidebar_; }
    QToolButton* viewMenuButton() const { return viewMenu_; }
    QWidget* multiSelectBar() const { return bar_; }
    QLabel* messageLabel() const { return message_; }

    // The views' callbacks.
    void selectTag(const std::optional<QString>& tagId);
    void toggleSelection(const QString& tagId, bool selected);
    void refreshAll();
    void filterNotes(const QString& tagId);

    // The operations on the selected tag and the multi-selection.
    QCoro::Task<void> showCreateTagDialog();
    QCoro::Task<void> showStyleEditor(QString tagId);
    QCoro::Task<void> renameSelectedTag();
    QCoro::Task<void> deleteSelectedTag();
    QCoro::Task<void> handleBatchDelete();
    // The bar's "Belongs to": the memberships of every selected tag at once.
    QCoro::Task<void> handleBatchSetParent();
    QCoro::Task<void> showRecycleBin();
    QCoro::Task<void> showImportExport();
    QCoro::Task<void> showAnalytics();
    QCoro::Task<void> showMergeWizard(QStringList preselected = {});
    QCoro::Task<void> showAiRecommendations();

    // Called when the centre should close (the close button, Escape, Filter Notes by Tag).
    std::function<void()> onClose;
    // A short message at the bottom of the page, gone after a few seconds. It is an alert
    // whose name is the text, raised anew with each message so screen readers speak it.
    void showMessage(const QString& text, bool error = false);

signals:
    // A message showed and its alert event went to the assistive tools.
    void announced(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Tool {
        QString id;
        QString glyph;
        QString label;
        std::function<void()> run;
    };
    // The page's tool entries, in the sidebar and (narrow) the View menu.
    QList<Tool> tools();
    void buildSidebar();
    void rebuildSidebarContent();
    void rebuildView();
    void rebuildBar();
    void updateNarrow();
    void loadStatistics();
    void loadNoteCounts();
    void rebuild();
    tag_centre::TagViewBase* makeView(TagViewMode mode);
    void close();

    TagServiceV2& service_;
    std::weak_ptr<VaultSession> session_;
    TagCentreNotes notes_;
    TagCentreNoteWriter writer_;
    TagCentreAiNotes aiNotes_;
    AiTagBodyReader aiBodies_;
    TagViewMode mode_ = TagViewMode::tree;
    std::optional<QString> selected_;
    QString searchText_;
    TagCentreStats stats_;
    OrderedMap<qint64> noteCounts_;
    QStringList multi_;
    std::optional<QString> result_;
    bool narrow_ = false;
    bool closing_ = false;

    QWidget* sidebar_ = nullptr;
    QPushButton* aiTool_ = nullptr;
    QList<QPushButton*> modeButtons_;
    QLabel* tagCount_ = nullptr;
    QLabel* orphanCount_ = nullptr;
    QWidget* recent_ = nullptr;
    QLineEdit* search_ = nullptr;
    QToolButton* viewMenu_ = nullptr;
    QToolButton* close_ = nullptr;
    QVBoxLayout* mainColumn_ = nullptr;
    QPointer<tag_centre::TagViewBase> view_;
    QWidget* bar_ = nullptr;
    QLabel* barLabel_ = nullptr;
    QLabel* message_ = nullptr;
    QTimer* messageTimer_ = nullptr;
};

// The frame the centre sits in: a grip strip along the top that moves the dialog, each axis
// kept within 40 % of the window, and a double click on it that centres it again.
class SKERROW_APP_API TagCentreShell : public QFrame {
    Q_OBJECT
public:
    explicit TagCentreShell(TagCenterPage* page, QWidget* parent = nullptr);
    TagCenterPage* page() const { return page_; }
    QWidget* strip() const { return strip_; }
    QPoint offset() const { return offset_; }
    // The window whose size limits the drag.
    std::function<QSize()> windowSize;
    std::function<void()> onMoved;
    void moveBy(QPoint delta);
    void recentre();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TagCenterPage* page_;
    QWidget* strip_ = nullptr;
    QPoint offset_;
    std::optional<QPoint> dragFrom_;
};

}  // namespace skerrow
