#pragma once

// How a note gets into the editor and back out as Markdown: the choice at the
// first build between the draft's saved blocks and the Markdown, the load of a
// Markdown text (at once for short texts; behind a placeholder, read on a worker,
// for long ones), the drafts that wrap the Markdown, and the Markdown export of
// the editor's document.

#include "core/editor/blocks/document_side_tables.h"
#include "core/editor/model/document.h"
#include "utils/app_api.h"
#include "models/document/draft_document.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace skerrow::rich {

// The blocks of every node that has a block form, in document order.
SKERROW_APP_API std::vector<json::Object> documentBlocks(const kit::Document& document, const DocumentSideTables& side);
// The document as Markdown (through its blocks).
SKERROW_APP_API QString exportMarkdown(const kit::Document& document, const DocumentSideTables& side);

// What the Markdown export reads of an editor's document, held apart from the editor: its
// nodes (immutable, shared) and a copy of its side tables, or the text when it is known.
struct SKERROW_APP_API MarkdownSnapshot {
    std::vector<kit::NodePtr> nodes;
    DocumentSideTables side;
    std::optional<QString> text;
};
// The snapshot's Markdown; it may run on any thread.
SKERROW_APP_API QString exportMarkdown(const MarkdownSnapshot& snapshot);

struct SKERROW_APP_API InitialContent {
    std::vector<kit::NodePtr> nodes;
    bool fromDraft = false;
};

// The editor's first build: the draft's nodes when it has any and its saved blocks
// win over the Markdown the draft (or else markdownParam) holds; otherwise the
// nodes of that Markdown. The document's task reminders are cleared first either way.
SKERROW_APP_API InitialContent chooseInitialContent(const std::optional<json::Object>& draft, const QString& markdownParam,
                                    doc::NodeIdSource& ids, DocumentSideTables& side, bool firstLineIndent = false);
// The same for a draft held elsewhere (null: none).
SKERROW_APP_API InitialContent chooseInitialContent(const json::Object* draft, const QString& markdownParam,
                                                    doc::NodeIdSource& ids, DocumentSideTables& side,
                                                    bool firstLineIndent = false);

class SKERROW_APP_API MarkdownLoadPath {
public:
    static constexpr qsizetype kLargeText = 5000;  // characters
    static constexpr qint64 kPlaceholderPauseMs = 50;

    struct Host {
        std::function<bool()> isMounted = [] { return true; };
        std::function<quint64()> contentGeneration = [] { return 0; };
        // Sets the editor up with these nodes (the placeholder, or the read document).
        std::function<void(std::vector<kit::NodePtr>)> install;
        // A long load starts (true: the editor records the text as its own Markdown,
        // clears its dirty flag and stops assembling drafts) or ends (false).
        std::function<void(bool loading, const QString& text)> loadingChanged = [](bool, const QString&) {};
        bool firstLineIndent = false;
    };

    // side: the side tables of the editor's document; they must outlive the path.
    MarkdownLoadPath(Host host, DocumentSideTables& side) : host_(std::move(host)), side_(&side) {}

    // "Loading document (12.5 KB)..." or "正在加载文档 (12.5 KB)..." for a text of that length.
    static QString placeholderText(qsizetype length);

    // Reads the text into nodes and installs them; a long text (unless isSync) first
    // shows the placeholder for 50 ms and is read on a worker. A load that finds the
    // editor unmounted or newer content after a wait gives up.
    QCoro::Task<void> buildFromMarkdown(QString text, bool isSync = false);

    bool asyncLoadInProgress() const { return loading_; }
    const QString& loadingSourceText() const { return loadingSource_; }
    const QString& lastExportedMarkdown() const { return lastExported_; }
    void setLastExportedMarkdown(const QString& text) { lastExported_ = text; }
    doc::NodeIdSource& ids() { return ids_; }

    // The Markdown of the document, or the text being loaded while a load is on.
    QString exportMarkdown(const kit::Document& document) const;
    // Blocks form (the document's blocks and the raw block "_raw_md"), or the
    // Markdown-only form while a load is on.
    QString wrapMarkdownAsBlocksDraftJson(const QString& markdown, const kit::Document& document) const;

private:
    Host host_;
    DocumentSideTables* side_;
    doc::NodeIdSource ids_;
    bool loading_ = false;
    QString loadingSource_;
    QString lastExported_;
};

// The paragraph rewritten to its native form when it still holds link syntax or
// hidden syntax characters; nothing when it needs no change. caretOffset (in the
// old text) comes back mapped onto the new text.
struct SKERROW_APP_API NormalizedParagraph {
    kit::NodePtr node;
    std::optional<int> caretOffset;
};
SKERROW_APP_API std::optional<NormalizedParagraph> normalizeLegacyLinksInParagraph(const kit::Node& node, std::optional<int> caretOffset = {});
SKERROW_APP_API int mapLegacyLinkCaretOffset(const QString& legacyText, int caret, int newLength);
SKERROW_APP_API int mapLegacyCaretOffset(const kit::AttributedText& text, int caret, int newLength);

// Image nodes that point at a file on the local disk are imported as attachments
// of the note once per editor: importFile answers a text holding the new
// resource URL. Returns how many nodes were repointed.
using ImportLocalImage = std::function<QCoro::Task<QString>(QString path)>;
SKERROW_APP_API QCoro::Task<int> migrateLegacyResources(kit::Document& document, ImportLocalImage importFile,
                                        std::function<bool()> isMounted);

}  // namespace skerrow::rich
