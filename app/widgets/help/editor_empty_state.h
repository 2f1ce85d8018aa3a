#pragma once

// What the editor area shows with no note open: the no-vault welcome; the syncing notice of an
// empty vault whose first sync is still downloading; "Start Your First Note" for an empty vault;
// "Select a Note" for a vault with notes. It follows the sync status while it lives.

#include "core/sync/sync_status_service.h"
#include "utils/app_api.h"

#include <QMetaObject>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace skerrow {

class SKERROW_APP_API EditorEmptyState : public QWidget {
    Q_OBJECT
public:
    enum class View { noVault, syncing, firstNote, selectNote };

    // A sub-window without a note passes no vault and no callback.
    EditorEmptyState(bool hasVault, bool vaultEmpty, std::function<void()> newNote, QWidget* parent = nullptr);
    ~EditorEmptyState() override;

    void setVault(bool hasVault, bool vaultEmpty);
    // The shown vault's sync state, told by the owner (not configured until then).
    void setSyncStatus(SyncStatus status);
    View view() const { return view_; }
    bool syncing() const { return syncing_; }
    // The button of the current view (first note or new note), none in the other views.
    QPushButton* button() const;
    // The spinner of the syncing view turns only while it is seen.
    bool spinning() const;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void choose();
    void retranslate();
    void updateSpinner();

    bool hasVault_;
    bool vaultEmpty_;
    bool syncing_ = false;
    View view_ = View::noVault;
    std::function<void()> newNote_;
    QStackedLayout* stack_ = nullptr;
    QWidget* pages_[4] = {};
    // Texts, by view.
    QLabel* tagline_ = nullptr;
    QLabel* noVaultHint_ = nullptr;
    QLabel* syncTitle_ = nullptr;
    QLabel* syncLine_ = nullptr;
    QWidget* spinner_ = nullptr;
    QLabel* firstTitle_ = nullptr;
    QLabel* firstLine_ = nullptr;
    QPushButton* firstButton_ = nullptr;
    QLabel* firstTip_ = nullptr;
    QLabel* selectTitle_ = nullptr;
    QLabel* selectLine_ = nullptr;
    QLabel* orLabel_ = nullptr;
    QPushButton* newButton_ = nullptr;
};

}  // namespace skerrow
