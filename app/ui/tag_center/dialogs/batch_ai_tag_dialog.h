#pragma once

// AI Tag Recommendations for many notes at once: the tag service is asked for the first 20 notes
// one after the other (progress shown), the proposals are listed note by note as chips to pick,
// and Apply writes the picked tags to the notes through the given writer, then creates (or takes
// back from the bin) the tags the vault lacks. Notes kept from AI are never sent, and nothing is
// sent once the dialog has closed.

#include "core/tags/recommendation/tag_recommendation.h"
#include "core/tags/tag_merge.h"
#include "utils/app_api.h"
#include "utils/ordered_map.h"

#include <QDialog>
#include <QStringList>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace skerrow {

class TagServiceV2;

// A note offered to the dialog.
struct AiTagNote {
    QString id;
    QString title;
    QString body;             // used when no reader is given
    QStringList tags;         // its tag list as the centre counts it
    bool keptFromAi = false;  // a note with its own password: never sent
};

// Reads a note's body from the vault (the list holds no bodies); raises on failure.
using AiTagBodyReader = std::function<QCoro::Task<QString>(QString noteId)>;
// Writes the notes' new tag lists in one batch; raises on failure.
using AiTagNoteWriter = std::function<QCoro::Task<void>(QList<NoteTagChange>)>;

class SKERROW_APP_API BatchAiTagRecommendDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxNotes = 20;
    static constexpr int kMaxChars = 2000;

    // aiAvailable: whether a chat provider is configured (AI turned on in the settings).
    BatchAiTagRecommendDialog(TagServiceV2& service, QList<AiTagNote> notes, AiTagNoteWriter writer, bool aiAvailable,
                              QWidget* parent = nullptr);

    // Opens the dialog and asks for the recommendations; completes when it closes, with the
    // number of tags added through Apply, or nothing when it was dismissed.
    static QCoro::Task<std::optional<int>> show(QWidget* context, TagServiceV2& service, QList<AiTagNote> notes,
                                                AiTagNoteWriter writer, AiTagBodyReader reader = {});
    void setBodyReader(AiTagBodyReader reader) { reader_ = std::move(reader); }

    // Asks for each taken note in turn; started once by show.
    QCoro::Task<void> fetchRecommendations();
    void acceptTag(const QString& noteId, const QString& tagId);
    void rejectTag(const QString& noteId, const QString& tagId);
    void selectAll();
    // Writes the accepted tags; closes the dialog unless the write failed.
    QCoro::Task<void> applyAll();

    bool loading() const { return loading_; }
    const std::optional<QString>& errorText() const { return error_; }
    int processed() const { return processed_; }
    int total() const { return int(taken_.size()); }
    const OrderedMap<QList<TagRecommendation>>& recommendations() const { return recommendations_; }
    QStringList accepted(const QString& noteId) const { return accepted_.value(noteId); }
    std::optional<int> result() const { return result_; }
    // The progress, error, empty or failure text shown, if any.
    QString statusText() const;
    QPushButton* applyButton() const { return apply_; }
    QPushButton* selectAllButton() const { return selectAll_; }

private:
    void rebuild();
    QWidget* buildList();
    const AiTagNote* note(const QString& id) const;

    TagServiceV2& service_;
    QList<AiTagNote> taken_;
    AiTagNoteWriter writer_;
    AiTagBodyReader reader_;
    bool loading_ = true;
    bool applying_ = false;
    bool closed_ = false;
    std::optional<QString> error_;
    std::optional<QString> failure_;
    int processed_ = 0;
    OrderedMap<QList<TagRecommendation>> recommendations_;
    OrderedMap<QStringList> accepted_;
    std::optional<int> result_;
    QVBoxLayout* body_ = nullptr;
    QWidget* content_ = nullptr;
    QLabel* status_ = nullptr;
    QWidget* footer_ = nullptr;
    QPushButton* selectAll_ = nullptr;
    QPushButton* apply_ = nullptr;
};

}  // namespace skerrow
