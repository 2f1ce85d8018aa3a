#include "widgets/ai/actions/action_result_card.h"

#include "config/s.h"
#include "widgets/ai/actions/action_result_renderer.h"
#include "widgets/ai/kit/chat_widget_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace skerrow {

ActionResultCard::ActionResultCard(const ActionResult& r, const ChatPalette& p, const ActionResultRendererRegistry* renderers,
                                   std::function<void()> onUndo,
                                   std::function<void(const QString&)> onOpenNote, ChatUndoState undo, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("chatResultCard"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(renderers ? renderers->render(this, r, p.font()) : ActionResultRendererRegistry::renderDefault(this, r, p.font()));
    const QString undoText = undoStateText(undo);
    setAccessibleName(undoText.isEmpty() ? r.message : r.message + QStringLiteral(" · ") + undoText);
    if (!r.success) return;
    QString noteId;
    // An undone creation has no note to open any more.
    if (r.resultType == ActionResultType::noteCreated && r.data && undo != ChatUndoState::undone)
        if (const boost::json::value* v = r.data->if_contains("noteId"); v && v->is_string())
            noteId = QString::fromUtf8(v->as_string().data(), qsizetype(v->as_string().size()));
    if (!undoText.isEmpty()) onUndo = nullptr;
    if (!onUndo && undoText.isEmpty() && (noteId.isEmpty() || !onOpenNote)) return;
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto style = QStringLiteral("QToolButton { color: %1; font-size: 11px; }").arg(ChatPalette::css(p.blend(0.55)));
    if (!undoText.isEmpty()) {
        auto* said = new QLabel(undoText, this);
        said->setObjectName(QStringLiteral("chatResultUndone"));
        said->setAccessibleName(undoText);
        said->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 11px; }").arg(ChatPalette::css(p.blend(0.6))));
        row->addWidget(said);
    }
    if (onUndo) {
        const QString tip = localized(QStringLiteral("Undo"), QStringLiteral("撤销"));
        auto* b = new ChatGlyphButton(QStringLiteral("↶ ") + tip, tip, this, true);
        b->setObjectName(QStringLiteral("chatResultUndo"));
        b->setStyleSheet(style);
        b->setHandler(std::move(onUndo));
        row->addWidget(b);
    }
    if (!noteId.isEmpty() && onOpenNote) {
        const QString tip = localized(QStringLiteral("Open"), QStringLiteral("打开"));
        auto* b = new ChatGlyphButton(QStringLiteral("↗ ") + tip, tip, this, true);
        b->setObjectName(QStringLiteral("chatResultOpen"));
        b->setStyleSheet(style);
        b->setHandler([onOpenNote, noteId] { onOpenNote(noteId); });
        row->addWidget(b);
    }
    row->addStretch(1);
    col->addLayout(row);
}

QString ActionResultCard::undoStateText(ChatUndoState undo) {
    switch (undo) {
    case ChatUndoState::none: return {};
    case ChatUndoState::undone: return localized(QStringLiteral("↶ Undone"), QStringLiteral("↶ 已撤销"));
    case ChatUndoState::failed: return localized(QStringLiteral("Could not undo"), QStringLiteral("未能撤销"));
    }
    return {};
}

}  // namespace skerrow
