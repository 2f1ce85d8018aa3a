#include "widgets/ai/actions/action_result_card.h"

#include "config/s.h"
#include "widgets/ai/actions/action_result_renderer.h"
#include "widgets/ai/chat/chat_widget_kit.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace skerrow {

ActionResultCard::ActionResultCard(const ActionResult& r, const ChatPalette& p, const ActionResultRendererRegistry* renderers,
                                   std::function<void()> onUndo,
                                   std::function<void(const QString&)> onOpenNote, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("chatResultCard"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(renderers ? renderers->render(this, r, p.font()) : ActionResultRendererRegistry::renderDefault(this, r, p.font()));
    setAccessibleName(r.message);
    if (!r.success) return;
    QString noteId;
    if (r.resultType == ActionResultType::noteCreated && r.data)
        if (const boost::json::value* v = r.data->if_contains("noteId"); v && v->is_string())
            noteId = QString::fromUtf8(v->as_string().data(), qsizetype(v->as_string().size()));
    if (!onUndo && (noteId.isEmpty() || !onOpenNote)) return;
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto style = QStringLiteral("QToolButton { color: %1; font-size: 11px; }").arg(ChatPalette::css(p.blend(0.55)));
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

}  // namespace skerrow
