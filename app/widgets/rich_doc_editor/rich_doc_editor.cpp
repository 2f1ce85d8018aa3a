#include "widgets/rich_doc_editor/ai_writing.h"
#include "widgets/rich_doc_editor/inline_completion.h"
#include "widgets/rich_doc_editor/latex_preview.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"
#include "widgets/rich_doc_editor/table_host.h"
#include "widgets/rich_doc_editor/link_menus.h"
#include "widgets/rich_doc_editor/link_opening.h"
#include "widgets/rich_doc_editor/embedded_blocks.h"
#include "widgets/rich_doc_editor/math_editing.h"
#include "widgets/rich_doc_editor/typeset_math_renderer.h"

#include "config/s.h"
#include "core/editor/blocks/block_writer.h"
#include "core/editor/blocks/draft_reader.h"
#include "core/editor/blocks/text_style_attributions.h"
#include "utils/color_utils.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/rich_doc_editor/block_drag_support.h"
#include "widgets/rich_doc_editor/block_moves.h"
#include "widgets/rich_doc_editor/editor_body.h"
#include "widgets/rich_doc_editor/editor_style_sheet.h"
#include "widgets/rich_doc_editor/history_key_actions.h"
#include "widgets/rich_doc_editor/inline_styler.h"
#include "widgets/blocks/collapsible_block.h"
#include "widgets/rich_doc_editor/note_block_wiring.h"
#include "widgets/rich_doc_editor/placeholder_blocks.h"
#include "widgets/rich_doc_editor/editor_keys.h"
#include "widgets/rich_doc_editor/find_replace.h"
#include "widgets/rich_doc_editor/slash_menu.h"
#include "widgets/rich_doc_editor/inline_formats.h"
#include "widgets/rich_doc_editor/word_count.h"
#include "widgets/editor_kit/rule_unit_snapper.h"
#include "widgets/rich_doc_editor/formatting_tools.h"
#include "widgets/rich_doc_editor/editor_clipboard.h"
#include "widgets/rich_doc_editor/wys_controller.h"
#include "core/editor/blocks/block_kinds.h"
#include "utils/owned_coroutine.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QScrollBar>
#include <cmath>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace skerrow::rich {

namespace {

const QString kTag = QStringLiteral("RichDocEditor");
constexpr QChar kZeroWidthSpace(0x200B);

QColor colorOr(const QString& hex, const QColor& fallback) {
    const QColor c = hex.isEmpty() ? QColor() : QColor::fromString(hex);
    return c.isValid() ? c : fallback;
}

bool isPlainParagraph(const kit::Node& n) {
    if (n.kind() != kit::NodeKind::paragraph) return false;
    const QString type = n.blockType();
    return type.isEmpty() || type == kit::blocktype::paragraph;
}

// Longer paragraphs are never rule lines worth a look on every key.
constexpr int kRuleLineLimit = 1000;

bool isRuleText(const QString& text) {
    static const QRegularExpression re(QStringLiteral(R"(^(?:-{3,}|\*{3,}|_{3,})$)"));
    return re.match(text).hasMatch();
}

bool isHeaderOrFooter(const kit::Node& n) { return isNoteHeaderOrFooter(n); }

}  // namespace

RichDocEditor::RichDocEditor(RichDocEditorConfig config, QWidget* parent)
    : QWidget(parent),
      config_(std::move(config)),
      guard_([this] {
          CursorGuard::Host h;
          h.document = [this] { return document_.get(); };
          h.composer = [this] { return composer_.get(); };
          h.caretSuppressed = [this] { return suppressEditorCaret_; };
          h.focusHeaderTitle = [this] {
              if (!config_.onFocusTitle) return false;
              config_.onFocusTitle();
              return true;
          };
          return h;
      }()),
      history_([this] {
          SnapshotHistory::Host h;
          h.bodyNodes = [this]() -> const std::vector<kit::NodePtr>& {
              if (!headerOffset() && !config_.footerNode) return document_->nodes();
              bodyScratch_ = bodyNodes();
              return bodyScratch_;
          };
          h.sideTables = [this]() -> const DocumentSideTables& { return side_; };
          h.selection = [this] { return composer_ ? composer_->selection() : std::nullopt; };
          h.scrollOffset = [this] { return view_ ? view_->scrollTarget() : 0.0; };
          h.restore = [this](const DocSnapshot& s) { restoreSnapshot(s); };
          h.publish = [this](WysUndoState s) { publishUndo(s); };
          h.modifierHeld = [this] {
              return view_ && (view_->keysHeld().contains(kit::DocumentEditorView::keyLeftControl) ||
                               view_->keysHeld().contains(kit::DocumentEditorView::keyRightControl));
          };
          return h;
      }()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setFocusPolicy(Qt::StrongFocus);
    PlatformUndoBridge::watchFocus();
    tableHost_ = std::make_unique<RichDocTableHost>(*this);
    formats_ = std::make_unique<InlineFormats>(*this);
    keys_ = std::make_unique<EditorKeys>(*this);
    find_ = new FindReplace(*this);
    tools_ = std::make_unique<FormattingTools>(*this);
    slash_ = std::make_unique<SlashMenu>(*this);
    clipboard_ = std::make_unique<EditorClipboard>(*this);
    linkMenus_ = new LinkMenus(*this);
    body_ = new EditorBody(*this, [this] {
        EditorBody::Host h;
        h.fixedPageMode = [this] { return config_.fixedPageMode; };
        h.ink = [this] { return colorOr(config_.fontColorHex, palette().color(QPalette::Text)); };
        h.page = [this] { return colorOr(config_.paperColorHex, palette().color(QPalette::Base)); };
        h.formatPainterArmed = [this] { return tools_ && tools_->painter().manager().armed(); };
        h.linkMenuOpen = [this] { return linkMenus_ && linkMenus_->menuOpen(); };
        h.linkClicked = [this](QPointF at, QPoint global) {
            if (!view_) return;
            if (const auto link = linkMenus_->linkAtViewport(at)) {
                body_->dismissLinkPreview();
                linkMenus_->showMenu(*link, global);
            }
        };
        h.queryNotePreview = ownedCoroutine([this](QString target) -> QCoro::Task<std::optional<QString>> {
            if (!config_.onQueryNotePreview) co_return std::nullopt;
            co_return co_await config_.onQueryNotePreview(std::move(target));
        });
        h.zoomStep = [this](double dy) { if (config_.onZoomStep) config_.onZoomStep(dy); };
        h.pinchStart = [this] { if (config_.onPinchStart) config_.onPinchStart(); };
        h.pinchUpdate = [this](double scale) { if (config_.onPinchUpdate) config_.onPinchUpdate(scale); };
        h.pinchEnd = [this] { if (config_.onPinchEnd) config_.onPinchEnd(); };
        h.suppressToolbar = [this](bool on) {
            if (!tools_) return;
            tools_->toolbar().setSuppressedForContextMenu(on);
            if (on) tools_->toolbar().remove();
        };
        return h;
    }());
    // After the formatting tools: the body's cursors come after theirs.
    connect(this, &RichDocEditor::documentBuilt, body_, [this] {
        if (view_) body_->attach(*view_);
    });
    blockDrag_ = std::make_unique<BlockDragSupport>(*this);
    aiWriting_ = new AiWriting(*this);
    completion_ = new InlineCompletion(*this, *aiWriting_);
    latex_ = new LatexPreview(*this);
    // A formula typeset: the blocks showing it lay out again, the others stay as they are.
    new TypesetRelayout(this, [this](const QSet<QString>& keys) {
        if (!view_) return;
        for (const QString& id : blocksShowingFormulas(document(), keys)) view_->refreshBlock(id);
    });
    keys_->hooks().dismissAiSuggestion = [this] {
        if (!aiWriting_->suggestionOpen()) return false;
        aiWriting_->closeSuggestion();
        return true;
    };
    // A new document: the open suggestion, ghost text and card belonged to the old one.
    connect(this, &RichDocEditor::documentBuilt, completion_, [this] {
        aiWriting_->closeSuggestion();
        completion_->dismiss();
        latex_->dismissNow();
        if (view_) completion_->attach();
    });
    embedded_ = std::make_unique<EmbeddedBlocks>(*this);
    math_ = std::make_unique<MathEditing>(*this);
    setUp();
}

RichDocEditor::~RichDocEditor() {
    *alive_ = false;
    delete latex_;
    delete completion_;
    delete aiWriting_;
    slash_.reset();
    math_.reset();
    blockDrag_.reset();
    tools_.reset();
    if (timer_) timer_->stop();
    if (config_.controller) config_.controller->detach(this);
    if (document_ && docListener_) document_->removeListener(docListener_);
    if (composer_ && selectionListener_) composer_->removeListener(selectionListener_);
    loadTask_.reset();
    clipboard_.reset();
    // The view refers to the editor: it goes first, after the body has let go of it.
    if (body_) body_->detach();
    if (view_) view_->removeEventFilter(this);
    delete view_;
    view_ = nullptr;
    editor_.reset();
    composer_.reset();
    document_.reset();
}

void RichDocEditor::setUp() {
    runtimeFontSize_ = std::clamp(config_.fontSize, 2.0, 128.0);
    assembler_ = std::make_unique<DraftAssembler>(side_);
    wordCounter_ = std::make_unique<DocumentWordCounter>();

    MarkdownLoadPath::Host lh;
    lh.isMounted = [alive = std::weak_ptr<bool>(alive_)] { auto a = alive.lock(); return a && *a; };
    lh.contentGeneration = [this] { return loadGen_; };
    lh.install = [this](std::vector<kit::NodePtr> nodes) { installNodes(std::move(nodes), !asyncLoading_); };
    lh.loadingChanged = [this](bool loading, const QString& text) {
        asyncLoading_ = loading;
        assembler_->setDeferredLoading(loading);
        body_->setLoading(loading, text.size());
        if (loading) lastExportedMarkdown_ = text;
        if (!loading) afterFrame([this] {
            pushHistorySnapshot(QStringLiteral("init"));
            if (config_.forceInitialDraftEmit) emitInitialDraft();
        });
    };
    lh.firstLineIndent = config_.firstLineIndent;
    loadPath_ = std::make_unique<MarkdownLoadPath>(lh, side_);

    DraftEmissionTimer::Host th;
    th.isMounted = [alive = std::weak_ptr<bool>(alive_)] { auto a = alive.lock(); return a && *a; };
    th.isReloading = [this] { return externalReloadInFlight_ || asyncLoading_; };
    th.undoPhaseIdle = [this] { return history_.phase() == UndoPhase::idle; };
    th.hasFocus = [this] { return isFocusWithinThisEditor(); };
    th.caretParagraphText = [this]() -> std::optional<QString> {
        if (!composer_ || !composer_->selection()) return std::nullopt;
        const kit::NodePtr n = document_->nodeById(composer_->selection()->extent.nodeId);
        if (!n || n->kind() != kit::NodeKind::paragraph) return std::nullopt;
        return n->text()->text();
    };
    th.nodeCount = [this] { return document_ ? document_->nodeCount() : 0; };
    th.documentGeneration = [this] { return docGeneration_; };
    th.assemble = [this](bool force) -> std::optional<doc::DraftResult> {
        if (!document_) return std::nullopt;
        // A tick while a large document is still taken in slices waits for the last slice (the
        // change stays pending) rather than writing every block at once; flushes still emit.
        if (warmingUp_ && !force) return std::nullopt;
        // A table cell being edited is saved with its text as typed so far.
        if (auto open = tableHost_->withOpenCellTexts(document_->nodes())) {
            const kit::Document typed(std::move(*open));
            return assembler_->assemble(typed, force);
        }
        return assembler_->assemble(*document_, force);
    };
    th.onDraftPayload = [this](const doc::DraftResult& r) {
        // Exporting 5,000 blocks to Markdown costs more than the draft: done when asked.
        exportStale_ = true;
        draftSinceBuild_ = true;
        if (config_.onDraftPayloadChanged) config_.onDraftPayloadChanged(r);
        emit draftEmitted(emitReason_.isEmpty() ? QStringLiteral("tick") : emitReason_);
        emitReason_.clear();
    };
    th.typingSnapshot = [this] {
        history_.maybeAutoSnapshotOnTyping();
        history_.publish();  // a changed draft: something to undo
        if (history_.typingSnapshotPending()) afterFrame([this] { history_.runPendingTypingSnapshot(); });
    };
    th.refreshWordCount = [this] {
        // While a large document is taken in slices, the last slice tells the count.
        if (!config_.onWordCountChanged || !document_ || warmingUp_) return;
        const int words = wordCounter_->count(bodyNodes());
        if (words == lastWordCount_) return;
        lastWordCount_ = words;
        config_.onWordCountChanged(words);
    };
    timer_ = std::make_unique<DraftEmissionTimer>(th);
    // The count is told once the document stands, before any edit.
    connect(this, &RichDocEditor::documentBuilt, this, [this] {
        if (timer_) timer_->refreshWordCount();
    });

    loadInitialContent();
    // The base to undo back to exists before any command can reach the editor.
    if (!asyncLoading_) pushHistorySnapshot(QStringLiteral("init"));
    if (config_.controller) config_.controller->attach(this);
    afterFrame([this] {
        history_.publish();
        emitInitialDraft();
    });
    timer_->start();
}

void RichDocEditor::loadInitialContent() {
    // Read once: the editor's nodes hold it from here on, and a long note's map is let go of.
    std::shared_ptr<const json::Object> draft = std::move(config_.initialDraftMap);
    if (!draft && config_.initialDraftJson) {
        try {
            draft = std::make_shared<const json::Object>(json::parseObject(*config_.initialDraftJson));
        } catch (const AppError& e) {
            log::swallowed(kTag, QStringLiteral("reading the draft"), e);
        }
    }
    if (draft) {
        InitialContent content =
            chooseInitialContent(draft.get(), config_.initialMarkdown, loadPath_->ids(), side_, config_.firstLineIndent);
        if (content.fromDraft) {
            if (int(content.nodes.size()) > kSyncNodeLimit)
                startAsyncNodes(std::move(content.nodes), config_.initialMarkdown);
            else
                installNodes(std::move(content.nodes), false);
            return;
        }
    }
    loadTask_.emplace(loadPath_->buildFromMarkdown(config_.initialMarkdown));
}

void RichDocEditor::startAsyncNodes(std::vector<kit::NodePtr> nodes, const QString& markdown) {
    const quint64 g = loadGen_;
    lastExportedMarkdown_ = markdown;
    // The pane may hand the same text back while the note loads: that is no outside change.
    rememberOutsideEcho(markdown);
    asyncLoading_ = true;
    assembler_->setDeferredLoading(true);
    body_->setLoading(true, markdown.size());
    const int n = int(nodes.size());
    installNodes({kit::ParagraphNode::create(newNodeId(),
                                             kit::AttributedText(localizedOrEnglish(
                                                 QStringLiteral("Loading document (%1 blocks)...").arg(n),
                                                 QStringLiteral("正在加载文档 (%1 blocks)...").arg(n))))},
                 false);
    auto held = std::make_shared<std::vector<kit::NodePtr>>(std::move(nodes));
    std::weak_ptr<bool> alive = alive_;
    Clock::current().schedule(kAsyncPauseMs, [this, alive, g, held] {
        auto a = alive.lock();
        if (!a || !*a || loadGen_ != g) return;
        asyncLoading_ = false;
        assembler_->setDeferredLoading(false);
        body_->setLoading(false, 0);
        installNodes(std::move(*held), false);
        afterFrame([this] {
            pushHistorySnapshot(QStringLiteral("init"));
            if (config_.forceInitialDraftEmit) emitInitialDraft();
        });
    });
}

void RichDocEditor::startWarmUp() {
    warmingUp_ = true;
    wordCounter_ = std::make_unique<DocumentWordCounter>();  // a new document: nothing to reuse
    const quint64 generation = warmUpGen_;
    QTimer::singleShot(0, this, [this, generation] { warmUpSlice(generation); });
}

void RichDocEditor::warmUpSlice(quint64 generation) {
    if (generation != warmUpGen_ || !document_) return;
    bool done = assembler_->prime(*document_, kWarmUpSliceNodes);
    done = wordCounter_->prime(bodyNodes(), kWarmUpSliceNodes) && done;
    if (!done) {
        QTimer::singleShot(0, this, [this, generation] { warmUpSlice(generation); });
        return;
    }
    warmingUp_ = false;
    if (timer_) timer_->refreshWordCount();
    if (std::exchange(initialDraftAfterWarmUp_, false)) emitInitialDraft();
}

std::vector<kit::NodePtr> RichDocEditor::withVirtualNodes(std::vector<kit::NodePtr> body) const {
    std::vector<kit::NodePtr> out;
    out.reserve(body.size() + 2);
    if (config_.headerNode) out.push_back(config_.headerNode);
    for (kit::NodePtr& n : body)
        if (!isHeaderOrFooter(*n)) out.push_back(std::move(n));
    if (out.size() == std::size_t(headerOffset()) || needsTrailingParagraphAfter(*out.back()))
        out.push_back(kit::ParagraphNode::create(loadPath_->ids().next(), {}));
    if (config_.footerNode) out.push_back(config_.footerNode);
    return out;
}

int RichDocEditor::headerOffset() const { return config_.headerNode ? 1 : 0; }

std::vector<kit::NodePtr> RichDocEditor::bodyNodes() const {
    std::vector<kit::NodePtr> out;
    if (!document_) return out;
    out.reserve(document_->nodes().size());
    for (const kit::NodePtr& n : document_->nodes())
        if (!isHeaderOrFooter(*n)) out.push_back(n);
    return out;
}

void RichDocEditor::installNodes(std::vector<kit::NodePtr> nodes, bool /*pushInit*/) {
    // The old objects go after this event: the view may be mid-way through a key press.
    struct Old {
        QPointer<kit::DocumentEditorView> view;
        std::unique_ptr<kit::Editor> editor;
        std::unique_ptr<kit::Composer> composer;
        std::unique_ptr<kit::Document> document;
    };
    if (view_) {
        if (docListener_) document_->removeListener(docListener_);
        if (selectionListener_) composer_->removeListener(selectionListener_);
        if (body_) body_->detach();
        auto old = std::make_shared<Old>(Old{view_, std::move(editor_), std::move(composer_), std::move(document_)});
        view_->hide();
        layout()->removeWidget(view_);
        const bool hadFocus = view_->hasFocus();
        view_ = nullptr;
        QTimer::singleShot(0, qApp, [old] {
            delete old->view.data();
            old->editor.reset();
            old->composer.reset();
            old->document.reset();
        });
        if (hadFocus) afterFrame([this] { if (view_) view_->setFocus(); });
    }
    document_ = std::make_unique<kit::Document>(withVirtualNodes(std::move(nodes)));
    composer_ = std::make_unique<kit::Composer>();
    // The guard hears a selection before the view does, so a caret it moves is drawn moved.
    guard_.reset();
    selectionListener_ = composer_->addListener([this](const kit::SelectionChange&) {
        guard_.onSelectionChanged();
        formats_->syncComposerStylesAtCaret();
        formats_->syncFormattingToController();
        emit selectionChanged();
    });
    if (!restoring_) issuedIds_.clear();
    editor_ = std::make_unique<kit::Editor>(*document_, *composer_);
    editor_->setHistoryRecording(false);  // one undo history: the snapshots
    editor_->addRequestHandler(qvCollapsibleBlockRequestHandler);
    editor_->addRequestHandler(qvTableRequestHandler);
    // A block shown as a placeholder keeps its text: what is typed at its edges goes into a
    // new paragraph before or after it, and typing over it takes its place.
    editor_->addRequestHandler([](const kit::EditRequest& request,
                                  const kit::EditContext& context) -> std::optional<kit::EditCommand> {
        return placeholderTextCommand(request, context);
    });
    // Text typed, composed or pasted into a caret paragraph (a lone U+200B) replaces it,
    // so that none is left in drafts or exports.
    editor_->addRequestHandler([](const kit::EditRequest& request,
                                  const kit::EditContext& context) -> std::optional<kit::EditCommand> {
        const auto* insert = std::get_if<kit::InsertTextRequest>(&request);
        if (!insert || insert->text.isEmpty() || !insert->position.isText()) return std::nullopt;
        const kit::NodePtr node = context.document.nodeById(insert->position.nodeId);
        if (!node || !node->hasText() || node->text()->text() != QString(kZeroWidthSpace)) return std::nullopt;
        kit::InsertTextRequest atStart = *insert;
        atStart.position = kit::DocumentPosition::text(node->id(), 0);
        return [node, atStart](kit::EditContext& c) {
            kit::AttributedText emptied = *node->text();
            emptied.splice(0, 1, QString());
            c.document.replaceNode(kit::withText(node, emptied));
            if (auto command = kit::builtInCommand(atStart)) (*command)(c);
        };
    });
    view_ = new kit::DocumentEditorView(*editor_, this);
    view_->setAccessibleName(localizedOrEnglish(QStringLiteral("Note text"), QStringLiteral("笔记正文")));
    view_->installEventFilter(this);
    clipboard_->attachView(*view_);
    layout()->addWidget(view_);
    view_->keyHandler = [this](QKeyEvent& e) { return keys_->onKeyEvent(e); };
    auto actions = keys_->chainActions({find_->findReplaceKeyAction(), find_->findNavKeyAction()}, ownKeyActions());
    for (auto& a : kit::defaultKeyboardActions()) actions.push_back(std::move(a));
    view_->keyboardActions().actions = std::move(actions);
    view_->afterLayout([this] { flushAfterFrame(); });
    connect(view_, &kit::DocumentEditorView::linkActivated, this, [this](const kit::Attribution& a) {
        // Note links are the host's to follow; addresses leave only through the one opener.
        if (a.kind() == kit::AttributionKind::wikiLink) {
            if (config_.onLinkClick) config_.onLinkClick(a);
        } else {
            QCoro::connect(openEditorLink(*this, a.payload()), this, [](LinkLaunchResult) {});
        }
    });
    docListener_ = document_->addListener([this](const kit::DocumentChangeLog& log) { onDocumentChange(log); });
    view_->caretStylesRule = [this] { formats_->syncComposerStylesAtCaret(); };
    // The kit's own toggles (Ctrl+B, Ctrl+I, Ctrl+U) run the editor's toggle rules.
    editor_->addRequestHandler([this](const kit::EditRequest& request,
                                      const kit::EditContext& context) -> std::optional<kit::EditCommand> {
        const auto* toggle = std::get_if<kit::ToggleAttributionRequest>(&request);
        if (!toggle || context.composer.selection() != toggle->selection) return std::nullopt;
        const kit::Attribution a = toggle->attribution;
        return [this, a](kit::EditContext&) {
            if (a.kind() == kit::AttributionKind::named) formats_->toggleInlineAttribution(a);
            else formats_->toggleColorAttribution(a);
        };
    });
    connect(view_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        update();
        viewportTick_.raise();
    });
    applyStyle();
    installBuilders();
    assembler_->reset();
    // The blocks are written once now, while the note opens, so that the first draft
    // after a keystroke writes only what changed; a large document's in slices, after it shows.
    warmingUp_ = false;
    ++warmUpGen_;
    if (!asyncLoading_ && !restoring_) {
        if (document_->nodeCount() > kSyncNodeLimit) startWarmUp();
        else assembler_->assembleAndKeep(*document_);
    }
    ++docGeneration_;
    ++buildCount_;
    draftSinceBuild_ = false;
    editorReady_ = true;
    // A caret to type at: the start of the first body text.
    for (const kit::NodePtr& n : document_->nodes())
        if (n->hasText() && !isHeaderOrFooter(*n)) {
            composer_->setSelection(kit::DocumentSelection::collapsed(kit::DocumentPosition::text(n->id(), 0)),
                                    kit::SelectionChangeType::placeCaret, kit::SelectionChangeReason::contentChange);
            break;
        }
    if (isVisible()) view_->show();
    if (config_.controller) config_.controller->attach(this);
    viewportTick_.raise();
    const kit::NodePtr first = document_->nodeAt(headerOffset());
    emit documentBuilt(int(bodyNodes().size()), first && first->hasText() ? first->text()->text() : QString());
}

void RichDocEditor::teardownDoc() {
    history_.clear();
    assembler_->reset();
}

void RichDocEditor::onDocumentChange(const kit::DocumentChangeLog&) {
    assembler_->dropKept();
    timer_->markDirty();
    viewportTick_.raise();
    if (!applyingProgramEdit_ && history_.phase() != UndoPhase::restoring) {
        lastEditAt_ = Clock::current().nowMs();
        history_.noteEdit();
        timer_->noteEdit();  // text an input method commits comes without key presses
        // A paragraph typed into a rule line becomes a rule after the frame; a restored one stays text.
        if (history_.phase() == UndoPhase::idle)
            if (const auto& sel = composer_->selection(); sel && sel->isCollapsed() && sel->extent.isText())
                if (const kit::NodePtr n = document_->nodeById(sel->extent.nodeId);
                    n && n->kind() == kit::NodeKind::paragraph && n->text()->length() <= kRuleLineLimit &&
                    isRuleText(n->text()->text().trimmed()))
                    afterFrame([this, id = n->id()] { checkRuleShortcut(id); });
    }
    // With one snapshot, whether there is anything to undo turns on the document itself:
    // the toolbars and the window's undo learn of the first edit before any snapshot.
    if (history_.undoCount() == 1 && history_.phase() != UndoPhase::restoring) history_.publish();
}

void RichDocEditor::checkRuleShortcut(const QString& nodeId) {
    const kit::NodePtr n = document_ ? document_->nodeById(nodeId) : nullptr;
    if (!n || n->kind() != kit::NodeKind::paragraph || isHeaderOrFooter(*n)) return;
    if (CodeBlockMeta::marks(*n) || MathBlockMeta::marks(*n) || RuleMeta::marks(*n)) return;
    const QString trimmed = n->text()->text().trimmed();
    if (!isRuleText(trimmed)) return;
    if (n->text()->carries([](const kit::Attribution& a) { return a.isNamed(noteattr::codeBlock) || a.isNamed(noteattr::latexBlock); }))
        return;  // a line of a fenced block
    // The caret must still be in it: a rule line the user moved away from stays as it is.
    const auto& sel = composer_->selection();
    if (!sel || !sel->isCollapsed() || sel->extent.nodeId != nodeId) return;
    ParagraphTextOptions options;
    options.recordHistory = true;  // undo gives the typed line back
    setParagraphText(nodeId, trimmed, options);
    emitDraftNow(QStringLiteral("hr_shortcut"));
}

void RichDocEditor::afterFrame(std::function<void()> step) {
    std::weak_ptr<bool> alive = alive_;
    afterFrame_.push_back([alive, step = std::move(step)] {
        auto a = alive.lock();
        if (a && *a) step();
    });
    if (view_) view_->afterLayout([this] { flushAfterFrame(); });
}

void RichDocEditor::flushAfterFrame() {
    auto steps = std::move(afterFrame_);
    afterFrame_.clear();
    for (auto& s : steps) s();
}

void RichDocEditor::emitInitialDraft() {
    if (asyncLoading_ || initialDraftEmitted_ || !document_) return;
    // A large document's first draft goes out after its last slice, not all blocks at once.
    if (warmingUp_) {
        initialDraftAfterWarmUp_ = true;
        return;
    }
    exportStale_ = true;  // exported when first asked
    bool emitIt = config_.forceInitialDraftEmit;
    if (!emitIt && config_.initialDraftJson) {
        const QString& d = *config_.initialDraftJson;
        emitIt = !d.contains(QStringLiteral("\"blocks_v1_sub\"")) || d.contains(QStringLiteral("\"_raw_md\""));
    }
    if (!emitIt) return;
    initialDraftEmitted_ = true;
    // A tick that ran after the build already handed the loaded document on; a second copy
    // would pass for an edit (and hold a large note's first write for the idle pause).
    if (draftSinceBuild_) return;
    log::info(kTag, QStringLiteral("[F] RichDocEditor: emitting initial draft (forceInitialDraftEmit=%1)")
                        .arg(config_.forceInitialDraftEmit ? "true" : "false"));
    timer_->emitNow();
}

QString RichDocEditor::lastExportedMarkdown() const {
    if (exportStale_ && document_ && !asyncLoading_) {
        lastExportedMarkdown_ = exportMarkdown();
        exportStale_ = false;
    }
    return lastExportedMarkdown_;
}

QString RichDocEditor::exportMarkdownNow(bool allowCache) {
    if (asyncLoading_ || !document_) return lastExportedMarkdown_;
    if (allowCache && !timer_->isDirty() && !exportStale_ && !lastExportedMarkdown_.isEmpty()) return lastExportedMarkdown_;
    lastExportedMarkdown_ = exportMarkdown();
    exportStale_ = false;
    return lastExportedMarkdown_;
}

void RichDocEditor::stampKeyPress() {
    lastEditAt_ = Clock::current().nowMs();
    timer_->noteEdit();
}

MarkdownSnapshot RichDocEditor::markdownSnapshot() const {
    MarkdownSnapshot s;
    if (asyncLoading_ || !document_ || (!timer_->isDirty() && !exportStale_ && !lastExportedMarkdown_.isEmpty())) {
        s.text = lastExportedMarkdown_;
        return s;
    }
    if (loadPath_->asyncLoadInProgress()) {
        s.text = loadPath_->exportMarkdown(*document_);
        return s;
    }
    s.nodes = tableHost_->withOpenCellTexts(document_->nodes()).value_or(document_->nodes());
    s.side = side_;
    return s;
}

QString RichDocEditor::exportMarkdown() const {
    if (!document_) return lastExportedMarkdown_;
    // A table cell being edited is exported with its text as typed so far, as the drafts are.
    if (auto open = tableHost_->withOpenCellTexts(document_->nodes())) {
        const kit::Document typed(std::move(*open));
        return loadPath_->exportMarkdown(typed);
    }
    return loadPath_->exportMarkdown(*document_);
}

std::optional<doc::DraftResult> RichDocEditor::currentDraft() {
    if (!document_ || asyncLoading_) return std::nullopt;
    DraftAssembler fresh(side_);
    if (auto open = tableHost_->withOpenCellTexts(document_->nodes())) {
        const kit::Document typed(std::move(*open));
        return fresh.assemble(typed, true);
    }
    // The draft written as the document was installed, while nothing changed since.
    if (assembler_->kept()) return assembler_->kept();
    return fresh.assemble(*document_, true);
}

QString RichDocEditor::newNodeId() { return loadPath_->ids().next(); }

// ---- style -----------------------------------------------------------------------------

void RichDocEditor::applyStyle() {
    if (!view_) return;
    const QColor paper = colorOr(config_.paperColorHex, palette().color(QPalette::Base));
    const QColor ink = colorOr(config_.fontColorHex, palette().color(QPalette::Text));
    // An empty font or paper colour is the theme's.
    EditorStyleInputs in;
    in.fontFamily = config_.fontFamily;
    in.runtimeSize = runtimeFontSize_;
    in.lineHeight = config_.lineHeight > 0 ? config_.lineHeight : 1.5;
    in.fontColorHex = ink.name(QColor::HexArgb);
    in.paperColorHex = paper.name(QColor::HexArgb);
    in.ligature = config_.ligature;
    in.textAlign = config_.textAlign;
    EditorStyleLive live;
    live.lined = [this] { return config_.lined; };
    live.paperColorHex = [this] {
        return config_.paperColorHex.isEmpty() ? palette().color(QPalette::Base).name(QColor::HexArgb) : config_.paperColorHex;
    };
    live.fontColorHex = [this] {
        return config_.fontColorHex.isEmpty() ? palette().color(QPalette::Text).name(QColor::HexArgb) : config_.fontColorHex;
    };
    live.rulePitch = [this] { return bodyLineMetrics().height; };
    kit::StyleSheet sheet = styleCache_.get(in, live, QVcomputeAdaptiveLinkColor(ink, paper));
    if (config_.lined) {
        // On ruled paper every text line takes whole rows: no gaps between blocks, and a
        // larger line (a heading) spans as many rows as it needs.
        const double pitch = bodyLineMetrics().height;
        auto natural = std::make_shared<QHash<QString, double>>();  // line height by font, for this sheet
        sheet.rules.push_back({QStringLiteral("*"), [pitch, natural](const kit::Document&, const kit::Node& n, kit::StyleProps& p) {
                                   if (!n.hasText() || pitch <= 0) return;
                                   // Spacing in whole rows (headings and quotes keep theirs).
                                   p.padding.top = std::round(p.padding.t() / pitch) * pitch;
                                   p.padding.bottom = std::round(p.padding.b() / pitch) * pitch;
                                   const QString key = p.textStyle.font().key();
                                   auto it = natural->find(key);
                                   if (it == natural->end()) it = natural->insert(key, naturalLineHeight(p.textStyle));
                                   const double h = *it;
                                   if (h <= 0) return;
                                   const double rows = std::max(1.0, std::ceil(h * p.textStyle.lineHeight / pitch - 0.05));
                                   p.textStyle.lineHeight = rows * pitch / h;
                                   // A line a formula makes taller grows by whole rows too.
                                   p.heightStep = pitch;
                               }});
    }
    sheet.inlineStyler = noteInlineStyler(sheet.inlineStyler, ink, config_.knownNoteTitles, QVcomputeAdaptiveLinkColor(ink, paper));
    view_->setDocumentStyleSheet(sheet);
    QPalette pal = view_->viewport()->palette();
    pal.setColor(QPalette::Window, paper);
    pal.setColor(QPalette::Text, ink);
    // The paper and its rules are painted behind the view (paintEvent), so rules run under the text.
    pal.setColor(QPalette::Base, Qt::transparent);
    view_->setPalette(pal);
    view_->viewport()->setPalette(pal);
    view_->viewport()->setAutoFillBackground(false);
    view_->viewport()->setAttribute(Qt::WA_OpaquePaintEvent, false);
    view_->setAutoFillBackground(false);
    view_->setFrameShape(QFrame::NoFrame);
    update();
}

void RichDocEditor::installBuilders() {
    if (!view_) return;
    SlotBuilders bySlot = config_.componentBuilders;
    auto& virtualSlot = bySlot[BuilderSlot::virtualBlocks];
    virtualSlot.insert(virtualSlot.begin(), config_.virtualBlockBuilders.begin(), config_.virtualBlockBuilders.end());
    const NoteBlockEnvironmentPtr typography = blockEnvironmentOf(*this);
    addNoteBlockBuilders(bySlot, typography);
    view_->setBuilders(orderedBuilders(bySlot, config_.dropCapEnabled, config_.firstLineIndent, typography));
}

BodyLineMetrics RichDocEditor::bodyLineMetrics() {
    const double factor = config_.lineHeight > 0 ? config_.lineHeight : 1.5;
    return lineMetrics_.measure(config_.fontFamily, runtimeFontSize_, factor);
}

double RichDocEditor::firstBodyLineTop() {
    // Rules start under the first body line, wherever the header leaves it.
    const auto first = firstBodyTextPosition();
    if (!view_ || !first) return 0;
    // The blocks above it measured first: after a restyle their heights are estimates until then.
    for (const kit::NodePtr& n : document_->nodes()) {
        if (n->id() == first->nodeId) break;
        view_->documentLayout().blockRect(n->id());
    }
    // Text blocks on ruled paper have no vertical padding: their lines start at the block's top.
    const QRectF block = view_->documentLayout().blockRect(first->nodeId);
    return block.isValid() ? block.top() : 0;
}

std::optional<kit::DocumentPosition> RichDocEditor::firstBodyTextPosition() const {
    if (!document_) return std::nullopt;
    for (const kit::NodePtr& n : document_->nodes())
        if (n->hasText() && !isHeaderOrFooter(*n)) return kit::DocumentPosition::text(n->id(), 0);
    return std::nullopt;
}

EditorPaper RichDocEditor::currentPaper() {
    EditorPaperInputs in;
    in.paperStyle = config_.paperStyle;
    in.paperColorHex = config_.paperColorHex;
    in.lineColorHex = config_.lineColor;
    in.lineStyle = config_.lineStyle;
    in.lined = config_.lined;
    in.ink = colorOr(config_.fontColorHex, palette().color(QPalette::Text));
    in.metrics = bodyLineMetrics();
    in.scrollOffset = view_ ? view_->verticalScrollBar()->value() : 0;
    in.firstLineTop = firstBodyLineTop();
    in.devicePixelRatio = devicePixelRatioF();
    EditorPaper out = editorPaper(in);
    if (!out.rules || !view_) return out;
    // The rules pause under the blocks in view that are not text (a table, a formula block).
    // Only blocks already built: building one here, before the view paints, would keep the view
    // from placing the widgets of the blocks below it anew.
    kit::DocumentLayout& layout = view_->documentLayout();
    const double top = view_->viewportToDocument(QPointF(0, 0)).y();
    const double bottom = view_->viewportToDocument(QPointF(0, view_->viewport()->height())).y();
    const int last = layout.indexAtY(bottom);
    for (int i = std::max(0, layout.indexAtY(top)); i >= 0 && i <= last; ++i) {
        if (!layout.isBuilt(i)) {
            out.pausesPending = true;
            continue;
        }
        const QRectF block = layout.blockRect(i);
        const kit::BlockComponent* c = kit::unsnapped(layout.component(i));
        if (!c || c->textLayout()) continue;
        const QRectF shown = view_->documentRectToViewport(block);
        out.pauses.emplace_back(shown.top(), shown.bottom());
    }
    return out;
}

// A hidden editor (another tab, a minimised pane) wakes no timer while it has nothing to hand over.
void RichDocEditor::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (timer_) timer_->park();
    // Another tab or the source mode took its place: its ghost text goes, with its job.
    if (completion_) completion_->configurationChanged();
}

void RichDocEditor::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange && view_)
        view_->setAccessibleName(localizedOrEnglish(QStringLiteral("Note text"), QStringLiteral("笔记正文")));
}

void RichDocEditor::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (timer_) timer_->unpark();
}

void RichDocEditor::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    // The theme's base under the paper: an empty paper colour is a transparent paper.
    p.fillRect(event->rect(), palette().color(QPalette::Base));
    if (!view_) return;
    const EditorPaper paper = currentPaper();
    // The paper fills the editor, insets included; the rules start at the text's top.
    paper.paper.paint(p, size());
    const QRect area = view_->viewport()->geometry().translated(view_->pos());
    if (paper.rules) {
        p.save();
        p.translate(0, area.top());
        p.setClipRect(QRect(0, 0, width(), height() - area.top()));
        paintRules(p, *paper.rules, QSizeF(width(), height() - area.top()), paper.pauses);
        p.restore();
        // Painted again once the view has built what it shows.
        if (paper.pausesPending) QTimer::singleShot(0, this, [this] { update(); });
    }
}

// ---- keys ------------------------------------------------------------------------------

std::vector<kit::KeyboardAction> RichDocEditor::ownKeyActions() {
    using kit::KeyResult;
    std::vector<kit::KeyboardAction> out;
    // A snapshot before a deletion; the handler takes one after it too.
    out.push_back(kit::pressOnly([this](kit::DocumentEditorView&, const QKeyEvent& e) {
        const int k = e.key();
        if ((k == Qt::Key_Backspace || k == Qt::Key_Delete) && !(e.modifiers() & Qt::ControlModifier))
            pushHistorySnapshot(QStringLiteral("backspace/delete"), true);
        return KeyResult::continueChain;
    }));
    // Typed shortcuts: "# " to "###### " headings, "> " a quote, "- " and "* " bullets, "1. "
    // numbers, "[ ] " and "- [ ] " tasks, "---" and Enter a rule (typed "---" alone becomes one
    // after the frame, see onDocumentChange), "$$" and Enter a math block.
    out.push_back(kit::pressOnly([this](kit::DocumentEditorView& v, const QKeyEvent& e) {
        const auto& sel = composer_->selection();
        if (!sel || !sel->isCollapsed() || !sel->extent.isText()) return KeyResult::continueChain;
        const kit::NodePtr node = document_->nodeById(sel->extent.nodeId);
        if (!node || !node->hasText() || isHeaderOrFooter(*node)) return KeyResult::continueChain;
        const QString text = node->text()->text();
        const int caret = sel->extent.offset();
        const bool plainKey = !(e.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        const QString typed = e.text();

        if ((e.key() == Qt::Key_Return || e.key() == Qt::Key_Enter) && e.modifiers() == Qt::NoModifier &&
            caret == text.size() && headingLevelOf(*node)) {
            // Enter at a heading's end starts body text: the new paragraph takes none of its marks.
            const QString paraId = newNodeId();
            editor_->runAsOneChange([&] {
                editor_->execute(kit::InsertNodeAfterRequest{node->id(), kit::ParagraphNode::create(paraId, {})});
                editor_->execute(kit::ChangeSelectionRequest{
                    kit::DocumentSelection::collapsed(kit::DocumentPosition::text(paraId, 0))});
            });
            // Nor does the text typed next carry the heading's mark.
            for (int l = 1; l <= 6; ++l) composer_->removeCaretStyle(kit::Attribution::named(noteattr::headingBody(l)));
            v.scrollToPosition(kit::DocumentPosition::text(paraId, 0));
            return KeyResult::halt;
        }
        if (plainKey && typed == QLatin1String(" ") && (isPlainParagraph(*node) || node->kind() == kit::NodeKind::listItem)) {
            const QString before = text.left(caret);
            // Up to ten spaces (or caret-paragraph marks) may stand before the marks; the
            // full-width number sign counts as "#". "N) " stays a paragraph's text; bullet
            // characters stay text that Enter continues as text lines.
            static const QRegularExpression heading(QStringLiteral("^[\\x{200B}\\s]{0,10}([#\\x{FF03}]{1,6})$"));
            static const QRegularExpression quote(QStringLiteral("^[\\x{200B}\\s]{0,10}>+$"));
            static const QRegularExpression bullet(QStringLiteral("^[\\x{200B}\\s]{0,10}[-*]$"));
            static const QRegularExpression ordered(QStringLiteral("^[\\x{200B}\\s]{0,10}(\\d{1,9})\\.$"));
            static const QRegularExpression task(QStringLiteral("^[\\x{200B}\\s]{0,10}(?:[-*]\\s+)?\\[([ xX]?)\\]$"));
            static const QRegularExpression itemTask(QStringLiteral("^\\[([ xX]?)\\]$"));
            enum class To { none, blockType, bullets, numbers, task } to = To::none;
            QString type;
            int level = 0;
            int start = 1;
            bool checked = false;
            if (node->kind() == kit::NodeKind::listItem) {
                // "- [ ] ": the "- " made a bulleted item, the box makes it a task.
                if (const auto m = itemTask.match(before); m.hasMatch()) {
                    to = To::task;
                    checked = !m.captured(1).trimmed().isEmpty();
                }
            } else if (const auto m = heading.match(before); m.hasMatch()) {
                level = int(m.capturedLength(1));
                type = kit::blocktype::header(level);
                to = To::blockType;
            } else if (quote.match(before).hasMatch()) {
                type = kit::blocktype::blockquote;
                to = To::blockType;
            } else if (bullet.match(before).hasMatch()) {
                to = To::bullets;
            } else if (const auto o = ordered.match(before); o.hasMatch()) {
                to = To::numbers;
                start = o.captured(1).toInt();
            } else if (const auto t = task.match(before); t.hasMatch()) {
                to = To::task;
                checked = !t.captured(1).trimmed().isEmpty();
            }
            if (to == To::none || (to == To::numbers && start < 1)) return KeyResult::continueChain;
            // The space goes in first and the undo step holds it, so that undo gives back the
            // typed text.
            v.typeText(QStringLiteral(" "));
            const auto& typedSel = composer_->selection();
            const kit::NodePtr typedNode = document_->nodeById(node->id());
            if (!typedSel || !typedSel->extent.isText() || typedSel->extent.nodeId != node->id() || !typedNode)
                return KeyResult::halt;
            const int prefixEnd = typedSel->extent.offset();
            pushHistorySnapshot(QStringLiteral("autoConvert"), true);
            if (to == To::numbers) side_.setListStartNumber(node->id(), start > 1 ? std::optional<qint64>(start) : std::nullopt);
            const kit::DocumentPosition at = kit::DocumentPosition::text(node->id(), 0);
            editor_->runAsOneChange([&] {
                editor_->execute(kit::DeleteContentRequest{{at, kit::DocumentPosition::text(node->id(), prefixEnd)}});
                const kit::NodePtr now = document_->nodeById(node->id());
                switch (to) {
                case To::blockType:
                    editor_->execute(kit::SetBlockTypeRequest{node->id(), type});
                    if (level > 0)  // the note format's heading mark, which the writer reads
                        editor_->execute(kit::ReplaceNodeRequest{document_->nodeById(node->id())->withMetadataValue(key::qvHeadingLevel, level)});
                    break;
                case To::bullets:
                case To::numbers:
                    editor_->execute(kit::ReplaceNodeRequest{kit::ListItemNode::create(
                        node->id(), to == To::numbers ? kit::ListType::ordered : kit::ListType::unordered, *now->text(), 0)});
                    break;
                case To::task:
                    editor_->execute(kit::ReplaceNodeRequest{kit::TaskNode::create(node->id(), checked, *now->text(), now->indent())});
                    break;
                case To::none: break;
                }
                editor_->execute(kit::ChangeSelectionRequest{kit::DocumentSelection::collapsed(at)});
            });
            emitDraftNow(to == To::blockType ? (level > 0 ? QStringLiteral("md_heading_autoconvert") : QStringLiteral("md_quote_autoconvert"))
                                             : QStringLiteral("md_list_autoconvert"));
            return KeyResult::halt;
        }
        if (!isPlainParagraph(*node)) return KeyResult::continueChain;
        if ((e.key() == Qt::Key_Return || e.key() == Qt::Key_Enter) && e.modifiers() == Qt::NoModifier &&
            caret == text.size() && isRuleText(text)) {
            pushHistorySnapshot(QStringLiteral("insertHr"), true);
            const int index = document_->indexOf(node->id());
            const QString paraId = newNodeId();
            editor_->runAsOneChange([&] {
                editor_->execute(kit::DeleteNodeRequest{node->id()});
                // The note format's rule paragraph: the kit's rule node has no stored form.
                editor_->execute(kit::InsertNodeRequest{index, EmbeddedBlocks::ruleParagraph(newNodeId())});
                editor_->execute(kit::InsertNodeRequest{index + 1, kit::ParagraphNode::create(paraId, {})});
                editor_->execute(kit::ChangeSelectionRequest{
                    kit::DocumentSelection::collapsed(kit::DocumentPosition::text(paraId, 0))});
            });
            v.scrollToPosition(kit::DocumentPosition::text(paraId, 0));
            return KeyResult::halt;
        }
        // "$$" and Enter: an empty math block, its formula dialog open, the caret after it.
        if ((e.key() == Qt::Key_Return || e.key() == Qt::Key_Enter) && e.modifiers() == Qt::NoModifier &&
            caret == text.size() && QString(text).remove(QChar(0x200B)).trimmed() == QLatin1String("$$") &&
            !headingLevelOf(*node) && !node->text()->carries([](const kit::Attribution& a) {
                return a.isNamed(noteattr::codeBlock) || a.isNamed(noteattr::latexBlock);
            })) {
            pushHistorySnapshot(QStringLiteral("insertMathBlock"), true);
            const int index = document_->indexOf(node->id());
            const QString paraId = newNodeId();
            editor_->runAsOneChange([&] {
                editor_->execute(kit::ReplaceNodeRequest{
                    kit::ParagraphNode::create(node->id(), kit::AttributedText(QString(QChar(0x200B))), MathBlockMeta{}.metadata())});
                editor_->execute(kit::InsertNodeRequest{index + 1, kit::ParagraphNode::create(paraId, {})});
                editor_->execute(kit::ChangeSelectionRequest{
                    kit::DocumentSelection::collapsed(kit::DocumentPosition::text(paraId, 0))});
            });
            v.scrollToPosition(kit::DocumentPosition::text(paraId, 0));
            emitDraftNow(QStringLiteral("md_math_autoconvert"));
            auto editing = math_->onBlockMathTap(QString(), node->id());
            Q_UNUSED(editing);
            return KeyResult::halt;
        }
        return KeyResult::continueChain;
    }));
    return out;
}

bool RichDocEditor::eventFilter(QObject* watched, QEvent* event) {
    // The view's focus leaves while it is destroyed: nothing of the editor is used then.
    if (!*alive_) return false;
    if (watched == view_ && event->type() == QEvent::FocusOut) liftGuard();
    if (watched == view_ && event->type() == QEvent::FocusIn && headerOffset()) {
        // The keyboard coming back into the page by Tab lands in the body with its caret: the
        // view would otherwise start at the document's beginning, the header, which hands the
        // keyboard straight back to the title.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        const std::optional<kit::DocumentSelection> sel = composer_ ? composer_->selection() : std::nullopt;
        const bool onHeader = !sel || sel->extent.nodeId == kNoteHeaderNodeId;
        if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) && onHeader && composer_) {
            suppressEditorCaret_ = false;
            if (const auto first = guard_.firstBodyPosition())
                composer_->setSelection(kit::DocumentSelection::collapsed(*first), kit::SelectionChangeType::placeCaret,
                                        kit::SelectionChangeReason::userInteraction);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void RichDocEditor::setRuntimeFontSize(double size) {
    runtimeFontSize_ = std::clamp(size, 2.0, 128.0);
    applyStyle();
}

void RichDocEditor::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    liftGuard();
}

}  // namespace skerrow::rich

namespace skerrow::rich {

std::optional<int> RichDocEditor::headingLevelOf(const kit::Node& node) {
    if (node.kind() != kit::NodeKind::paragraph || isHeaderOrFooter(node)) return std::nullopt;
    bool ok = false;
    const int meta = node.metadataValue(key::qvHeadingLevel).toInt(&ok);
    if (ok && meta >= 1 && meta <= 6) return meta;
    if (const auto level = detectHeadingLevel(*node.text())) return std::clamp(*level, 1, 6);
    return std::nullopt;
}

// ---- configuration change ------------------------------------------------------------------

namespace {

// Line ends, zero-width spaces and trailing newlines do not make outside text new.
QString loopGuardForm(QString md) {
    md.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    md.remove(QChar(0x200B));
    while (md.endsWith(QLatin1Char('\n'))) md.chop(1);
    return md;
}

}  // namespace

void RichDocEditor::setVirtualNodes(std::shared_ptr<const NoteHeaderNode> header, std::shared_ptr<const NoteFooterNode> footer) {
    // Only nodes the document already has are replaced: a header or footer comes and goes with a
    // new build.
    if (config_.headerNode && header) config_.headerNode = std::move(header);
    if (config_.footerNode && footer) config_.footerNode = std::move(footer);
    replaceVirtualNodes();
}

void RichDocEditor::replaceVirtualNodes() {
    if (!document_ || !editor_ || document_->nodeCount() == 0) return;
    const auto replace = [this](const kit::NodePtr& next, int index) {
        if (!next || document_->nodeAt(index)->id() != next->id() || document_->nodeAt(index)->contentEquals(*next)) return;
        applyingProgramEdit_ = true;
        editor_->execute(kit::ReplaceNodeRequest{next}, kit::HistoryMode::skip);
        applyingProgramEdit_ = false;
    };
    replace(config_.headerNode, 0);
    replace(config_.footerNode, document_->nodeCount() - 1);
}

void RichDocEditor::setConfiguration(RichDocEditorConfig next) {
    RichDocEditorConfig old = std::move(config_);
    config_ = std::move(next);
    // The zoom keys' size stays until the configured size itself changes.
    const double size = old.fontSize != config_.fontSize ? std::clamp(config_.fontSize, 2.0, 128.0) : runtimeFontSize_;
    const bool lookChanged = size != runtimeFontSize_ || old.ligature != config_.ligature ||
                             old.fixedPageMode != config_.fixedPageMode || old.paperColorHex != config_.paperColorHex ||
                             old.paperStyle != config_.paperStyle ||
                             old.fontColorHex != config_.fontColorHex || old.fontFamily != config_.fontFamily ||
                             old.lineHeight != config_.lineHeight || old.lined != config_.lined ||
                             old.lineColor != config_.lineColor || old.lineStyle != config_.lineStyle ||
                             old.textAlign != config_.textAlign || old.orderedListStyle != config_.orderedListStyle ||
                             old.listBreakBehavior != config_.listBreakBehavior ||
                             old.dropCapEnabled != config_.dropCapEnabled || old.knownNoteTitles != config_.knownNoteTitles;
    runtimeFontSize_ = size;
    if (lookChanged) {
        applyStyle();
        installBuilders();  // the blocks draw in the note's look
        body_->relayout();
    }
    if (old.controller != config_.controller) {
        if (old.controller) old.controller->detach(this);
        if (config_.controller) config_.controller->attach(this);
    }
    if (completion_) completion_->configurationChanged();
    // The header and footer always follow the configuration, whatever happens to the Markdown.
    replaceVirtualNodes();
    if (old.componentBuilders != config_.componentBuilders || old.virtualBlockBuilders != config_.virtualBlockBuilders ||
        old.inkStorage != config_.inkStorage ||
        old.dropCapEnabled != config_.dropCapEnabled || old.firstLineIndent != config_.firstLineIndent ||
        old.orderedListStyle != config_.orderedListStyle || old.listBreakBehavior != config_.listBreakBehavior)
        installBuilders();
    if (old.noteTitle != config_.noteTitle)
        afterFrame([this] {
            lastWordCount_ = -1;  // told again, whatever the count
            timer_->refreshWordCount();
        });
    if (old.initialMarkdown == config_.initialMarkdown) return;
    const QString incoming = loopGuardForm(config_.initialMarkdown);
    const qint64 now = Clock::current().nowMs();
    const auto accept = [this] {
        lastExportedMarkdown_ = config_.initialMarkdown;
        exportStale_ = false;
        timer_->markClean();
    };
    if (pendingEcho_) {
        // This editor's own Markdown coming back is no outside change.
        const bool fresh = now - pendingEcho_->second < kEchoFreshMs;
        if (fresh && loopGuardForm(pendingEcho_->first) == incoming) {
            accept();
            pendingEcho_.reset();
            return;
        }
        if (!fresh) pendingEcho_.reset();
    }
    if (incoming == loopGuardForm(lastExportedMarkdown())) return;
    if (lastTableMutationAt_ && now - *lastTableMutationAt_ < kTableQuietMs) {
        // A table edit's own save echoing back: the table on screen is newer.
        accept();
        return;
    }
    if ((lastEditAt_ && now - *lastEditAt_ < kLocalEditQuietMs) || isFocusWithinThisEditor()) {
        // The user is editing: keep it and decide when the guard lifts.
        heldOutside_ = std::make_pair(config_.initialMarkdown, now);
        return;
    }
    reloadOutside(config_.initialMarkdown);
}

void RichDocEditor::liftGuard() {
    if (!heldOutside_) return;
    const auto [markdown, at] = *heldOutside_;
    heldOutside_.reset();
    if (lastEditAt_ && *lastEditAt_ > at) {
        log::info(kTag, QStringLiteral("outside Markdown skipped: local edits came after it (%1 characters)")
                            .arg(markdown.size()));
        return;
    }
    if (loopGuardForm(markdown) == loopGuardForm(exportMarkdown())) return;
    reloadOutside(markdown);
}

void RichDocEditor::reloadOutside(const QString& markdown) {
    find_->dismiss();
    // An answer asked for the text as it was goes with it.
    aiWriting_->closeSuggestion();
    completion_->dismiss();
    externalReloadInFlight_ = true;
    timer_->stop();
    const quint64 g = ++loadGen_;
    // The history stays: the reload is one more step the user can undo.
    pushHistorySnapshot(QStringLiteral("external_update"), true);
    std::vector<kit::NodePtr> nodes;
    side_.clearTaskReminders();
    nodes = nodesFromMarkdown(markdown, loadPath_->ids(), side_);
    if (loadGen_ != g) return;
    restoreSnapshot([&] {
        DocSnapshot s;
        s.nodes = std::make_shared<const std::vector<kit::NodePtr>>(std::move(nodes));
        s.side = side_;
        return s;
    }());
    lastExportedMarkdown_ = markdown;
    exportStale_ = false;
    externalReloadInFlight_ = false;
    timer_->markDirty();
    timer_->start();
    pushHistorySnapshot(QStringLiteral("external_update"), true);
    if (config_.onExternalContentApplied) config_.onExternalContentApplied(markdown);
}

bool RichDocEditor::isFocusWithinThisEditor() const {
    const QWidget* f = QApplication::focusWidget();
    return f && (f == this || isAncestorOf(f));
}

// ---- undo ----------------------------------------------------------------------------------

void RichDocEditor::publishUndo(WysUndoState state) {
    if (config_.controller) config_.controller->syncHistoryState(state);
    if (PlatformUndoBridge* bridge = PlatformUndoBridge::find(this)) bridge->syncState(this, state);
    if (state == published_) return;
    published_ = state;
    emit undoStateChanged(state.canUndo, state.canRedo);
}

void RichDocEditor::pushHistorySnapshot(const QString& tag, bool force) {
    if (!document_ || asyncLoading_) return;
    history_.push(tag, force);
}

bool RichDocEditor::undo() {
    if (view_) view_->breakCompositionSoftly();
    return history_.undo();
}

bool RichDocEditor::redo() {
    if (view_) view_->breakCompositionSoftly();
    const bool redone = history_.redo();
    // An embedded block keeps the editing: the restored document shows no caret of its own.
    if (redone && suppressEditorCaret_ && composer_) composer_->clearSelection(kit::SelectionChangeReason::contentChange);
    return redone;
}

WysUndoState RichDocEditor::undoState() const { return document_ && editorReady_ ? history_.state() : WysUndoState{}; }

void RichDocEditor::handlePlatformUndo(UndoDirection direction) {
    if (!isMounted()) return;
    if (direction == UndoDirection::undo) undo();
    else redo();
}

bool RichDocEditor::takeInDocument(const json::Object& draftMap) {
    if (!document_ || !editorReady_ || asyncLoading_) return false;
    DocumentSideTables side = side_;
    std::optional<std::vector<kit::NodePtr>> nodes = nodesFromDraft(draftMap, loadPath_->ids(), side);
    if (!nodes) return false;
    find_->dismiss();
    aiWriting_->closeSuggestion();
    completion_->dismiss();
    pushHistorySnapshot(QStringLiteral("external_update"), true);
    DocSnapshot s = history_.capture(QStringLiteral("external_update"));
    const std::optional<kit::DocumentSelection> selection = s.selection;
    s.nodes = std::make_shared<const std::vector<kit::NodePtr>>(std::move(*nodes));
    s.side = std::move(side);
    restoreSnapshot(s);
    // restoreSnapshot keeps the caret only: the whole selection comes back where both ends still are.
    if (selection && !selection->isCollapsed()) {
        const std::optional<kit::DocumentPosition> base = document_->clamp(selection->base);
        const std::optional<kit::DocumentPosition> extent = document_->clamp(selection->extent);
        if (base && extent)
            composer_->setSelection(kit::DocumentSelection(*base, *extent), kit::SelectionChangeType::alteredContent,
                                    kit::SelectionChangeReason::contentChange);
    }
    exportStale_ = true;
    timer_->markDirty();
    timer_->start();
    pushHistorySnapshot(QStringLiteral("external_update"), true);
    return true;
}

void RichDocEditor::restoreSnapshot(const DocSnapshot& s) {
    const std::vector<kit::NodePtr> current = bodyNodes();
    const std::vector<kit::NodePtr>& target = *s.nodes;
    const int offset = headerOffset();
    applyingProgramEdit_ = true;
    side_ = s.side;
    bool done = false;
    try {
        // Unchanged head and tail stay; only the stretch between is replaced, so untouched
        // blocks keep their components.
        std::size_t head = 0;
        while (head < current.size() && head < target.size() && current[head] == target[head]) ++head;
        std::size_t tail = 0;
        while (tail < current.size() - head && tail < target.size() - head &&
               current[current.size() - 1 - tail] == target[target.size() - 1 - tail])
            ++tail;
        const std::size_t curEnd = current.size() - tail, tgtEnd = target.size() - tail;
        bool sameIds = curEnd - head == tgtEnd - head;
        for (std::size_t i = head; sameIds && i < curEnd; ++i) sameIds = current[i]->id() == target[i]->id();
        editor_->runAsOneChange(
            [&] {
                if (sameIds) {
                    for (std::size_t i = head; i < curEnd; ++i)
                        if (current[i] != target[i]) document_->replaceNode(target[i]);
                } else {
                    if (curEnd > head) document_->deleteNodes(offset + int(head), offset + int(curEnd));
                    if (tgtEnd > head)
                        document_->insertNodes(offset + int(head), std::vector<kit::NodePtr>(target.begin() + long(head),
                                                                                             target.begin() + long(tgtEnd)));
                }
                composer_->clearSelection(kit::SelectionChangeReason::contentChange);
            },
            kit::HistoryMode::skip);
        done = true;
    } catch (const AppError& e) {
        log::swallowed(kTag, QStringLiteral("restoring in place"), e);
    }
    if (!done) {
        // The full rebuild keeps both stacks: a fallback must not cost the history.
        restoring_ = true;
        installNodes(target, false);
        restoring_ = false;
    }
    applyingProgramEdit_ = false;
    assembler_->reset();
    timer_->markDirty();
    ensureTrailingParagraph();
    // The caret: the snapshot's, clamped into the restored text, else the first text.
    std::optional<kit::DocumentSelection> sel;
    if (s.selection) {
        const kit::DocumentPosition extent = s.selection->extent;
        if (auto p = document_->clamp(extent)) sel = kit::DocumentSelection::collapsed(*p);
        else if (const kit::NodePtr n = document_->nodeById(extent.nodeId); n && n->hasText())
            sel = kit::DocumentSelection::collapsed(
                kit::DocumentPosition::text(n->id(), std::clamp(extent.offset(), 0, n->text()->length())));
    }
    if (!sel)
        for (const kit::NodePtr& n : document_->nodes())
            if (n->hasText() && !isHeaderOrFooter(*n)) {
                sel = kit::DocumentSelection::collapsed(kit::DocumentPosition::text(n->id(), 0));
                break;
            }
    if (sel) composer_->setSelection(sel, kit::SelectionChangeType::alteredContent, kit::SelectionChangeReason::contentChange);
    const double offsetY = s.scrollOffset;
    afterFrame([this, offsetY] {
        if (view_ && std::abs(view_->scrollTarget() - offsetY) > 2) view_->scrollToY(offsetY, kit::ScrollMode::jump);
    });
}

bool RichDocEditor::needsTrailingParagraphAfter(const kit::Node& last) {
    // A list item or task takes the caret itself, and Enter on an empty one leaves the list.
    if (last.kind() == kit::NodeKind::listItem || last.kind() == kit::NodeKind::task) return false;
    if (last.kind() != kit::NodeKind::paragraph) return !last.hasText();
    return isHrNode(last) || AssetBlockMeta::marks(last) || CodeBlockMeta::marks(last) || DiagramMeta::marks(last);
}

void RichDocEditor::ensureTrailingParagraph() {
    // A note that ends in a block (a rule, an image, code) gets an empty paragraph to type in.
    const std::vector<kit::NodePtr> body = bodyNodes();
    if (!body.empty() && !needsTrailingParagraphAfter(*body.back())) return;
    const int at = headerOffset() + int(body.size());
    applyingProgramEdit_ = true;
    editor_->execute(kit::InsertNodeRequest{at, kit::ParagraphNode::create(newNodeId(), {})}, kit::HistoryMode::skip);
    applyingProgramEdit_ = false;
}

// ---- program edits -------------------------------------------------------------------------

void RichDocEditor::insertBlockAtCaret(kit::NodePtr block, const QString& tag) {
    pushHistorySnapshot(tag);
    const auto& sel = composer_->selection();
    kit::DocumentPosition at = sel ? sel->extent : kit::DocumentPosition::text(document_->nodeAt(headerOffset())->id(), 0);
    if (const kit::NodePtr n = document_->nodeById(at.nodeId); !n || isHeaderOrFooter(*n))
        at = document_->endOf(bodyNodes().back());
    editor_->execute(kit::InsertFragmentRequest{at, {std::move(block)}, false});
    ensureTrailingParagraph();
    timer_->emitNow();
}

void RichDocEditor::insertHorizontalRule() {
    // The note format's rule paragraph: the kit's own rule node has no stored form.
    embedded_->insertHrBlock();
}

// ---- scrolling -----------------------------------------------------------------------------

bool RichDocEditor::scrollToBlock(const QString& nodeId, qint64 durationMs) {
    if (!view_ || document_->indexOf(nodeId) < 0) return false;
    view_->scrollToNode(nodeId, durationMs > 0 ? kit::ScrollMode::animate : kit::ScrollMode::jump);
    if (const kit::NodePtr n = document_->nodeById(nodeId); n && n->hasText())
        composer_->setSelection(kit::DocumentSelection::collapsed(kit::DocumentPosition::text(nodeId, 0)),
                                kit::SelectionChangeType::placeCaret, kit::SelectionChangeReason::contentChange);
    return true;
}

bool RichDocEditor::scrollToHeading(int index) {
    int seen = 0;
    for (const kit::NodePtr& n : bodyNodes())
        if (headingLevelOf(*n) && seen++ == index)
            return scrollToBlock(n->id());
    return false;
}

bool RichDocEditor::scrollToTask(int index) {
    int seen = 0;
    for (const kit::NodePtr& n : bodyNodes())
        if (n->kind() == kit::NodeKind::task && seen++ == index) return scrollToBlock(n->id());
    return false;
}

}  // namespace skerrow::rich

namespace skerrow::rich {

// ---- life-cycle helpers ---------------------------------------------------------------------

void RichDocEditor::rememberOutsideEcho(const QString& markdown) {
    pendingEcho_ = std::make_pair(markdown, Clock::current().nowMs());
}

void RichDocEditor::noteTableMutation() { lastTableMutationAt_ = Clock::current().nowMs(); }

QString RichDocEditor::uniqueNodeId() {
    QString id = newNodeId();
    while (issuedIds_.contains(id) || (document_ && document_->indexOf(id) >= 0)) id = newNodeId();
    issuedIds_.insert(id);
    return id;
}

void RichDocEditor::setSuppressEditorCaret(bool suppressed) {
    if (suppressEditorCaret_ == suppressed) return;
    suppressEditorCaret_ = suppressed;
    if (!suppressed || !view_) return;
    if (view_->hasFocus()) view_->clearFocus();
    composer_->clearSelection(kit::SelectionChangeReason::userInteraction);
}

void RichDocEditor::anchorSelectionToNode(const QString& nodeId, const kit::NodePosition& position) {
    if (suppressEditorCaret_ || !composer_ || document_->indexOf(nodeId) < 0) return;
    composer_->setSelection(kit::DocumentSelection::collapsed(kit::DocumentPosition{nodeId, position}),
                            kit::SelectionChangeType::placeCaret, kit::SelectionChangeReason::userInteraction);
}

void RichDocEditor::rebuildWithTemporaryFocusBreak(const std::function<void()>& change) {
    const bool hadFocus = view_ && view_->hasFocus();
    if (hadFocus) view_->clearFocus();
    change();
    if (hadFocus)
        afterFrame([this] {
            if (view_) view_->setFocus();
        });
}

void RichDocEditor::resumeImeAfterOverlay() {
    suppressEditorCaret_ = false;
    afterFrame([this] {
        if (!view_ || view_->hasFocus()) return;
        // Focus that went outside the page on purpose (a dialog, another field) stays there.
        if (QWidget* now = QApplication::focusWidget(); now && !view_->isAncestorOf(now)) return;
        view_->setFocus();
    });
}

}  // namespace skerrow::rich

namespace skerrow::rich {

BlockDragSupport& RichDocEditor::blockDrag() { return *blockDrag_; }
AiWriting& RichDocEditor::aiWriting() { return *aiWriting_; }
InlineCompletion& RichDocEditor::inlineCompletion() { return *completion_; }
LatexPreview& RichDocEditor::latexPreview() { return *latex_; }

void RichDocEditor::emitDraftNowFromDoc(const QString& reason) {
    if (timer_) timer_->markDirty();
    emitDraftNow(reason);
}

void RichDocEditor::invalidateDraftCaches() {
    if (assembler_) assembler_->reset();
}

void RichDocEditor::emitDraftNow(const QString& reason) {
    if (!timer_) return;
    emitReason_ = reason;
    timer_->emitNow();
    emitReason_.clear();
}

}  // namespace skerrow::rich
