#pragma once

// The sticker panel's library tab: the user's own stickers (this machine's encrypted library,
// shared by every vault) to pick or remove, and three ways in: an image file, the clipboard and
// the AI image dialog. Failures show inline for 4 seconds.

#include "core/sticker/material_library_service.h"
#include "utils/app_api.h"
#include "utils/clock.h"

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QVBoxLayout;

namespace skerrow {

class StickerTileGrid;
struct StickerPanelServices;

class SKERROW_APP_API MaterialLibrarySection : public QWidget {
    Q_OBJECT
public:
    MaterialLibrarySection(const StickerPanelServices& services, QString paperHex, std::function<void(StickerSpec)> onPicked,
                           std::function<void()> onOpenBackupSettings, QWidget* parent = nullptr);
    ~MaterialLibrarySection() override;

    // The three roads in; a file is given by its path (the button asks the open-file dialog).
    void addFromFile(const QString& path);
    void pasteFromClipboard();
    void openAiDialog();
    // Removes an item after asking; tests answer the question themselves.
    void requestRemove(const QString& resourceId);
    void setConfirmRemove(std::function<bool(QWidget*)> confirm) { confirmRemove_ = std::move(confirm); }
    // Where a paste reads its image (the system clipboard unless set): empty bytes when it
    // holds none. A read that does not answer within kPasteLimitMs on the clock counts as none.
    using ClipboardReader = std::function<QCoro::Task<QByteArray>()>;
    void setClipboardReader(ClipboardReader reader) { clipboardReader_ = std::move(reader); }
    static constexpr qint64 kPasteLimitMs = 5000;
    // The message on show (empty when none).
    QString errorText() const;
    bool busy() const { return adding_ || pasting_; }
    StickerTileGrid* grid() const { return grid_; }
    int itemCount() const { return int(items_.size()); }

    // Error tokens and causes as messages.
    static QString messageForToken(const QString& token);
    static QString noImageMessage();
    static QString couldNotReadMessage();

signals:
    void listShown(int items);

private:
    friend struct LibrarySectionSteps;
    void reload();
    void build();
    void buildContent();
    void showError(const QString& message);
    void pickFile();

    const StickerPanelServices& services_;
    MaterialLibraryService* library_;
    QString paperHex_;
    QColor ink_;
    std::function<void(StickerSpec)> onPicked_;
    std::function<void()> onOpenBackupSettings_;
    std::function<bool(QWidget*)> confirmRemove_;
    ClipboardReader clipboardReader_;
    QList<MaterialLibraryItem> items_;
    bool listed_ = false;
    bool adding_ = false;
    bool pasting_ = false;
    bool aiDialogOpen_ = false;
    std::optional<qint64> aiDialogClosedAtMs_;
    bool hintDismissed_ = true;
    int listKey_ = 0;
    QString error_;
    Timer errorTimer_;
    QVBoxLayout* body_;
    QWidget* content_ = nullptr;
    StickerTileGrid* grid_ = nullptr;
    QLabel* errorLabel_;
};

}  // namespace skerrow
