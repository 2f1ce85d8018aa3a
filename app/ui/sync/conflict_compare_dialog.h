#pragma once

// One conflict's two versions side by side: their dates and sizes, the line diff, the advice
// which to keep, and the three ways out (keep local, use cloud, follow the advice). Enter runs
// the right-most button (or the focused one), Esc is Cancel, Left and Right move between the
// buttons. A resolution that fails keeps the dialog open and says why.

#include "core/sync/conflict_store.h"
#include "ui/sync/conflict_versions.h"
#include "utils/app_api.h"

#include <QFrame>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace skerrow {

class VaultSession;

class SKERROW_APP_API ConflictCompareDialog : public QFrame {
    Q_OBJECT
public:
    ConflictCompareDialog(ConflictRecord record, std::shared_ptr<ConflictStore> store,
                          std::weak_ptr<VaultSession> session, QWidget* parent = nullptr);
    ~ConflictCompareDialog() override;

    // Shows it over host's window: true when the conflict was resolved, false after Cancel, none
    // when closed otherwise.
    static QCoro::Task<std::optional<bool>> open(QWidget* host, ConflictRecord record,
                                                 std::shared_ptr<ConflictStore> store,
                                                 std::weak_ptr<VaultSession> session);

    enum class Body { loading, error, content };
    Body body() const;
    std::optional<bool> result() const { return result_; }
    bool isFinished() const { return finished_; }
    const std::optional<ConflictVersionsData>& versions() const { return data_; }
    QLabel* snack() const { return snack_; }
    QLabel* rawWarning() const { return rawWarning_; }
    QLabel* reason() const { return reason_; }
    QListWidget* diffList() const { return diff_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* keepLocalButton() const { return keep_; }
    QPushButton* useCloudButton() const { return use_; }
    QPushButton* applyButton() const { return apply_; }
    QSize sizeHint() const override;

signals:
    void finished(std::optional<bool> result);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void render();
    void finish(std::optional<bool> result);
    bool handleKey(QKeyEvent* event);
    QCoro::Task<void> load();
    QCoro::Task<void> keepLocal();
    QCoro::Task<void> useCloud();
    QCoro::Task<void> applyRecommendation();

    const ConflictRecord record_;
    const std::shared_ptr<ConflictStore> store_;
    const std::weak_ptr<VaultSession> session_;
    std::optional<ConflictVersionsData> data_;
    std::optional<QString> error_;
    bool loading_ = true;
    bool busy_ = false;
    bool finished_ = false;
    std::optional<bool> result_;

    QLabel* title_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QLabel* errorText_ = nullptr;
    QWidget* content_ = nullptr;
    QLabel* rawWarning_ = nullptr;
    QWidget* cards_ = nullptr;
    QLabel* reason_ = nullptr;
    QLabel* diffHeader_ = nullptr;
    QLabel* added_ = nullptr;
    QLabel* removed_ = nullptr;
    QStackedWidget* diffStack_ = nullptr;
    QListWidget* diff_ = nullptr;
    QLabel* identical_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* keep_ = nullptr;
    QPushButton* use_ = nullptr;
    QPushButton* apply_ = nullptr;
    QLabel* snack_ = nullptr;
};

}  // namespace skerrow
