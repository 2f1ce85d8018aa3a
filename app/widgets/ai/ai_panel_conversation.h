#pragma once

// The suggestion panel's conversation view: one bubble per turn (the user's at the end, the
// AI's at the start, each as selectable text), then the answer on its way (placeholder bars
// until its first piece) or the failure; it keeps its end in view as it grows.

#include "core/ai/writing/ai_writing_service.h"
#include "utils/app_api.h"

#include <QColor>
#include <QScrollArea>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace skerrow {

class AiPanelShimmer;

class SKERROW_APP_API AiPanelConversation : public QScrollArea {
    Q_OBJECT

public:
    AiPanelConversation(QColor ink, QColor accent, QWidget* parent);

    void setTurns(const std::vector<AiConversationTurn>& turns);
    // The answer being written: nullopt when none is awaited; an empty text shows the bars.
    void setPending(const std::optional<QString>& text);
    void appendPending(const QString& piece);
    void setError(const QString& message);  // empty: none

    // The texts of the bubbles as shown, the pending one last.
    QStringList bubbleTexts() const;
    int turnCount() const { return turns_; }
    QLabel* pendingLabel() const { return pending_; }

private:
    QLabel* bubble(const QString& who, const QString& text, bool fromUser);
    void keepEnd();

    QColor ink_, accent_;
    QWidget* body_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    int turns_ = 0;
    QWidget* pendingBox_ = nullptr;
    QLabel* pending_ = nullptr;
    AiPanelShimmer* bars_ = nullptr;
    QLabel* error_ = nullptr;
};

}  // namespace skerrow
