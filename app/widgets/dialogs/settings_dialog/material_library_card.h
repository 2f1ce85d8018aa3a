#pragma once

// The settings card "Material Library" / "素材库" under the backup card: the sticker library,
// shared by all vaults and kept on this machine only, exported to a ZIP file and imported back.
// The library is handed in by the dialog's owner.

#include "widgets/dialogs/settings_dialog/settings_card.h"

#include <QPointer>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;

namespace skerrow {

class MaterialLibraryService;

class SKERROW_APP_API MaterialLibraryCard : public SettingsCard {
    Q_OBJECT
public:
    MaterialLibraryCard(MaterialLibraryService& library, QWidget* parent = nullptr);

    QCoro::Task<void> exportBackup();
    QCoro::Task<void> importBackup();
    // The outcome of the last export or import, and whether it succeeded.
    std::optional<QString> message() const { return message_; }
    bool succeeded() const { return succeeded_; }
    bool busy() const { return exporting_ || importing_; }

private:
    void showMessage(std::optional<QString> text, bool ok);
    void refreshButtons();

    MaterialLibraryService& library_;
    QPushButton* exportButton_ = nullptr;
    QPushButton* importButton_ = nullptr;
    QLabel* messageLabel_ = nullptr;
    bool exporting_ = false;
    bool importing_ = false;
    std::optional<QString> message_;
    bool succeeded_ = true;
};

}  // namespace skerrow
