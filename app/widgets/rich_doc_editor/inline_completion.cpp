#include "widgets/rich_doc_editor/inline_completion.h"

#include "core/editor/blocks/note_header_footer.h"
#include "models/document/format_text.h"
#include "utils/log.h"
#include "widgets/rich_doc_editor/ai_writing.h"
#include "widgets/rich_doc_editor/editor_keys.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"

#include <QScrollBar>

namespace skerrow::rich {

namespace {

QColor colorOr(const QString& hex, const QColor& fallback) {
    const QColor c = hex.isEmpty() ? QColor() : QColor::fromString(hex);
    return c.isValid() ? c : fallback;
}

}  // namespace

InlineCompletion::InlineCompletion(RichDocEditor& editor, AiWriting& writing)
    : QObject(&editor), editor_(editor), writing_(writing) {
    EditorKeyHooks& hooks = editor.keys().hooks();
    hooks.ghostTextShown = [this] { return ghost_.isShown(); };
    hooks.acceptGhostText = [this] { ghost_.accept(); };
    hooks.dismissGhostText = [this] { dismiss(); };
    hooks.restartGhostTimer = [this] { resetTimer(); };
}

InlineCompletion::~InlineCompletion() {
    idle_.stop();
    hide_.stop();
    if (!requestId_.isEmpty() && requestAi_) requestAi_->cancel(requestId_);
}

void InlineCompletion::attach() {
    disconnect(scroll_);
    scroll_ = connect(editor_.view().verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (ghost_.isShown()) {
            dismiss();
            emit traced({{"event", "ghostText"}, {"state", "dismissed"}, {"why", "scroll"}});
        }
    });
}

bool InlineCompletion::isEnabled() const {
    const RichDocEditorConfig& c = editor_.configuration();
    return c.ai.ghostText && !c.aiBlocked() && c.ai.service && c.ai.service->isConfigured() && editor_.editorReady() &&
           editor_.isVisible();
}

void InlineCompletion::resetTimer() {
    dismiss();
    idle_.stop();
    if (!isEnabled()) return;
    idle_.start(kIdleMs, [this] { tryShow(); });
}

bool InlineCompletion::caretAtParagraphEnd(const kit::DocumentPosition& caret) const {
    const kit::NodePtr n = editor_.document().nodeById(caret.nodeId);
    if (!n || n->kind() != kit::NodeKind::paragraph || !n->hasText() || isNoteHeaderOrFooter(*n)) return false;
    const QString& t = n->text()->text();
    const int offset = caret.isText() ? caret.offset() : int(t.size());
    if (offset >= t.size()) return true;
    QString after = t.mid(std::max(0, offset));
    after.remove(doc::kZeroWidthSpace);
    return after.trimmed().isEmpty();
}

QString InlineCompletion::contextAt(const kit::DocumentPosition& caret) const {
    const kit::Document& doc = editor_.document();
    const int i = doc.indexOf(caret.nodeId);
    if (i < 0) return {};
    QString out;
    for (int k = std::max(0, i - kContextNodesBefore); k <= i; ++k) {
        const kit::NodePtr n = doc.nodeAt(k);
        if (!n || n->kind() != kit::NodeKind::paragraph || !n->hasText() || isNoteHeaderOrFooter(*n)) continue;
        QString t = n->text()->text();
        if (k < i) {
            out += t.remove(doc::kZeroWidthSpace) + u'\n';
        } else {
            const int offset = caret.isText() ? std::clamp(caret.offset(), 0, int(t.size())) : int(t.size());
            out += t.left(offset).remove(doc::kZeroWidthSpace);
        }
    }
    return out;
}

void InlineCompletion::tryShow() {
    if (!isEnabled() || writing_.suggestionOpen()) return;
    const std::optional<kit::DocumentSelection> sel = editor_.composer().selection();
    if (!sel || !sel->isCollapsed() || !caretAtParagraphEnd(sel->extent)) return;
    const QString context = contextAt(sel->extent);
    if (context.trimmed().isEmpty()) return;
    const RichDocEditorConfig& c = editor_.configuration();
    const std::shared_ptr<EditorAi> ai = c.ai.service;
    if (!ai) return;
    AiWritingHandle handle;
    try {
        handle = ai->requestCompletion(context, c.noteId, c.noteTitle);
    } catch (const std::exception& e) {
        log::swallowed(QStringLiteral("AI"), QStringLiteral("completion"), e);
        return;
    }
    requestId_ = handle.jobId;
    requestNote_ = c.noteId;
    requestAi_ = ai;
    stream_ = handle.stream;
    auto buffer = std::make_shared<QString>();
    auto shown = std::make_shared<bool>(false);
    AiTextStream* stream = handle.stream.get();
    streamPiece_ = connect(stream, &AiTextStream::piece, this, [this, buffer, shown](const QString& piece) {
        if (!stillWanted()) return dismiss();
        *buffer += piece;
        if (buffer->size() < kMinShownChars) return;
        if (*shown && ghost_.isShown()) {
            ghost_.updateText(*buffer);
        } else if (!*shown) {
            showAtCursor(*buffer);
            *shown = true;
        }
    });
    streamEnd_ = connect(stream, &AiTextStream::finished, this, [this, buffer, shown] {
        if (!stillWanted()) return dismiss();
        if (!buffer->isEmpty()) {
            if (*shown) {
                if (ghost_.isShown()) ghost_.updateText(*buffer);
            } else {
                showAtCursor(*buffer);
            }
        }
        requestId_.clear();
    });
    streamFail_ = connect(stream, &AiTextStream::failed, this, [this] { requestId_.clear(); });
}

void InlineCompletion::showAtCursor(const QString& text) {
    if (text.trimmed().isEmpty() || !editor_.editorReady()) return;
    const std::optional<kit::DocumentSelection> sel = editor_.composer().selection();
    if (!sel || !sel->isCollapsed()) return;
    kit::DocumentEditorView& view = editor_.view();
    const QRectF caret = view.caretRectInViewport();
    if (caret.isEmpty() && caret.height() <= 0) return;
    QWidget* viewport = view.viewport();
    const QPoint anchor = viewport->mapToGlobal(QPoint(int(caret.right()) + 1, int(caret.top())));
    const int room = std::clamp(viewport->mapToGlobal(QPoint(viewport->width(), 0)).x() - anchor.x(),
                                AiGhostTextController::kMinRoom, AiGhostTextController::kMaxRoom);
    const RichDocEditorConfig& c = editor_.configuration();
    QFont font(c.fontFamily);
    font.setPixelSize(std::max(1, int(std::lround(editor_.runtimeFontSize()))));
    const QColor ink = colorOr(c.fontColorHex, editor_.palette().color(QPalette::Text));
    ghost_.show(anchor, font, ink, requestId_, [this](const QString& t) { accept(t); }, room, view.overlayHost(), text);
    hide_.start(kShowMs, [this] {
        if (!ghost_.isShown()) return;
        dismiss();
        emit traced({{"event", "ghostText"}, {"state", "dismissed"}, {"why", "timeout"}});
    });
    emit traced({{"event", "ghostText"}, {"state", "shown"}, {"chars", int(text.size())}});
}

void InlineCompletion::accept(const QString& text) {
    if (text.trimmed().isEmpty()) return;
    if (!stillWanted()) return dismiss();
    const std::optional<kit::DocumentSelection> sel = editor_.composer().selection();
    if (!sel || !sel->isCollapsed()) return;
    editor_.pushHistorySnapshot(QStringLiteral("ghost_text_accept"), true);
    try {
        const kit::NodePtr n = editor_.document().nodeById(sel->extent.nodeId);
        if (!n || n->kind() != kit::NodeKind::paragraph || !n->hasText()) throw std::runtime_error("the caret left its paragraph");
        const int offset = sel->extent.isText() ? std::clamp(sel->extent.offset(), 0, n->text()->length()) : n->text()->length();
        QString line = text;
        line.replace(u'\n', u' ');
        kit::Editor& ed = editor_.kitEditor();
        ed.runAsOneChange([&] {
            ed.execute({kit::InsertTextRequest{kit::DocumentPosition::text(n->id(), offset), line, kit::AttributionSet{}},
                        kit::ChangeSelectionRequest{kit::DocumentSelection::collapsed(kit::DocumentPosition::text(n->id(), offset + int(line.size()))),
                                                    kit::SelectionChangeType::alteredContent,
                                                    kit::SelectionChangeReason::userInteraction}});
        });
        editor_.emitDraftNowFromDoc(QStringLiteral("ghost_text_accept"));
        emit traced({{"event", "ghostText"}, {"state", "accepted"}, {"chars", int(line.size())}});
    } catch (const std::exception& e) {
        log::swallowed(QStringLiteral("AI"), QStringLiteral("ghost text accept"), e);
        editor_.undo();
    }
}

bool InlineCompletion::stillWanted() const {
    return isEnabled() && editor_.configuration().noteId == requestNote_ && editor_.configuration().ai.service == requestAi_;
}

void InlineCompletion::configurationChanged() {
    if ((ghost_.isShown() || !requestId_.isEmpty()) && !stillWanted()) {
        dismiss();
        emit traced({{"event", "ghostText"}, {"state", "dismissed"}, {"why", "configuration"}});
    }
}

void InlineCompletion::dismiss() {
    hide_.stop();
    const bool was = ghost_.isShown();
    ghost_.dismiss();
    disconnect(streamPiece_);
    disconnect(streamEnd_);
    disconnect(streamFail_);
    if (!requestId_.isEmpty()) {
        if (requestAi_) requestAi_->cancel(requestId_);
        requestId_.clear();
        requestAi_.reset();
    }
    stream_.reset();
    if (was) emit traced({{"event", "ghostText"}, {"state", "dismissed"}});
}

}  // namespace skerrow::rich
