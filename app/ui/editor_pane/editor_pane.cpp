#include "ui/editor_pane/editor_pane.h"

#include "core/ai/ai_service.h"
#include "config/error_messages.h"
#include "config/s.h"
#include "services/note_service.h"
#include "services/vault_session.h"
#include "ui/editor_pane/note_link_sources.h"
#include "ui/editor_pane/pane_editor_inserts.h"
#include "ui/editor_pane/pane_print.h"
#include "ui/editor_pane/source_mode.h"
#include "ui/editor_pane/source_preview.h"
#include "ui/history/history_viewer_dialog.h"
#include "widgets/dialogs/dialog_service.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"
#include "widgets/rich_doc_editor/wys_controller.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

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
    if (json::optArray(content, "root")) return draftMapForDoc(content, Clock::current().nowMs());
    return std::nullopt;
}

// A local file linked from the note opens only after the window's question naming its path.
QCoro::Task<bool> confirmLocalFileOver(QPointer<QWidget> host, QString path) {
    if (!host) co_return false;
    co_return co_await confirmOpenLocalFile(host->window(), std::move(path));
}

QCoro::Task<void> writeDetached(QString noteId) {
    try {
        co_await NoteService::instance().flushPrimaryJson(noteId);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("writing %1 at close failed (kept for the next try): %2").arg(noteId, errorText(e)));
        SignalService::instance().emitSignal(SignalType::error, saveFailedMessage(userMessage(e)));
    }
}

}  // namespace

EditorPane::EditorPane(std::shared_ptr<NoteEntry> note, Inputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), chain_(state_), history_(state_) {
    setObjectName(QStringLiteral("editorPane"));
    state_.note = std::move(note);
    if (inputs_.settings) state_.settings = inputs_.settings;
    if (!inputs_.host) ownHost_ = std::make_unique<QuietHost>();
    state_.host = inputs_.host ? inputs_.host : ownHost_.get();
    outline_ = new PaneOutline(state_, this);
    chain_.onDraftAccepted = [this](std::shared_ptr<const json::Object> map, bool changed) {
        if (map && changed) {
            QPointer<EditorPane> self = this;
            outline_->takeDraft(*map, [self] { return self ? self->plainText() : QString(); });
        }
        history_.noteDraft(std::move(map), changed);
        if (changed) emit this->changed();
    };
    chain_.onManualSnapshot = [this]() -> QCoro::Task<void> {
        const QString trigger = QStringLiteral("manual");
        co_await history_.saveSnapshot(trigger, true);
    };
    newController();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("editorPaneTitle"));
    title_->setWordWrap(true);
    title_->setProperty("role", QStringLiteral("title"));
    title_->setContentsMargins(20, 16, 4, 4);
    layout->addWidget(title_);
    stack_ = new QStackedWidget(this);
    layout->addWidget(stack_, 1);

    auto* spinnerPage = new QWidget(stack_);
    auto* spinnerLayout = new QVBoxLayout(spinnerPage);
    auto* bar = new QProgressBar(spinnerPage);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(96, 6);
    bar->setAccessibleName(localized(QStringLiteral("Loading note"), QStringLiteral("正在加载笔记")));
    spinnerLayout->addWidget(bar, 0, Qt::AlignCenter);
    spinner_ = spinnerPage;
    stack_->addWidget(spinner_);

    message_ = new QLabel(stack_);
    message_->setObjectName(QStringLiteral("editorPaneMessage"));
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignCenter);
    stack_->addWidget(message_);

    source_ = new QPlainTextEdit(stack_);
    source_->setObjectName(QStringLiteral("editorPaneSource"));
    source_->setFrameShape(QFrame::NoFrame);
    source_->setAccessibleName(localized(QStringLiteral("Markdown source"), QStringLiteral("Markdown 源码")));
    source_->installEventFilter(this);
    connect(source_, &QPlainTextEdit::textChanged, this, &EditorPane::onSourceChanged);
    sourceMode_ = new SourceMode(state_, source_, stack_);
    sourceMode_->onOpenLink = [this](const QString& target) {
        if (inputs_.openLink) inputs_.openLink(target);
    };
    sourceMode_->onPasted = [this] { state_.host->noteChanged(); };
    sourceMode_->preview()->setLoadAttachment([this](QString id) { return state_.host->loadAttachment(std::move(id)); });
    stack_->addWidget(sourceMode_->body());

    richHolder_ = new QWidget(stack_);
    richHolder_->setObjectName(QStringLiteral("editorPaneRich"));
    auto* holderLayout = new QVBoxLayout(richHolder_);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    stack_->addWidget(richHolder_);
    stack_->setCurrentWidget(spinner_);

    // Ctrl+S in rich mode is the pane's manual save; in source mode the owner's save.
    auto* save = new QShortcut(QKeySequence::Save, this);
    save->setContext(Qt::WidgetWithChildrenShortcut);
    connect(save, &QShortcut::activated, this, [this] {
        if (state_.isWysiwyg()) {
            auto t = manualSave();
            Q_UNUSED(t);
        } else {
            state_.host->noteChanged();
        }
    });

    showTitle();
    applyLook();
    // The periodic checkpoint starts after the first frame.
    QTimer::singleShot(0, this, [this] { history_.startPeriodic(); });
}

EditorPane::~EditorPane() {
    *alive_ = false;
    history_.stopPeriodic();
    if (history_.isDirty()) {
        auto t = history_.saveSnapshot(QStringLiteral("exit"));
        Q_UNUSED(t);
    }
    if (controller_) controller_->flushDraftNow(QStringLiteral("dispose_flush"));
    if (state_.isVaultNote() && !state_.masked() && openVaultHolds(state_.notePath()) &&
        NoteService::instance().hasPendingPrimaryJson(state_.noteId())) {
        auto t = writeDetached(state_.noteId());
        Q_UNUSED(t);
    }
    chain_.flushMarkdownExport(QStringLiteral("dispose"));
    discardRichEditor();
}

void EditorPane::newController() {
    if (controller_) controller_->deleteLater();
    controller_ = new rich::WysController(this);
    state_.controller = controller_;
}

void EditorPane::showTitle() {
    const QString title = state_.note->title();
    title_->setText(title.isEmpty() ? localized(QStringLiteral("Untitled Note"), QStringLiteral("未命名笔记")) : title);
    title_->setAccessibleName(title_->text());
}

void EditorPane::applyLook() {
    const AppSettings s = state_.settings();
    const QString paper = s.editorPaperColorHex.isEmpty() ? QStringLiteral("#FFFFFF") : s.editorPaperColorHex;
    const QString ink = s.editorFontColorHex.isEmpty() ? QStringLiteral("#333333") : s.editorFontColorHex;
    source_->setStyleSheet(QStringLiteral("QPlainTextEdit{background:%1;color:%2;}").arg(paper, ink));
}

void EditorPane::setFocusMode(bool on) {
    const int margin = on ? 96 : 0;
    layout()->setContentsMargins(margin, on ? 32 : 0, margin, 0);
}

void EditorPane::focusEditor() {
    if (rich_ && stack_->currentWidget() == richHolder_) {
        rich_->view().setFocus();
    } else if (stack_->currentWidget() == sourceMode_->body()) {
        if (sourceMode_->previewVisible())
            sourceMode_->preview()->setFocus();
        else
            source_->setFocus();
    }
}

QWidget* EditorPane::editorWidget() const {
    if (rich_ && stack_->currentWidget() == richHolder_) return &rich_->view();
    return source_;
}

void EditorPane::setTitle(const QString& title) {
    state_.note->setTitle(title);
    showTitle();
    // The next write carries the new title rather than the one the pane opened with.
    if (loaded_ && !locked_) chain_.triggerSettingsSave();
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

void EditorPane::showSpinner() { stack_->setCurrentWidget(spinner_); }

void EditorPane::showMessage(const QString& text) {
    message_->setText(text);
    message_->setAccessibleName(text);
    stack_->setCurrentWidget(message_);
}

// ---- loading -----------------------------------------------------------------------------------

QCoro::Task<void> EditorPane::load() {
    std::weak_ptr<bool> alive = alive_;
    const quint64 generation = state_.loadGeneration;
    std::shared_ptr<NoteEntry> note = state_.note;
    loaded_ = false;
    locked_ = false;
    state_.locked = false;
    showTitle();
    applyLook();
    if (!state_.isWysiwyg()) {
        showSource();
        loaded_ = true;
        emit loaded();
        co_return;
    }
    const bool vault = state_.isVaultNote();
    const bool hasPrimary = vault && NoteService::instance().primaryJsonExists(state_.noteId());
    if (hasPrimary) showSpinner();
    // Named before the wait: a temporary in the awaited call would be destroyed twice.
    PaneLoader::StillCurrent stillCurrent = [this, alive, generation] {
        return !alive.expired() && generation == state_.loadGeneration;
    };
    std::optional<PaneLoadChoice> choice = co_await loader_.run(note, stillCurrent);
    if (!choice || alive.expired() || generation != state_.loadGeneration) co_return;
    if (choice->locked) {
        // Nothing of a locked note is shown, so nothing typed can replace its stored content.
        locked_ = true;
        state_.locked = true;
        showMessage(localized(QStringLiteral("This note is locked with its own password."),
                              QStringLiteral("此笔记已用独立密码锁定。")));
        loaded_ = true;
        emit loaded();
        co_return;
    }
    state_.writeNextDraftNow = vault && !hasPrimary;
    if (choice->source == PaneLoadChoice::Source::primary) {
        state_.lastPrimaryDoc = choice->primaryDoc ? std::make_shared<const json::Object>(*choice->primaryDoc) : nullptr;
        showTitle();
        state_.host->metaLoaded();
    }
    buildRichEditor(*choice);
    if (choice->metaChanged) chain_.triggerSettingsSave();
    loaded_ = true;
    emit loaded();
}

void EditorPane::updateWikiLinkTargets(const QString& oldTitle, const QString& newTitle) {
    if (state_.isWysiwyg() && controller_) controller_->updateWikiLinkTargets(oldTitle, newTitle);
}

void EditorPane::discardRichEditor() {
    if (!rich_) return;
    rich::RichDocEditor* old = rich_.data();
    rich_ = nullptr;
    old->hide();
    delete old;
}

void EditorPane::buildRichEditor(const PaneLoadChoice& choice) {
    discardRichEditor();
    const AppSettings s = state_.settings();
    std::shared_ptr<NoteEntry> note = state_.note;
    rich::RichDocEditorConfig c;
    c.controller = controller_;
    c.initialMarkdown = note->text;
    if (choice.draftMap)
        c.initialDraftMap = *choice.draftMap;
    else if (choice.draftJson)
        c.initialDraftJson = *choice.draftJson;
    c.forceInitialDraftEmit = choice.emitInitialDraft;
    c.fromPrimaryJson = choice.source == PaneLoadChoice::Source::primary;
    const quint64 generation = state_.loadGeneration;
    c.onDraftPayloadChanged = [this, generation, note](const doc::DraftResult& draft) {
        chain_.intake(draft, generation, note);
    };
    c.paperColorHex = s.editorPaperColorHex;
    c.fontColorHex = s.editorFontColorHex;
    c.paperStyle = s.editorPaperStyle;
    if (s.editorFontFamily && !s.editorFontFamily->isEmpty() && *s.editorFontFamily != QStringLiteral("系统默认"))
        c.fontFamily = *s.editorFontFamily;
    if (s.editorFontSize > 0) c.fontSize = s.editorFontSize;
    c.noteTitle = note->title();
    c.noteId = state_.noteId();
    c.hasNotePassword = note->meta.hasNp;
    c.aiEnabled = s.aiEnabled;
    c.ghostTextEnabled = s.aiEnabled && s.aiGhostTextEnabled;
    c.ragWritingEnabled = s.aiEnabled && s.aiRagWritingEnabled;
    c.formatting.aiChatConfigured = s.aiEnabled && AiService::instance().isConfigured();
    c.dropCapEnabled = note->meta.dropCapEnabled;
    c.onShowHistory = [this] { showHistoryDialog(); };
    QPointer<QWidget> host = this;
    c.onConfirmOpenLocalFile = [host](QString path) { return confirmLocalFileOver(host, std::move(path)); };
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
    // Note links go to the owner; addresses leave through the editor's own opener.
    if (auto open = inputs_.openLink)
        c.onLinkClick = [open](const kit::Attribution& link) {
            if (link.kind() == kit::AttributionKind::wikiLink && !link.payload().trimmed().isEmpty())
                open(link.payload().trimmed());
        };
    if (!inputs_.session.expired()) rich::installNoteLinkSources(c, inputs_.session);
    c.onQueryNotePreview = inputs_.queryNotePreview;
    ++reloadCount_;
    chain_.resetBaseline();
    auto* editor = new rich::RichDocEditor(std::move(c), richHolder_);
    // Drafts are changes only against the document as opened: the first draft may already
    // carry typing (no initial draft is emitted for a stored document).
    std::optional<json::Object> opened;
    if (const std::optional<json::Object> draft = controller_->getCurrentDraftJson())
        if (const json::Object* doc = json::optObject(*draft, "doc")) opened = *doc;
    chain_.resetBaseline(std::move(opened));
    editor->setObjectName(QStringLiteral("wys_editor_%1").arg(reloadCount_));
    editor->setAccessibleName(localized(QStringLiteral("Note text"), QStringLiteral("笔记正文")));
    richHolder_->layout()->addWidget(editor);
    rich_ = editor;
    stack_->setCurrentWidget(richHolder_);
    editor->show();
}

void EditorPane::showSource() {
    const bool vault = state_.isVaultNote();
    state_.suppressTextEcho = true;
    QString body = state_.note->text;
    while (!body.isEmpty() && body.front().isSpace()) body.remove(0, 1);
    if (source_->toPlainText() != body) source_->setPlainText(body);
    state_.suppressTextEcho = false;
    sourceMode_->resetLastText();
    sourceMode_->preview()->forgetPictures();
    outline_->refreshFromSource(body);
    if (sourceMode_->previewVisible()) sourceMode_->refreshPreview();
    // A vault note's content of record is its block document, which the source field does
    // not write yet: shown read-only rather than taking edits that would not be kept.
    source_->setReadOnly(vault || state_.masked());
    source_->setToolTip(vault ? localized(QStringLiteral("Switch to the rich editor to edit this note."),
                                          QStringLiteral("请切换到富文本编辑器来编辑此笔记。"))
                              : QString());
    stack_->setCurrentWidget(sourceMode_->body());
}

void EditorPane::onSourceChanged() {
    // A list continues before the text goes anywhere.
    if (!state_.suppressTextEcho && !source_->isReadOnly()) sourceMode_->maybeApplySmartEnterAfterNewline();
    const QString text = source_->toPlainText();
    if (state_.suppressTextEcho) {
        if (state_.note->text != text && !state_.masked() && !source_->isReadOnly()) state_.note->setBody(text);
        return;
    }
    if (state_.isWysiwyg() || source_->isReadOnly()) return;
    if (!PaneSaveChain::applyMarkdownToNote(*state_.note, text)) return;
    // The first line's "# Title" is the note's title; the owner saves it with the change.
    if (outline_->syncTitleFromContent(text)) showTitle();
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

QString EditorPane::printableMarkdown(bool* ok) const {
    *ok = true;
    if (!state_.isWysiwyg()) return source_->toPlainText();
    if (controller_ && controller_->isAttached() && controller_->getDocumentNodes()) return controller_->exportMarkdownNow(true);
    *ok = false;
    return {};
}

void EditorPane::handlePrint() {
    bool ok = false;
    const QString markdown = printableMarkdown(&ok);
    if (!ok || locked_) {
        state_.host->status(SignalType::error, localized(QStringLiteral("Print failed"), QStringLiteral("打印失败")));
        return;
    }
    const AppSettings s = state_.settings();
    std::shared_ptr<QTextDocument> doc = markdownPrintDocument(markdown, s);
    showPrintPreview(window(), doc, printSetupFrom(s, state_.note->title()));
}

bool EditorPane::printToPdf(const QString& path, QString* error) {
    bool ok = false;
    const QString markdown = printableMarkdown(&ok);
    if (!ok || locked_) {
        if (error) *error = localized(QStringLiteral("Print failed"), QStringLiteral("打印失败"));
        return false;
    }
    const AppSettings s = state_.settings();
    std::unique_ptr<PreviewDocument> doc = markdownPrintDocument(markdown, s);
    return printDocumentToPdf(*doc, printSetupFrom(s, state_.note->title()), path, error);
}

bool EditorPane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == source_ && event->type() == QEvent::FocusOut && history_.isDirty()) {
        auto t = history_.saveSnapshot(QStringLiteral("focusLoss"));
        Q_UNUSED(t);
    }
    return QWidget::eventFilter(watched, event);
}

// ---- saving ------------------------------------------------------------------------------------

void EditorPane::flushSaveChain() {
    if (locked_) return;
    chain_.flushSaveChain();
}

QCoro::Task<void> EditorPane::flushSaveChainAsync() {
    if (locked_) co_return;
    co_await chain_.flushSaveChainAsync();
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
    if (locked_) co_return;
    co_await chain_.manualSave();
}

void EditorPane::flushMetaChange() {
    if (!locked_) chain_.flushMetaChange();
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
    if (old && old->file == next->file) {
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
        }
        showTitle();
        co_return;
    }
    const bool wasWysiwyg = state_.isWysiwyg();
    // 1. What belongs to the old note is kept: its history snapshot, a pending export, its draft.
    if (history_.isDirty() && old) {
        auto t = history_.saveSnapshot(QStringLiteral("beforeSwitch"), false, old->file);
        Q_UNUSED(t);
    }
    if (chain_.settleExportForSwitch(old, wasWysiwyg)) state_.host->noteChanged();
    if (controller_) controller_->flushDraftNow(QStringLiteral("dispose_flush"));
    const bool oldVault = old && isVaultNotePath(old->file) && !locked_;
    const QString oldId = old ? paneNoteId(old->file) : QString();
    const quint64 oldGeneration = state_.loadGeneration;
    // 2. The pane forgets the old note; late work of it no longer matches.
    chain_.resetForSwitch();
    ++state_.loadGeneration;
    state_.note = std::move(next);
    state_.note->meta.pageZoom = 1.0;
    state_.lastPrimaryDoc.reset();
    state_.writeNextDraftNow = false;
    history_.clearForSwitch();
    sourceMode_->setPreviewVisible(false);
    outline_->stop();
    newController();
    discardRichEditor();
    loaded_ = false;
    locked_ = false;
    showTitle();
    showSpinner();
    const quint64 generation = state_.loadGeneration;
    // 3. The old note reaches the disk before the new one shows.
    if (oldVault) {
        try {
            co_await chain_.writeNow(oldId, oldGeneration);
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
    if (!state_.isWysiwyg() || locked_ || state_.masked())
        throw StateError(localized(QStringLiteral("This note cannot be restored here."),
                                   QStringLiteral("此笔记无法在这里恢复。")));
    std::weak_ptr<bool> alive = alive_;
    const quint64 generation = state_.loadGeneration;
    const QString path = state_.notePath();
    PaneLoadChoice choice;
    choice.source = PaneLoadChoice::Source::draft;
    choice.draftJson = json::write(*draft);
    choice.baseMarkdown = state_.note->text;
    buildRichEditor(choice);
    history_.markDirty();
    auto stillHere = [&] { return !alive.expired() && generation == state_.loadGeneration && path == state_.notePath(); };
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
    if (state_.isVaultNote()) co_await chain_.writeNow(state_.noteId(), generation);
}

void EditorPane::showHistoryDialog() {
    if (!state_.isVaultNote() || locked_) return;
    QPointer<EditorPane> self = this;
    HistoryViewerDialog::openOver(window(), vaultRootOfNotePath(state_.notePath()), state_.noteId(), state_.note->title(),
                                  [self](json::Object content) -> QCoro::Task<void> {
                                      if (!self)
                                          throw StateError(localized(QStringLiteral("The note was closed."),
                                                                     QStringLiteral("笔记已关闭。")));
                                      co_await self->restoreFromHistorySnapshot(std::move(content));
                                  });
}

}  // namespace skerrow
