#include "ui/editor_pane/pane_toolbar.h"

#include "widgets/rich_doc_editor/rich_doc_editor.h"
#include "widgets/rich_doc_editor/wys_controller.h"

#include <QPlainTextEdit>

namespace skerrow {

PaneToolbar::PaneToolbar(PaneFormatDispatch& dispatch, Host host, QWidget* parent)
    : QObject(parent), dispatch_(dispatch), host_(std::move(host)) {
    MiniMdToolbar::Callbacks cb;
    cb.undo = [this] {
        if (host_.isWysiwyg()) {
            if (const auto c = host_.controller()) c->undo();
        } else if (QPlainTextEdit* s = host_.sourceField()) {
            s->undo();
        }
    };
    cb.redo = [this] {
        if (host_.isWysiwyg()) {
            if (const auto c = host_.controller()) c->redo();
        } else if (QPlainTextEdit* s = host_.sourceField()) {
            s->redo();
        }
    };
    cb.formatPainter = [this] { formatPainterTap(); };
    cb.clearFormatting = [this] {
        if (const auto c = host_.controller()) c->clearInlineFormatting();
        if (host_.forceFocus) host_.forceFocus();
    };
    cb.symbols = [this] { dispatch_.command(QStringLiteral("pane.toggleSymbolPanel")); };
    cb.format = [this](const QString& word) { dispatch_.dispatchFormat(word); };
    cb.heading = [this](int level) { dispatch_.setHeading(level); };
    cb.aiMenu = [this](const QString& id) { dispatch_.command(QStringLiteral("pane.ai.") + id); };
    if (host_.aiPopover) cb.aiPopover = host_.aiPopover;
    cb.inserts = dispatch_.insertMenuActions();
    cb.more = [this](const QString& value) { onMore(value); };
    cb.sourceMode = [this](bool source) {
        if (host_.setSourceMode) host_.setSourceMode(source);
    };
    toolbar_ = new MiniMdToolbar(std::move(cb), parent);
    refresh();
}

void PaneToolbar::onMore(const QString& value) {
    if (value == QLatin1String("history")) {
        if (host_.showHistory) host_.showHistory();
    } else if (value == QLatin1String("hide_toolbar")) {
        if (host_.hideToolbar) host_.hideToolbar();
    } else if (value == QLatin1String("find")) {
        dispatch_.command(QStringLiteral("pane.find"));
    } else if (value == QLatin1String("outline")) {
        dispatch_.command(QStringLiteral("pane.outline"));
    } else if (value == QLatin1String("template")) {
        dispatch_.command(QStringLiteral("pane.insertTemplate"));
    } else if (value == QLatin1String("style")) {
        dispatch_.command(QStringLiteral("pane.pageSettings"));
    } else if (value == QLatin1String("source_mode") || value == QLatin1String("rich_mode")) {
        if (host_.setSourceMode) host_.setSourceMode(value == QLatin1String("source_mode"));
    } else if (value == QLatin1String("preview")) {
        if (host_.togglePreview) host_.togglePreview();
    }
}

void PaneToolbar::watch(rich::WysController* controller) {
    disconnect(undoConnection_);
    disconnect(formattingConnection_);
    if (controller) {
        undoConnection_ = connect(controller, &rich::WysController::undoStateChanged, this, [this](bool canUndo, bool canRedo) {
            if (host_.isWysiwyg()) toolbar_->setUndoState(canUndo, canRedo);
        });
        formattingConnection_ = connect(controller, &rich::WysController::activeFormattingChanged, this,
                                        [this](const rich::WysActiveFormatting& f) { onFormatting(f); });
    }
    brush_.onPainterDisarmed();
    refresh();
}

void PaneToolbar::watchSource(QPlainTextEdit* source) {
    disconnect(sourceUndo_);
    disconnect(sourceRedo_);
    if (!source) return;
    sourceUndo_ = connect(source, &QPlainTextEdit::undoAvailable, this, [this](bool on) {
        if (!host_.isWysiwyg()) toolbar_->setUndoState(on, toolbar_->state().canRedo);
    });
    sourceRedo_ = connect(source, &QPlainTextEdit::redoAvailable, this, [this](bool on) {
        if (!host_.isWysiwyg()) toolbar_->setUndoState(toolbar_->state().canUndo, on);
    });
}

void PaneToolbar::onFormatting(const rich::WysActiveFormatting& f) {
    ToolbarFormatting t;
    t.bold = f.bold;
    t.italic = f.italic;
    t.underline = f.underline;
    t.strikethrough = f.strikethrough;
    t.headingLevel = f.headingLevel;
    toolbar_->setFormatting(t);
}

void PaneToolbar::refresh() {
    MiniMdToolbar::State s = toolbar_->state();
    s.richMode = host_.isWysiwyg();
    if (s.richMode) {
        const auto c = host_.controller();
        s.canUndo = c && c->canUndo();
        s.canRedo = c && c->canRedo();
    } else if (QPlainTextEdit* src = host_.sourceField()) {
        s.canUndo = src->document()->isUndoAvailable();
        s.canRedo = src->document()->isRedoAvailable();
    }
    s.brushArmed = brush_.active();
    s.brushLocked = brush_.locked();
    s.aiShown = host_.aiShown && host_.aiShown();
    s.aiHighlighted = host_.aiHighlighted && host_.aiHighlighted();
    toolbar_->setState(s);
}

void PaneToolbar::formatPainterTap() {
    if (host_.isWysiwyg()) {
        if (const auto c = host_.controller()) brush_.richTap(*c);
    } else if (QPlainTextEdit* src = host_.sourceField()) {
        const QTextCursor cur = src->textCursor();
        const std::optional<PaneFormatBrush::SourceTap> tap =
            brush_.sourceTap(src->toPlainText(), cur.selectionStart(), cur.selectionEnd());
        if (tap) {
            if (tap->edit && host_.applySource) host_.applySource(*tap->edit);
            if (!tap->message.isEmpty() && host_.status) host_.status(tap->message);
        }
    }
    refresh();
    if (host_.forceFocus) host_.forceFocus();
}

void PaneToolbar::painterDisarmed() {
    brush_.onPainterDisarmed();
    refresh();
}

}  // namespace skerrow
