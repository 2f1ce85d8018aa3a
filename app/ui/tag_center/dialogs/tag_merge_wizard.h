#pragma once

// The merge wizard: choose the source tags (or let Detect Duplicates choose them), the target,
// then confirm. The merge is planned first, the notes' tags written in one batch, then the
// sources binned; a failed write changes nothing and shows "Merge failed: <error>".

#include "core/tags/tag_merge.h"
#include "utils/app_api.h"

#include <QDialog>
#include <QStringList>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace skerrow {

class TagServiceV2;

struct TagMergeResult {
    int notesUpdated = 0;
    QString targetTagId;
};

// Writes the notes' new tag lists (index and memory) in one batch; raises on failure.
using TagNoteWriter = std::function<QCoro::Task<void>(QList<NoteTagChange>)>;

class SKERROW_APP_API TagMergeWizard : public QDialog {
    Q_OBJECT
public:
    TagMergeWizard(TagServiceV2& service, QList<TaggedNote> notes, TagNoteWriter writer, QStringList preselected,
                   QWidget* parent = nullptr);

    static QCoro::Task<std::optional<TagMergeResult>> show(QWidget* context, TagServiceV2& service,
                                                           QStringList preselected, QList<TaggedNote> notes,
                                                           TagNoteWriter writer);

    int step() const { return step_; }
    QStringList sources() const { return sources_; }
    std::optional<QString> target() const { return target_; }
    bool deleteSources() const { return deleteSources_; }
    QList<QStringList> duplicateGroups() const { return groups_.value_or(QList<QStringList>()); }
    int affectedCount() const;
    bool canProceed() const;
    QString errorText() const;
    QString infoText() const;

    void toggleSource(const QString& id, bool on);
    void chooseTarget(const std::optional<QString>& id);
    void setDeleteSources(bool on);
    void next();
    void back();
    void detectDuplicates();
    QCoro::Task<void> executeMerge();
    const std::optional<TagMergeResult>& result() const { return result_; }

    QPushButton* nextButton() const { return next_; }
    QPushButton* backButton() const { return back_; }

private:
    void rebuild();
    QWidget* buildSourceStep();
    QWidget* buildTargetStep();
    QWidget* buildConfirmStep();
    QWidget* chip(const QString& id, bool selected, double alpha, const QString& badge, std::function<void(bool)> onToggle,
                  QWidget* parent);

    TagServiceV2& service_;
    QList<TaggedNote> notes_;
    TagNoteWriter writer_;
    int step_ = 0;
    QStringList sources_;
    std::optional<QString> target_;
    bool deleteSources_ = true;
    bool merging_ = false;
    std::optional<QList<QStringList>> groups_;
    std::optional<TagMergeResult> result_;
    QLabel* stepLabel_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QStackedWidget* content_ = nullptr;
    QLabel* message_ = nullptr;
    bool messageIsError_ = false;
    QPushButton* back_ = nullptr;
    QPushButton* next_ = nullptr;
};

}  // namespace skerrow
