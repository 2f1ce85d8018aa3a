#pragma once

// The tags-per-note screen of the organizer: one card per note of the report's tag proposals
// (notes in the order of their first proposal), each with the note's title, its current tags
// and a chip per proposal, existing tags first, then new ones. Space or a click on a chip rejects
// an accepted proposal and accepts any other. Cards are built in batches as the list scrolls, so
// a report over many notes opens at once.

#include "core/ai/knowledge/organizer_state.h"
#include "utils/app_api.h"

#include <QScrollArea>

class QAbstractButton;
class QVBoxLayout;

namespace skerrow {

class SKERROW_APP_API NoteTagCards : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kBatch = 40;

    explicit NoteTagCards(knowledge::OrganizerState* state, QWidget* parent = nullptr);

    // Drawn again from the report: the first batch of cards.
    void rebuild();
    int noteCount() const { return int(noteOrder_.size()); }
    int builtCards() const { return built_; }
    // The chips built so far, in card order; each carries its proposal's index ("suggestion").
    QList<QAbstractButton*> chips() const;
    // The current-tag labels of the card of a note, in order.
    QStringList currentTags(const QString& noteId) const;

signals:
    // A chip changed its proposal (the header's counts follow).
    void toggled();

private:
    void buildMore();
    void addCard(const QString& noteId);
    void toggle(QAbstractButton* chip);
    static void describeChip(QAbstractButton* chip, const knowledge::TagSuggestion& s);

    knowledge::OrganizerState* state_;
    QWidget* body_;
    QVBoxLayout* column_;
    std::vector<QString> noteOrder_;
    std::map<QString, std::vector<size_t>> byNote_;
    int built_ = 0;
};

}  // namespace skerrow
