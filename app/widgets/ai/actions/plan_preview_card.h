#pragma once

// The calls the model means to make, numbered, each name readable ("create_note" -> "Create note").

#include "core/ai/agent/tool_calling_adapter.h"
#include "widgets/ai/kit/chat_palette.h"

#include <QFrame>

namespace skerrow {

class SKERROW_APP_API PlanPreviewCard : public QFrame {
    Q_OBJECT
public:
    PlanPreviewCard(const QList<ParsedToolCall>& calls, const ChatPalette& palette, QWidget* parent = nullptr);
    static QString formatCallName(QString name);
};

}  // namespace skerrow
