#pragma once

// The rich editor's clipboard: copy and cut (plain text on the system clipboard, a rich
// copy of the blocks and their attachments in the process), the paste chain that every
// paste runs (the view's Ctrl+V, the controller, the context menu), attachments inserted
// at the caret, the editor's toast and the first entries of its right-click menu. One per
// editor; it outlives the editor's rebuilds and attaches to each new view.

#include "utils/app_api.h"
#include "core/paste/image_downloader.h"
#include "widgets/editor_kit/clipboard.h"
#include "widgets/rich_doc_editor/editor_toast.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <functional>
#include <memory>
#include <optional>

namespace skerrow::kit {
class DocumentEditorView;
}

namespace skerrow::rich {

// A new image block's width: the default one, or the picture's own width when that is
// narrower, so that a small picture is never enlarged. Unknown size: the default.
inline constexpr double kNewImageWidth = 400.0;
SKERROW_APP_API double newImageWidth(std::optional<QSize> natural);
// The pixel size an image's bytes or file declare, read from its header; none when unreadable.
SKERROW_APP_API std::optional<QSize> imageSizeOf(const QByteArray& bytes);
SKERROW_APP_API std::optional<QSize> imageSizeOfFile(const QString& path);

class RichDocEditor;
class PasteChain;
class EditorContextMenu;

class SKERROW_APP_API EditorClipboard : public QObject {
    Q_OBJECT

public:
    explicit EditorClipboard(RichDocEditor& editor);
    ~EditorClipboard() override;

    // A new build's view: its paste, copy and cut come here and its right click opens the menu.
    void attachView(kit::DocumentEditorView& view);

    // Reads the system clipboard and pastes it through the chain.
    void paste();
    // Pastes read clipboard content through the chain: a snapshot "paste", then the handlers
    // in order; plain text when none takes it. A paste still running is given up (its
    // downloads cancelled). Structural blocks (code, math, diagram, quote) take text only.
    void pasteContent(kit::ClipboardContent content);
    // The clipboard's text at the caret, lines as blocks, no conversion.
    void pasteAsPlainText();
    // Text at the caret: lines become blocks, except inside a code block or quote, which
    // keeps them as its own lines.
    void insertPlainText(const QString& text);
    bool isPasting() const { return running_ > 0; }

    // Copy: the selection's plain text to the system clipboard, then the rich copy. Cut: the
    // same, then the selection deleted (only the selection, formats outside it kept).
    bool copy(bool withToast = true);
    bool cut(bool withToast = true);

    // An attachment at the caret: an image (with its caption) or an attachment card.
    // natural: the image's pixel size when known (its block is never wider).
    bool insertAsset(const QString& displayName, const QString& address, bool isImage,
                     std::optional<qint64> sizeBytes = std::nullopt, std::optional<QSize> natural = std::nullopt);
    // The nodes insertAsset puts in.
    std::vector<kit::NodePtr> assetNodes(const QString& displayName, const QString& address, bool isImage,
                                         std::optional<qint64> sizeBytes = std::nullopt,
                                         std::optional<QSize> natural = std::nullopt);

    // The editor toast in the page colours; iconName is a freedesktop icon name.
    void showToast(const QString& en, const QString& zh, const QString& iconName, qint64 durationMs = EditorToast::kShowMs);
    QString toastMessage() const;
    void hideToast();

    // Limits of the paste's web downloads (tests make them short).
    void setDownloadLimits(const paste::PasteImageDownloader::Limits& limits);
    // The open vault's private folder where pasted bytes are staged before the editor's import
    // door takes them, asked at each paste; none (or null): pasted bytes are not kept.
    using StagingFolder = std::function<std::shared_ptr<SecureTempManager>()>;
    void setStagingFolder(StagingFolder folder) { stagingFolder_ = std::move(folder); }
    // How long an image paste waits for the image to be stored before the chain goes on.
    static constexpr qint64 kImageWaitMs = 5000;

    // Opens the right-click menu at a global position (Cut, Copy, Paste, Paste Plain Text).
    void showContextMenu(const QPoint& globalPos);
    EditorContextMenu* contextMenu() const { return menu_.get(); }

signals:
    // A paste ended: the handler that took it ("PlainText" when none did, empty when
    // nothing was pasted) and the number of nodes it put in.
    void pasted(const QString& handler, int nodes);
    // Text went to the system clipboard.
    void clipboardWritten(const QString& plainText);
    void toastShown(const QString& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class PasteChain;
    struct Net {
        NetClient client;
        paste::PasteImageDownloader downloader;
        explicit Net(const paste::PasteImageDownloader::Limits& limits) : downloader(&client, limits) {}
    };

    QColor paperColor() const;
    void captureRichCopy(const kit::DocumentSelection& selection, const QString& text);

    RichDocEditor& editor_;
    std::shared_ptr<Net> net_;
    StagingFolder stagingFolder_;
    std::unique_ptr<PasteChain> chain_;
    std::unique_ptr<EditorContextMenu> menu_;
    QPointer<kit::DocumentEditorView> view_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    quint64 generation_ = 0;
    int running_ = 0;
};

}  // namespace skerrow::rich
