#pragma once

// The toolbox's properties tab: the open note's kind (a badge with its picker), a task's due
// line (the reminder dialog behind it), the title, the pin and visibility buttons, the tags as
// chips with the add-tag dialog, and the cards below (statistics, timeline, security, version
// history, file location). It stores nothing: every change is a callback to the pane, and the
// tab shows the note's NoteMeta again at refresh().

#include "core/tags/recommendation/tag_recommendation.h"
#include "models/note_model.h"
#include "models/reminder_history.h"
#include "models/reminder_model.h"
#include "utils/app_api.h"
#include "utils/clock.h"
#include "widgets/toolbox/tabs/properties_cards.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace skerrow {

class AddTagDialog;

class SKERROW_APP_API PropertiesTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHistoryShown = 10;

    struct Inputs {
        std::shared_ptr<NoteEntry> note;
        QString paperColorHex;
        // The pane flips the flag, stores it and puts it back when the write fails.
        std::function<void()> onTogglePin, onToggleHidden;
        std::function<void(NoteKind)> onKindChanged;
        std::function<void()> onToggleNoteLock;
        // The new trimmed title (never a blank one).
        std::function<void(const QString&)> onTitleChanged;
        std::function<void(const QStringList&)> onTagsChanged;
        std::function<void()> onPickCreatedDate;
        // The reminder dialog (the pane's), and what to do with its answer: none in sub-windows.
        std::function<QCoro::Task<std::optional<NoteReminderResult>>(NoteReminderRequest)> showReminderDialog;
        std::function<void(const NoteReminderResult&)> onReminderChanged;
        std::function<void()> onShowHistory;
        // The text the editor holds (the statistics count it).
        std::function<QString()> bodyTextProvider;
        // The stored file's size and time, by the note's id, looked at off the UI thread.
        std::function<QCoro::Task<std::optional<NoteFileStat>>(std::shared_ptr<NoteEntry> note)> loadFileStat;
        // The add-tag dialog's tag names, recommendations and tag colours.
        std::function<QStringList()> knownTags;
        std::function<QCoro::Task<QList<TagRecommendation>>(std::shared_ptr<NoteEntry> note, QStringList currentTags)> recommend;
        std::function<QColor(const QString& tagId)> tagColor;
        // The note's reminder history, newest first (none: nothing shown).
        std::function<QList<ReminderHistoryEntry>(const QString& noteId, int limit)> reminderHistory;
    };
    explicit PropertiesTab(Inputs inputs, QWidget* parent = nullptr);
    ~PropertiesTab() override;

    // The same note's metadata changed: shown again (a title being typed stays).
    void refresh();
    // Another note (or the same one again): its title replaces what is typed, its file looked at.
    void setNote(std::shared_ptr<NoteEntry> note);
    void setPaperColorHex(const QString& hex);

    QLineEdit* titleField() const { return title_; }
    QToolButton* kindButton() const { return kind_; }
    QToolButton* dueButton() const { return due_; }
    QToolButton* pinButton() const { return pin_; }
    QToolButton* hiddenButton() const { return hidden_; }
    QToolButton* addTagButton() const { return addTag_; }
    QList<QToolButton*> tagRemoveButtons() const { return tagRemoves_; }
    std::optional<NoteFileStat> fileStat() const { return fileStat_; }
    AddTagDialog* addTagDialog() const;
    QWidget* notice() const;
    // Appends the tag unless the note has it (ignoring case: the tag service does).
    void addTag(const QString& tag);
    void removeTag(const QString& tag);
    void openAddTagDialog();
    QCoro::Task<void> openReminderDialog();
    // The kind badge's menu picked a kind.
    void pickKind(NoteKind kind);

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void commitTitle();
    QCoro::Task<void> loadFileStat();
    void showNotice(const QString& text);
    QWidget* buildHead(const PropertiesColors& c);
    QWidget* buildQuickActions(const PropertiesColors& c);
    QWidget* buildTags(const PropertiesColors& c);
    void styleTitle(const PropertiesColors& c);

    Inputs in_;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QWidget* head_ = nullptr;
    QWidget* body_ = nullptr;
    QWidget* titleRow_ = nullptr;
    QLineEdit* title_ = nullptr;
    QLabel* pencil_ = nullptr;
    QToolButton* kind_ = nullptr;
    QToolButton* due_ = nullptr;
    QToolButton* pin_ = nullptr;
    QToolButton* hidden_ = nullptr;
    QToolButton* addTag_ = nullptr;
    QList<QToolButton*> tagRemoves_;
    QLabel* notice_ = nullptr;
    QPointer<AddTagDialog> dialog_;
    std::optional<NoteFileStat> fileStat_;
    QString statNoteId_;
    quint64 statTicket_ = 0;
    Timer noticeTimer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
