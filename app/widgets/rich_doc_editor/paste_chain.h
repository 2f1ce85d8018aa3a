#pragma once

// The paste chain: the handlers a paste tries in a fixed order, the first to take it ending
// the chain, plain text when none does. In order: the pane's paste hook (decorations), an
// image, files, a copied whiteboard block, one attachment address, one web image address,
// a tab-separated table, rich HTML, the editor's own last copy, Markdown text, and text lines
// mixed with attachment addresses. Each handler reads the one clipboard snapshot the paste
// began with; a handler that waits (an import, a download) gives up when its paste is no
// longer the current one or the editor is gone. Markdown as long as a large note is read on
// a worker behind the editor's loading card, and at most kMaxPastedBlocks of its blocks go in;
// a toast tells when fewer went in, or a table was cut at the cell limit.

#include "markdown/markdown_reader.h"
#include "widgets/editor_kit/clipboard.h"

#include <QString>
#include <memory>

#include <qcoro/qcorotask.h>

namespace skerrow::rich {

class RichDocEditor;
class EditorClipboard;

class PasteChain {
public:
    // A Markdown paste of this many characters or more is read off the UI thread.
    static constexpr qsizetype kLargeMarkdown = 5000;
    // The most blocks one Markdown paste puts in; a toast says when it kept fewer.
    static constexpr int kMaxPastedBlocks = 5000;

    PasteChain(RichDocEditor& editor, EditorClipboard& owner) : editor_(editor), owner_(owner) {}

    // Runs one paste to its end; its generation tells whether it is still the current paste.
    QCoro::Task<void> run(kit::ClipboardContent content, quint64 generation);

    // Whether the caret stands in a code, math or diagram block or a quote.
    bool caretInStructuralBlock() const;

private:
    // Each answers whether it took the paste (and how many nodes it put in: nodes_).
    QCoro::Task<QString> dispatch(const kit::ClipboardContent& c, quint64 generation);
    bool pasteHook(const kit::ClipboardContent& c);
    QCoro::Task<bool> imagePaste(const kit::ClipboardContent& c, quint64 generation);
    QCoro::Task<bool> fileUriPaste(const kit::ClipboardContent& c, quint64 generation);
    bool canvasBlockPaste(const kit::ClipboardContent& c);
    QCoro::Task<bool> internalResourceTextPaste(const kit::ClipboardContent& c, quint64 generation);
    QCoro::Task<bool> imageUrlPaste(const kit::ClipboardContent& c, quint64 generation);
    bool tsvTablePaste(const kit::ClipboardContent& c);
    QCoro::Task<bool> htmlPaste(const kit::ClipboardContent& c, quint64 generation);
    QCoro::Task<bool> internalRichClipboardPaste(const kit::ClipboardContent& c, quint64 generation);
    QCoro::Task<bool> markdownTextPaste(const kit::ClipboardContent& c, quint64 generation);
    QCoro::Task<bool> mixedTextResourcePaste(const kit::ClipboardContent& c, quint64 generation);

    bool current(const std::weak_ptr<bool>& alive, quint64 generation) const;
    void showTableCut(const markdown::TableCuts& cuts);
    bool splice(std::vector<kit::NodePtr> nodes);
    bool insertAsset(const QString& name, const QString& address, bool isImage,
                     std::optional<QSize> natural = std::nullopt);

    RichDocEditor& editor_;
    EditorClipboard& owner_;
    int nodes_ = 0;
    int largeReads_ = 0;  // long Markdown pastes being read on a worker
};

}  // namespace skerrow::rich
