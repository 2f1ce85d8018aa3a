#include "widgets/rich_doc_editor/paste_chain.h"

#include "config/s.h"
#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/draft_reader.h"
#include "core/editor/blocks/json_variant.h"
#include "core/editor/blocks/table_node.h"
#include "core/paste/html_paste.h"
#include "core/paste/internal_rich_clipboard.h"
#include "core/paste/paste_text.h"
#include "models/document/resource_urls.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/worker.h"
#include "markdown/markdown_reader.h"
#include "widgets/rich_doc_editor/editor_body.h"
#include "widgets/rich_doc_editor/editor_clipboard.h"
#include "widgets/rich_doc_editor/paste_splice.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"
#include "widgets/rich_doc_editor/wys_controller.h"

#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QUrl>
#include <QRegularExpression>
#include <coroutine>

namespace skerrow::rich {

namespace {

// The import door with the vault's staging folder, both asked for at the time of the paste.
paste::PasteImageDownloader::ImportFile stagedImport(const EditorClipboard::StagingFolder& staging,
                                                    const RichDocEditorConfig& c) {
    return {staging ? staging() : nullptr, c.onImportAttachment};
}

const QString kDiag = QStringLiteral("PASTE-DIAG");
const QString kWys = QStringLiteral("WYS");
// The cap's toast stays long enough to be read.
constexpr qint64 kCapToastMs = 6000;
constexpr QChar kZeroWidthSpace(0x200B);

// Opened once, by whichever comes first: the awaited work or its time limit.
struct Gate {
    std::coroutine_handle<> waiter;
    bool opened = false;
    bool timedOut = false;
    std::optional<QString> value;
    QString error;
    void open() {
        if (opened) return;
        opened = true;
        if (waiter) std::exchange(waiter, {}).resume();
    }
};

struct GateAwaiter {
    std::shared_ptr<Gate> gate;
    bool await_ready() const noexcept { return gate->opened; }
    void await_suspend(std::coroutine_handle<> h) noexcept { gate->waiter = h; }
    void await_resume() const noexcept {}
};

// Runs the pane's image saver and opens the gate with its answer.
QCoro::Task<void> saveImageInto(std::shared_ptr<Gate> gate,
                                std::function<QCoro::Task<std::optional<QString>>(QByteArray)> save, QByteArray bytes) {
    try {
        std::optional<QString> answer = co_await save(std::move(bytes));
        gate->value = std::move(answer);
    } catch (const std::exception& e) {
        gate->error = QString::fromUtf8(e.what());
    }
    gate->open();
}

QString fileNameOfUrl(const QUrl& url) {
    const QString name = url.path().section(QLatin1Char('/'), -1);
    return name.isEmpty() ? QStringLiteral("image_%1.png").arg(Clock::current().nowMs()) : name;
}

// Pasted images never point at the local disk: opening the note later would import such a
// file into the vault unasked (the older notes' local images are imported that way). Each
// becomes a line of text, a link for an absolute path, and its caption goes with it.
std::vector<kit::NodePtr> withoutLocalImages(std::vector<kit::NodePtr> nodes, const std::function<QString()>& newId) {
    QHash<QString, QString> local;  // image id -> its caption's text (empty when it has none)
    for (const kit::NodePtr& n : nodes)
        if (n && n->kind() == kit::NodeKind::image &&
            doc::localFilePathFromImageUrl(static_cast<const kit::ImageNode&>(*n).imageUrl()))
            local.insert(n->id(), QString());
    if (local.isEmpty()) return nodes;
    for (const kit::NodePtr& n : nodes)
        if (n && n->hasText() && ImageCaptionMeta::marks(*n)) {
            const QString of = ImageCaptionMeta::read(*n).forNodeId;
            if (local.contains(of)) local[of] = n->text()->plainText().remove(kZeroWidthSpace).trimmed();
        }
    std::vector<kit::NodePtr> out;
    out.reserve(nodes.size());
    for (kit::NodePtr& n : nodes) {
        if (!n) continue;
        if (ImageCaptionMeta::marks(*n) && local.contains(ImageCaptionMeta::read(*n).forNodeId)) continue;
        if (!local.contains(n->id())) {
            out.push_back(std::move(n));
            continue;
        }
        const auto& image = static_cast<const kit::ImageNode&>(*n);
        const QString url = image.imageUrl().trimmed();
        const QString path = *doc::localFilePathFromImageUrl(url);
        log::info(kWys, QStringLiteral("paste: a local image became a link (%1)").arg(url.left(200)));
        QString shown = local.value(n->id());
        if (shown.isEmpty()) shown = image.altText().trimmed();
        if (shown.isEmpty()) shown = url;
        kit::AttributedText t(shown);
        if (QFileInfo(path).isAbsolute()) t.addAttribution(kit::Attribution::link(QUrl::fromLocalFile(path).toString()), 0, t.length() - 1);
        out.push_back(kit::ParagraphNode::create(newId(), t));
    }
    return out;
}

}  // namespace

bool PasteChain::current(const std::weak_ptr<bool>& alive, quint64 generation) const {
    const auto a = alive.lock();
    return a && *a && owner_.generation_ == generation && editor_.editorReady();
}

bool PasteChain::splice(std::vector<kit::NodePtr> nodes) {
    nodes = withoutLocalImages(std::move(nodes), [this] { return editor_.uniqueNodeId(); });
    const int n = int(nodes.size());
    if (n == 0) return false;
    if (!editor_.composer().selection()) {
        // No caret (focus went elsewhere): the end of the body takes it.
        const auto body = editor_.bodyNodes();
        if (body.empty()) return false;
        editor_.composer().setSelection(kit::DocumentSelection::collapsed(editor_.document().endOf(body.back())));
    }
    if (insertParsedNodesAtCaret(editor_, std::move(nodes)).isEmpty()) return false;
    nodes_ = n;
    return true;
}

bool PasteChain::insertAsset(const QString& name, const QString& address, bool isImage, std::optional<QSize> natural) {
    std::vector<kit::NodePtr> nodes = owner_.assetNodes(name, address, isImage, std::nullopt, natural);
    const int n = int(nodes.size());
    if (!splice(std::move(nodes))) return false;
    nodes_ = n;
    return true;
}

bool PasteChain::caretInStructuralBlock() const {
    const auto& sel = editor_.composer().selection();
    if (!sel) return false;
    const kit::NodePtr n = editor_.document().nodeById(sel->extent.nodeId);
    if (!n) return false;
    return CodeBlockMeta::marks(*n) || MathBlockMeta::marks(*n) || DiagramMeta::marks(*n) ||
           n->blockType() == kit::blocktype::blockquote;
}

QCoro::Task<void> PasteChain::run(kit::ClipboardContent content, quint64 generation) {
    const std::weak_ptr<bool> alive = owner_.alive_;
    ++owner_.running_;
    QString handler;
    nodes_ = 0;
    try {
        if (!caretInStructuralBlock()) handler = co_await dispatch(content, generation);
    } catch (const std::exception& e) {
        log::swallowed(kDiag, QStringLiteral("the paste"), e);
    }
    if (!alive.lock()) co_return;
    --owner_.running_;
    if (!current(alive, generation)) co_return;
    if (handler.isEmpty()) {
        QString text = content.plainText;
        if (text.isEmpty()) text = kit::ClipboardReader::htmlToPlainText(content.html);
        if (!text.isEmpty()) {
            owner_.insertPlainText(text);
            handler = QStringLiteral("PlainText");
        }
    }
    emit owner_.pasted(handler, nodes_);
}

QCoro::Task<QString> PasteChain::dispatch(const kit::ClipboardContent& c, quint64 generation) {
    const std::weak_ptr<bool> alive = owner_.alive_;
    auto took = [](const QString& name) {
        log::info(kDiag, QStringLiteral("intercepted by: ") + name);
        return name;
    };
    if (pasteHook(c)) co_return took(QStringLiteral("pasteHook (decoration)"));
    if (co_await imagePaste(c, generation)) co_return took(QStringLiteral("ImagePaste"));
    if (!current(alive, generation)) co_return QString();
    if (co_await fileUriPaste(c, generation)) co_return took(QStringLiteral("FileUriPaste"));
    if (!current(alive, generation)) co_return QString();
    if (canvasBlockPaste(c)) co_return took(QStringLiteral("CanvasBlockPaste"));
    if (co_await internalResourceTextPaste(c, generation)) co_return took(QStringLiteral("InternalResourceText"));
    if (!current(alive, generation)) co_return QString();
    if (co_await imageUrlPaste(c, generation)) co_return took(QStringLiteral("ImageUrlPaste"));
    if (!current(alive, generation)) co_return QString();
    if (tsvTablePaste(c)) co_return took(QStringLiteral("TsvTablePaste"));
    if (co_await htmlPaste(c, generation)) co_return took(QStringLiteral("HtmlPaste"));
    if (!current(alive, generation)) co_return QString();
    if (co_await internalRichClipboardPaste(c, generation)) co_return took(QStringLiteral("InternalRichClipboard"));
    if (!current(alive, generation)) co_return QString();
    if (co_await markdownTextPaste(c, generation)) co_return took(QStringLiteral("MarkdownTextPaste"));
    if (!current(alive, generation)) co_return QString();
    if (co_await mixedTextResourcePaste(c, generation)) co_return took(QStringLiteral("MixedTextResourcePaste"));
    if (!current(alive, generation)) co_return QString();
    log::info(kDiag, QStringLiteral("NO handler matched — falling through to plain text"));
    co_return QString();
}

bool PasteChain::pasteHook(const kit::ClipboardContent& c) {
    WysController* controller = editor_.configuration().controller;
    if (!controller || !controller->pasteHook) return false;
    try {
        return controller->pasteHook(c);
    } catch (const std::exception& e) {
        log::info(kDiag, QStringLiteral("pasteHook error: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
}

QCoro::Task<bool> PasteChain::imagePaste(const kit::ClipboardContent& c, quint64 generation) {
    if (c.imageBytes.isEmpty()) co_return false;
    // A spreadsheet's cells come with a picture of them: the table wins.
    if (c.plainText.contains(QLatin1Char('\t')) && c.plainText.contains(QLatin1Char('\n'))) co_return false;
    const auto save = editor_.configuration().onSaveImageBytes;
    if (!save) {
        log::info(kWys, QStringLiteral("Paste error: the note takes no pasted images here"));
        co_return false;
    }
    const std::weak_ptr<bool> alive = owner_.alive_;
    std::optional<QSize> natural = imageSizeOf(c.imageBytes);
    if (!natural && !c.image.isNull()) natural = c.image.size();
    auto gate = std::make_shared<Gate>();
    saveImageInto(gate, save, c.imageBytes);
    // An image that is never stored must not hold the paste: after the wait the chain goes on.
    const Clock::TimerId limit = Clock::current().schedule(EditorClipboard::kImageWaitMs, [gate] {
        if (gate->opened) return;
        gate->timedOut = true;
        gate->open();
    });
    GateAwaiter waiter{gate};  // named: an aggregate inside co_await is destroyed twice by GCC 12
    co_await waiter;
    Clock::current().cancel(limit);
    if (!current(alive, generation)) co_return true;
    if (gate->timedOut) {
        log::info(kWys, QStringLiteral("Paste error: the image was not stored within %1 ms").arg(EditorClipboard::kImageWaitMs));
        co_return false;
    }
    if (!gate->error.isEmpty()) {
        log::info(kWys, QStringLiteral("Paste error: %1").arg(gate->error));
        co_return false;
    }
    if (!gate->value) co_return true;
    static const QRegularExpression image(QStringLiteral(R"(!\[(.*?)\]\((.+?)\))"));
    const QRegularExpressionMatch m = image.match(*gate->value);
    if (m.hasMatch()) insertAsset(m.captured(1), m.captured(2), true, natural);
    co_return true;
}

QCoro::Task<bool> PasteChain::fileUriPaste(const kit::ClipboardContent& c, quint64 generation) {
    std::vector<QUrl> files(c.files.begin(), c.files.end());
    if (files.empty() && !c.plainText.trimmed().isEmpty()) files = paste::fileAddressesFromText(c.plainText);
    if (files.empty()) co_return false;
    const auto import = editor_.configuration().onImportAttachment;
    if (!import) co_return false;
    const std::weak_ptr<bool> alive = owner_.alive_;
    int inserted = 0, nodes = 0;
    for (const QUrl& url : files) {
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();
        const QFileInfo info(path);
        if (!info.isFile()) continue;  // gone since the copy: skipped quietly
        try {
            const std::optional<QString> address = co_await import(path);
            if (!current(alive, generation)) co_return true;
            if (!address || address->trimmed().isEmpty()) continue;
            const bool isImage = paste::isImageName(info.fileName(), paste::ImageNameRule::fileList);
            if (insertAsset(info.fileName(), address->trimmed(), isImage,
                            isImage ? imageSizeOfFile(path) : std::nullopt)) {
                ++inserted;
                nodes += nodes_;
            }
        } catch (const std::exception& e) {
            log::info(QStringLiteral("Paste"), QStringLiteral("File URI paste error: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    nodes_ = nodes;
    co_return inserted > 0;
}

bool PasteChain::canvasBlockPaste(const kit::ClipboardContent& c) {
    const std::optional<json::Object> data = paste::canvasBlockData(c.plainText.trimmed());
    if (!data) return false;
    CanvasMeta meta;
    meta.data = *data;
    const kit::AttributedText zws{QString(kZeroWidthSpace)};
    return splice({kit::ParagraphNode::create(kit::newNodeId(), zws, meta.metadata()),
                   kit::ParagraphNode::create(kit::newNodeId(), zws)});
}

QCoro::Task<bool> PasteChain::internalResourceTextPaste(const kit::ClipboardContent& c, quint64 generation) {
    const QString text = c.plainText.trimmed();
    if (text.isEmpty() || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) co_return false;
    const std::optional<paste::ResourceLine> line = paste::parseResourceLine(text);
    if (!line) co_return false;
    const std::weak_ptr<bool> alive = owner_.alive_;
    QString address = line->address;
    std::optional<QSize> natural;
    paste::InternalRichClipboard* holder = editor_.configuration().richClipboard;
    if (const auto bytes = holder ? holder->resourceBytes(c.plainText) : std::nullopt) {
        const QByteArray cached = bytes->value(line->address);
        natural = imageSizeOf(cached);
        const auto import = stagedImport(owner_.stagingFolder_, editor_.configuration());
        if (!cached.isEmpty() && import) {
            const std::optional<QString> moved = co_await paste::importCachedResourceBytes(cached, line->displayName, import);
            if (!current(alive, generation)) co_return true;
            if (moved) address = *moved;
        }
    }
    insertAsset(line->displayName, address, paste::isImageName(line->displayName, paste::ImageNameRule::attachmentLine),
                natural);
    co_return true;
}

QCoro::Task<bool> PasteChain::imageUrlPaste(const kit::ClipboardContent& c, quint64 generation) {
    const std::optional<QUrl> url = paste::imageAddressFromText(c.plainText);
    if (!url) co_return false;
    const auto import = stagedImport(owner_.stagingFolder_, editor_.configuration());
    if (!import) co_return false;  // nowhere to keep it: the address goes in as text
    const std::weak_ptr<bool> alive = owner_.alive_;
    QString caretNode;
    if (const auto& s = editor_.composer().selection()) caretNode = s->extent.nodeId;
    owner_.showToast(QStringLiteral("Downloading image…"), QStringLiteral("正在下载图片…"), QStringLiteral("emblem-downloads"), 30'000);
    const std::shared_ptr<EditorClipboard::Net> net = owner_.net_;
    net->downloader.beginPaste();
    std::optional<QByteArray> bytes = co_await net->downloader.downloadImage(*url);
    if (!current(alive, generation)) co_return true;
    owner_.hideToast();
    if (!bytes || bytes->isEmpty()) {
        owner_.showToast(QStringLiteral("Image download failed"), QStringLiteral("图片下载失败"), QStringLiteral("dialog-error"));
        co_return false;
    }
    if (!caretNode.isEmpty() && editor_.document().indexOf(caretNode) < 0) co_return false;
    const std::optional<QSize> natural = imageSizeOf(*bytes);
    const std::optional<QString> address = co_await net->downloader.storeImage(std::move(*bytes), *url, import);
    if (!current(alive, generation)) co_return true;
    if (!address) {
        owner_.showToast(QStringLiteral("Image download failed"), QStringLiteral("图片下载失败"), QStringLiteral("dialog-error"));
        co_return false;
    }
    insertAsset(fileNameOfUrl(*url), *address, true, natural);
    co_return true;
}

bool PasteChain::tsvTablePaste(const kit::ClipboardContent& c) {
    const std::optional<paste::TsvTable> table = paste::parseTsvTable(c.plainText);
    if (!table) return false;
    QVTableNode::Rows rows;
    rows.reserve(table->rows.size());
    for (const QStringList& row : table->rows) {
        std::vector<kit::AttributedText> cells;
        cells.reserve(std::size_t(row.size()));
        for (const QString& cell : row) cells.emplace_back(cell);
        rows.push_back(std::move(cells));
    }
    QVariantMap meta;
    if (!c.html.isEmpty()) {
        try {
            const auto merges = paste::extractMergedCells(c.html.toUtf8());
            json::Array kept;
            if (!merges.empty())
                for (const markdown::MergeRegion& r : merges.front())
                    if (r.startRow < int(rows.size()) && r.endRow < int(rows.size()) && r.startCol < table->cols &&
                        r.endCol < table->cols)
                        kept.push_back(json::Object{{"startRow", r.startRow}, {"startCol", r.startCol},
                                                    {"endRow", r.endRow}, {"endCol", r.endCol}});
            if (!kept.empty()) {
                log::info(QStringLiteral("TSV Paste"), QStringLiteral("Extracted %1 merge regions from HTML").arg(kept.size()));
                meta.insert(QStringLiteral("mergedCells"), variantFromJson(json::Value(std::move(kept))));
            }
        } catch (const std::exception& e) {
            log::info(QStringLiteral("TSV Paste"),
                      QStringLiteral("Failed to read HTML for merge info: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    return splice({QVTableNode::create(editor_.uniqueNodeId(), std::move(rows), {}, std::move(meta))});
}

QCoro::Task<bool> PasteChain::htmlPaste(const kit::ClipboardContent& c, quint64 generation) {
    if (c.html.isEmpty()) co_return false;
    if (!paste::hasRichHtmlMarkers(c.html)) {
        log::info(kWys, QStringLiteral("_handleHtmlPaste: skipped — no rich tags in %1 chars").arg(c.html.size()));
        co_return false;
    }
    log::info(kWys, QStringLiteral("_handleHtmlPaste: detected rich HTML (%1 chars)").arg(c.html.size()));
    const std::weak_ptr<bool> alive = owner_.alive_;
    const auto import = stagedImport(owner_.stagingFolder_, editor_.configuration());
    const std::shared_ptr<EditorClipboard::Net> net = owner_.net_;
    // Without a place to keep images, web images stay links and nothing is downloaded.
    auto* const downloader = import ? &net->downloader : nullptr;
    const paste::PasteResult result = co_await paste::pasteHtml(c.html, downloader, import);
    if (!current(alive, generation)) co_return true;
    if (!result.handled || result.blocks.empty()) {
        log::info(kWys, QStringLiteral("_handleHtmlPaste: handler returned ") + result.toString());
        co_return false;
    }
    // The conversion numbered its blocks on its own: this editor's ids replace them, captions
    // following their images.
    std::vector<kit::NodePtr> nodes = paste::relinkedForPaste(nodesFromBlocks(result.blocks, editor_.sideTables()),
                                                              [this] { return editor_.uniqueNodeId(); }, {});
    log::info(kWys, QStringLiteral("_handleHtmlPaste: inserting %1 nodes").arg(nodes.size()));
    co_return splice(std::move(nodes));
}

QCoro::Task<bool> PasteChain::internalRichClipboardPaste(const kit::ClipboardContent& c, quint64 generation) {
    paste::InternalRichClipboard* const holder = editor_.configuration().richClipboard;
    if (c.plainText.isEmpty() || !holder) co_return false;
    std::optional<std::vector<kit::NodePtr>> copied = holder->nodes(c.plainText);
    if (!copied) co_return false;
    const std::weak_ptr<bool> alive = owner_.alive_;
    QHash<QString, QString> moved;
    const auto bytes = holder->resourceBytes(c.plainText);
    const QString source = holder->sourceNoteId();
    const auto import = stagedImport(owner_.stagingFolder_, editor_.configuration());
    // Into another note the attachments come along: each is imported there.
    if (bytes && import && (source.isEmpty() || source != editor_.configuration().noteId)) {
        for (auto it = bytes->begin(); it != bytes->end(); ++it) {
            const std::optional<QString> address =
                co_await paste::importCachedResourceBytes(it.value(), paste::reimportName(it.key()), import);
            if (!current(alive, generation)) co_return true;
            if (address) moved.insert(it.key(), *address);
        }
    }
    std::vector<kit::NodePtr> nodes = paste::relinkedForPaste(*copied, [this] { return editor_.uniqueNodeId(); }, moved);
    if (nodes.empty()) co_return false;
    log::info(kWys, QStringLiteral("_handleInternalRichClipboardPaste: inserting %1 nodes").arg(nodes.size()));
    co_return splice(std::move(nodes));
}

// A table cut at the cell limit is told as the block cap is.
void PasteChain::showTableCut(const markdown::TableCuts& cuts) {
    const auto [en, zh] = markdown::tableCutTexts(cuts);
    owner_.showToast(en, zh, QStringLiteral("dialog-information"), kCapToastMs);
}

QCoro::Task<bool> PasteChain::markdownTextPaste(const kit::ClipboardContent& c, quint64 generation) {
    if (!paste::looksLikeMarkdown(c.plainText)) co_return false;
    if (c.plainText.size() < kLargeMarkdown) {
        markdown::TableCuts cuts;
        const bool spliced =
            splice(nodesFromBlocks(markdown::readMarkdown(c.plainText, editor_.nodeIds(), cuts), editor_.sideTables()));
        if (spliced && cuts) showTableCut(cuts);
        co_return spliced;
    }
    // A long text is read on a worker, with copies of the id sequence and the side tables,
    // while the loading card of a large note stands over the editor.
    const std::weak_ptr<bool> alive = owner_.alive_;
    struct Read {
        std::vector<kit::NodePtr> nodes;
        doc::NodeIdSource ids;
        DocumentSideTables side;
        markdown::TableCuts cuts;
    };
    const doc::NodeIdSource startIds = editor_.nodeIds();
    auto work = [text = c.plainText, ids = startIds]() mutable {
        Read r;
        r.nodes = nodesFromBlocks(markdown::readMarkdown(text, ids, r.cuts), r.side);
        r.ids = ids;
        return r;
    };
    ++largeReads_;
    editor_.body().setLoading(true, c.plainText.size());
    Read read = co_await runInWorker(std::move(work));
    const auto a = alive.lock();
    if (!a || !*a) co_return true;
    // A newer long paste still being read keeps the card up.
    if (--largeReads_ == 0) editor_.body().setLoading(false, 0);
    if (!current(alive, generation)) co_return true;
    // The sequence goes on from the read's ids unless the editor took ids meanwhile.
    doc::NodeIdSource now = editor_.nodeIds(), then = startIds;
    if (now.next() == then.next()) editor_.nodeIds() = read.ids;
    const int total = int(read.nodes.size());
    if (total > kMaxPastedBlocks) read.nodes.resize(std::size_t(kMaxPastedBlocks));
    DocumentSideTables& side = editor_.sideTables();
    for (const kit::NodePtr& n : read.nodes) {
        if (const auto r = read.side.taskReminder(n->id())) side.setTaskReminder(n->id(), r);
        if (const auto s = read.side.listStartNumber(n->id())) side.setListStartNumber(n->id(), s);
    }
    log::info(kWys, QStringLiteral("_handleMarkdownTextPaste: %1 characters read off the UI thread into %2 nodes")
                        .arg(c.plainText.size())
                        .arg(total));
    const bool spliced = splice(std::move(read.nodes));
    if (spliced && total > kMaxPastedBlocks) {
        const QLocale english(QLocale::English);
        const QString kept = english.toString(kMaxPastedBlocks), all = english.toString(total);
        owner_.showToast(QStringLiteral("Pasted the first %1 blocks of %2").arg(kept, all),
                         QStringLiteral("已粘贴前 %1 个块（共 %2 个）").arg(kept, all), QStringLiteral("dialog-information"),
                         kCapToastMs);
    }
    if (spliced && read.cuts) showTableCut(read.cuts);
    co_return spliced;
}

QCoro::Task<bool> PasteChain::mixedTextResourcePaste(const kit::ClipboardContent& c, quint64 generation) {
    if (!paste::isMixedResourceText(c.plainText)) co_return false;
    const std::weak_ptr<bool> alive = owner_.alive_;
    paste::InternalRichClipboard* const holder = editor_.configuration().richClipboard;
    const auto bytes = holder ? holder->resourceBytes(c.plainText) : std::nullopt;
    const auto import = stagedImport(owner_.stagingFolder_, editor_.configuration());
    std::vector<kit::NodePtr> nodes;
    for (const QString& raw : c.plainText.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) continue;
        const std::optional<paste::ResourceLine> resource = paste::parseResourceLine(line);
        if (!resource) {
            nodes.push_back(kit::ParagraphNode::create(editor_.uniqueNodeId(), kit::AttributedText(line)));
            continue;
        }
        QString address = resource->address;
        const QByteArray cached = bytes ? bytes->value(resource->address) : QByteArray();
        if (!cached.isEmpty() && import) {
            const std::optional<QString> movedTo = co_await paste::importCachedResourceBytes(cached, resource->displayName, import);
            if (!current(alive, generation)) co_return true;
            if (movedTo) address = *movedTo;
        }
        const bool isImage = paste::isImageName(resource->displayName, paste::ImageNameRule::mixedLines);
        for (kit::NodePtr& n :
             owner_.assetNodes(resource->displayName, address, isImage, std::nullopt, imageSizeOf(cached)))
            nodes.push_back(std::move(n));
        // An attachment card's own caret paragraph is not wanted between lines.
        if (nodes.size() >= 2 && nodes.back()->hasText() && nodes.back()->text()->text() == QString(kZeroWidthSpace) &&
            AssetBlockMeta::marks(*nodes[nodes.size() - 2]))
            nodes.pop_back();
    }
    if (nodes.empty()) co_return false;
    if (AssetBlockMeta::marks(*nodes.back()))
        nodes.push_back(kit::ParagraphNode::create(editor_.uniqueNodeId(), kit::AttributedText(QString(kZeroWidthSpace))));
    log::info(kWys, QStringLiteral("_handleMixedTextResourcePaste: inserting %1 nodes").arg(nodes.size()));
    co_return splice(std::move(nodes));
}

}  // namespace skerrow::rich
