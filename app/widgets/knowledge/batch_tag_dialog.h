#pragma once

// Edits the tags of several notes at once: names to add to every note (typed or chosen from
// the vault's tags) and tags to remove from every note that carries them. Apply writes it all
// as one transaction, which the caller may offer to undo.

#include "core/ai/knowledge/knowledge_applicator.h"
#include "utils/app_api.h"

#include <QHash>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace skerrow {

class FlowLayout;

using knowledge::KnowledgeApplyTransaction;

// A note as the dialog counts it: its id and the tags its row shows.
struct BatchNote {
    QString noteId;
    QStringList tags;
};

class SKERROW_APP_API BatchTagDialog : public QWidget {
    Q_OBJECT
public:
    // The notes with the tags they show; the names of the vault's live tags; the vault the
    // applicator writes the notes' tags into.
    BatchTagDialog(std::vector<BatchNote> notes, QStringList knownTags,
                   std::shared_ptr<knowledge::KnowledgeVault> vault, QWidget* parent = nullptr);

    // Chosen names in order; a name is chosen once.
    void addName(const QString& name);
    void removeName(const QString& name);
    void setRemoval(const QString& tag, bool on);
    QStringList namesToAdd() const { return toAdd_; }
    QStringList tagsToRemove() const { return toRemove_; }
    bool canApply() const;
    // Names of the known tags containing the text (case ignored), not chosen yet.
    QStringList completions(const QString& text) const;
    // Tag -> number of the notes carrying it, counted when the dialog opened.
    const QHash<QString, int>& tagCounts() const { return counts_; }

    QLineEdit* input() const { return input_; }
    QListWidget* removalList() const { return removal_; }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* errorLabel() const { return error_; }

    QCoro::Task<void> apply();

signals:
    void applied(std::shared_ptr<KnowledgeApplyTransaction> transaction);
    void cancelled();

private:
    void rebuildChips();
    void updateButtons();

    std::vector<BatchNote> notes_;
    std::shared_ptr<knowledge::KnowledgeVault> vault_;
    QStringList known_;
    QStringList toAdd_;
    QStringList toRemove_;
    QHash<QString, int> counts_;
    bool applying_ = false;
    QLineEdit* input_;
    QWidget* chips_;
    FlowLayout* chipLayout_;
    QListWidget* removal_;
    QLabel* empty_;
    QLabel* error_;
    QPushButton* cancel_;
    QPushButton* apply_;
};

// Shows the dialog over host's window; the applied transaction (its changes may be none), or
// nothing when it was cancelled or dismissed.
SKERROW_APP_API QCoro::Task<std::shared_ptr<KnowledgeApplyTransaction>> showBatchTagDialog(
    QWidget* host, std::vector<BatchNote> notes, QStringList knownTags,
    std::shared_ptr<knowledge::KnowledgeVault> vault);

}  // namespace skerrow
