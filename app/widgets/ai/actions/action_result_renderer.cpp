#include "widgets/ai/actions/action_result_renderer.h"

#include "widgets/ai/kit/chat_palette.h"

#include <QHBoxLayout>
#include <QLabel>

namespace skerrow {

QWidget* ActionResultRendererRegistry::render(QWidget* parent, const ActionResult& result, QColor colour) const {
    if (auto it = renderers_.find(int(result.resultType)); it != renderers_.end()) return (*it)(parent, result, colour);
    return renderDefault(parent, result, colour);
}

QWidget* ActionResultRendererRegistry::renderDefault(QWidget* parent, const ActionResult& result, QColor colour) {
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("chatResultDefault"));
    const QColor tint = result.success ? QColor(0x3F, 0x51, 0xB5) : QColor(0xD3, 0x2F, 0x2F);
    box->setStyleSheet(QStringLiteral("#chatResultDefault { background: %1; border-radius: 8px; }")
                           .arg(ChatPalette::css(ChatPalette::withAlpha(tint, 0.08))));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(8, 6, 8, 6);
    auto* icon = new QLabel(result.success ? QStringLiteral("✔") : QStringLiteral("⚠"), box);
    icon->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(ChatPalette::css(tint)));
    auto* text = new QLabel(result.message, box);
    text->setObjectName(QStringLiteral("chatResultMessage"));
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    text->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(ChatPalette::css(colour)));
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(text, 1);
    return box;
}

}  // namespace skerrow
