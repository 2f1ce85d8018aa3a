#include "widgets/ai/actions/plan_preview_card.h"

#include "config/s.h"

#include "widgets/ai/kit/chat_widget_kit.h"

#include <QLabel>
#include <QVBoxLayout>

namespace skerrow {

QString PlanPreviewCard::formatCallName(QString name) {
    name.replace(QLatin1Char('_'), QLatin1Char(' '));
    if (!name.isEmpty() && name.at(0) >= QLatin1Char('a') && name.at(0) <= QLatin1Char('z')) name[0] = name.at(0).toUpper();
    return name;
}

PlanPreviewCard::PlanPreviewCard(const QList<ParsedToolCall>& calls, const ChatPalette& p, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("chatPlanCard"));
    setStyleSheet(chatFrameStyle(objectName(), p.blend(0.03), p.blend(0.12), p.font(), 10));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(10, 8, 10, 8);
    auto* header = new QLabel(localized(QStringLiteral("☰ AI Plan"), QStringLiteral("☰ AI 计划")), this);
    header->setStyleSheet(QStringLiteral("color: %1; font-weight: 600; background: transparent;").arg(ChatPalette::css(p.font())));
    col->addWidget(header);
    QStringList names;
    for (int i = 0; i < calls.size(); ++i) {
        const QString line = QStringLiteral("%1  %2").arg(i + 1).arg(formatCallName(calls[i].name));
        auto* row = new QLabel(line, this);
        row->setObjectName(QStringLiteral("chatPlanRow"));
        row->setTextFormat(Qt::PlainText);
        row->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(ChatPalette::css(p.blend(0.8))));
        col->addWidget(row);
        names << line;
    }
    setAccessibleName(localized(QStringLiteral("AI Plan: "), QStringLiteral("AI 计划：")) + names.join(QStringLiteral(", ")));
}

}  // namespace skerrow
