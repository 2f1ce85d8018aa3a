#pragma once

// The one-time confirmation that turning the Agent API on lets outside AI clients read notes
// and send them to their providers. It answers yes or no; the caller stores the answer.

#include "utils/app_api.h"

#include <QFrame>

#include <qcoro/qcorotask.h>

class QCheckBox;
class QPushButton;

namespace skerrow {

class SKERROW_APP_API AiDataFlowConsentDialog : public QFrame {
    Q_OBJECT
public:
    explicit AiDataFlowConsentDialog(QWidget* parent = nullptr);
    bool understood() const;

signals:
    void finished(bool enable);

private:
    QCheckBox* understood_ = nullptr;
    QPushButton* enable_ = nullptr;
};

// Modal over host (a click beside it does not close it). True only after the box was ticked
// and "Enable AI Access" pressed; Cancel, Escape and any other closing give false.
SKERROW_APP_API QCoro::Task<bool> showAiDataFlowConsentDialog(QWidget* host);

}  // namespace skerrow
