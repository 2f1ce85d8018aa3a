#pragma once

// The duplicate-tag clean-up's choice: each group of tags whose names differ only in case,
// spacing, separators or brackets under its key, one tick per tag (ticked = to delete, the
// name struck through), with the number of notes carrying it. Delete is offered only while
// something is ticked and closes with the ticked ids; Cancel or Escape closes with nothing.

#include "core/vault/knowledge_vault.h"
#include "core/ai/knowledge/tag_duplicates.h"
#include "utils/app_api.h"

#include <QDialog>
#include <QSet>

class QCheckBox;
class QPushButton;

namespace skerrow {

class SKERROW_APP_API CleanTagsDialog : public QDialog {
    Q_OBJECT
public:
    CleanTagsDialog(std::vector<knowledge::DuplicateGroup> groups, QSet<QString> preselected,
                    const knowledge::KnowledgeVault& vault, const std::vector<knowledge::KnowledgeNote>& notes,
                    QWidget* parent = nullptr);

    const QSet<QString>& selected() const { return selected_; }
    // One per tag, in group order; each carries its tag id ("tagId").
    QList<QCheckBox*> checkBoxes() const;
    QPushButton* deleteButton() const { return delete_; }
    // The badge's count for a tag (notes whose list holds it, by id or by name).
    int noteCount(const QString& tagId) const { return counts_.value(tagId); }

private:
    void refresh();

    QSet<QString> selected_;
    QHash<QString, int> counts_;
    QPushButton* delete_;
};

}  // namespace skerrow
