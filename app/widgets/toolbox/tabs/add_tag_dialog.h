#pragma once

// The add-tag dialog of the properties tab: a tag input whose matches (up to 8 known tags, the
// note's own left out, 150 ms after the last key) follow the text, and up to five recommended
// tags. One tag per opening: a picked match, a recommendation, or the typed text trimmed goes to
// onAdd once, and the dialog closes; Cancel or Escape closes it with nothing.

#include "core/tags/recommendation/tag_recommendation.h"
#include "utils/app_api.h"
#include "utils/clock.h"

#include <QColor>
#include <QDialog>
#include <QList>
#include <QStringList>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class QWidget;

namespace skerrow {

class FlowLayout;

class SKERROW_APP_API AddTagDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMatches = 8;
    static constexpr int kRecommendations = 5;
    static constexpr qint64 kMatchDelayMs = 150;

    struct Inputs {
        QColor background, text, secondary;
        QStringList currentTags;
        // The tags there are, by name (matched ignoring case).
        std::function<QStringList()> knownTags;
        // The recommendations for the note; none: no recommendations block.
        std::function<QCoro::Task<QList<TagRecommendation>>()> recommend;
        std::function<QColor(const QString& tagId)> tagColor;
        std::function<void(const QString& tag)> onAdd;
    };
    explicit AddTagDialog(Inputs inputs, QWidget* parent = nullptr);
    ~AddTagDialog() override;

    QLineEdit* input() const { return input_; }
    QListWidget* matchList() const { return matches_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* cancelButton() const { return cancel_; }
    bool loading() const { return loading_; }
    QList<QToolButton*> recommendationChips() const { return chips_; }
    // The matches for a text, ignoring case: those starting with it first, the note's own tags
    // left out, at most kMatches.
    static QStringList matchesFor(const QString& text, const QStringList& known, const QStringList& current);
    // The chip's label: the tag and its confidence.
    static QString chipText(const TagRecommendation& r);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<void> loadRecommendations();
    void showRecommendations();
    void refreshMatches();
    // Enter in the input: the highlighted match, else the typed text.
    void submit();
    // The one way out with a tag: at most once per opening.
    void finish(const QString& tag);

    Inputs in_;
    QLineEdit* input_ = nullptr;
    QListWidget* matches_ = nullptr;
    QWidget* recBlock_ = nullptr;
    QLabel* recBusy_ = nullptr;
    QWidget* recRow_ = nullptr;
    FlowLayout* recFlow_ = nullptr;
    QList<QToolButton*> chips_;
    QPushButton* add_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QList<TagRecommendation> recommendations_;
    bool loading_ = false;
    bool finished_ = false;
    Timer matchTimer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
