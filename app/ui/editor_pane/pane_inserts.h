#pragma once

// The pane's inserts that work in both modes: tables, the symbol and formula panel and its
// picks, picked pictures and files, pasted pictures, the note's cover, and the bytes behind the
// note's resource addresses. Rich mode inserts through the pane's controller, source mode at
// the field's caret; imports go through the owner (PaneHost). Late answers for a note the pane
// no longer shows change nothing.

#include "core/paste/image_downloader.h"
#include "ui/editor_pane/pane_state.h"
#include "utils/app_api.h"
#include "widgets/editor/note_header/note_header_component.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace skerrow {

class SourceMode;

class SKERROW_APP_API PaneInserts {
public:
    struct Surface {
        // The pane: the symbol panel's parent (the second row of its layout), the dialogs'
        // window and the downloads' owner.
        QWidget* pane = nullptr;
        std::function<bool()> locked;
        std::function<SourceMode*()> source;
        std::function<void()> focusEditor;
        // Picked files went into the rich document (its Markdown export follows).
        std::function<void()> assetsInserted;
        // The note's cover was set or removed (its metadata changed).
        std::function<void()> coverChanged;
    };
    enum class LatexMode { none, inlineMath, block };

    PaneInserts(PaneState& state, Surface surface);
    ~PaneInserts();
    PaneInserts(const PaneInserts&) = delete;
    PaneInserts& operator=(const PaneInserts&) = delete;

    // Asks rows and columns (at most 200 by 50) and inserts a table, or its Markdown skeleton.
    QCoro::Task<void> handleTable();
    // The symbol and formula panel: on its LaTeX tab; the toolbar's toggle opens the Unicode tab.
    void openMathFormulaPanel();
    void toggleSymbolPanel();
    bool symbolPanelVisible() const { return symbolPanelVisible_; }
    int symbolPanelTab() const { return symbolPanelTab_; }
    QWidget* symbolPanel() const { return symbolPanel_; }
    // A pick of the panel: plain text at the caret; LaTeX as an inline (or block) formula, in
    // source mode appended at the end of the text.
    void insertText(const QString& text, bool isLatex, LatexMode mode);
    // Picked pictures (imagesOnly) or files imported through the owner and inserted in order.
    QCoro::Task<void> handleImage(bool imagesOnly);
    // Pasted picture bytes stored as a resource: "![image](att://...)", or none.
    QCoro::Task<std::optional<QString>> savePastedImage(QByteArray bytes);
    // The note's cover from a local file, picture bytes or a web address (http and https only,
    // within the downloader's time and size limits, picture bytes only); the new resource id.
    QCoro::Task<std::optional<QString>> importCoverFromPath(QString path);
    QCoro::Task<std::optional<QString>> importCoverFromBytes(QByteArray bytes);
    QCoro::Task<std::optional<QString>> importCoverFromUrl(QUrl url);
    QCoro::Task<std::optional<QString>> importCover(CoverImageSource source);
    void setCoverDownloadLimits(paste::PasteImageDownloader::Limits limits) { coverLimits_ = limits; }
    QCoro::Task<std::optional<QString>> pickCoverImage();
    void removeCover();
    QCoro::Task<std::optional<QByteArray>> resolveResourceBytes(QString resourceId);
    // The bytes of an image address of the note ("att://", "attachment://", "qv://asset/"),
    // only while the pane still shows the note that asked; none for other addresses.
    QCoro::Task<std::optional<QByteArray>> resolveImage(QString url);

private:
    void showSymbolPanel();
    void setCover(const QString& id);
    // The cover from a stored picture's resource address; its id, or none when it names none.
    std::optional<QString> setCoverFromStored(const std::optional<QString>& resourceUrl);

    PaneState& state_;
    Surface surface_;
    bool symbolPanelVisible_ = false;
    int symbolPanelTab_ = 1;
    QWidget* symbolPanel_ = nullptr;
    std::optional<QStringList> latexFavorites_;
    paste::PasteImageDownloader::Limits coverLimits_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
