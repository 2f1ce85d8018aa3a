#include "ui/sync/conflict_compare_dialog.h"

#include "config/s.h"
#include "l10n/app_localizations.h"
#include "ui/sync/conflict_dialog_parts.h"
#include "utils/errors.h"
#include "utils/next_emission.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/dialogs/dialog_service.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace skerrow {

namespace {

const AppLocalizations& texts() { return S::currentOrEnglish(); }

QPushButton* makeButton(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setAccessibleName(text);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

}  // namespace

ConflictCompareDialog::ConflictCompareDialog(ConflictRecord record, std::shared_ptr<ConflictStore> store,
                                             std::weak_ptr<VaultSession> session, QWidget* parent)
    : QFrame(parent), record_(std::move(record)), store_(std::move(store)), session_(std::move(session)) {
    setObjectName(QStringLiteral("conflictCompareDialog"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    build();
    render();
    load();
}

ConflictCompareDialog::~ConflictCompareDialog() = default;

QSize ConflictCompareDialog::sizeHint() const {
    const QWidget* host = parentWidget() ? parentWidget()->window() : nullptr;
    if (host && host->width() < 600) return {host->width(), host->height() * 6 / 10};
    return {900, 550};
}

void ConflictCompareDialog::build() {
    const AppLocalizations& t = texts();
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 16, 20, 14);

    const QString baseName = record_.originalPath.section(QLatin1Char('/'), -1);
    title_ = new QLabel(QStringLiteral("⚡ ") + t.conflict_compare_title(baseName), this);
    title_->setObjectName(QStringLiteral("compareTitle"));
    QFont bold = title_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    title_->setFont(bold);
    col->addWidget(title_);
    auto* path = new QLabel(record_.originalPath, this);
    path->setEnabled(false);
    col->addWidget(path);

    stack_ = new QStackedWidget(this);
    auto* loading = new QProgressBar(stack_);
    loading->setRange(0, 0);
    loading->setAccessibleName(t.conflict_loading());
    stack_->addWidget(loading);
    errorText_ = new QLabel(stack_);
    errorText_->setAlignment(Qt::AlignCenter);
    errorText_->setWordWrap(true);
    stack_->addWidget(errorText_);

    content_ = new QWidget(stack_);
    auto* body = new QVBoxLayout(content_);
    body->setContentsMargins(0, 0, 0, 0);
    rawWarning_ = new QLabel(QStringLiteral("⚠ ") + t.conflict_raw_warning(), content_);
    rawWarning_->setObjectName(QStringLiteral("rawWarning"));
    rawWarning_->setAccessibleName(t.conflict_raw_warning());
    rawWarning_->setStyleSheet(
        QStringLiteral("QLabel#rawWarning { background: rgba(255,152,0,0.18); "
                       "border: 1px solid rgba(255,152,0,0.6); padding: 6px; border-radius: 4px; }"));
    body->addWidget(rawWarning_);
    cards_ = new QWidget(content_);
    new QHBoxLayout(cards_);
    cards_->layout()->setContentsMargins(0, 0, 0, 0);
    body->addWidget(cards_);
    reason_ = new QLabel(content_);
    reason_->setObjectName(QStringLiteral("recommendationReason"));
    reason_->setWordWrap(true);
    body->addWidget(reason_);

    auto* header = new QHBoxLayout;
    diffHeader_ = new QLabel(QStringLiteral("⇄ ") + t.conflict_differences(), content_);
    header->addWidget(diffHeader_);
    header->addStretch(1);
    added_ = new QLabel(content_);
    added_->setStyleSheet(QStringLiteral("color: #2e7d32; font-weight: bold;"));
    removed_ = new QLabel(content_);
    removed_->setStyleSheet(QStringLiteral("color: #c62828; font-weight: bold;"));
    header->addWidget(added_);
    header->addWidget(removed_);
    body->addLayout(header);
    diffStack_ = new QStackedWidget(content_);
    diff_ = new QListWidget(diffStack_);
    diff_->setObjectName(QStringLiteral("diffList"));
    diff_->setAccessibleName(t.conflict_differences());
    diff_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    diff_->setUniformItemSizes(true);
    diffStack_->addWidget(diff_);
    identical_ = new QLabel(diffStack_);
    identical_->setAlignment(Qt::AlignCenter);
    diffStack_->addWidget(identical_);
    body->addWidget(diffStack_, 1);
    stack_->addWidget(content_);
    col->addWidget(stack_, 1);

    snack_ = conflict_ui::snackLabel(this);
    col->addWidget(snack_);

    auto* buttons = new QHBoxLayout;
    cancel_ = makeButton(t.conflict_cancel(), this);
    keep_ = makeButton(QStringLiteral("🖥 ") + t.conflict_keep_local(), this);
    keep_->setAccessibleName(t.conflict_keep_local());
    use_ = makeButton(QStringLiteral("☁ ") + t.conflict_use_cloud(), this);
    use_->setAccessibleName(t.conflict_use_cloud());
    apply_ = makeButton(QStringLiteral("✨ ") + t.conflict_apply_recommendation(), this);
    apply_->setAccessibleName(t.conflict_apply_recommendation());
    apply_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    buttons->addWidget(keep_);
    buttons->addWidget(use_);
    buttons->addWidget(apply_);
    col->addLayout(buttons);
    for (QPushButton* b : {cancel_, keep_, use_, apply_}) b->installEventFilter(this);
    diff_->installEventFilter(this);

    connect(cancel_, &QPushButton::clicked, this, [this] { finish(false); });
    connect(keep_, &QPushButton::clicked, this, [this] { keepLocal(); });
    connect(use_, &QPushButton::clicked, this, [this] { useCloud(); });
    connect(apply_, &QPushButton::clicked, this, [this] { applyRecommendation(); });
}

ConflictCompareDialog::Body ConflictCompareDialog::body() const {
    if (loading_) return Body::loading;
    return error_ ? Body::error : Body::content;
}

void ConflictCompareDialog::render() {
    const AppLocalizations& t = texts();
    keep_->setEnabled(!loading_);
    use_->setEnabled(!loading_);
    apply_->setEnabled(!loading_);
    const bool advised = data_ && data_->recommendation.side != RecommendSide::none;
    apply_->setVisible(advised);
    if (loading_) {
        stack_->setCurrentIndex(0);
        return;
    }
    if (error_) {
        errorText_->setText(QStringLiteral("⛔ ") + *error_);
        errorText_->setAccessibleName(*error_);
        stack_->setCurrentIndex(1);
        return;
    }
    const ConflictVersionsData& d = *data_;
    if (d.title && !d.title->trimmed().isEmpty())
        title_->setText(QStringLiteral("⚡ ") + t.conflict_compare_title(*d.title));
    title_->setAccessibleName(title_->text().mid(2));
    rawWarning_->setVisible(d.rawFallback);

    auto* cardRow = static_cast<QHBoxLayout*>(cards_->layout());
    while (QLayoutItem* item = cardRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const bool local : {true, false}) {
        QFrame* box = conflict_ui::versionBox(local, local ? d.localStat : d.cloudStat, cards_);
        const bool recommended = d.recommendation.side == (local ? RecommendSide::local : RecommendSide::cloud);
        if (recommended) {
            box->setStyleSheet(
                box->styleSheet() +
                QStringLiteral(" QFrame#%1 { border: 3px solid palette(highlight); }").arg(box->objectName()));
            auto* badge = new QLabel(t.conflict_recommended(), box);
            badge->setObjectName(QStringLiteral("recommendedBadge"));
            box->layout()->addWidget(badge);
            box->setAccessibleName(box->accessibleName() + QStringLiteral(", ") + t.conflict_recommended());
        }
        box->setFocusPolicy(Qt::TabFocus);
        cardRow->addWidget(box, 1);
    }

    const bool side = d.recommendation.side != RecommendSide::none;
    reason_->setText((side ? QStringLiteral("💡 ") : QStringLiteral("ℹ ")) + d.recommendation.reason);
    reason_->setAccessibleName(d.recommendation.reason);
    reason_->setEnabled(side);
    reason_->setVisible(!d.recommendation.reason.isEmpty());

    const bool bothMissing = !d.localText && !d.cloudText && !d.ownPassword;
    added_->setText(QStringLiteral("+%1").arg(d.stats.added));
    added_->setAccessibleName(t.conflict_added_count(d.stats.added));
    removed_->setText(QStringLiteral("-%1").arg(d.stats.removed));
    removed_->setAccessibleName(t.conflict_removed_count(d.stats.removed));
    diffHeader_->setVisible(!bothMissing && !d.ownPassword);
    added_->setVisible(!bothMissing && !d.ownPassword);
    removed_->setVisible(!bothMissing && !d.ownPassword);
    diff_->clear();
    if (d.ownPassword) {
        identical_->setText(QStringLiteral("🔒 ") + t.conflict_own_password_hidden());
        identical_->setAccessibleName(t.conflict_own_password_hidden());
        diffStack_->setCurrentIndex(1);
    } else if (bothMissing) {
        identical_->setText(t.conflict_file_not_found());
        identical_->setAccessibleName(t.conflict_file_not_found());
        diffStack_->setCurrentIndex(1);
    } else if (d.stats.added + d.stats.removed == 0) {
        identical_->setText(t.conflict_identical());
        identical_->setAccessibleName(t.conflict_identical());
        diffStack_->setCurrentIndex(1);
    } else {
        for (const DiffLineData& line : d.diff) {
            auto* item = new QListWidgetItem(diff_);
            switch (line.type()) {
                case DiffType::added:
                    item->setText(QStringLiteral("+ ") + line.text());
                    item->setBackground(QColor(76, 175, 80, 60));
                    item->setData(Qt::AccessibleTextRole, t.conflict_line_added(line.text()));
                    break;
                case DiffType::removed:
                    item->setText(QStringLiteral("- ") + line.text());
                    item->setBackground(QColor(244, 67, 54, 60));
                    item->setData(Qt::AccessibleTextRole, t.conflict_line_removed(line.text()));
                    break;
                case DiffType::unchanged:
                    item->setText(QStringLiteral("  ") + line.text());
                    item->setData(Qt::AccessibleTextRole, t.conflict_line_unchanged(line.text()));
                    break;
            }
        }
        diffStack_->setCurrentIndex(0);
    }
    stack_->setCurrentIndex(2);
}

QCoro::Task<void> ConflictCompareDialog::load() {
    QPointer<ConflictCompareDialog> self = this;
    std::optional<ConflictVersionsData> loaded;
    std::optional<QString> failure;
    try {
        loaded = co_await ConflictVersions::load(session_, record_, store_->vaultDir());
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!self) co_return;
    data_ = std::move(loaded);
    error_ = std::move(failure);
    loading_ = false;
    render();
    QPushButton* first = apply_->isVisibleTo(this) ? apply_ : use_;
    // While loading only Cancel could take the focus (window activation gives it); hand it on.
    QWidget* focused = focusWidget();
    if (!focused || focused == this || focused == cancel_) first->setFocus();
}

void ConflictCompareDialog::finish(std::optional<bool> result) {
    if (finished_) return;
    finished_ = true;
    result_ = result;
    emit finished(result);
    if (ModalOverlay* overlay = ModalOverlay::of(this)) overlay->dismiss();
}

QCoro::Task<void> ConflictCompareDialog::keepLocal() {
    if (busy_ || finished_) co_return;
    QPointer<ConflictCompareDialog> self = this;
    busy_ = true;
    const AppLocalizations& t = texts();
    try {
        if (!QFileInfo::exists(record_.conflictPath)) {
            conflict_ui::flash(snack_, t.conflict_copy_gone());
            busy_ = false;
            co_return;
        }
        // The store, session and record held here: a dialog closed meanwhile still settles the
        // conflict whole.
        const std::shared_ptr<ConflictStore> store = store_;
        const std::weak_ptr<VaultSession> session = session_;
        const ConflictRecord record = record_;
        co_await ConflictVersions::snapshotReplaced(session, record, store->vaultDir(), true);
        co_await store->useConflictVersion(record.conflictPath);
        if (!self) co_return;
        busy_ = false;
        finish(true);
    } catch (const std::exception& e) {
        if (!self) co_return;
        busy_ = false;
        conflict_ui::flash(snack_, t.conflict_error(errorText(e)));
    }
}

QCoro::Task<void> ConflictCompareDialog::useCloud() {
    if (busy_ || finished_) co_return;
    QPointer<ConflictCompareDialog> self = this;
    busy_ = true;
    const AppLocalizations& t = texts();
    DialogService::Question q;
    q.title = t.conflict_use_cloud();
    q.text = t.conflict_use_cloud_question();
    q.confirm = t.conflict_confirm();
    q.cancel = t.conflict_cancel();
    const bool yes = co_await DialogService::instance().confirm(this, q);
    if (!self) co_return;
    if (!yes) {
        busy_ = false;
        co_return;
    }
    try {
        const std::shared_ptr<ConflictStore> store = store_;
        const std::weak_ptr<VaultSession> session = session_;
        const ConflictRecord record = record_;
        co_await ConflictVersions::snapshotReplaced(session, record, store->vaultDir(), false);
        co_await store->resolveConflict(record.conflictPath);
        if (!self) co_return;
        busy_ = false;
        finish(true);
    } catch (const std::exception& e) {
        if (!self) co_return;
        busy_ = false;
        conflict_ui::flash(snack_, t.conflict_error(errorText(e)));
    }
}

QCoro::Task<void> ConflictCompareDialog::applyRecommendation() {
    if (!data_) co_return;
    switch (data_->recommendation.side) {
        case RecommendSide::local:
            co_await keepLocal();
            break;
        case RecommendSide::cloud:
            co_await useCloud();
            break;
        case RecommendSide::none:
            break;
    }
}

bool ConflictCompareDialog::handleKey(QKeyEvent* event) {
    const QList<QPushButton*> row = {cancel_, keep_, use_, apply_};
    switch (event->key()) {
        case Qt::Key_Escape:
            finish(false);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            auto* focused = qobject_cast<QPushButton*>(focusWidget());
            if (focused && row.contains(focused)) {
                if (focused->isEnabled()) focused->click();
                return true;
            }
            QPushButton* right = apply_->isVisibleTo(this) ? apply_ : use_;
            if (right->isEnabled()) right->click();
            return true;
        }
        case Qt::Key_Left:
        case Qt::Key_Right: {
            auto* focused = qobject_cast<QPushButton*>(focusWidget());
            const qsizetype at = row.indexOf(focused);
            if (at < 0) return false;
            const int step = event->key() == Qt::Key_Right ? 1 : -1;
            for (qsizetype i = at + step; i >= 0 && i < row.size(); i += step) {
                if (row[i]->isVisible() && row[i]->isEnabled()) {
                    row[i]->setFocus(Qt::TabFocusReason);
                    break;
                }
            }
            return true;
        }
        default:
            return false;
    }
}

void ConflictCompareDialog::keyPressEvent(QKeyEvent* event) {
    if (!handleKey(event)) QFrame::keyPressEvent(event);
}

bool ConflictCompareDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The diff list keeps its arrows for scrolling.
        if (watched == diff_ && (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right)) return false;
        if (handleKey(key)) return true;
    }
    return QFrame::eventFilter(watched, event);
}

QCoro::Task<std::optional<bool>> ConflictCompareDialog::open(QWidget* host, ConflictRecord record,
                                                             std::shared_ptr<ConflictStore> store,
                                                             std::weak_ptr<VaultSession> session) {
    auto* dialog = new ConflictCompareDialog(std::move(record), std::move(store), std::move(session));
    auto result = std::make_shared<std::optional<bool>>();
    connect(dialog, &ConflictCompareDialog::finished, dialog, [result](std::optional<bool> r) { *result = r; });
    co_await DialogService::showPanel(host, dialog, true, false);
    co_return *result;
}

}  // namespace skerrow
