#include "ui/editor_pane/editor_pane.h"

#include "ui/editor_pane/editor_ai_services.h"
#include "ui/editor_pane/known_titles.h"
#include "ui/editor_pane/pane_export_text.h"

#include "config/error_messages.h"
#include "config/s.h"
#include "core/ai/ai_service.h"
#include "core/commands/command_bindings.h"
#include "core/sticker/user_sticker_image.h"
#include "core/editor/blocks/block_kind.h"
#include "core/editor/blocks/draft_reader.h"
#include "core/paste/internal_rich_clipboard.h"
#include "core/tags/tag_service_v2.h"
#include "markdown/markdown_reader.h"
#include "models/document/document_body.h"
#include "services/notes/note_service.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "ui/editor_pane/note_link_sources.h"
#include "ui/editor_pane/vault_ink_storage.h"
#include "ui/editor_pane/pane_ai_guard.h"
#include "ui/editor_pane/canvas_mode_sink.h"
#include "ui/editor_pane/pane_editor_inserts.h"
#include "ui/editor_pane/pane_editor_params.h"
#include "ui/editor_pane/pane_links_strip.h"
#include "ui/editor_pane/pane_print.h"
#include "ui/editor_pane/pane_properties.h"
#include "widgets/reminders/note_reminder_dialog.h"
#include "ui/editor_pane/pane_side_panel.h"
#include "ui/editor_pane/pane_status_row.h"
#include "ui/editor_pane/pane_toolbar.h"
#include "ui/editor_pane/source_mode.h"
#include "ui/editor_pane/source_preview.h"
#include "ui/history/history_viewer_dialog.h"
#include "utils/color_utils.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/worker.h"
#include "widgets/canvas/canvas_note_picker_dialog.h"
#include "widgets/common/mini_header_bar.h"
#include "widgets/decorations/decoration_layer.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/dialogs/password_form.h"
#include "widgets/editor/editor_header.h"
#include "widgets/editor/editor_status_bar.h"
#include "widgets/help/shortcut_cheatsheet_dialog.h"
#include "widgets/rich_doc_editor/editor_clipboard.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"
#include "widgets/rich_doc_editor/universal_link.h"
#include "widgets/rich_doc_editor/wys_controller.h"
#include "widgets/toolbar/mini_md_toolbar.h"
#include "widgets/toolbox/toolbox_drawer.h"
#include "utils/owned_coroutine.h"

#include <QEvent>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QToolButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTextCursor>
#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("EditorPane");

// An owner that gave no callbacks: status signals still reach the window.
class QuietHost final : public PaneHost {
public:
    void noteChanged() override {}
};

// The content a history snapshot holds, as a draft document (snapshots hold a draft, a
// primary document or a bare block document).
std::optional<json::Object> draftOfSnapshot(const json::Object& content) {
    if (const json::Object* doc = json::optObject(content, "doc")) return draftMapForDoc(*doc, Clock::current().nowMs());
    if (doc::rootOf(content)) return draftMapForDoc(content, Clock::current().nowMs());
    return std::nullopt;
}

// A whiteboard's note picker over the vault's notes (the open note left out), window-modal
// over the pane; none when the pane goes or the dialog is dismissed.
QCoro::Task<std::optional<std::pair<QString, QString>>> pickCanvasNoteOver(QPointer<QWidget> pane,
                                                                           QList<NotePickerEntry> notes) {
    if (!pane) co_return std::nullopt;
    auto asking = CanvasNotePickerDialog::ask(pane->window(), std::move(notes));
    const std::optional<QPair<QString, QString>> picked = co_await std::move(asking);
    if (!picked || !pane) co_return std::nullopt;
    co_return std::make_pair(picked->first, picked->second);
}

// The editor's image, paste and import callbacks reach the pane only while it exists.
QCoro::Task<std::optional<QByteArray>> resolveImageOver(QPointer<EditorPane> pane, QString url) {
    if (!pane) co_return std::nullopt;
    auto t = pane->resolveImage(std::move(url));
    co_return co_await std::move(t);
}

QCoro::Task<std::optional<QString>> savePastedImageOver(QPointer<EditorPane> pane, QByteArray bytes) {
    if (!pane) co_return std::nullopt;
    auto t = pane->savePastedImage(std::move(bytes));
    co_return co_await std::move(t);
}

// A file or address the editor imports becomes an attachment of the note through the owner.
QCoro::Task<std::optional<QString>> importAttachmentOver(QPointer<EditorPane> pane, PaneHost* host, QString pathOrUrl) {
    if (!pane || !host) co_return std::nullopt;
    try {
        auto t = host->importAttachment(std::move(pathOrUrl));
        co_return co_await std::move(t);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("onImportAttachment failed: ") + errorText(e));
        co_return std::nullopt;
    }
}

// Typing pauses this long before a vault note's source text goes out as blocks.
constexpr qint64 kSourceDraftMs = 800;

struct StoredSource {
    markdown::SourceBase base;
    QString markdown;
};

// A stored document's blocks and the Markdown they write (on a worker); without a document,
// the body's text and the blocks it reads as. None: the document has blocks but none read.
QCoro::Task<std::optional<StoredSource>> storedSourceOf(std::shared_ptr<const json::Object> draftMap, QString body) {
    auto work = [draftMap = std::move(draftMap), body = std::move(body)]() -> std::optional<StoredSource> {
        doc::NodeIdSource ids;
        StoredSource out;
        if (!draftMap) {
            out.base = markdown::sourceBaseOf(markdown::readMarkdown(body, ids).objects(), rich::blocks::writeMarkdown);
            out.markdown = body;
            return out;
        }
        if (std::optional<std::vector<json::Object>> blocks = rich::readDraftBlocks(*draftMap, ids)) {
            out.markdown = rich::blocks::writeMarkdown(*blocks);
            out.base = markdown::sourceBaseOf(std::move(*blocks), rich::blocks::writeMarkdown);
            return out;
        }
        // No block read: an empty document is an empty note, anything else is not Markdown.
        const json::Object* doc = json::optObject(*draftMap, "doc");
        const json::Array* root = doc ? doc::rootOf(*doc) : nullptr;
        if (root && root->empty()) return out;
        return std::nullopt;
    };
    std::optional<StoredSource> result = co_await runInWorker(std::move(work));
    co_return result;
}

// The "doc" of a draft made of these blocks.
std::optional<json::Object> docOfBlocks(const std::vector<json::Object>& blocks) {
    const doc::DraftResult draft = doc::buildDraft(blocks, 0);
    if (const json::Object* d = json::optObject(draft.payload(), "doc")) return *d;
    return std::nullopt;
}

// Two entries of the same note: a vault note by its id in its vault; a loose file only as
// the same entry.
bool sameNote(const NoteEntry& a, const NoteEntry& b) {
    if (&a == &b) return true;
    return a.isVaultNote() && a.noteId() == b.noteId() && a.vaultDir() == b.vaultDir();
}

QCoro::Task<void> writeDetached(PaneVault vault, NoteId noteId) {
    try {
        co_await vault.notes().flush(noteId);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("writing %1 at close failed (kept for the next try): %2")
                             .arg(noteId.toString(), errorText(e)));
        SignalService::instance().emitSignal(SignalType::error, saveFailedMessage(userMessage(e)));
    }
}

}  // namespace

std::optional<QString> EditorPane::printableMarkdown() const {
    if (shown_.locked || shown_.unreadable) return std::nullopt;
    if (!state_.isWysiwyg()) return source_->toPlainText();
    if (controller_ && controller_->isAttached() && controller_->getDocumentNodes()) return controller_->exportMarkdownNow(true);
    return std::nullopt;
}

EditorPane::EditorPane(std::shared_ptr<NoteEntry> note, Inputs inputs, QWidget* parent)
    : QWidget(parent),
      inputs_(std::move(inputs)),
      chain_(state_),
      history_(state_),
      meta_(state_, chain_),
      notePassword_(state_),
      templates_(state_, meta_,
                 PaneTemplates::Surface{
                     [this] { return source_->toPlainText(); },
                     [this](const QString& text) {
                         if (source_->toPlainText() != text) source_->setPlainText(text);
                     },
                     [this](const QString& text) {
                         if (!source_->isReadOnly()) source_->insertPlainText(text);
                     },
                     [self = QPointer<EditorPane>(this)] {
                         if (self && self->state_.mounted) self->focusEditor();
                     },
                     [this] { return text(); }}),
      smartTags_(state_, meta_),
      ai_(state_, meta_, chain_,
          PaneAi::Surface{[this] { return text(); }, [this](const AppSettings& s) { handleSettingsChanged(s); },
                          [this](const QString& title) {
                              const QString old = state_.note->title();
                              setTitle(title);
                              state_.host->titleRenamed(old, title);
                          },
                          {}, [this] { followEditorAi(); }}),
      decorations_(state_, chain_),
      virtualBlocks_(state_),
      printer_(state_, [this] { return printableMarkdown(); }, [this] { return window(); }),
      pageStyle_(state_, meta_,
                 PanePageStyle::Surface{this, [this] { return shown_.locked; },
                                        [this](const AppSettings& next) { look_.local = next; },
                                        [this] {
                                            // Not while the pane is being taken down.
                                            if (*alive_) restyle();
                                        },
                                        [this](const AppSettings& next) { handleSettingsChanged(next); }}),
      tagBubble_(state_, smartTags_, PaneTagBubble::Surface{this, [this] { return shown_.stack->geometry(); }}),
      toolbox_(state_,
               PaneToolbox::Surface{
                   this, [this] { return shown_.locked; }, [this] { return shown_.stack->geometry(); },
                   [this] { return toolboxInputs(); },
                   [this] {
                       auto m = linksTab_.refreshMentions();
                       Q_UNUSED(m);
                       auto r = linksTab_.refreshRelated();
                       Q_UNUSED(r);
                   },
                   [this] {
                       AppSettings next = state_.settings();
                       next.toolboxHandleIntroShown = true;
                       if (inputs_.saveSettings)
                           inputs_.saveSettings(next);
                       else
                           state_.host->settingsChanged(next);
                   },
                   [this] { ai_.openAiChatPanel(); },
                   [this] {
                       const AppSettings s = state_.settings();
                       return state_.note && s.aiEnabled && AiService::instance().isConfigured() && !state_.note->meta.hasNp;
                   }}),
      styleDialog_(state_, PaneStyleDialog::Surface{this,
                                                    [this](const AppSettings& next) {
                                                        look_.local = next;
                                                        restyle();
                                                    },
                                                    [this](const AppSettings& next) { handleSettingsChanged(next); },
                                                    [this](NoteKind kind, const std::optional<NoteStyleOverride>& theme) {
                                                        handleKindThemeChanged(kind, theme);
                                                    },
                                                    [this](const NoteStyleOverride& style) { handleNoteStyleChanged(style); }}),
      inserts_(state_, PaneInserts::Surface{this, [this] { return shown_.locked; }, [this] { return sourceMode_; },
                                            [this] { focusEditor(); },
                                            [this] { chain_.flushMarkdownExport(QStringLiteral("pickAsset")); },
                                            [this] {
                                                // The header shows the new cover.
                                                meta_.edited(true);
                                                emit changed();
                                            }}),
      linksTab_(state_, PaneLinksTab::Surface{[this] { return rich_.data(); },
                                              [this]() -> LinksTab* { return toolbox_.drawer() ? toolbox_.drawer()->linksTab() : nullptr; },
                                              [this] { return shown_.locked; },
                                              [this] { return inputs_.noteLookup ? inputs_.noteLookup() : PaneNoteLookup{}; },
                                              [this] { refreshLinks(); }, this}),
      storedFollower_(state_, chain_,
                      PaneStoredFollower::Surface{
                          [this] { return shown_.loaded && !shown_.locked && state_.isVaultNote() && !state_.masked(); },
                          [this] { return state_.isWysiwyg() && controller_ && controller_->isAttached(); },
                          [this] { takePendingEdits(); }, [this] { return load(); }}) {
    setObjectName(QStringLiteral("editorPane"));
    state_.note = std::move(note);
    state_.vault = PaneVault(inputs_.session);
    state_.settings = [this] {
        if (look_.local) return *look_.local;
        return inputs_.settings ? inputs_.settings() : AppSettings();
    };
    state_.darkTheme = [this] { return shownOnDarkTheme(this); };
    meta_.onMetaChanged = [this] {
        restyle();  // a new kind brings its theme
        showTitle();
        if (side_) side_->refresh();
        refreshToolbox();
        emit metaChanged();
    };
    notePassword_.onMetaChanged = meta_.onMetaChanged;
    meta_.reloadRichEditor = [this] { reloadRichFromCurrentDraft(); };
    meta_.jumpToSourceText = [this](const QString& text) {
        const int at = source_->toPlainText().indexOf(text);
        if (at < 0) return;
        QTextCursor c = source_->textCursor();
        c.setPosition(at);
        source_->setTextCursor(c);
        source_->setFocus();
    };
    installOutlineJumps();
    // As text() reads the note, but the rich export is left to a worker.
    smartTags_.noteSnapshot = [this]() -> rich::MarkdownSnapshot {
        if (!state_.isWysiwyg()) return {{}, {}, source_->toPlainText()};
        if (controller_ && controller_->isAttached()) return controller_->markdownSnapshot();
        return {{}, {}, state_.note->text};
    };
    decorations_.onChanged = [this] {
        if (decorationLayer_) decorationLayer_->setDecorations(decorations_.decorations());
    };
    smartTags_.onChanged = [this] { tagBubble_.refresh(); };
    if (!inputs_.host) ownHost_ = inputs_.makeHost ? inputs_.makeHost(*this) : nullptr;
    if (!inputs_.host && !ownHost_) ownHost_ = std::make_unique<QuietHost>();
    state_.host = inputs_.host ? inputs_.host : ownHost_.get();
    outline_ = new PaneOutline(state_, this);
    history_.beforeRead = [this] { chain_.settleIntake(); };
    chain_.onDraftAccepted = [this](std::shared_ptr<const json::Object> map, bool changed) {
        if (map && changed) {
            QPointer<EditorPane> self = this;
            outline_->takeDraft(*map, [self] { return self ? self->plainText() : QString(); });
        }
        history_.noteDraft(std::move(map), changed);
        if (changed) emit this->changed();
    };
    chain_.onManualSnapshot = ownedCoroutine([this]() -> QCoro::Task<void> {
        const QString trigger = QStringLiteral("manual");
        co_await history_.saveSnapshot(trigger, true);
    });
    newController();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    chrome_.header = new EditorHeader(this);
    titleEdit_.row = chrome_.header;
    titleEdit_.field = chrome_.header->titleField();
    titleEdit_.field->setReadOnly(!state_.host->renamesTitles());
    titleEdit_.field->installEventFilter(this);
    // The first change of an edit remembers the title it began from.
    connect(titleEdit_.field, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!titleEdit_.before) titleEdit_.before = state_.note->title();
        writeTitleIntoSource(text);
    });
    chrome_.backlinkCount = chrome_.header->backlinkButton();
    // Named before the first count arrives: a hidden control is still in the accessibility tree.
    chrome_.backlinkCount->setAccessibleName(BacklinksPanel::countText(0));
    layout->addWidget(titleEdit_.row);
    shown_.stack = new QStackedWidget(this);
    buildChrome();
    layout->addWidget(chrome_.toolbar->widget());
    shown_.stack->installEventFilter(this);
    auto* bodyRow = new QHBoxLayout;
    bodyRow->setSpacing(0);
    bodyRow->addWidget(shown_.stack, 1);
    side_ = new PaneSidePanel(sidePanelHost(), this);
    bodyRow->addWidget(side_->column());
    layout->addLayout(bodyRow, 1);

    auto* spinnerPage = new QWidget(shown_.stack);
    auto* spinnerLayout = new QVBoxLayout(spinnerPage);
    auto* bar = new QProgressBar(spinnerPage);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(96, 6);
    bar->setAccessibleName(localized(QStringLiteral("Loading note"), QStringLiteral("正在加载笔记")));
    spinnerLayout->addWidget(bar, 0, Qt::AlignCenter);
    shown_.spinner = spinnerPage;
    shown_.stack->addWidget(shown_.spinner);

    shown_.message = new QLabel(shown_.stack);
    shown_.message->setObjectName(QStringLiteral("editorPaneMessage"));
    shown_.message->setWordWrap(true);
    shown_.message->setAlignment(Qt::AlignCenter);
    shown_.stack->addWidget(shown_.message);

    shown_.lockPage = new QWidget(shown_.stack);
    shown_.lockPage->setObjectName(QStringLiteral("editorPaneLocked"));
    auto* lockLayout = new QVBoxLayout(shown_.lockPage);
    lockLayout->setContentsMargins(24, 24, 24, 24);
    lockLayout->addStretch(1);
    auto* lockText = new QLabel(localized(QStringLiteral("This note is locked with its own password."),
                                          QStringLiteral("此笔记已用独立密码锁定。")),
                                shown_.lockPage);
    lockText->setObjectName(QStringLiteral("editorPaneLockedText"));
    lockText->setWordWrap(true);
    lockText->setAlignment(Qt::AlignCenter);
    lockText->setAccessibleName(lockText->text());
    lockLayout->addWidget(lockText);
    lockLayout->addSpacing(16);
    lockLayout->addStretch(1);
    shown_.stack->addWidget(shown_.lockPage);

    source_ = new QPlainTextEdit(shown_.stack);
    source_->setObjectName(QStringLiteral("editorPaneSource"));
    source_->setFrameShape(QFrame::NoFrame);
    source_->setAccessibleName(localized(QStringLiteral("Markdown source"), QStringLiteral("Markdown 源码")));
    source_->setAccessibleDescription(regionKeysHint());
    source_->installEventFilter(this);
    connect(source_, &QPlainTextEdit::textChanged, this, &EditorPane::onSourceChanged);
    connect(source_, &QPlainTextEdit::cursorPositionChanged, this,
            [this] { outlineOffsetMoved(source_->textCursor().position()); });
    connect(outline_, &PaneOutline::changed, side_, &PaneSidePanel::headingsChanged);
    connect(outline_, &PaneOutline::changed, this, &EditorPane::refreshToolbox);
    sourceMode_ = new SourceMode(state_, source_, shown_.stack);
    sourceMode_->onOpenLink = [this](const QString& target) {
        if (inputs_.openLink) inputs_.openLink(target);
    };
    sourceMode_->onPasted = [this] { state_.host->noteChanged(); };
    sourceMode_->onRichModeRequested = [this] { setSourceMode(false); };
    sourceMode_->linkSources = [session = inputs_.session] {
        rich::RichDocEditorConfig c;
        rich::installNoteLinkSources(c, session);
        return rich::linkSources(c);
    };
    sourceMode_->preview()->setLoadAttachment([this](QString id) { return state_.host->loadAttachment(std::move(id)); });
    chrome_.toolbar->watchSource(source_);
    shown_.stack->addWidget(sourceMode_->body());

    chrome_.richHolder = new QWidget(shown_.stack);
    chrome_.richHolder->setObjectName(QStringLiteral("editorPaneRich"));
    auto* holderLayout = new QVBoxLayout(chrome_.richHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->setSpacing(0);
    // Under the page: the note's links, then the status row.
    chrome_.links->setParent(chrome_.richHolder);
    holderLayout->addWidget(chrome_.links);
    chrome_.statusRow->setParent(chrome_.richHolder);
    holderLayout->addWidget(chrome_.statusRow);
    shown_.stack->addWidget(chrome_.richHolder);
    shown_.stack->setCurrentWidget(shown_.spinner);
    installRichShortcuts(chrome_.richHolder);
    toolbox_.install();
    installVirtualBlocks();
    installClassicHeader();

    // Ctrl+S in rich mode is the pane's manual save; in source mode the owner's save and a
    // "manual" history snapshot.
    auto* save = new QShortcut(keySequenceOf(QStringLiteral("file.save")), this);
    save->setContext(Qt::WidgetWithChildrenShortcut);
    connect(save, &QShortcut::activated, this, [this] {
        if (state_.isWysiwyg() || state_.isVaultNote()) {
            auto t = manualSave();
            Q_UNUSED(t);
        } else {
            state_.host->noteChanged();
            auto t = history_.saveSnapshot(QStringLiteral("manual"), true);
            Q_UNUSED(t);
        }
    });

    ai_.setupAiChatCallbacks(this);
    showTitle();
    applyLook();
    relayout();
    // The periodic checkpoint starts after the first frame.
    QTimer::singleShot(0, this, [this] { history_.startPeriodic(); });
}

EditorPane::~EditorPane() {
    // What is typed in the header's fields is stored before the pane stops taking edits.
    if (NoteHeaderComponentBuilder* header = virtualBlocks_.header(); header && header->widget()) header->widget()->commitFields();
    *alive_ = false;
    linksTab_.unfollowLinkIndex();
    pageStyle_.flush();
    state_.mounted = false;
    history_.stopPeriodic();
    if (history_.isDirty()) {
        auto t = history_.saveSnapshot(QStringLiteral("exit"));
        Q_UNUSED(t);
    }
    if (controller_) controller_->flushDraftNow(QStringLiteral("dispose_flush"));
    emitSourceDraft();
    chain_.settleIntake();
    if (!chain_.retired() && state_.isVaultNote() && !state_.masked() && state_.vault.holds(*state_.note) &&
        state_.vault.notes().isBusy(state_.noteId())) {
        auto t = writeDetached(state_.vault, state_.noteId());
        Q_UNUSED(t);
    }
    chain_.flushMarkdownExport(QStringLiteral("dispose"));
    discardRichEditor();
}

void EditorPane::newController() {
    if (controller_) controller_->deleteLater();
    controller_ = new rich::WysController(this);
    state_.controller = controller_;
    if (chrome_.toolbar) chrome_.toolbar->watch(controller_);
    // A decoration on the clipboard is pasted as a decoration before any text paste.
    controller_->pasteHook = [this](const kit::ClipboardContent& content) {
        return state_.isWysiwyg() && decorations_.pasteFromClipboardText(content.plainText);
    };
}

void EditorPane::showTitle() {
    const QString title = state_.note->title();
    // What the user is typing stays until it is committed or put back.
    if (!titleEdit_.before && titleEdit_.field->text() != title) titleEdit_.field->setText(title);
    applyTitleTexts();
    // The header bar and the page's header show the same note.
    refreshClassicHeader();
    refreshVirtualBlocks();
}

void EditorPane::applyTitleTexts() {
    const QString title = state_.note->title();
    const QString untitled = localized(QStringLiteral("Untitled Note"), QStringLiteral("未命名笔记"));
    titleEdit_.field->setPlaceholderText(untitled);
    titleEdit_.field->setAccessibleName(localized(QStringLiteral("Note title"), QStringLiteral("笔记标题")));
    titleEdit_.field->setAccessibleDescription(title.isEmpty() ? untitled : title);
    titleEdit_.field->setToolTip(titleEdit_.field->isReadOnly()
                           ? QString()
                           : localized(QStringLiteral("Enter renames the note, Esc puts the title back"),
                                       QStringLiteral("回车重命名笔记，Esc 恢复原标题")));
    if (auto* chip = qobject_cast<QToolButton*>(titleEdit_.floating)) {
        const QString shown = title.isEmpty() ? untitled : title;
        chip->setText(QStringLiteral("▤  ") + chip->fontMetrics().elidedText(shown, Qt::ElideRight, 240) + QStringLiteral("  ⤡"));
        chip->setToolTip(shown);
        chip->setAccessibleName(shown);
        chip->adjustSize();
    }
}

void EditorPane::applyLook() {
    const AppSettings s = state_.look();
    look_.drawn = s;
    const QString paper = s.editorPaperColorHex.isEmpty() ? QStringLiteral("#FFFFFF") : s.editorPaperColorHex;
    const QString ink = s.editorFontColorHex.isEmpty() ? QStringLiteral("#333333") : s.editorFontColorHex;
    // The whole pane is on the note's paper, its texts and icons in the paper's ink.
    QPalette pal = palette();
    const QColor paperColor = QVcolorWithFallback(s.editorPaperColorHex, Qt::white);
    pal.setColor(QPalette::Window, paperColor);
    pal.setColor(QPalette::WindowText, QVgetSubtleInkColor(paperColor));
    setPalette(pal);
    setAutoFillBackground(true);
    source_->setStyleSheet(QStringLiteral("QPlainTextEdit{background:%1;color:%2;}").arg(paper, ink));
    // The source field's text in the note's font, size and ligatures (no family: the platform's).
    QFont font;
    if (const std::optional<QString> family = paneEditorFontFamily(s)) font.setFamily(*family);
    if (s.editorFontSize > 0) font.setPixelSize(std::max(1, int(std::lround(s.editorFontSize))));
    if (!s.editorLigatures) font.setStyleStrategy(QFont::PreferNoShaping);
    if (source_->font() != font) source_->setFont(font);
}

void EditorPane::setFocusMode(bool on) {
    focusMode_ = on;
    const int margin = on ? 96 : 0;
    layout()->setContentsMargins(margin, on ? 32 : 0, margin, 0);
    relayout();
}

void EditorPane::focusEditor() {
    if (shown_.lockForm && shown_.stack->currentWidget() == shown_.lockPage) {
        shown_.lockForm->field()->setFocus();
    } else if (rich_ && shown_.stack->currentWidget() == chrome_.richHolder) {
        rich_->view().setFocus();
    } else if (shown_.stack->currentWidget() == sourceMode_->body()) {
        if (sourceMode_->previewVisible())
            sourceMode_->preview()->setFocus();
        else
            source_->setFocus();
    }
}

QWidget* EditorPane::editorWidget() const {
    if (shown_.lockForm && shown_.stack->currentWidget() == shown_.lockPage) return shown_.lockForm->field();
    if (rich_ && shown_.stack->currentWidget() == chrome_.richHolder) return &rich_->view();
    return source_;
}

void EditorPane::commitTitle(bool focusEditorAfter) {
    if (titleEdit_.committing || !state_.note) return;
    titleEdit_.committing = true;
    // Leaving the field ends this commit's own edit; its focus-out commits nothing more.
    if (titleEdit_.field->hasFocus()) titleEdit_.field->clearFocus();
    titleEdit_.committing = false;
    const QString old = titleEdit_.before.value_or(state_.note->title());
    const QString next = titleEdit_.field->text().trimmed();
    const bool edited = titleEdit_.before.has_value();
    titleEdit_.editing = false;
    titleEdit_.before.reset();
    // Only what the user typed renames: a text the field still holds from an earlier title
    // (the note renamed elsewhere meanwhile) is put right, never saved.
    if (!edited || next.isEmpty() || next == old || titleEdit_.field->isReadOnly()) {
        titleEdit_.field->setText(old);
        // The first line took the typed text; it follows the title back.
        if (edited) writeTitleIntoSource(old);
    } else {
        titleEdit_.field->setText(next);
        if (edited) writeTitleIntoSource(next);
        state_.note->setUpdated(Clock::current().now());
        state_.titleDrivingContent = true;
        QPointer<EditorPane> self = this;
        QTimer::singleShot(0, this, [self] {
            if (self) self->state_.titleDrivingContent = false;
        });
        // The owner renames the note (the entry's title included) and saves it.
        state_.host->titleRenamed(old, next);
        state_.host->status(SignalType::saved, localized(QStringLiteral("Title updated"), QStringLiteral("标题已更新")));
    }
    refreshClassicHeader();
    if (focusEditorAfter) focusEditor();
}

void EditorPane::writeTitleIntoSource(const QString& title) {
    if (state_.isWysiwyg() || state_.suppressTextEcho || state_.masked() || source_->isReadOnly()) return;
    const QString text = source_->toPlainText();
    const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
    const QString first = lineEnd < 0 ? text : text.left(lineEnd);
    if (!text.isEmpty() && !first.startsWith(QLatin1String("# "))) return;
    const QString heading = QStringLiteral("# ") + title;
    if (first == heading) return;
    state_.titleDrivingContent = true;
    state_.suppressTextEcho = true;
    QTextCursor cur(source_->document());
    cur.setPosition(0);
    cur.setPosition(int(first.size()), QTextCursor::KeepAnchor);
    cur.insertText(heading);
    source_->setTextCursor(cur);
    state_.suppressTextEcho = false;
    state_.titleDrivingContent = false;
    outline_->refreshFromSource(source_->toPlainText());
}

void EditorPane::revertTitle() {
    titleEdit_.field->setText(titleEdit_.before.value_or(state_.note->title()));
    if (titleEdit_.before) writeTitleIntoSource(titleEdit_.field->text());
    titleEdit_.before.reset();
    titleEdit_.editing = false;
    focusEditor();
    if (titleEdit_.field->hasFocus()) titleEdit_.field->clearFocus();
    refreshClassicHeader();
}

void EditorPane::setTitle(const QString& title) {
    state_.note->setTitle(title);
    showTitle();
    // The next write carries the new title rather than the one the pane opened with.
    if (shown_.loaded && !shown_.locked) chain_.triggerSettingsSave();
}

void EditorPane::followStoredTitle(const QString& title) {
    if (state_.note->title() != title) state_.note->setTitle(title);
    showTitle();
}

void EditorPane::takePendingEdits() {
    if (shown_.locked) return;
    if (controller_ && state_.isWysiwyg()) controller_->flushDraftNow(QStringLiteral("before_reload"));
    emitSourceDraft();
    chain_.settleIntake();
}

QString EditorPane::text() const {
    if (!state_.isWysiwyg()) return source_->toPlainText();
    if (controller_ && controller_->isAttached()) return controller_->exportMarkdownNow(true);
    return state_.note->text;
}

QString EditorPane::plainText() const {
    if (!state_.isWysiwyg()) return source_->toPlainText();
    QStringList parts;
    if (controller_ && controller_->isAttached())
        if (const std::optional<std::vector<kit::NodePtr>> nodes = controller_->getDocumentNodes())
            for (const kit::NodePtr& n : *nodes)
                if (n->hasText()) parts << n->text()->text();
    return parts.join(QLatin1Char('\n'));
}

void EditorPane::showSpinner() { shown_.stack->setCurrentWidget(shown_.spinner); }

QString EditorPane::shownMessage() const { return shown_.stack->currentWidget() == shown_.message ? shown_.message->text() : QString(); }

void EditorPane::showMessage(const QString& text) {
    shown_.message->setText(text);
    shown_.message->setAccessibleName(text);
    shown_.stack->setCurrentWidget(shown_.message);
}

void EditorPane::showPasswordPrompt() {
    // A new form for each locked load: the one before may have accepted a password since
    // forgotten (a re-lock), and its count of failed tries belongs to that showing.
    if (shown_.lockForm) {
        shown_.lockForm->hide();
        shown_.lockForm->deleteLater();
    }
    const QString noteId = state_.noteId().toString();
    auto* form = new PasswordForm(
        state_.note->title(),
        [vault = state_.vault, noteId](QString password) { return PaneNotePassword::unlockWith(vault, noteId, std::move(password)); },
        shown_.lockPage);
    form->setObjectName(QStringLiteral("notePasswordPrompt"));
    form->setTitle(PaneNotePassword::unlockTitle());
    form->setFieldLabel(PaneNotePassword::fieldLabel());
    form->setEmptyMessage(PaneNotePassword::emptyPasswordMessage());
    form->setHint(notePassword_.hint());
    form->cancelButton()->hide();
    form->setMinimumWidth(320);
    form->setMaximumWidth(400);
    const quint64 generation = state_.loadGeneration;
    connect(form, &PasswordForm::submitted, this, [this, generation] {
        if (generation != state_.loadGeneration || !shown_.locked) return;
        auto t = openAfterUnlock();
        Q_UNUSED(t);
    });
    auto* layout = static_cast<QVBoxLayout*>(shown_.lockPage->layout());
    // Under the text, above the closing stretch.
    layout->insertWidget(layout->count() - 1, form, 0, Qt::AlignHCenter);
    shown_.lockForm = form;
    shown_.stack->setCurrentWidget(shown_.lockPage);
}

QCoro::Task<void> EditorPane::openAfterUnlock() {
    std::weak_ptr<bool> alive = alive_;
    co_await load();
    if (!alive.expired() && isVisible()) focusEditor();
}

// ---- loading -----------------------------------------------------------------------------------

QCoro::Task<void> EditorPane::load() {
    std::weak_ptr<bool> alive = alive_;
    const quint64 generation = state_.loadGeneration;
    std::shared_ptr<NoteEntry> note = state_.note;
    shown_.loaded = false;
    shown_.locked = false;
    shown_.unreadable = false;
    state_.locked = false;
    showTitle();
    applyLook();
    zoom_.follow(state_.note);
    relayout();
    QTimer::singleShot(0, this, [this, generation] {
        if (generation == state_.loadGeneration) smartTags_.startTimers();
    });
    const bool vault = state_.isVaultNote();
    sourceState_.shownRich = state_.isWysiwyg();
    sourceState_.base.reset();
    sourceState_.draftPending = false;
    sourceState_.draftTimer.stop();
    if (!state_.isWysiwyg() && !vault) {
        // A file of its own outside the vault: its text is the note, edited in the field.
        showSource();
        shown_.loaded = true;
        emit loaded();
        co_return;
    }
    const VaultSession* session = state_.vault.session();
    const bool hasPrimary = vault && session && session->noteService().primaryJsonExists(state_.noteId().toString());
    if (hasPrimary) showSpinner();
    // Counted before the read: a write landing while it runs leaves the pane's body older.
    const quint64 outsideWrites = session ? session->noteService().outsideWrites(state_.noteId().toString()) : 0;
    // Named before the wait: a temporary in the awaited call would be destroyed twice.
    PaneLoader::StillCurrent stillCurrent = [this, alive, generation] {
        return !alive.expired() && generation == state_.loadGeneration;
    };
    std::optional<PaneLoadChoice> choice = co_await loader_.run(note, state_.vault, stillCurrent);
    if (!choice || alive.expired() || generation != state_.loadGeneration) co_return;
    chain_.followStored(outsideWrites);
    storedFollower_.follow();
    // The list and the header show the note password the record has.
    if (choice->notePasswordFlagFollowed) {
        if (meta_.onMetaChanged) meta_.onMetaChanged();
        state_.host->noteLockChanged(note->meta.hasNp);
    }
    if (choice->locked) {
        // Nothing was read: without a turn of the event loop the load would end before the
        // owner holds the pane, and the field would miss the keyboard an opened note gets.
        co_await yieldToEventLoop();
        if (alive.expired() || generation != state_.loadGeneration) co_return;
        // Nothing of a locked note is shown, so nothing typed can replace its stored content.
        shown_.locked = true;
        state_.locked = true;
        blankSource();
        showPasswordPrompt();
        shown_.loaded = true;
        emit loaded();
        co_return;
    }
    if (choice->unreadable) {
        // Nothing of it is shown or editable, and no draft goes out: its file stays as it is.
        shown_.locked = true;
        state_.locked = true;
        shown_.unreadable = true;
        blankSource();
        showMessage(*choice->unreadable);
        shown_.loaded = true;
        emit loaded();
        co_return;
    }
    state_.writeNextDraftNow = vault && !hasPrimary;
    state_.legacyBodyUntouched = choice->legacyBody;
    if (!state_.isWysiwyg()) {
        co_await showStoredSource(*choice);
        co_return;
    }
    if (choice->source == PaneLoadChoice::Source::primary) {
        state_.lastPrimaryDoc = choice->primaryDoc;
        showTitle();
        state_.host->metaLoaded();
    }
    zoom_.follow(state_.note);
    buildRichEditor(*choice);
    restyle();  // the stored style came with the document
    refreshLinks();
    shown_.loaded = true;
    emit loaded();
    auto decorations = decorations_.loadForNote();
    Q_UNUSED(decorations);
}

QCoro::Task<void> EditorPane::showStoredSource(PaneLoadChoice choice) {
    std::weak_ptr<bool> alive = alive_;
    const quint64 generation = state_.loadGeneration;
    // A stored document (or draft) is shown as its Markdown, a legacy note's body as it is;
    // either way with the blocks it was made from, which the edits are saved over.
    std::shared_ptr<const json::Object> draftMap = choice.draftMap;
    if (!draftMap && choice.draftJson) draftMap = doc::DraftResult::parsePayload(*choice.draftJson);
    if (choice.source == PaneLoadChoice::Source::body) draftMap.reset();
    // Named before the wait: a temporary in the awaited call would be destroyed twice.
    QString body = state_.note->text;
    std::optional<StoredSource> stored = co_await storedSourceOf(std::move(draftMap), std::move(body));
    if (alive.expired() || generation != state_.loadGeneration) co_return;
    if (!stored) {
        // Rare (blocks the Markdown writer does not take); the field never shows it empty.
        blankSource();
        showMessage(localized(QStringLiteral("This note cannot be shown as Markdown. Switch to the rich editor to open it."),
                              QStringLiteral("此笔记无法显示为 Markdown。请切换到富文本编辑器来打开它。")));
        shown_.loaded = true;
        emit loaded();
        co_return;
    }
    if (choice.source == PaneLoadChoice::Source::primary) {
        state_.lastPrimaryDoc = choice.primaryDoc;
        showTitle();
        state_.host->metaLoaded();
    }
    // Drafts are changes against the document as opened: opening writes nothing.
    chain_.resetBaseline(docOfBlocks(stored->base.blocks));
    sourceState_.base = std::move(stored->base);
    showSource(std::move(stored->markdown));
    restyle();  // the stored style came with the document
    shown_.loaded = true;
    emit loaded();
}

bool EditorPane::updateWikiLinkTargets(const QString& oldTitle, const QString& newTitle) {
    return state_.isWysiwyg() && controller_ && controller_->updateWikiLinkTargets(oldTitle, newTitle);
}

void EditorPane::discardRichEditor() {
    if (!rich_) return;
    // What is typed in the header's fields is stored before the header goes with the editor.
    if (NoteHeaderComponentBuilder* header = virtualBlocks_.header(); header && header->widget() && state_.mounted)
        header->widget()->commitFields();
    rich::RichDocEditor* old = rich_.data();
    rich_ = nullptr;
    old->hide();
    delete old;
}

void EditorPane::buildRichEditor(const PaneLoadChoice& choice) {
    discardRichEditor();
    const AppSettings s = state_.look();
    std::shared_ptr<NoteEntry> note = state_.note;
    rich::RichDocEditorConfig c;
    c.controller = controller_;
    c.richClipboard = &paste::InternalRichClipboard::instance();
    c.initialMarkdown = note->text;
    if (choice.draftMap)
        c.initialDraftMap = choice.draftMap;
    else if (choice.draftJson)
        c.initialDraftJson = *choice.draftJson;
    c.forceInitialDraftEmit = choice.emitInitialDraft;
    c.fromPrimaryJson = choice.source == PaneLoadChoice::Source::primary;
    const quint64 generation = state_.loadGeneration;
    c.onDraftPayloadChanged = [this, generation, note](const doc::DraftResult& draft) {
        chain_.intake(draft, generation, note);
    };
    c.noteTitle = note->title();
    c.noteId = state_.noteId().toString();
    c.hasNotePassword = note->meta.hasNp;
    c.mayReachAi = [st = &state_] { return paneNoteMayReachAi(*st); };
    c.aiMenuAvailable = [st = &state_] { return st->settings().aiEnabled && AiService::instance().isConfigured(); };
    c.onAiMenuAction = [this](const QString& id) { ai_.onAiPopoverSelected(id); };
    // A whiteboard edited in place hands its handle to the window's bar owner.
    {
        const QPointer<EditorPane> pane = this;
        c.onCanvasModeEnter = [pane](rich::CanvasModeHandle handle) {
            if (CanvasModeSink* host = pane ? CanvasModeSink::of(pane) : nullptr) host->enter(pane, std::move(handle));
        };
        c.onCanvasModeExit = [pane] {
            if (CanvasModeSink* host = pane ? CanvasModeSink::of(pane) : nullptr) host->leave(pane);
        };
    }
    // Ctrl+Z and Ctrl+Y undo decoration changes first, then text.
    c.onDecorationUndo = [this] { return decorations_.maybeHandleUndo(); };
    c.onDecorationRedo = [this] { return decorations_.maybeHandleRedo(); };
    c.ai.service = serviceEditorAi(state_.vault);
    editorAiSwitches(c, s);
    c.dropCapEnabled = note->meta.dropCapEnabled;
    c.onShowHistory = [this] { showHistoryDialog(); };
    QPointer<QWidget> host = this;
    c.questions = std::make_shared<DialogQuestions>(inputs_.stickers);
    installEmbeddedInserts(c, controller_, host);
    // The pane's inserts of both modes: the table asks its size, the formula entry opens the
    // symbol panel, pictures and files go through the owner's import, printing through the pane.
    QPointer<EditorPane> self = this;
    c.onInsertTable = [self] {
        if (!self) return;
        auto t = self->handleTable();
        Q_UNUSED(t);
    };
    c.insertMenuActions.table = c.onInsertTable;
    c.onOpenFormulaPanel = [self] {
        if (self) self->openMathFormulaPanel();
    };
    c.insertMenuActions.math = c.onOpenFormulaPanel;
    c.onInsertImage = [self] {
        if (!self) return;
        auto t = self->handleImage(true);
        Q_UNUSED(t);
    };
    c.onInsertAttachment = [self] {
        if (!self) return;
        auto t = self->handleImage(false);
        Q_UNUSED(t);
    };
    c.onPrint = [self] {
        if (self) self->handlePrint();
    };
    if (state_.host->exportsNotes())
        c.onExport = [self] {
            if (self && self->state_.host) self->state_.host->exportNote();
        };
    // Note links go to the owner; addresses leave through the editor's own opener.
    if (auto open = inputs_.openLink)
        c.onLinkClick = [open](const kit::Attribution& link) {
            if (link.kind() == kit::AttributionKind::wikiLink && !link.payload().trimmed().isEmpty())
                open(link.payload().trimmed());
        };
    if (!inputs_.session.expired()) {
        rich::installNoteLinkSources(c, inputs_.session);
        c.inkStorage = vaultInkStorage(inputs_.session);
    }
    // Attachment links and cards open through the owner.
    c.onOpenAttachment = ownedCoroutine([self](QString link, QString, QVariant) -> QCoro::Task<void> {
        if (!self || !self->state_.host) co_return;
        auto opening = self->state_.host->openAttachment(std::move(link));
        co_await std::move(opening);
    });
    c.onQueryNotePreview = inputs_.queryNotePreview;
    if (inputs_.noteLookup) {
        c.onPickCanvasNote = [this, self] {
            QList<NotePickerEntry> notes;
            if (self) {
                const QString own = state_.note ? state_.note->id() : QString();
                for (const std::shared_ptr<NoteEntry>& n : inputs_.noteLookup().notes)
                    if (n && n->id() != own) notes.append({n->id(), n->title()});
                if (notes.isEmpty()) state_.host->snack(localizedOrEnglish(QStringLiteral("No other notes to reference yet"), QString::fromUtf8("还没有可引用的其他笔记")), 3000);
            }
            return pickCanvasNoteOver(QPointer<QWidget>(self.data()), std::move(notes));
        };
        c.noteTitleById = [this, self](QString id) -> std::optional<QString> {
            if (!self) return std::nullopt;
            if (const std::shared_ptr<NoteEntry> note = findNoteById(inputs_.noteLookup(), id)) return note->title();
            return std::nullopt;
        };
        c.onOpenNoteById = [this, self](QString id) {
            if (!self || !inputs_.openNote) return;
            if (std::shared_ptr<NoteEntry> note = findNoteById(inputs_.noteLookup(), id)) inputs_.openNote(std::move(note));
            else state_.host->snack(localizedOrEnglish(QStringLiteral("The referenced note no longer exists"), QString::fromUtf8("引用的笔记已不存在")), 3000);
        };
    }
    c.fixedPageMode = page::isFixedPageMode(pageSettingsOf(s));
    c.onZoomStep = [this, generation](double dy) {
        if (generation == state_.loadGeneration) zoom_.wheelStep(dy);
    };
    c.onPinchStart = [this] { zoom_.pinchStart(); };
    c.onPinchUpdate = [this](double scale) {
        // A scale without a start begins the pinch itself.
        if (!zoom_.pinching()) zoom_.pinchStart();
        zoom_.pinchUpdate(scale);
    };
    c.onPinchEnd = [this] { zoom_.pinchEnd(); };
    c.onWordCountChanged = [this, generation](int words) {
        if (generation == state_.loadGeneration) chrome_.statusRow->setWordCount(words);
    };
    if (inputs_.editorFontSizeChanged) c.onFontSizeChanged = inputs_.editorFontSizeChanged;
    c.formatting.onFormatPainterDisarmed = [this] { chrome_.toolbar->painterDisarmed(); };
    c.insertMenuActions = dispatch_->insertMenuActions();
    virtualBlocks_.fill(c, areas().modern);
    fillEditorLook(c, s, inputs_.settings ? inputs_.settings() : s);
    look_.rich = s;
    c.onTitleAlignChanged = [self](const QString& align) {
        if (self) self->meta_.handleTitleAlignChanged(align);
    };
    c.onImageResolve = [self](QString url) { return resolveImageOver(self, std::move(url)); };
    c.onShowSnack = [self](QString text, int ms) {
        if (self) self->state_.host->snack(text, ms);
    };
    c.onShowToast = [self](QString text) {
        if (self) self->state_.host->snack(text, 3000);
    };
    c.onSaveImageBytes = [self](QByteArray bytes) { return savePastedImageOver(self, std::move(bytes)); };
    c.onExportText = [host](QString name, QString extension, QString text) {
        return exportTextOver(host, std::move(name), std::move(extension), std::move(text));
    };
    c.onImportAttachment = [self, host = state_.host](QString pathOrUrl) {
        return importAttachmentOver(self, host, std::move(pathOrUrl));
    };
    // The vault's titles and aliases: a wiki link to none of them shows as missing. Lower-cased,
    // as the editor matches them, so that it keeps no second set; one set for all tabs.
    if (inputs_.noteLookup) c.knownNoteTitles = knownNoteTitles(inputs_.noteLookup().notes);
    c.onInsertSticker = [self] {
        if (!self) return;
        auto t = self->openStickerPanel();
        Q_UNUSED(t);
    };
    c.onUpdateLatexFavorites = [self](const QStringList& ids) {
        if (self) self->state_.host->latexFavoritesChanged(ids);
    };
    ++reloadCount_;
    chain_.resetBaseline();
    auto* editor = new rich::RichDocEditor(std::move(c), chrome_.richHolder);
    // Drafts are changes only against the document as opened: the first draft may already
    // carry typing (no initial draft is emitted for a stored document).
    // Shared with the draft or the stored document, not copied: it can hold a long text.
    std::shared_ptr<const json::Object> opened;
    if (std::optional<json::Object> draft = controller_->getCurrentDraftJson()) {
        // The outline of the document as opened; later drafts change it only when they differ.
        QPointer<EditorPane> self = this;
        outline_->takeDraft(*draft, [self] { return self ? self->plainText() : QString(); });
        auto map = std::make_shared<const json::Object>(std::move(*draft));
        if (const json::Object* doc = json::optObject(*map, "doc")) opened = std::shared_ptr<const json::Object>(map, doc);
    }
    // A large document has no draft yet: the document it opens with is the one last taken in
    // (the stored one at a load), so that typing in its first draft still counts as a change.
    if (!opened && state_.lastPrimaryDoc) opened = state_.lastPrimaryDoc;
    chain_.resetBaseline(std::move(opened));
    editor->setObjectName(QStringLiteral("wys_editor_%1").arg(reloadCount_));
    editor->setAccessibleName(localized(QStringLiteral("Note text"), QStringLiteral("笔记正文")));
    // Tab indents here: the description says how the keyboard leaves.
    editor->setAccessibleDescription(regionKeysHint());
    editor->view().setAccessibleDescription(regionKeysHint());
    static_cast<QVBoxLayout*>(chrome_.richHolder->layout())->insertWidget(0, editor, 1);
    rich_ = editor;
    editor->clipboard().setStagingFolder([self = QPointer<EditorPane>(this)]() -> std::shared_ptr<SecureTempManager> {
        return self && self->state_.host ? self->state_.host->stagingFolder() : nullptr;
    });
    shown_.stack->setCurrentWidget(chrome_.richHolder);
    editor->show();
    chrome_.statusRow->setScrollArea(&editor->view());
    connect(editor->view().verticalScrollBar(), &QScrollBar::valueChanged, this, &EditorPane::updateMiniHeader);
    applyPageFrame();
    chrome_.toolbar->refresh();
    relayout();
    decorationLayer_ = new DecorationLayer(&editor->view(), decorations_.layerCallbacks());
    decorationLayer_->setDecorations(decorations_.decorations());
    // The note's vault's sticker pictures: its own copies, not another window's vault's.
    if (VaultSession* session = state_.vault.session()) decorationLayer_->setStickerPictures(&session->stickerPictures());
}

void EditorPane::showSource() { showSource(state_.note->text); }

void EditorPane::showSource(QString body) {
    const bool vault = state_.isVaultNote();
    // Read-only before the text goes in: the echo of a writable field would make the shown
    // text the entry's body, as if typed. A vault note's edits are saved over the blocks the
    // text was made from; without them it is only shown.
    const bool readOnly = state_.masked() || (vault && !sourceState_.base);
    source_->setReadOnly(readOnly);
    state_.suppressTextEcho = true;
    while (!body.isEmpty() && body.front().isSpace()) body.remove(0, 1);
    if (source_->toPlainText() != body) {
        sourceMode_->dismissOverlays();
        // The note as it is stored: nothing to save (a plain note's body is this text).
        sourceState_.filling = vault;
        source_->setPlainText(body);
        sourceState_.filling = false;
    }
    state_.suppressTextEcho = false;
    sourceMode_->resetLastText();
    sourceMode_->preview()->forgetPictures();
    outline_->refreshFromSource(body);
    if (sourceMode_->previewVisible()) sourceMode_->refreshPreview();
    if (chrome_.toolbar) chrome_.toolbar->refresh();
    source_->setToolTip(vault && readOnly ? localized(QStringLiteral("Switch to the rich editor to edit this note."),
                                          QStringLiteral("请切换到富文本编辑器来编辑此笔记。"))
                              : QString());
    shown_.stack->setCurrentWidget(sourceMode_->body());
}

void EditorPane::blankSource() {
    // What the field held (another note's text) is gone, and nothing can be typed into it.
    source_->setReadOnly(true);
    state_.suppressTextEcho = true;
    if (!source_->toPlainText().isEmpty()) {
        sourceMode_->dismissOverlays();
        source_->clear();
    }
    state_.suppressTextEcho = false;
    sourceMode_->resetLastText();
    sourceMode_->setPreviewVisible(false);
    outline_->refreshFromSource(QString());
}

void EditorPane::onSourceChanged() {
    // A list continues before the text goes anywhere.
    if (!state_.suppressTextEcho && !source_->isReadOnly()) sourceMode_->maybeApplySmartEnterAfterNewline();
    const QString text = source_->toPlainText();
    if (state_.suppressTextEcho) {
        if (state_.masked() || source_->isReadOnly() || sourceState_.filling) return;
        // A vault note's text (a template, a replacement) is saved as its blocks.
        if (state_.isVaultNote())
            scheduleSourceDraft();
        else if (state_.note->text != text)
            state_.note->setBody(text);
        return;
    }
    if (state_.isWysiwyg() || source_->isReadOnly()) return;
    if (state_.isVaultNote()) {
        if (!sourceState_.base || state_.masked()) return;
        scheduleSourceDraft();
    } else if (!PaneSaveChain::applyMarkdownToNote(*state_.note, text)) {
        return;
    }
    smartTags_.maybeRetriggerTagRecommendation();
    // The first line's "# Title" is the note's title; the owner saves it with the change. What
    // the user types into the title field wins.
    if (!titleEdit_.field->hasFocus() && outline_->syncTitleFromContent(text)) showTitle();
    QPointer<QPlainTextEdit> field = source_;
    outline_->sourceEdited([field] { return field ? field->toPlainText() : QString(); });
    state_.host->noteChanged();
    emit changed();
}

void EditorPane::activateSearchBar() {
    if (state_.isWysiwyg()) {
        if (controller_) controller_->findAll(QString());
        return;
    }
    sourceMode_->activateSearchBar();
}

void EditorPane::toggleMarkdownPreview() {
    if (state_.isWysiwyg()) return;
    sourceMode_->togglePreview();
    focusEditor();
}

bool EditorPane::markdownPreviewVisible() const { return sourceMode_->previewVisible(); }

bool EditorPane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == shown_.stack && event->type() == QEvent::Resize) tagBubble_.place();
    if (watched == titleEdit_.field && !titleEdit_.field->isReadOnly()) {
        if (event->type() == QEvent::ShortcutOverride) {
            // Enter and Escape end the title's edit before any shortcut of the window sees them.
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) event->accept();
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                commitTitle(true);
                return true;
            }
            if (key == Qt::Key_Escape) {
                revertTitle();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            commitTitle(false);
        }
    }
    if (watched == source_ && event->type() == QEvent::FocusOut && history_.isDirty()) {
        auto t = history_.saveSnapshot(QStringLiteral("focusLoss"));
        Q_UNUSED(t);
    }
    return QWidget::eventFilter(watched, event);
}

// ---- saving ------------------------------------------------------------------------------------

void EditorPane::commitHeaderFieldsButTitle() {
    // The title being typed is no rename yet: it waits for Enter, leaving it or the header going.
    if (NoteHeaderComponentBuilder* header = virtualBlocks_.header(); header && header->widget() && state_.mounted)
        header->widget()->commitFieldsButTitle();
}

void EditorPane::flushSaveChain(bool endCellEdits) {
    if (shown_.locked) return;
    commitHeaderFieldsButTitle();
    if (settleSourceDraft()) {
        auto write = [](PaneSaveChain* chain, std::shared_ptr<NoteEntry> note, quint64 generation) -> QCoro::Task<void> {
            try {
                co_await chain->writeNow(std::move(note), generation);
            } catch (const std::exception&) {
                // reported by writeNow; the note service keeps the save and tries again
            }
        };
        auto t = write(&chain_, state_.note, state_.loadGeneration);
        Q_UNUSED(t);
        return;
    }
    chain_.flushSaveChain(endCellEdits);
}

void EditorPane::retire(bool flush) {
    if (chain_.retired()) return;
    if (flush) {
        flushSaveChain();
        chain_.flushMarkdownExport(QStringLiteral("dispose"));
    }
    chain_.retire();
    ++state_.loadGeneration;
}

QCoro::Task<void> EditorPane::flushSaveChainAsync() {
    if (shown_.locked) co_return;
    commitHeaderFieldsButTitle();
    if (settleSourceDraft()) {
        co_await chain_.writeNow(state_.note, state_.loadGeneration);
        co_return;
    }
    co_await chain_.flushSaveChainAsync();
}

bool EditorPane::settleSourceDraft() {
    if (sourceState_.shownRich || !sourceState_.base || !state_.isVaultNote()) return false;
    emitSourceDraft();
    chain_.settleIntake();
    const NoteId id = state_.noteId();
    if (!state_.vault.holds(*state_.note) || !state_.vault.notes().isBusy(id)) return false;
    state_.vault.session()->noteService().eagerCachePendingPrimaryJson(id.toString());
    return true;
}

void EditorPane::scheduleSourceDraft() {
    sourceState_.draftPending = true;
    const quint64 generation = state_.loadGeneration;
    sourceState_.draftTimer.start(kSourceDraftMs, [this, generation] {
        if (generation == state_.loadGeneration) emitSourceDraft();
    });
}

bool EditorPane::emitSourceDraft() {
    sourceState_.draftTimer.stop();
    if (!sourceState_.draftPending) return false;
    sourceState_.draftPending = false;
    if (!sourceState_.base || !state_.isVaultNote() || state_.masked() || shown_.locked) return false;
    doc::NodeIdSource ids;
    std::vector<json::Object> blocks = markdown::blocksFromSource(source_->toPlainText(), *sourceState_.base, ids);
    const doc::DraftResult draft = doc::buildDraft(blocks, Clock::current().nowMs());
    // The next edit is read over these blocks, so ids given now stay.
    sourceState_.base = markdown::sourceBaseOf(std::move(blocks), rich::blocks::writeMarkdown);
    chain_.intake(draft, state_.loadGeneration, state_.note);
    return true;
}

void EditorPane::setSourceMode(bool source) {
    if (source != state_.isWysiwyg()) {
        // The settings already name it; the pane may still show the other.
        auto t = switchEditingMode();
        Q_UNUSED(t);
        return;
    }
    AppSettings next = state_.settings();
    next.previewMode = source ? QStringLiteral("markdown") : QStringLiteral("wysiwyg");
    if (inputs_.saveSettings)
        inputs_.saveSettings(next);
    else
        state_.host->settingsChanged(next);
    // The owner's change may have switched the pane already; otherwise now.
    auto t = switchEditingMode();
    Q_UNUSED(t);
}

void EditorPane::togglePreviewCommand() {
    if (state_.isWysiwyg())
        setSourceMode(true);
    else
        toggleMarkdownPreview();
}

QCoro::Task<void> EditorPane::switchEditingMode() {
    if (sourceState_.switchingMode || !shown_.loaded || shown_.locked || !state_.note || sourceState_.shownRich == state_.isWysiwyg()) co_return;
    sourceState_.switchingMode = true;
    std::weak_ptr<bool> alive = alive_;
    const bool vault = state_.isVaultNote();
    const std::shared_ptr<NoteEntry> note = state_.note;
    const quint64 generation = state_.loadGeneration;
    // What the shown mode holds goes out first: the rich editor's draft (a plain note's
    // Markdown into its body), or the source text as blocks.
    if (sourceState_.shownRich) {
        if (controller_) controller_->flushDraftNow(QStringLiteral("dispose_flush"));
        chain_.settleIntake();
        if (!vault && chain_.settleExportForSwitch(state_.note, true)) state_.host->noteChanged();
    } else {
        emitSourceDraft();
        chain_.settleIntake();
    }
    if (vault && state_.vault.holds(*note) && state_.vault.notes().isBusy(note->noteId())) {
        // Cached first: the other mode reads the newest document even when the write fails
        // (it is reported and kept for the next try).
        state_.vault.session()->noteService().eagerCachePendingPrimaryJson(note->noteId().toString());
        try {
            co_await chain_.writeNow(note, generation);
        } catch (const std::exception&) {
        }
        if (alive.expired()) co_return;
    }
    if (generation != state_.loadGeneration || sourceState_.shownRich == state_.isWysiwyg()) {
        sourceState_.switchingMode = false;  // another note, or the mode went back meanwhile
        co_return;
    }
    chain_.resetForSwitch();
    ++state_.loadGeneration;
    state_.lastPrimaryDoc.reset();
    decorations_.resetForNote();
    sourceMode_->setPreviewVisible(false);
    newController();
    discardRichEditor();
    showSpinner();
    co_await load();
    if (alive.expired()) co_return;
    sourceState_.switchingMode = false;
    if (isVisible()) focusEditor();
}

QCoro::Task<bool> EditorPane::flushAndWait(qint64 timeoutMs) {
    Completion<bool> done;
    Timer limit;
    limit.start(timeoutMs, [done]() mutable { done.complete(false); });
    auto run = [](EditorPane* self, Completion<bool> done) -> QCoro::Task<void> {
        try {
            co_await self->flushSaveChainAsync();
            done.complete(true);
        } catch (const std::exception&) {
            done.complete(false);
        }
    };
    auto task = run(this, done);
    Q_UNUSED(task);
    const bool written = co_await done;
    co_return written;
}

QCoro::Task<void> EditorPane::manualSave() {
    if (shown_.locked) co_return;
    emitSourceDraft();
    co_await chain_.manualSave();
}

void EditorPane::flushMetaChange() {
    if (!shown_.locked) chain_.flushMetaChange();
}

bool EditorPane::flushWysMarkdownBeforeLeave() { return chain_.flushMarkdownBeforeLeave(); }

QCoro::Task<void> EditorPane::reloadFromPrimaryJson() {
    if (!state_.isWysiwyg()) co_return;
    co_await load();
}

// ---- switching ---------------------------------------------------------------------------------

QCoro::Task<void> EditorPane::setNote(std::shared_ptr<NoteEntry> next) {
    if (!next) co_return;
    std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<NoteEntry> old = state_.note;
    if (old && sameNote(*old, *next)) {
        // The same note: carry over what the stored document gave the old entry.
        if (next != old) {
            NoteMeta& m = next->meta;
            if (!m.headerPresetId) m.headerPresetId = old->meta.headerPresetId;
            if (!m.subtitle) m.subtitle = old->meta.subtitle;
            if (!m.authorLine) m.authorLine = old->meta.authorLine;
            if (!m.abstractText) m.abstractText = old->meta.abstractText;
            if (!m.coverImageId) m.coverImageId = old->meta.coverImageId;
            if (!m.customPresetId) m.customPresetId = old->meta.customPresetId;
            if (old->meta.dropCapEnabled) m.dropCapEnabled = true;
            if (m.pageZoom == 1.0 && old->meta.pageZoom != 1.0) m.pageZoom = old->meta.pageZoom;
            state_.note = next;
            noteSwitched();
        }
        showTitle();
        co_return;
    }
    const bool wasWysiwyg = state_.isWysiwyg();
    // 1. What belongs to the old note is kept: its history snapshot, a pending export, its draft.
    if (history_.isDirty() && old) {
        auto t = history_.saveSnapshot(QStringLiteral("beforeSwitch"), false, old);
        Q_UNUSED(t);
    }
    if (chain_.settleExportForSwitch(old, wasWysiwyg)) state_.host->noteChanged();
    if (controller_) controller_->flushDraftNow(QStringLiteral("dispose_flush"));
    emitSourceDraft();
    const bool oldVault = old && old->isVaultNote() && !shown_.locked;
    const quint64 oldGeneration = state_.loadGeneration;
    // 2. The pane forgets the old note; late work of it no longer matches.
    chain_.resetForSwitch();
    ++state_.loadGeneration;
    state_.note = std::move(next);
    titleEdit_.before.reset();
    state_.note->meta.pageZoom = 1.0;
    state_.lastPrimaryDoc.reset();
    state_.writeNextDraftNow = false;
    state_.legacyBodyUntouched = false;
    history_.clearForSwitch();
    smartTags_.resetForNote();
    decorations_.resetForNote();
    noteSwitched();
    sourceMode_->setPreviewVisible(false);
    outline_->stop();
    newController();
    discardRichEditor();
    shown_.loaded = false;
    shown_.locked = false;
    showTitle();
    showSpinner();
    const quint64 generation = state_.loadGeneration;
    // 3. The old note reaches the disk before the new one shows.
    if (oldVault) {
        try {
            co_await chain_.writeNow(old, oldGeneration);
        } catch (const std::exception&) {
            // Reported with "Save failed"; the note service keeps the save and tries again.
        }
        if (alive.expired() || generation != state_.loadGeneration) co_return;
    }
    co_await load();
}

// ---- history -----------------------------------------------------------------------------------

QCoro::Task<void> EditorPane::restoreFromHistorySnapshot(json::Object content) {
    std::optional<json::Object> draft = draftOfSnapshot(content);
    if (!draft)
        throw FormatError(localized(QStringLiteral("This version holds no note content."),
                                    QStringLiteral("此版本不包含笔记内容。")));
    if (!state_.isWysiwyg() || shown_.locked || state_.masked())
        throw StateError(localized(QStringLiteral("This note cannot be restored here."),
                                   QStringLiteral("此笔记无法在这里恢复。")));
    std::weak_ptr<bool> alive = alive_;
    // A switch to another note raises the generation.
    const quint64 generation = state_.loadGeneration;
    PaneLoadChoice choice;
    choice.source = PaneLoadChoice::Source::draft;
    choice.draftJson = json::write(*draft);
    choice.baseMarkdown = state_.note->text;
    buildRichEditor(choice);
    // The version replaces what is stored, even where it is the document the editor now holds.
    chain_.markChanged();
    history_.markDirty();
    auto stillHere = [&] { return !alive.expired() && generation == state_.loadGeneration; };
    co_await yieldToEventLoop();
    if (!stillHere()) co_return;
    bool emitted = controller_ && controller_->forceEmitDraft();
    if (!emitted) {
        co_await sleepFor(kRestoreRetryMs);
        if (!stillHere()) co_return;
        emitted = controller_ && controller_->forceEmitDraft();
    }
    if (!emitted)
        throw StateError(localized(QStringLiteral("The restored version is still loading; it will be saved with the next edit."),
                                   QStringLiteral("恢复的版本仍在加载，将随下一次编辑保存。")));
    if (state_.isVaultNote()) co_await chain_.writeNow(state_.note, generation);
}

void EditorPane::showHistoryDialog() {
    if (!state_.isVaultNote() || shown_.locked) return;
    QPointer<EditorPane> self = this;
    HistoryViewerDialog::openOver(window(), state_.vault.shared(), state_.note->vaultDir(),
                                  state_.noteId().toString(), state_.note->title(),
                                  ownedCoroutine([self](json::Object content) -> QCoro::Task<void> {
                                      if (!self)
                                          throw StateError(localized(QStringLiteral("The note was closed."),
                                                                     QStringLiteral("笔记已关闭。")));
                                      co_await self->restoreFromHistorySnapshot(std::move(content));
                                  }));
}

// ---- layout ------------------------------------------------------------------------------------

PaneAreas EditorPane::areas() const {
    const AppSettings s = state_.settings();
    PaneLayoutInputs in;
    in.rich = state_.isWysiwyg();
    in.layoutMode = s.editorLayoutMode;
    in.focusMode = focusMode_;
    in.showMiniToolbar = s.showMiniToolbar;
    in.showFooterStats = s.editorShowFooterStats;
    const QWidget* w = window();
    in.windowWidth = w ? w->width() : width();
    in.paneWidth = width();
    return paneAreas(in);
}

void EditorPane::relayout() {
    if (!chrome_.toolbar) return;
    const PaneAreas a = areas();
    const AppSettings s = state_.look();
    const double windowWidth = window() ? window()->width() : width();
    // The title row stands for the header: the classic bar, or the modern layout's title.
    // The classic header bar; the modern layout's rich page has its own header block, its
    // source mode (no page header there) keeps the bar for the title.
    titleEdit_.row->setVisible(a.header || (a.modern && !focusMode_ && !state_.isWysiwyg()));
    refreshClassicHeader();
    chrome_.links->setShown(a.linksStrip);
    chrome_.toolbar->widget()->setVisible(a.toolbar);
    chrome_.toolbar->widget()->setViewWidth(int(windowWidth));
    const QColor paper = QVcolorWithFallback(s.editorPaperColorHex, Qt::white);
    QColor primary = palette().color(QPalette::Highlight);
    chrome_.toolbar->widget()->setInk(QVgetSubtleInkColor(paper), primary);
    chrome_.toolbar->widget()->setScrollHint(!a.wide, paper);
    chrome_.toolbar->refresh();
    chrome_.statusRow->setVisible(a.statusRow);
    chrome_.statusRow->setShowStatus(a.statusBar);
    chrome_.statusRow->setWidthClass(windowWidth, a.narrow, a.compact);
    chrome_.statusRow->setPaperColorHex(s.editorPaperColorHex);
    chrome_.links->setPaperColorHex(s.editorPaperColorHex);
    titleEdit_.floating->setVisible(a.floatingTitle);
    if (a.floatingTitle) {
        QColor ink = QVgetSubtleInkColor(paper);
        QColor fill = ink;
        fill.setAlphaF(0.06f);
        QColor text = ink;
        text.setAlphaF(0.6f);
        titleEdit_.floating->setStyleSheet(QStringLiteral("QToolButton{background:%1;color:%2;border:none;border-radius:10px;"
                                                     "padding:4px 10px;font-size:13px;font-weight:500;}")
                                          .arg(fill.name(QColor::HexArgb), text.name(QColor::HexArgb)));
        showTitle();
        titleEdit_.floating->raise();
    }
    if (side_) side_->relayout(a.wide, shown_.stack->geometry(), s.editorPaperColorHex);
    toolbox_.place();
    followLayoutMode(a.modern);
    // The rich editor's body keeps the page's right inset itself (from 600 up).
    updateMiniHeader();
    placeOverlays();
}

void EditorPane::applyPageFrame() {
    if (!rich_) return;
    const AppSettings s = state_.look();
    const page::PageSettings ps = pageSettingsOf(s);
    kit::DocumentEditorView::PageFrame f;
    f.scale = zoom_.value();
    if (const std::optional<QSizeF> sheet = page::pageSizePx(ps)) {
        f.sheet = *sheet;
        f.sheetMargins = QMarginsF(page::mmToPx(ps.marginLeftMm), page::mmToPx(ps.marginTopMm), page::mmToPx(ps.marginRightMm),
                                   page::mmToPx(ps.marginBottomMm));
        QColor border = QVgetHighContrastInkColor(QVcolorWithFallback(s.editorPaperColorHex, Qt::white));
        border.setAlphaF(0.08f);
        f.sheetBorder = border;
    }
    rich_->view().setPageFrame(f);
}

void EditorPane::placeOverlays() {
    if (!shown_.stack) return;
    const QRect body = shown_.stack->geometry();
    if (titleEdit_.floating->isVisible()) {
        titleEdit_.floating->adjustSize();
        titleEdit_.floating->move(body.left() + 56, body.top() + 12);
        titleEdit_.floating->raise();
    }
    if (chrome_.miniHeader->isVisible()) {
        const QSize hint = chrome_.miniHeader->sizeHint();
        chrome_.miniHeader->setGeometry(body.left() + (body.width() - hint.width()) / 2, body.top() + 4, hint.width(), hint.height());
        chrome_.miniHeader->raise();
    }
}

void EditorPane::updateMiniHeader() {
    if (!chrome_.miniHeader) return;
    const PaneAreas a = areas();
    bool show = a.miniHeader && rich_ && shown_.stack->currentWidget() == chrome_.richHolder;
    if (show) {
        const AppSettings s = state_.settings();
        const HeaderStyle style = headerStyleFromId(state_.note->meta.headerPresetId.value_or(QString())).value_or(HeaderStyle::defaultStyle);
        const double threshold = miniHeaderThreshold(style, s.headerDensity, window() ? window()->width() : width());
        show = rich_->view().verticalScrollBar()->value() * zoom_.value() > threshold;
    }
    if (show) {
        const AppSettings s = state_.look();
        MiniHeaderBar::Inputs in;
        in.title = state_.note->title();
        in.pinned = state_.note->meta.pinned;
        in.hasNotePassword = state_.note->meta.hasNp;
        in.onScrollToTop = [this] {
            if (rich_) rich_->view().scrollToY(0, kit::ScrollMode::animate, 300);
        };
        const QColor paper = QVcolorWithFallback(s.editorPaperColorHex, Qt::white);
        in.ink = QVgetSubtleInkColor(paper);
        in.background = paper;
        chrome_.miniHeader->setInputs(std::move(in));
    }
    if (show != chrome_.miniHeader->isVisible()) chrome_.miniHeader->setVisible(show);
    placeOverlays();
}

void EditorPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void EditorPane::applySourceEdit(const MdFieldEdit& edit) {
    if (source_->isReadOnly()) return;
    QTextCursor cur(source_->document());
    cur.select(QTextCursor::Document);
    cur.insertText(edit.text);
    cur.setPosition(std::clamp(edit.selectionStart, 0, int(edit.text.size())));
    cur.setPosition(std::clamp(edit.selectionEnd, 0, int(edit.text.size())), QTextCursor::KeepAnchor);
    source_->setTextCursor(cur);
}

void EditorPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shown_.loaded) smartTags_.startTimers();
    // After the first frame: the window's chat layer follows the pane on screen.
    QTimer::singleShot(0, this, [this] {
        if (isVisible() && state_.mounted) ai_.paneShown();
    });
}

void EditorPane::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    smartTags_.stopTimers();
}

bool EditorPane::runPaneCommand(const QString& id) {
    if (inputs_.paneCommand && inputs_.paneCommand(id)) return true;
    // What the pane does itself: source-mode formatting, the panels, the finders and inserts.
    if (id.startsWith(QLatin1String("markdown.")) && sourceMode_ && !state_.isWysiwyg()) {
        // The dispatcher names source actions ("toggleOrdered", "setHeading2"); the source
        // mode takes format words and heading levels.
        const QString action = id.mid(9);
        if (action.startsWith(QLatin1String("setHeading"))) {
            bool ok = false;
            const int level = action.mid(10).toInt(&ok);
            if (ok) return sourceMode_->setHeading(level), true;
        }
        const QString word = PaneFormatDispatch::wordOfSourceAction(action);
        if (sourceMode_->applyFormat(word.isEmpty() ? action : word)) return true;
    }
    if (id == QLatin1String("pane.openMathFormulaPanel")) return openMathFormulaPanel(), true;
    if (id == QLatin1String("pane.toggleSymbolPanel")) return toggleSymbolPanel(), true;
    if (id == QLatin1String("pane.find")) return activateSearchBar(), true;
    if (id == QLatin1String("pane.outline")) return side_->toggle(), true;
    if (id == QLatin1String("pane.insertTemplate")) {
        auto t = openTemplatePicker();
        Q_UNUSED(t);
        return true;
    }
    if (id == QLatin1String("pane.pageSettings")) {
        auto t = openEditorStyleDialog(StyleScope::global);
        Q_UNUSED(t);
        return true;
    }
    if (id == QLatin1String("pane.openStickerPanel")) {
        auto t = openStickerPanel();
        Q_UNUSED(t);
        return true;
    }
    if (id == QLatin1String("pane.insertTable") || id == QLatin1String("pane.insertImage") ||
        id == QLatin1String("pane.insertAttachment")) {
        QPointer<EditorPane> self = this;
        const QString which = id;
        QTimer::singleShot(0, this, [self, which] {
            if (!self) return;
            if (which == QLatin1String("pane.insertTable")) {
                auto t = self->handleTable();
                Q_UNUSED(t);
            } else {
                auto t = self->handleImage(which == QLatin1String("pane.insertImage"));
                Q_UNUSED(t);
            }
        });
        return true;
    }
    log::info(kTag, QStringLiteral("pane command not available: %1").arg(id));
    state_.host->status(SignalType::info, localized(QStringLiteral("Not available yet"), QStringLiteral("暂不可用")));
    return false;
}

void EditorPane::increaseFontSize() {
    if (inputs_.editorFontSizeChanged) inputs_.editorFontSizeChanged(page::increasedFontSize(state_.settings().editorFontSize));
}

void EditorPane::decreaseFontSize() {
    if (inputs_.editorFontSizeChanged) inputs_.editorFontSizeChanged(page::decreasedFontSize(state_.settings().editorFontSize));
}

void EditorPane::refreshLinks() {
    linksTab_.followLinkIndex();
    if (shown_.locked || !state_.isVaultNote()) {
        chrome_.links->setLinks({}, {});
        refreshClassicHeader();
        refreshToolbox();
        return;
    }
    const PaneNoteLookup lookup = inputs_.noteLookup ? inputs_.noteLookup() : PaneNoteLookup{};
    const PaneLinkSources sources = paneLinkSources(state_.vault);
    const QString id = state_.noteId().toString();
    std::vector<BacklinkEntry> in = incomingBacklinks(sources, id, state_.note->title(), lookup);
    std::vector<BacklinkEntry> out = outgoingBacklinks(sources, id, lookup);
    chrome_.links->setTitle(state_.note->title());
    chrome_.links->setLinks(std::move(in), std::move(out));
    refreshClassicHeader();  // the bar's count of notes linking here
    side_->refresh();
    refreshToolbox();
    refreshVirtualBlocks();
}

}  // namespace skerrow

namespace skerrow {

// ---- the note's extras ---------------------------------------------------------------------------

QCoro::Task<void> EditorPane::toggleNoteLock() {
    if (shown_.unreadable) {
        // Its file does not read: no password would open it, and none can be set or removed
        // on a document that is not there to seal again.
        state_.host->snack(localized(QStringLiteral("This note cannot be read, so its note password cannot be changed."),
                                     QStringLiteral("无法读取此笔记，因此无法更改其笔记密码。")),
                           3000);
        co_return;
    }
    if (shown_.locked || notePassword_.needsPassword()) {
        // Nothing of the note can be read yet: the password opens it, it is not removed.
        std::weak_ptr<bool> alive = alive_;
        const quint64 generation = state_.loadGeneration;
        const bool unlocked = co_await notePassword_.askToUnlock(window());
        if (!unlocked || alive.expired() || generation != state_.loadGeneration) co_return;
        co_await openAfterUnlock();
        co_return;
    }
    co_await notePassword_.handleToggleNoteLock(window());
}

void EditorPane::showAiPopover() { ai_.showAiPopover(window(), focusMode_); }

void EditorPane::handleSettingsChanged(const AppSettings& settings) {
    look_.local = settings;
    state_.host->settingsChanged(settings);
    restyle();
}

void EditorPane::reloadRichFromCurrentDraft() {
    if (!controller_ || !state_.isWysiwyg() || shown_.locked) return;
    controller_->flushDraftNow(QStringLiteral("dispose_flush"));
    std::optional<json::Object> draft = controller_->getCurrentDraftJson();
    if (!draft) return;
    PaneLoadChoice choice;
    choice.source = PaneLoadChoice::Source::draft;
    choice.draftMap = std::make_shared<const json::Object>(std::move(*draft));
    choice.baseMarkdown = state_.note->text;
    buildRichEditor(choice);
}

void EditorPane::followSettings() {
    look_.local.reset();
    restyle();
    ai_.followSettings();
    // The editing mode changed: the note is saved as shown and opens in the other mode.
    if (sourceState_.shownRich != state_.isWysiwyg()) {
        auto t = switchEditingMode();
        Q_UNUSED(t);
    }
}

// The AI switches of the rich editor as the settings and the AI service stand now.
bool EditorPane::editorAiSwitches(rich::RichDocEditorConfig& c, const AppSettings& s) {
    const bool on = s.aiEnabled;
    const bool ghost = on && s.aiGhostTextEnabled;
    const bool rag = on && s.aiRagWritingEnabled;
    const bool chat = on && AiService::instance().isConfigured();
    if (c.aiEnabled == on && c.ai.ghostText == ghost && c.ai.ragWriting == rag && c.formatting.aiChatConfigured == chat)
        return false;
    c.aiEnabled = on;
    c.ai.ghostText = ghost;
    c.ai.ragWriting = rag;
    c.formatting.aiChatConfigured = chat;
    return true;
}

// AI set up or changed in the settings reaches the open editor at once (its menu's writing
// actions, the ghost text, the selection bar's chat entry), not only a rebuilt one.
void EditorPane::followEditorAi() {
    if (!rich_) return;
    rich::RichDocEditorConfig c = rich_->configuration();
    if (editorAiSwitches(c, state_.look())) rich_->setConfiguration(std::move(c));
}

void EditorPane::restyle() {
    if (!state_.mounted || !state_.note || !source_ || !sourceMode_) return;
    const AppSettings look = state_.look();
    if (!look_.drawn || !sameNoteLook(*look_.drawn, look)) {
        applyLook();
        tagBubble_.restyled();
        source_->viewport()->update();  // its rules
        if (sourceMode_->previewVisible()) sourceMode_->refreshPreview();
        refreshToolbox();
        relayout();
    }
    if (!rich_ || shown_.locked || (look_.rich && sameNoteLook(*look_.rich, look))) return;
    if (rich_->configuration().fixedPageMode != page::isFixedPageMode(pageSettingsOf(look))) {
        // A sheet comes and goes with its own gutter: a new editor from the current draft.
        reloadRichFromCurrentDraft();
        return;
    }
    rich::RichDocEditorConfig c = rich_->configuration();
    fillEditorLook(c, look, inputs_.settings ? inputs_.settings() : look);
    look_.rich = look;
    // Restyles the document it holds: blocks, caret, selection and undo stay.
    rich_->setConfiguration(std::move(c));
    refreshVirtualBlocks();
    applyPageFrame();
    // The paper under the whole page (its rules start at the first body line, which the header
    // just moved), not only the parts the view repaints.
    rich_->update();
}

// ---- language and theme ------------------------------------------------------------------------

void EditorPane::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) retranslate();
    // A new theme may turn the page: restyled once the change has reached every widget. Only a
    // changed look draws again (the pane's own palette, set there, comes back here to no effect).
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        QMetaObject::invokeMethod(this, [this] { restyle(); }, Qt::QueuedConnection);
}

void EditorPane::retranslate() {
    if (auto* bar = shown_.spinner->findChild<QProgressBar*>())
        bar->setAccessibleName(localized(QStringLiteral("Loading note"), QStringLiteral("正在加载笔记")));
    if (auto* lockText = shown_.lockPage->findChild<QLabel*>(QStringLiteral("editorPaneLockedText"))) {
        lockText->setText(localized(QStringLiteral("This note is locked with its own password."),
                                    QStringLiteral("此笔记已用独立密码锁定。")));
        lockText->setAccessibleName(lockText->text());
    }
    source_->setAccessibleName(localized(QStringLiteral("Markdown source"), QStringLiteral("Markdown 源码")));
    source_->setAccessibleDescription(regionKeysHint());
    // The field has a tip only while it shows a vault note read-only.
    if (!source_->toolTip().isEmpty())
        source_->setToolTip(localized(QStringLiteral("Switch to the rich editor to edit this note."),
                                      QStringLiteral("请切换到富文本编辑器来编辑此笔记。")));
    if (rich_) {
        rich_->setAccessibleName(localized(QStringLiteral("Note text"), QStringLiteral("笔记正文")));
        rich_->setAccessibleDescription(regionKeysHint());
        rich_->view().setAccessibleDescription(regionKeysHint());
    }
    // A locked note's form: its texts again, the password being typed stays.
    if (shown_.lockForm) {
        shown_.lockForm->setTitle(PaneNotePassword::unlockTitle());
        shown_.lockForm->setFieldLabel(PaneNotePassword::fieldLabel());
        shown_.lockForm->setEmptyMessage(PaneNotePassword::emptyPasswordMessage());
    }
    applyTitleTexts();
    refreshClassicHeader();
}

}  // namespace skerrow
