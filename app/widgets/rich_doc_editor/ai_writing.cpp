#include "widgets/rich_doc_editor/ai_writing.h"

#include "config/s.h"
#include "core/ai/ai_write_back_service.h"
#include "core/editor/block_move_engine.h"
#include "core/editor/blocks/draft_reader.h"
#include "core/editor/blocks/note_header_footer.h"
#include "models/document/format_text.h"
#include "utils/log.h"
#include "widgets/ai/ai_suggestion_panel.h"
#include "widgets/ai/ai_template_dialog.h"
#include "widgets/rich_doc_editor/outside_markdown.h"
#include "widgets/rich_doc_editor/editor_toast.h"
#include "widgets/rich_doc_editor/formatting_tools.h"
#include "widgets/rich_doc_editor/selection_toolbar.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"

#include <QGuiApplication>
#include <QScreen>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace skerrow::rich {

namespace {

bool isTextKind(const kit::Node& n) {
    return n.hasText() && (n.kind() == kit::NodeKind::paragraph || n.kind() == kit::NodeKind::listItem ||
                           n.kind() == kit::NodeKind::task);
}

int offsetOr0(const kit::DocumentPosition& p) { return p.isText() ? std::max(0, p.offset()) : 0; }

QString cleanText(QString s) { return s.remove(doc::kZeroWidthSpace); }

// The selection's two ends in document order.
std::pair<kit::DocumentPosition, kit::DocumentPosition> ordered(const kit::Document& doc, const kit::DocumentSelection& s) {
    const int a = doc.indexOf(s.base.nodeId), b = doc.indexOf(s.extent.nodeId);
    if (a < b || (a == b && offsetOr0(s.base) <= offsetOr0(s.extent))) return {s.base, s.extent};
    return {s.extent, s.base};
}

// Enter runs OK; Shift+Enter starts a new line.
class InstructionField : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;
    std::function<void()> onSubmit;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !(e->modifiers() & Qt::ShiftModifier)) {
            if (onSubmit) onSubmit();
            return;
        }
        QPlainTextEdit::keyPressEvent(e);
    }
};

}  // namespace

QColor editorPaperColor(const RichDocEditor& editor) {
    const QString hex = editor.configuration().paperColorHex;
    const QColor c = hex.isEmpty() ? QColor() : QColor::fromString(hex);
    return c.isValid() ? c : editor.palette().color(QPalette::Base);
}

struct AiWriting::Launch {
    AiWritingAction action;
    QString instruction;
    std::optional<AiTranslateLanguage> language;
    QString text;
    std::optional<kit::DocumentSelection> selection;
    std::optional<AiExtractionType> extraction;
};

AiWriting::AiWriting(RichDocEditor& editor) : QObject(&editor), editor_(editor) {}

AiWriting::~AiWriting() {
    closeSuggestion();
    // The dialog lives in the window's overlay: with its editor gone it closes and its job stops.
    if (templateDialog_) templateDialog_->close();
}

bool AiWriting::suggestionOpen() const { return suggestion_ && suggestion_->isShown(); }

QString AiWriting::selectedTextMultiNode() const {
    const std::optional<kit::DocumentSelection> sel = editor_.composer().selection();
    if (!sel) return {};
    const kit::Document& doc = editor_.document();
    if (sel->isCollapsed()) {
        const int i = doc.indexOf(sel->extent.nodeId);
        if (i < 0) return {};
        QStringList parts;
        for (int k = std::max(editor_.virtualHeaderOffset(), i - kCaretContextBlocks); k <= i; ++k) {
            const kit::NodePtr n = doc.nodeAt(k);
            if (n && n->hasText() && !isNoteHeaderOrFooter(*n)) parts << cleanText(n->text()->text());
        }
        return parts.join(u'\n');
    }
    const auto [start, end] = ordered(doc, *sel);
    const int from = doc.indexOf(start.nodeId), to = doc.indexOf(end.nodeId);
    if (from < 0 || to < 0) return {};
    QStringList parts;
    for (int k = from; k <= to; ++k) {
        const kit::NodePtr n = doc.nodeAt(k);
        if (!n || !n->hasText() || isNoteHeaderOrFooter(*n)) continue;
        const QString& t = n->text()->text();
        const int a = k == from ? std::clamp(offsetOr0(start), 0, int(t.size())) : 0;
        const int b = k == to ? std::clamp(offsetOr0(end), a, int(t.size())) : int(t.size());
        parts << cleanText(t.mid(a, b - a));
    }
    return parts.join(u'\n');
}

AiTranslateLanguage AiWriting::defaultTranslateTarget() const {
    const QString code = QLocale().name().toLower();
    if (code.isEmpty() || code == QLatin1String("c")) return AiTranslateLanguage::english;
    if (code.startsWith(QLatin1String("zh")) || code.startsWith(QLatin1String("ja")) || code.startsWith(QLatin1String("ko")))
        return AiTranslateLanguage::english;
    return AiTranslateLanguage::chinese;
}

void AiWriting::cancelJob() {
    if (!jobId_.isEmpty() && jobAi_) jobAi_->cancel(jobId_);
    jobId_.clear();
    jobAi_.reset();
}

void AiWriting::closeSuggestion() {
    disconnect(pieceConnection_);
    cancelJob();
    const bool was = suggestion_ != nullptr;
    suggestion_.reset();
    launch_.reset();
    buffer_.clear();
    if (was) emit traced({{"event", "aiPanel"}, {"state", "closed"}});
}

void AiWriting::finish() {
    disconnect(pieceConnection_);
    // Nothing more of this answer is wanted.
    cancelJob();
    suggestion_.reset();
    launch_.reset();
    buffer_.clear();
}

void AiWriting::collect(const std::shared_ptr<AiTextStream>& stream) {
    disconnect(pieceConnection_);
    buffer_ = stream->text();
    pieceConnection_ = connect(stream.get(), &AiTextStream::piece, this, [this](const QString& piece) { buffer_ += piece; });
}

void AiWriting::launch(AiWritingAction action, const LaunchOptions& options) {
    const RichDocEditorConfig& c = editor_.configuration();
    if (c.aiBlocked()) {
        EditorToast::show(&editor_,
                          localizedOrEnglish(QStringLiteral("Encrypted note content cannot be sent to AI"),
                                             QStringLiteral("加密笔记的内容不能发送到 AI")),
                          QStringLiteral("dialog-warning"), editorPaperColor(editor_));
        emit traced({{"event", "aiRefused"}, {"action", aiWritingActionName(action)}, {"why", "notePassword"}});
        return;
    }
    if (!c.aiEnabled || !c.ai.service) {
        emit traced({{"event", "aiRefused"}, {"action", aiWritingActionName(action)}, {"why", "aiOff"}});
        return;
    }
    // The open suggestion goes, and its job with it: an answer nobody sees never reaches the note.
    closeSuggestion();
    const QString text = options.preSelectedText ? *options.preSelectedText : selectedTextMultiNode();
    if (text.isEmpty() && action != AiWritingAction::continueWriting) return;
    std::optional<kit::DocumentSelection> selection =
        options.preSelection ? options.preSelection : editor_.composer().selection();
    if (action == AiWritingAction::continueWriting && selection && !selection->isCollapsed())
        selection = kit::DocumentSelection::collapsed(ordered(editor_.document(), *selection).second);
    auto l = std::make_unique<Launch>(Launch{action, options.customInstruction, options.targetLanguage, text, selection, std::nullopt});
    try {
        const std::shared_ptr<EditorAi> ai = c.ai.service;
        const AiWritingHandle handle =
            ai->request(action, c.noteId, c.noteTitle, text,
                        {options.customInstruction, options.targetLanguage, c.ai.ragWriting});
        kit::DocumentEditorView& view = editor_.view();
        const QPoint anchor = view.mapToGlobal(QPoint(view.width() / 2, int(view.height() * 0.4)));
        const QColor paper = editorPaperColor(editor_);
        const QColor ink = EditorToast::inkFor(paper);
        AiSuggestionCallbacks cb;
        cb.onApply = [this] {
            if (!launch_) return;
            const QString answer = buffer_;
            const std::optional<kit::DocumentSelection> sel = launch_->selection;
            finish();
            emit traced({{"event", "aiPanel"}, {"state", "applied"}, {"chars", int(answer.size())}});
            writeBack(answer, sel);
        };
        cb.onApplyText = [this](const QString& edited) {
            if (!launch_) return;
            const std::optional<kit::DocumentSelection> sel = launch_->selection;
            finish();
            emit traced({{"event", "aiPanel"}, {"state", "appliedEdited"}, {"chars", int(edited.size())}});
            writeBack(edited, sel);
        };
        cb.onReject = [this] {
            finish();
            emit traced({{"event", "aiPanel"}, {"state", "rejected"}});
        };
        cb.onRetry = [this] { reissue(launch_ ? launch_->language : std::nullopt); };
        if (action == AiWritingAction::translate)
            cb.onTranslateLanguageChanged = [this, ai](AiTranslateLanguage language) {
                ai->setRememberedLanguage(language);
                reissue(language);
            };
        cb.onFollowUp = [this, ai](const QString& question, const std::vector<AiConversationTurn>& conversation) {
            if (!launch_ || !suggestion_) return;
            try {
                const AiWritingHandle h = ai->requestWithHistory(launch_->action, question, conversation);
                cancelJob();
                jobId_ = h.jobId;
                jobAi_ = ai;
                collect(h.stream);
                suggestion_->updateFollowUpStream(h.stream);
            } catch (const std::exception& e) {
                log::swallowed(QStringLiteral("AI"), QStringLiteral("follow-up"), e);
            }
        };
        launch_ = std::move(l);
        jobId_ = handle.jobId;
        jobAi_ = ai;
        // The panel takes the place of the selection toolbar.
        editor_.formattingTools().toolbar().remove(true);
        suggestion_ = showAiSuggestionPanel(action, anchor, ink, std::move(cb), view.overlayHost(), paper, handle.stream,
                                            options.targetLanguage);
        suggestion_->takeSourcesOf(handle);
        collect(handle.stream);
        if (AiSuggestionPanel* p = suggestion_->panel())
            connect(p, &AiSuggestionPanel::statusChanged, this, [this](const QString& status) {
                emit traced({{"event", "aiPanel"}, {"state", status}, {"chars", int(buffer_.size())}});
            });
        emit traced({{"event", "aiPanel"}, {"state", "open"}, {"action", aiWritingActionName(action)}});
    } catch (const AppError& e) {
        launch_.reset();
        jobId_.clear();
        jobAi_.reset();
        // The toast says it short and in the user's language; the trace keeps the service's words.
        const QString message = QStringLiteral("AiProviderException: ") + e.message();
        const QString shown =
            c.ai.service->isConfigured()
                ? localizedOrEnglish(QStringLiteral("AI request failed: "), QStringLiteral("AI 请求失败：")) + e.message()
                : localizedOrEnglish(QStringLiteral("AI is not set up. Choose a provider in Settings → AI Assistant."),
                                     QStringLiteral("AI 尚未配置，请在“设置 → AI 助手”中选择服务商。"));
        EditorToast::show(&editor_, shown, QStringLiteral("dialog-warning"), editorPaperColor(editor_));
        emit traced({{"event", "aiFailed"}, {"message", message}});
    }
}

void AiWriting::reissue(std::optional<AiTranslateLanguage> language) {
    if (!launch_ || !suggestion_) return;
    const RichDocEditorConfig& c = editor_.configuration();
    if (c.aiBlocked() || !c.aiEnabled || !c.ai.service) return;
    try {
        cancelJob();
        launch_->language = language;
        const AiWritingHandle h =
            c.ai.service->request(launch_->action, c.noteId, c.noteTitle, launch_->text,
                                  {launch_->instruction, language, c.ai.ragWriting});
        jobId_ = h.jobId;
        jobAi_ = c.ai.service;
        collect(h.stream);
        suggestion_->updateStream(h.stream);
        suggestion_->takeSourcesOf(h);
    } catch (const std::exception& e) {
        log::swallowed(QStringLiteral("AI"), QStringLiteral("retry"), e);
    }
}

QString AiWriting::extractionText() const {
    QString out;
    for (const kit::NodePtr& n : editor_.bodyNodes())
        if (n && isTextKind(*n) && !isNoteHeaderOrFooter(*n)) out += cleanText(n->text()->text()) + u'\n';
    return out;
}

bool AiWriting::launchExtraction(const QString& kindName) {
    const RichDocEditorConfig& c = editor_.configuration();
    if (c.aiBlocked() || !c.aiEnabled || !c.ai.service || !editor_.isMounted()) return false;
    const std::optional<AiExtractionType> type = aiExtractionTypeFromName(kindName);
    if (!type) return false;
    const QString text = extractionText();
    if (text.trimmed().isEmpty()) return false;
    // Raises before anything is shown when no provider is configured.
    const std::shared_ptr<EditorAi> ai = c.ai.service;
    const AiExtractionHandle handle = ai->extract(text, c.noteId, c.noteTitle, *type);
    closeSuggestion();
    kit::DocumentEditorView& view = editor_.view();
    QPoint anchor;
    if (view.width() > 0 && view.height() > 0) {
        anchor = view.mapToGlobal(QPoint(view.width() / 2, int(view.height() * 0.4)));
    } else {
        const QScreen* screen = QGuiApplication::primaryScreen();
        anchor = QPoint(screen ? screen->geometry().width() / 2 : 0, 200);
    }
    const QColor paper = editorPaperColor(editor_);
    const QColor ink = EditorToast::inkFor(paper);
    AiSuggestionCallbacks cb;
    // The result goes at the caret as it is when applied, never over a selected range.
    const auto caretNow = [this]() -> std::optional<kit::DocumentSelection> {
        const std::optional<kit::DocumentSelection> sel = editor_.composer().selection();
        if (!sel) return std::nullopt;
        return kit::DocumentSelection::collapsed(sel->extent);
    };
    cb.onApply = [this, caretNow] {
        if (!launch_) return;
        const QString answer = buffer_;
        finish();
        emit traced({{"event", "aiPanel"}, {"state", "applied"}, {"chars", int(answer.size())}});
        writeBack(answer, caretNow());
    };
    cb.onApplyText = [this, caretNow](const QString& edited) {
        if (!launch_) return;
        finish();
        emit traced({{"event", "aiPanel"}, {"state", "appliedEdited"}, {"chars", int(edited.size())}});
        writeBack(edited, caretNow());
    };
    cb.onReject = [this] {
        finish();
        emit traced({{"event", "aiPanel"}, {"state", "rejected"}});
    };
    cb.onRetry = [this] { reissueExtraction(); };
    launch_ = std::make_unique<Launch>(Launch{AiWritingAction::custom, {}, std::nullopt, text, std::nullopt, *type});
    jobId_ = handle.jobId;
    jobAi_ = ai;
    editor_.formattingTools().toolbar().remove(true);
    suggestion_ = showAiSuggestionPanel(AiWritingAction::custom, anchor, ink, std::move(cb), view.overlayHost(), paper,
                                        handle.stream, std::nullopt);
    collect(handle.stream);
    if (AiSuggestionPanel* p = suggestion_->panel()) {
        p->setTitle(aiExtractionTypeLabel(*type));
        connect(p, &AiSuggestionPanel::statusChanged, this, [this](const QString& status) {
            emit traced({{"event", "aiPanel"}, {"state", status}, {"chars", int(buffer_.size())}});
        });
    }
    emit traced({{"event", "aiPanel"}, {"state", "open"}, {"extraction", aiExtractionTypeName(*type)}});
    return true;
}

AiTemplateDialog* AiWriting::templateDialog() const { return templateDialog_; }

void AiWriting::showTemplateDialog(std::function<void(const QString&)> onNewNote) {
    const RichDocEditorConfig& c = editor_.configuration();
    if (c.aiBlocked() || !c.aiEnabled || !c.ai.service || !editor_.isMounted()) return;
    if (templateDialog_) {
        templateDialog_->setFocus();
        return;
    }
    const std::optional<kit::DocumentSelection> remembered = editor_.composer().selection();
    const QColor paper = editorPaperColor(editor_);
    const std::shared_ptr<EditorAi> ai = c.ai.service;
    auto generate = [ai](bool chinese, const QString& id, const QString& topic) {
        return ai->generateTemplate(chinese, id, topic);
    };
    auto cancel = [ai](const QString& jobId) { ai->cancel(jobId); };
    auto* dialog = new AiTemplateDialog(EditorToast::inkFor(paper), paper, std::move(generate), std::move(cancel),
                                        std::move(onNewNote));
    templateDialog_ = dialog;
    std::weak_ptr<bool> alive = editor_.aliveToken();
    connect(dialog, &AiTemplateDialog::inserted, this, [this, remembered, alive](const QString& inserted) {
        if (auto a = alive.lock(); !a || !*a || !editor_.isMounted()) return;
        const QString text = AiTemplateDialog::unwrapFence(inserted);
        if (text.isEmpty()) return;
        kit::Document& doc = editor_.document();
        if (remembered && doc.indexOf(remembered->base.nodeId) >= 0 && doc.indexOf(remembered->extent.nodeId) >= 0)
            editor_.composer().setSelection(remembered, kit::SelectionChangeType::placeCaret,
                                            kit::SelectionChangeReason::userInteraction);
        insertMarkdownAtCursorFromOutside(editor_, text);
        editor_.emitDraftNowFromDoc(QStringLiteral("ai_template"));
        emit traced({{"event", "aiTemplate"}, {"chars", int(text.size())}});
    });
    connect(dialog, &AiTemplateDialog::stageChanged, this, [this, dialog](AiTemplateDialog::Stage stage) {
        static const char* names[] = {"choosing", "generating", "result"};
        emit traced({{"event", "aiTemplate"}, {"state", names[int(stage)]}, {"error", dialog->errorText()}});
    });
    showAiTemplateDialog(&editor_, dialog);
}

void AiWriting::reissueExtraction() {
    if (!launch_ || !launch_->extraction || !suggestion_) return;
    const RichDocEditorConfig& c = editor_.configuration();
    if (c.aiBlocked() || !c.aiEnabled || !c.ai.service) return;
    try {
        cancelJob();
        buffer_.clear();
        const AiExtractionHandle h = c.ai.service->extract(launch_->text, c.noteId, c.noteTitle, *launch_->extraction);
        jobId_ = h.jobId;
        jobAi_ = c.ai.service;
        collect(h.stream);
        suggestion_->updateStream(h.stream);
    } catch (const std::exception& e) {
        log::swallowed(QStringLiteral("AI"), QStringLiteral("extraction retry"), e);
    }
}

std::optional<QString> AiWriting::askInstruction() {
    if (instructionPrompt) return instructionPrompt();
    QDialog dialog(&editor_);
    dialog.setObjectName(QStringLiteral("ai_custom_instruction_dialog"));
    dialog.setWindowTitle(localizedOrEnglish(QStringLiteral("Custom Instruction"), QStringLiteral("自定义指令")));
    const QColor paper = editorPaperColor(editor_);
    QColor border = EditorToast::inkFor(paper);
    border.setAlphaF(0.15f);
    dialog.setStyleSheet(QStringLiteral("QDialog { background: %1; border: 1px solid %2; border-radius: 12px; }")
                             .arg(paper.name(), border.name(QColor::HexArgb)));
    auto* box = new QVBoxLayout(&dialog);
    auto* title = new QLabel(dialog.windowTitle(), &dialog);
    box->addWidget(title);
    auto* field = new InstructionField(&dialog);
    field->setObjectName(QStringLiteral("ai_custom_instruction"));
    field->setAccessibleName(dialog.windowTitle());
    field->setPlaceholderText(localizedOrEnglish(QStringLiteral("Enter the instruction for AI to execute..."),
                                                 QStringLiteral("输入你想让 AI 执行的指令…")));
    field->setFixedHeight(field->fontMetrics().lineSpacing() * 3 + 12);
    box->addWidget(field);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* cancel = buttons->addButton(localizedOrEnglish(QStringLiteral("Cancel"), QStringLiteral("取消")),
                                             QDialogButtonBox::RejectRole);
    QPushButton* ok = buttons->addButton(localizedOrEnglish(QStringLiteral("OK"), QStringLiteral("确定")),
                                         QDialogButtonBox::AcceptRole);
    cancel->setAccessibleName(cancel->text());
    ok->setAccessibleName(ok->text());
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    field->onSubmit = [&dialog] { dialog.accept(); };
    box->addWidget(buttons);
    field->setFocus();
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return field->toPlainText();
}

void AiWriting::showCustomInstructionDialog() {
    // The dialog takes the focus: the selection is read first.
    const QString text = selectedTextMultiNode();
    const std::optional<kit::DocumentSelection> selection = editor_.composer().selection();
    const std::optional<QString> instruction = askInstruction();
    if (!instruction || instruction->trimmed().isEmpty()) return;
    launch(AiWritingAction::custom, {*instruction, text, selection, std::nullopt});
}

void AiWriting::showTranslateLanguageDialog() {
    const std::shared_ptr<EditorAi>& ai = editor_.configuration().ai.service;
    const std::optional<AiTranslateLanguage> remembered = ai ? ai->rememberedLanguage() : std::nullopt;
    launch(AiWritingAction::translate, {{}, std::nullopt, std::nullopt, remembered.value_or(defaultTranslateTarget())});
}

void AiWriting::applyWriteback(const QString& answer, std::optional<kit::DocumentSelection> selection) {
    writeBack(answer, std::move(selection));
}

void AiWriting::writeBack(const QString& answer, std::optional<kit::DocumentSelection> selection) {
    if (answer.trimmed().isEmpty()) return;
    editor_.pushHistorySnapshot(QStringLiteral("ai_writeback"), true);
    const QString draft = AiWriteBackService::textToDraftJson(answer, [this] { return editor_.uniqueNodeId(); });
    std::optional<std::vector<kit::NodePtr>> read = nodesFromDraftJson(draft, editor_.nodeIds(), editor_.sideTables(), false);
    if (!read || read->empty()) return;
    std::vector<kit::NodePtr> nodes = std::move(*read);
    kit::Document& doc = editor_.document();
    {
        QSet<QString> seen;
        for (kit::NodePtr& n : nodes) {
            if (doc.indexOf(n->id()) >= 0 || seen.contains(n->id())) n = n->withId(editor_.uniqueNodeId());
            seen.insert(n->id());
        }
    }
    if (!selection) selection = editor_.composer().selection();
    kit::Editor& ed = editor_.kitEditor();
    const auto caretAtEnd = [](const kit::NodePtr& n, std::optional<int> offset = std::nullopt) -> std::optional<kit::EditRequest> {
        if (!n->hasText()) return std::nullopt;
        return kit::ChangeSelectionRequest{kit::DocumentSelection::collapsed(kit::DocumentPosition::text(n->id(), offset.value_or(n->text()->length()))),
                                           kit::SelectionChangeType::alteredContent, kit::SelectionChangeReason::userInteraction};
    };
    try {
        if (!selection) {
            const int at = std::max(editor_.virtualHeaderOffset(), BlockMoveEngine::lastBodyNodeIndex(doc) + 1);
            std::vector<kit::EditRequest> requests;
            for (std::size_t k = 0; k < nodes.size(); ++k) requests.emplace_back(kit::InsertNodeRequest{at + int(k), nodes[k]});
            ed.runAsOneChange([&] { ed.execute(requests); });
            emit traced({{"event", "aiWriteback"}, {"path", "append"}, {"nodes", int(nodes.size())}});
            return;
        }
        if (selection->isCollapsed()) {
            const kit::NodePtr n = doc.nodeById(selection->extent.nodeId);
            if (!n) return;
            if (!isTextKind(*n) || offsetOr0(selection->extent) >= n->text()->length()) {
                const int i = doc.indexOf(n->id());
                std::vector<kit::EditRequest> requests;
                for (std::size_t k = 0; k < nodes.size(); ++k)
                    requests.emplace_back(kit::InsertNodeRequest{i + 1 + int(k), nodes[k]});
                if (auto c = caretAtEnd(nodes.back())) requests.push_back(*c);
                ed.runAsOneChange([&] { ed.execute(requests); });
                editor_.emitDraftNowFromDoc(QStringLiteral("ai_writeback"));
                emit traced({{"event", "aiWriteback"}, {"path", "after"}, {"nodes", int(nodes.size())}});
                return;
            }
        }
        const auto [start, end] = ordered(doc, *selection);
        const kit::NodePtr first = doc.nodeById(start.nodeId), last = doc.nodeById(end.nodeId);
        if (!first || !last) return;
        const int from = doc.indexOf(first->id()), to = doc.indexOf(last->id());
        std::vector<kit::NodePtr> result;
        std::optional<std::pair<int, int>> caret;  // (index in result, offset)
        if (first->hasText() && last->hasText()) {
            const kit::AttributedText& ft = *first->text();
            const kit::AttributedText& lt = *last->text();
            const int s = std::clamp(offsetOr0(start), 0, ft.length());
            const int e = std::clamp(offsetOr0(end), first == last ? s : 0, lt.length());
            const kit::AttributedText head = ft.substring(0, s), tail = lt.substring(e, lt.length());
            if (nodes.size() == 1 && isTextKind(*nodes.front())) {
                // One text block: it goes in between, the block keeps its id and kind.
                const kit::AttributedText mid = head.concatenated(*nodes.front()->text());
                result.push_back(RichDocEditor::cloneTextNodeWithText(first, mid.concatenated(tail)));
                caret = {{0, mid.length()}};
            } else {
                const kit::NodePtr& n0 = nodes.front();
                if (head.isEmpty()) result.push_back(n0);
                else if (n0->hasText()) result.push_back(RichDocEditor::cloneTextNodeWithText(first, head.concatenated(*n0->text())));
                else {
                    result.push_back(RichDocEditor::cloneTextNodeWithText(first, head));
                    result.push_back(n0);
                }
                result.insert(result.end(), nodes.begin() + 1, nodes.end());
                const kit::NodePtr& end0 = result.back();
                if (end0->hasText()) caret = {{int(result.size()) - 1, end0->text()->length()}};
                if (!tail.isEmpty()) {
                    if (end0->hasText() && nodes.size() > 1) {
                        result.back() = RichDocEditor::cloneTextNodeWithText(end0, end0->text()->concatenated(tail));
                    } else if (first != last) {
                        // The tail keeps its own block's kind.
                        result.push_back(RichDocEditor::cloneTextNodeWithText(last, tail));
                    } else {
                        result.push_back(kit::ParagraphNode::create(editor_.uniqueNodeId(), tail));
                    }
                }
            }
        } else {
            result = nodes;
            if (result.back()->hasText()) caret = {{int(result.size()) - 1, result.back()->text()->length()}};
        }
        std::vector<kit::EditRequest> requests;
        int kept = 0;
        for (int k = from; k <= to; ++k) {
            const kit::NodePtr n = doc.nodeAt(k);
            if (!n) continue;
            if (isNoteHeaderOrFooter(*n)) {
                if (k == from + kept) ++kept;  // a header in front stays in front
                continue;
            }
            requests.emplace_back(kit::DeleteNodeRequest{n->id()});
        }
        for (std::size_t k = 0; k < result.size(); ++k)
            requests.emplace_back(kit::InsertNodeRequest{from + kept + int(k), result[k]});
        if (caret) {
            const kit::NodePtr& n = result[std::size_t(caret->first)];
            requests.emplace_back(kit::ChangeSelectionRequest{
                kit::DocumentSelection::collapsed(kit::DocumentPosition::text(n->id(), caret->second)),
                kit::SelectionChangeType::alteredContent, kit::SelectionChangeReason::userInteraction});
        }
        ed.runAsOneChange([&] { ed.execute(requests); });
        editor_.emitDraftNowFromDoc(QStringLiteral("ai_writeback"));
        emit traced({{"event", "aiWriteback"}, {"path", "replace"}, {"nodes", int(result.size())}});
    } catch (const std::exception& e) {
        log::swallowed(QStringLiteral("AI"), QStringLiteral("write-back"), e);
        editor_.undo();
    }
}

}  // namespace skerrow::rich
