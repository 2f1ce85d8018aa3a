#include "widgets/rich_doc_editor/editor_clipboard.h"
#include "widgets/rich_doc_editor/editor_body.h"
#include "widgets/rich_doc_editor/embedded_blocks.h"
#include "widgets/rich_doc_editor/task_reminder.h"
#include "widgets/rich_doc_editor/selection_toolbar.h"
#include "widgets/rich_doc_editor/slash_menu.h"
#include "widgets/rich_doc_editor/find_replace.h"
#include "widgets/rich_doc_editor/list_start_numbers.h"
#include "widgets/rich_doc_editor/inline_formats.h"
#include "widgets/rich_doc_editor/format_calls.h"
#include "widgets/rich_doc_editor/block_toggles.h"

#include "config/s.h"
#include "core/editor/blocks/block_kinds.h"
#include "core/paste/copy_text.h"
#include "core/paste/internal_rich_clipboard.h"
#include "models/document/resource_urls.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/editor_kit/editor_view.h"
#include "widgets/rich_doc_editor/editor_context_menu.h"
#include "widgets/rich_doc_editor/formatting_tools.h"
#include "widgets/rich_doc_editor/math_editing.h"
#include "widgets/rich_doc_editor/paste_chain.h"
#include "widgets/rich_doc_editor/paste_splice.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"

#include <QBuffer>
#include <QClipboard>
#include <QImageReader>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QMimeData>

namespace skerrow::rich {

namespace {

const QString kCopyTag = QStringLiteral("Copy");
constexpr QChar kZeroWidthSpace(0x200B);

bool isVaultAddress(const QString& address) {
    return address.startsWith(QLatin1String("att://")) || address.startsWith(QLatin1String("attachment://")) ||
           address.startsWith(QLatin1String("qv://asset/"));
}

// Resolves the attachments of a copy and keeps it, unless a newer copy began meanwhile.
QCoro::Task<void> captureInto(paste::InternalRichClipboard* holder, quint64 capture, paste::RichCopy copy,
                              std::function<QCoro::Task<std::optional<QByteArray>>(QString)> resolve) {
    QStringList addresses;
    for (const kit::NodePtr& n : copy.nodes)
        for (const QString& a : paste::resourceAddressesOf(*n))
            if (isVaultAddress(a) && !addresses.contains(a)) addresses << a;
    for (const QString& address : addresses) {
        try {
            if (!resolve) throw StateError(QStringLiteral("no resource resolver"));
            const std::optional<QByteArray> bytes = co_await resolve(address);
            if (bytes && !bytes->isEmpty()) copy.resources.insert(address, *bytes);
        } catch (const std::exception& e) {
            log::info(kCopyTag, QStringLiteral("Failed to resolve resource %1: %2").arg(address, QString::fromUtf8(e.what())));
        }
    }
    holder->store(capture, std::move(copy));
}

}  // namespace

EditorClipboard::EditorClipboard(RichDocEditor& editor)
    : editor_(editor),
      net_(std::make_shared<Net>(paste::PasteImageDownloader::Limits{})),
      chain_(std::make_unique<PasteChain>(editor, *this)),
      menu_(std::make_unique<EditorContextMenu>()) {
}

EditorClipboard::~EditorClipboard() {
    *alive_ = false;
    net_->downloader.cancel();
}

void EditorClipboard::setDownloadLimits(const paste::PasteImageDownloader::Limits& limits) {
    net_->downloader.cancel();
    net_ = std::make_shared<Net>(limits);
}

void EditorClipboard::attachView(kit::DocumentEditorView& view) {
    view_ = &view;
    view.pasteHandler = [this](const kit::ClipboardContent& content) {
        pasteContent(content);
        return true;
    };
    view.copyHandler = [this] {
        copy();
        return true;
    };
    // The key's cut is the toolkit's own: no toast.
    view.cutHandler = [this] {
        cut(false);
        return true;
    };
    view.viewport()->installEventFilter(this);
    // The menu key and Shift+F10 go to the focused scroll area, not its viewport.
    view.installEventFilter(this);
}

bool EditorClipboard::eventFilter(QObject* watched, QEvent* event) {
    // Shift+F10 is the menu key's twin: the toolkit turns only the menu key into a context
    // menu event, so this one is made here, at the caret, and takes the same road.
    if (event->type() == QEvent::KeyPress && view_ && (watched == view_->viewport() || watched == view_)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier) {
            QWidget* target = static_cast<QWidget*>(watched);
            const QPoint at = target->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
            QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, target->mapToGlobal(at), key->modifiers());
            QCoreApplication::sendEvent(target, &menu);
            return true;
        }
    }
    if (event->type() == QEvent::ContextMenu && view_ && (watched == view_->viewport() || watched == view_)) {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        // A block that took the click itself opens its own menu.
        if (menuEvent->reason() == QContextMenuEvent::Mouse && std::exchange(skipNextEditorTap(), false)) return true;
        // The menu key on a selected block that hosts a widget (a picture) opens that block's menu;
        // a block that registered a menu opener opens that one.
        const auto& sel = editor_.composer().selection();
        if (menuEvent->reason() == QContextMenuEvent::Keyboard && sel && sel->base.nodeId == sel->extent.nodeId) {
            if (const EmbeddedBlocks::MenuOpener* open = editor_.embeddedBlocks().menuOpener(sel->extent.nodeId)) {
                const kit::BlockComponent* c = view_->documentLayout().componentOf(sel->extent.nodeId);
                QWidget* w = c ? c->hostedWidget() : nullptr;
                (*open)(w ? QPointF(w->mapToGlobal(w->rect().center())) : QPointF(menuEvent->globalPos()));
                return true;
            }
            const kit::BlockComponent* c = view_->documentLayout().componentOf(sel->extent.nodeId);
            if (QWidget* w = c ? c->hostedWidget() : nullptr) {
                QContextMenuEvent forwarded(QContextMenuEvent::Keyboard, w->rect().center(), w->mapToGlobal(w->rect().center()));
                forwarded.ignore();
                QCoreApplication::sendEvent(w, &forwarded);
                if (forwarded.isAccepted()) return true;
            }
        }
        showContextMenu(menuEvent->globalPos());
        return true;
    }
    return QObject::eventFilter(watched, event);
}

QColor EditorClipboard::paperColor() const {
    const QString hex = editor_.configuration().paperColorHex;
    const QColor c = hex.isEmpty() ? QColor() : QColor::fromString(hex);
    return c.isValid() ? c : editor_.palette().color(QPalette::Base);
}

void EditorClipboard::showToast(const QString& en, const QString& zh, const QString& iconName, qint64 durationMs) {
    const QString message = localizedOrEnglish(en, zh);
    EditorToast::show(&editor_, message, iconName, paperColor(), durationMs);
    emit toastShown(message);
}

QString EditorClipboard::toastMessage() const { return EditorToast::current(&editor_); }

void EditorClipboard::hideToast() { EditorToast::hide(&editor_); }

void EditorClipboard::showContextMenu(const QPoint& globalPos) {
    if (!view_) return;
    editor_.formattingTools().toolbar().holdOffForContextMenu();
    view_->setFocus();
    const auto& sel = editor_.composer().selection();
    EditorContextMenu::Model m;
    m.hasSelection = sel && !sel->isCollapsed();
    m.canPaste = EditorContextMenu::clipboardCanPaste();
    if (sel && sel->extent.isText())
        if (const kit::NodePtr n = editor_.document().nodeById(sel->extent.nodeId); n && n->kind() == kit::NodeKind::paragraph)
            m.headingLevel = RichDocEditor::headingLevelOf(*n).value_or(0);
    if (sel)
        if (const auto item = std::dynamic_pointer_cast<const kit::ListItemNode>(editor_.document().nodeById(sel->base.nodeId));
            item && item->listType() == kit::ListType::ordered)
            m.orderedItemHasStart = editor_.sideTables().listStartNumber(item->id()).has_value();
    if (sel && editor_.configuration().onShowTaskDueDialog)
        if (const kit::NodePtr n = editor_.document().nodeById(sel->base.nodeId); n && n->kind() == kit::NodeKind::task)
            m.taskHasReminder = editor_.sideTables().taskReminder(n->id()).has_value();
    const ActiveStyles styles = formatcalls::activeStyles(editor_);
    m.activeHighlight = styles.highlightHex;
    m.activeTextColor = styles.textColorHex;
    m.activeFontScale = styles.fontScale;
    m.recentHighlights = editor_.inlineFormats().recentHighlightColors();
    m.recentTextColors = editor_.inlineFormats().recentTextColors();
    const RichDocEditorConfig& c = editor_.configuration();
    m.canExport = bool(c.onExport);
    m.canPrint = bool(c.onPrint);
    m.canShowHistory = bool(c.onShowHistory);
    m.aiAvailable = c.onAiMenuAction && c.aiMenuAvailable && c.aiMenuAvailable();
    m.aiMaySend = !c.aiBlocked();

    EditorContextMenu::Actions a;
    QPointer<EditorClipboard> self = this;
    QPointer<RichDocEditor> ed(&editor_);
    a.cut = [self] { if (self) self->cut(); };
    a.copy = [self] { if (self) self->copy(); };
    a.paste = [self] { if (self) self->paste(); };
    a.pasteAsPlainText = [self] { if (self) self->pasteAsPlainText(); };
    a.format = [ed](const QString& id) {
        if (!ed) return;
        if (id == QLatin1String("clear")) formatcalls::clearInline(*ed);
        else if (id == QLatin1String("code")) {
            if (ed->configuration().onInlineCode) ed->configuration().onInlineCode();
            else formatcalls::toggleNamed(*ed, QStringLiteral("inline_code"));
        } else formatcalls::toggleNamed(*ed, id);
    };
    // A chosen colour becomes the most recent one; clearing leaves the recent list alone.
    a.highlight = [ed](std::optional<QString> hex) {
        if (!ed) return;
        if (hex) pushRecentColor(ed->inlineFormats().recentHighlightColors(), *hex);
        formatcalls::highlight(*ed, hex ? std::optional<QString>(QLatin1Char('#') + *hex) : std::nullopt);
    };
    a.textColor = [ed](std::optional<QString> hex) {
        if (!ed) return;
        if (hex) pushRecentColor(ed->inlineFormats().recentTextColors(), *hex);
        formatcalls::textColor(*ed, hex ? std::optional<QString>(QLatin1Char('#') + *hex) : std::nullopt);
    };
    a.fontSize = [ed](double scale) { if (ed) formatcalls::fontScale(*ed, scale); };
    a.heading = [ed](int level) {
        if (!ed) return;
        if (ed->configuration().onSetHeading) ed->configuration().onSetHeading(level);
        else setHeading(*ed, level);
    };
    a.paragraph = [ed](const QString& id) {
        if (!ed) return;
        const RichDocEditorConfig& cfg = ed->configuration();
        auto viaHost = [](const std::function<void()>& host, const std::function<void()>& own) { host ? host() : own(); };
        RichDocEditor& e = *ed;
        if (id == QLatin1String("bullet")) viaHost(cfg.onToggleBullet, [&] { toggleUnorderedList(e); });
        else if (id == QLatin1String("ordered")) viaHost(cfg.onToggleOrdered, [&] { toggleOrderedList(e); });
        else if (id == QLatin1String("task")) viaHost(cfg.onToggleTask, [&] { toggleTask(e); });
        else if (id == QLatin1String("quote")) viaHost(cfg.onToggleQuote, [&] { toggleBlockquote(e); });
        else if (id == QLatin1String("fold")) { if (cfg.onInsertFold) cfg.onInsertFold(); }
        else if (id.startsWith(QLatin1String("align-"))) e.formattingTools().toolbar().setAlign(id.mid(6));
    };
    // Each insert goes to the host's callback; the editor's own where it has one.
    const std::map<QString, std::function<void()>> inserts = {
        {QStringLiteral("link"), [ed] { if (ed) ed->formattingTools().insertUniversalLink(); }},
        {QStringLiteral("image"), c.onInsertImage},
        {QStringLiteral("inline-code"), c.onInlineCode ? c.onInlineCode : std::function<void()>([ed] { if (ed) formatcalls::toggleNamed(*ed, QStringLiteral("inline_code")); })},
        {QStringLiteral("hr"), [ed] { if (ed) ed->insertHorizontalRule(); }},
        {QStringLiteral("table"), c.onInsertTable},
        {QStringLiteral("code-block"), c.onInsertCodeBlock ? c.onInsertCodeBlock : std::function<void()>([ed] { if (ed) toggleCodeBlock(*ed); })},
        {QStringLiteral("attachment"), c.onInsertAttachment},
        // Both formula entries open the formula dialog; the symbol panel has its own button.
        {QStringLiteral("math"), [ed] { if (ed) (void)ed->math().openFormulaEditorFromMenu(); }},
        {QStringLiteral("formula-editor"), [ed] { if (ed) (void)ed->math().openFormulaEditorFromMenu(); }},
        {QStringLiteral("diagram"), c.onInsertDiagram},
        {QStringLiteral("whiteboard"), c.onInsertCanvas},
        {QStringLiteral("drawing"), c.onInsertInkCanvas},
        {QStringLiteral("decorations"), c.onInsertSticker},
    };
    a.canInsert = [inserts](const QString& id) {
        const auto it = inserts.find(id);
        return it != inserts.end() && bool(it->second);
    };
    a.insert = [inserts](const QString& id) {
        if (const auto it = inserts.find(id); it != inserts.end() && it->second) it->second();
    };
    a.listStart = [ed, sel](std::optional<int> start) {
        if (ed && sel) setListStartNumber(*ed, sel->base.nodeId, start);
    };
    a.listStartDialog = [ed, sel] {
        if (ed && sel) showListStartDialog(*ed, sel->base.nodeId);
    };
    a.taskReminder = [ed, sel] {
        if (!ed || !sel) return;
        auto t = handleSetTaskReminder(*ed, sel->base.nodeId);
        Q_UNUSED(t);
    };
    a.note = [ed](const QString& id) {
        if (!ed) return;
        const RichDocEditorConfig& cfg = ed->configuration();
        if (id == QLatin1String("find")) {
            if (cfg.onFind) cfg.onFind();
            else ed->find().open(true);
        } else if (id == QLatin1String("print") && cfg.onPrint) cfg.onPrint();
        else if (id == QLatin1String("export") && cfg.onExport) cfg.onExport();
        else if (id == QLatin1String("history") && cfg.onShowHistory) cfg.onShowHistory();
    };
    a.ai = [ed](const QString& id) {
        if (ed && ed->configuration().onAiMenuAction) ed->configuration().onAiMenuAction(id);
    };
    menu_->show(view_, globalPos, m, paperColor(), a);
}

// ---- paste -----------------------------------------------------------------------------------

void EditorClipboard::paste() {
    pasteContent(kit::ClipboardReader::read(QGuiApplication::clipboard()->mimeData()));
}

void EditorClipboard::pasteContent(kit::ClipboardContent content) {
    if (!editor_.editorReady() || content.isEmpty()) return;
    // A paste still running is given up: its downloads end now and it inserts nothing.
    ++generation_;
    net_->downloader.cancel();
    editor_.pushHistorySnapshot(QStringLiteral("paste"));
    chain_->run(std::move(content), generation_);
}

void EditorClipboard::pasteAsPlainText() {
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty() || !editor_.editorReady()) return;
    ++generation_;
    net_->downloader.cancel();
    insertPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    emit pasted(QStringLiteral("PlainText"), 0);
}

void EditorClipboard::insertPlainText(const QString& text) {
    if (!text.isEmpty()) editor_.insertPlainTextAtCaret(text);
}

// ---- copy and cut ----------------------------------------------------------------------------

void EditorClipboard::captureRichCopy(const kit::DocumentSelection& selection, const QString& text) {
    paste::InternalRichClipboard* holder = editor_.configuration().richClipboard;
    if (!holder) return;
    const quint64 capture = holder->beginCapture();
    paste::RichCopy copy;
    copy.text = text;
    copy.sourceNoteId = editor_.configuration().noteId;
    copy.nodes = paste::nodesForCopy(editor_.document(), selection);
    captureInto(holder, capture, std::move(copy), editor_.configuration().onImageResolve);
}

bool EditorClipboard::copy(bool withToast) {
    if (view_ && !view_->hasFocus()) view_->setFocus();
    const auto sel = editor_.composer().selection();
    if (!sel || sel->isCollapsed()) {
        if (withToast) showToast(QStringLiteral("Select text to copy first"), QStringLiteral("请先选择要复制的文本"), QStringLiteral("edit-copy"));
        return false;
    }
    const std::optional<QString> text = paste::plainTextFromSelection(editor_.document(), *sel);
    if (!text) return false;
    // Plain text only: the blocks travel in the rich copy, so that our own copy is never
    // read back as foreign HTML.
    QGuiApplication::clipboard()->setText(*text);
    emit clipboardWritten(*text);
    if (withToast) showToast(QStringLiteral("Copied to clipboard"), QStringLiteral("已复制到剪贴板"), QStringLiteral("edit-copy"));
    captureRichCopy(*sel, *text);
    return true;
}

bool EditorClipboard::cut(bool withToast) {
    if (view_ && !view_->hasFocus()) view_->setFocus();
    const auto sel = editor_.composer().selection();
    if (!sel || sel->isCollapsed()) {
        if (withToast) showToast(QStringLiteral("Select text to cut first"), QStringLiteral("请先选择要剪切的文本"), QStringLiteral("edit-cut"));
        return false;
    }
    if (const std::optional<QString> text = paste::plainTextFromSelection(editor_.document(), *sel)) {
        QGuiApplication::clipboard()->setText(*text);
        emit clipboardWritten(*text);
        // Cut blocks paste back whole, as copied ones do.
        captureRichCopy(*sel, *text);
    }
    editor_.pushHistorySnapshot(QStringLiteral("cut"), true);
    // Only the selection goes: formats outside it stay, and a cut inside a code, math or
    // diagram text leaves the rest of the block.
    if (const auto clamped = editor_.document().clamp(*sel)) {
        editor_.kitEditor().execute(kit::DeleteContentRequest{*clamped});
        ensureTrailingCaretParagraph(editor_);
    }
    if (withToast) showToast(QStringLiteral("Cut to clipboard"), QStringLiteral("已剪切到剪贴板"), QStringLiteral("edit-cut"));
    return true;
}

// ---- attachments -----------------------------------------------------------------------------

double newImageWidth(std::optional<QSize> natural) {
    if (!natural || natural->width() <= 0 || natural->height() <= 0) return kNewImageWidth;
    return std::min(kNewImageWidth, double(natural->width()));
}

std::optional<QSize> imageSizeOf(const QByteArray& bytes) {
    if (bytes.isEmpty()) return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    return size.isValid() && !size.isEmpty() ? std::optional<QSize>(size) : std::nullopt;
}

std::optional<QSize> imageSizeOfFile(const QString& path) {
    QImageReader reader(path);
    const QSize size = reader.size();
    return size.isValid() && !size.isEmpty() ? std::optional<QSize>(size) : std::nullopt;
}

std::vector<kit::NodePtr> EditorClipboard::assetNodes(const QString& displayName, const QString& address, bool isImage,
                                                      std::optional<qint64> sizeBytes, std::optional<QSize> natural) {
    if (isImage) {
        const QString id = editor_.uniqueNodeId();
        const QVariantMap imageMeta{{key::width, newImageWidth(natural)},
                                    {key::align, QStringLiteral("left")},
                                    {kit::meta::blockType, QVariant::fromValue(kit::Attribution::named(kit::blocktype::image))}};
        ImageCaptionMeta caption{id};
        return {kit::ImageNode::create(id, address, QString(), imageMeta),
                kit::ParagraphNode::create(editor_.uniqueNodeId(), {}, caption.metadata())};
    }
    AssetBlockMeta meta{address, doc::guessMimeFromName(displayName), sizeBytes};
    const QString name = displayName.isEmpty() ? QString(kZeroWidthSpace) : displayName;
    return {kit::ParagraphNode::create(editor_.uniqueNodeId(), kit::AttributedText(name), meta.metadata()),
            kit::ParagraphNode::create(editor_.uniqueNodeId(), kit::AttributedText(QString(kZeroWidthSpace)))};
}

bool EditorClipboard::insertAsset(const QString& displayName, const QString& address, bool isImage,
                                  std::optional<qint64> sizeBytes, std::optional<QSize> natural) {
    if (!editor_.editorReady() || address.trimmed().isEmpty()) return false;
    editor_.pushHistorySnapshot(isImage ? QStringLiteral("insertImage") : QStringLiteral("insertAssetBlock"));
    if (!editor_.composer().selection()) {
        const auto body = editor_.bodyNodes();
        if (body.empty()) return false;
        editor_.composer().setSelection(kit::DocumentSelection::collapsed(editor_.document().endOf(body.back())));
    }
    return !insertParsedNodesAtCaret(editor_, assetNodes(displayName, address.trimmed(), isImage, sizeBytes, natural))
                .isEmpty();
}

}  // namespace skerrow::rich
