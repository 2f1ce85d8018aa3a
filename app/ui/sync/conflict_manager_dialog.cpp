#include "ui/sync/conflict_manager_dialog.h"

#include "config/s.h"
#include "l10n/app_localizations.h"
#include "ui/sync/conflict_compare_dialog.h"
#include "ui/sync/conflict_dialog_parts.h"
#include "utils/errors.h"
#include "utils/worker.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/dialogs/dialog_service.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace skerrow {

namespace {

const AppLocalizations& texts() { return S::currentOrEnglish(); }

const char* const kButtons[] = {"keepLocal", "compare", "useCloud"};

}  // namespace

ConflictManagerDialog::ConflictManagerDialog(std::shared_ptr<ConflictStore> store, std::weak_ptr<VaultSession> session,
                                             std::function<void()> onResolved, TitleForNoteId titleForNoteId,
                                             QWidget* parent)
    : QFrame(parent),
      store_(std::move(store)),
      session_(std::move(session)),
      onResolved_(std::move(onResolved)),
      titleForNoteId_(std::move(titleForNoteId)) {
    setObjectName(QStringLiteral("conflictManagerDialog"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    build();
    render();
    loadConflicts();
}

ConflictManagerDialog::~ConflictManagerDialog() = default;

QSize ConflictManagerDialog::sizeHint() const {
    const QWidget* host = parentWidget() ? parentWidget()->window() : nullptr;
    const int screenHeight = host ? host->height() : 700;
    const int height = std::clamp(screenHeight * 3 / 4, 300, 520) + 110;
    if (host && host->width() < 600) return {host->width() - 32, height};
    return {620 + 48, height};
}

void ConflictManagerDialog::build() {
    const AppLocalizations& t = texts();
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 18, 24, 14);
    auto* title = new QLabel(QStringLiteral("⚠ ") + t.conflict_manager_title(), this);
    title->setAccessibleName(t.conflict_manager_title());
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    title->setFont(bold);
    col->addWidget(title);

    stack_ = new QStackedWidget(this);
    auto* spinner = new QProgressBar(stack_);
    spinner->setRange(0, 0);
    spinner->setAccessibleName(t.conflict_loading());
    stack_->addWidget(spinner);

    auto* errorPage = new QWidget(stack_);
    auto* errorCol = new QVBoxLayout(errorPage);
    errorCol->addStretch(1);
    errorText_ = new QLabel(errorPage);
    errorText_->setAlignment(Qt::AlignCenter);
    errorText_->setWordWrap(true);
    errorCol->addWidget(errorText_);
    retry_ = new QPushButton(t.conflict_retry(), errorPage);
    retry_->setAccessibleName(t.conflict_retry());
    errorCol->addWidget(retry_, 0, Qt::AlignHCenter);
    errorCol->addStretch(1);
    stack_->addWidget(errorPage);

    emptyText_ = new QLabel(QStringLiteral("✔ ") + t.conflict_none(), stack_);
    emptyText_->setAccessibleName(t.conflict_none());
    emptyText_->setAlignment(Qt::AlignCenter);
    stack_->addWidget(emptyText_);

    auto* scroll = new QScrollArea(stack_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    listHolder_ = new QWidget(scroll);
    list_ = new QVBoxLayout(listHolder_);
    list_->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(listHolder_);
    stack_->addWidget(scroll);
    col->addWidget(stack_, 1);

    snack_ = conflict_ui::snackLabel(this);
    col->addWidget(snack_);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    close_ = new QPushButton(t.conflict_close(), this);
    close_->setAccessibleName(t.conflict_close());
    close_->installEventFilter(this);
    row->addWidget(close_);
    col->addLayout(row);

    connect(retry_, &QPushButton::clicked, this, [this] { loadConflicts(); });
    connect(close_, &QPushButton::clicked, this, [this] { finish(); });
}

ConflictManagerDialog::Body ConflictManagerDialog::body() const {
    if (loading_) return Body::loading;
    if (error_) return Body::error;
    return conflicts_.isEmpty() ? Body::empty : Body::list;
}

QPushButton* ConflictManagerDialog::button(int item, const char* name) const {
    if (item < 0 || item >= items_.size()) return nullptr;
    return items_[item]->findChild<QPushButton*>(QString::fromLatin1(name));
}

QFrame* ConflictManagerDialog::buildItem(const ConflictRecord& record, int index) {
    const AppLocalizations& t = texts();
    auto* item = new QFrame(listHolder_);
    item->setObjectName(QStringLiteral("conflictItem"));
    item->setFocusPolicy(Qt::StrongFocus);
    item->setStyleSheet(
        QStringLiteral("QFrame#conflictItem:focus { border: 2px solid palette(highlight); border-radius: 6px; }"));
    auto* col = new QVBoxLayout(item);
    col->setContentsMargins(8, 8, 8, 8);
    const QString noteId = conflictNoteId(record.originalPath);
    const QString title = titleForNoteId_ ? titleForNoteId_(noteId) : noteId;
    auto* name = new QLabel(QStringLiteral("📄 ") + title, item);
    name->setObjectName(QStringLiteral("conflictTitle"));
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    col->addWidget(name);
    auto* path = new QLabel(record.originalPath, item);
    path->setEnabled(false);
    col->addWidget(path);
    const QString when = conflictTimeText(QDateTime::fromMSecsSinceEpoch(record.timestamp));
    col->addWidget(new QLabel(t.conflict_time(when), item));
    const StatPair stats = stats_.value(record.conflictPath);
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(conflict_ui::versionBox(true, stats.local, item), 1);
    boxes->addWidget(conflict_ui::versionBox(false, stats.cloud, item), 1);
    col->addLayout(boxes);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    const QString labels[] = {QStringLiteral("✓ ") + t.conflict_keep_local(),
                              QStringLiteral("⇄ ") + t.conflict_compare(),
                              QStringLiteral("⇆ ") + t.conflict_use_cloud()};
    const QString names[] = {t.conflict_keep_local(), t.conflict_compare(), t.conflict_use_cloud()};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(labels[i], item);
        b->setObjectName(QString::fromLatin1(kButtons[i]));
        b->setAccessibleName(names[i]);
        b->setAccessibleDescription(title);
        b->installEventFilter(this);
        buttons->addWidget(b);
    }
    col->addLayout(buttons);
    item->setAccessibleName(t.conflict_item_name(title, record.originalPath));
    item->setAccessibleDescription(t.conflict_time(when));
    item->installEventFilter(this);
    item->setProperty("conflictIndex", index);

    connect(item->findChild<QPushButton*>(QStringLiteral("keepLocal")), &QPushButton::clicked, this,
            [this, record] { keepLocal(record); });
    connect(item->findChild<QPushButton*>(QStringLiteral("compare")), &QPushButton::clicked, this,
            [this, record] { openCompare(record); });
    connect(item->findChild<QPushButton*>(QStringLiteral("useCloud")), &QPushButton::clicked, this,
            [this, record] { useCloud(record); });
    return item;
}

void ConflictManagerDialog::render() {
    const Body shown = body();
    if (shown == Body::error) {
        errorText_->setText(QStringLiteral("⛔ ") + *error_);
        errorText_->setAccessibleName(*error_);
    }
    if (shown == Body::list || shown == Body::empty) {
        // The focused conflict keeps its place after a reload.
        const int focused = itemOf(focusWidget());
        for (QFrame* item : std::as_const(items_)) item->deleteLater();
        items_.clear();
        while (QLayoutItem* entry = list_->takeAt(0)) {
            if (QWidget* w = entry->widget()) w->hide();
            delete entry;
        }
        for (int i = 0; i < conflicts_.size(); ++i) {
            if (i > 0) {
                auto* divider = new QFrame(listHolder_);
                divider->setFrameShape(QFrame::HLine);
                list_->addWidget(divider);
            }
            QFrame* item = buildItem(conflicts_[i], i);
            list_->addWidget(item);
            item->show();  // the layout would show it only later, and a hidden widget takes no focus
            items_.push_back(item);
        }
        list_->addStretch(1);
        if (!items_.isEmpty() && focused >= 0) focusItem(std::min<int>(focused, int(items_.size()) - 1));
    }
    stack_->setCurrentIndex(int(shown));
}

QCoro::Task<void> ConflictManagerDialog::loadConflicts() {
    QPointer<ConflictManagerDialog> self = this;
    loading_ = true;
    error_.reset();
    render();
    try {
        QList<ConflictRecord> open;
        for (const ConflictRecord& r : store_->load())
            if (!r.resolved) open.push_back(r);
        const QString vaultDir = store_->vaultDir();
        // A named job: a lambda built inside the co_await expression is not kept safely.
        auto job = [open, vaultDir] {
            QHash<QString, StatPair> out;
            for (const ConflictRecord& r : open)
                out.insert(r.conflictPath, StatPair{ConflictVersions::facts(r.conflictPath),
                                                    ConflictVersions::facts(ConflictVersions::cloudPath(vaultDir, r))});
            return out;
        };
        QHash<QString, StatPair> stats = co_await runInWorker(std::move(job));
        if (!self) co_return;
        conflicts_ = std::move(open);
        stats_ = std::move(stats);
    } catch (const std::exception& e) {
        if (!self) co_return;
        error_ = errorText(e);
    }
    loading_ = false;
    render();
    // Activation during the load may have put the focus on Close or the scroll area; the list takes it.
    // (the load may also end before the dialog shows; the window hands the focus on when it does)
    if (!items_.isEmpty() && itemOf(focusWidget()) < 0) focusItem(0);
    emit loaded();
}

QCoro::Task<void> ConflictManagerDialog::keepLocal(ConflictRecord record) {
    QPointer<ConflictManagerDialog> self = this;
    const AppLocalizations& t = texts();
    try {
        if (!QFileInfo::exists(record.conflictPath)) {
            // Settling would change nothing: say so and keep the conflict listed.
            co_await loadConflicts();
            if (self) conflict_ui::flash(snack_, t.conflict_copy_gone());
            co_return;
        }
        // The store and session held here: a dialog closed meanwhile still settles the conflict whole.
        const std::shared_ptr<ConflictStore> store = store_;
        const std::weak_ptr<VaultSession> session = session_;
        co_await ConflictVersions::snapshotReplaced(session, record, store->vaultDir(), true);
        co_await store->useConflictVersion(record.conflictPath);
        if (!self) co_return;
        co_await loadConflicts();
        if (!self) co_return;
        if (onResolved_) onResolved_();
        conflict_ui::flash(snack_, t.conflict_kept());
    } catch (const std::exception& e) {
        if (self) conflict_ui::flash(snack_, t.conflict_error(errorText(e)));
    }
}

QCoro::Task<void> ConflictManagerDialog::useCloud(ConflictRecord record) {
    QPointer<ConflictManagerDialog> self = this;
    const AppLocalizations& t = texts();
    DialogService::Question q;
    q.title = t.conflict_use_cloud();
    q.text = t.conflict_use_cloud_question();
    q.confirm = t.conflict_confirm();
    q.cancel = t.conflict_cancel();
    const bool yes = co_await DialogService::instance().confirm(this, q);
    if (!self || !yes) co_return;
    try {
        const std::shared_ptr<ConflictStore> store = store_;
        const std::weak_ptr<VaultSession> session = session_;
        co_await ConflictVersions::snapshotReplaced(session, record, store->vaultDir(), false);
        co_await store->resolveConflict(record.conflictPath);
        if (!self) co_return;
        co_await loadConflicts();
        if (!self) co_return;
        if (onResolved_) onResolved_();
        conflict_ui::flash(snack_, t.conflict_cloud_applied());
    } catch (const std::exception& e) {
        if (self) conflict_ui::flash(snack_, t.conflict_error(errorText(e)));
    }
}

QCoro::Task<void> ConflictManagerDialog::openCompare(ConflictRecord record) {
    QPointer<ConflictManagerDialog> self = this;
    const std::optional<bool> resolved = co_await ConflictCompareDialog::open(this, record, store_, session_);
    if (!self || resolved != std::optional<bool>(true)) co_return;
    co_await loadConflicts();
    if (self && onResolved_) onResolved_();
}

void ConflictManagerDialog::finish() {
    if (finished_) return;
    finished_ = true;
    emit finished();
    if (ModalOverlay* overlay = ModalOverlay::of(this)) overlay->dismiss();
}

int ConflictManagerDialog::itemOf(QObject* watched) const {
    for (QObject* o = watched; o; o = o->parent()) {
        for (int i = 0; i < items_.size(); ++i)
            if (items_[i] == o) return i;
    }
    return -1;
}

void ConflictManagerDialog::focusItem(int index) {
    if (index < 0 || index >= items_.size()) return;
    items_[index]->setFocus(Qt::TabFocusReason);
    if (auto* scroll = qobject_cast<QScrollArea*>(stack_->widget(int(Body::list))))
        scroll->ensureWidgetVisible(items_[index]);
}

bool ConflictManagerDialog::handleKey(QObject* watched, QKeyEvent* event) {
    const int item = itemOf(watched);
    switch (event->key()) {
        case Qt::Key_Escape:
            finish();
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down: {
            if (items_.isEmpty()) return false;
            const int step = event->key() == Qt::Key_Down ? 1 : -1;
            focusItem(item < 0 ? 0 : std::clamp(item + step, 0, int(items_.size()) - 1));
            return true;
        }
        case Qt::Key_Left:
        case Qt::Key_Right: {
            if (item < 0) return false;
            auto* focused = qobject_cast<QPushButton*>(watched);
            int at = -1;
            for (int i = 0; i < 3; ++i)
                if (button(item, kButtons[i]) == focused) at = i;
            const int next = at < 0 ? (event->key() == Qt::Key_Right ? 0 : 2)
                                    : std::clamp(at + (event->key() == Qt::Key_Right ? 1 : -1), 0, 2);
            button(item, kButtons[next])->setFocus(Qt::TabFocusReason);
            return true;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            if (auto* b = qobject_cast<QPushButton*>(watched)) {
                b->click();
                return true;
            }
            if (item >= 0) {
                button(item, "compare")->click();
                return true;
            }
            return false;
        }
        default:
            return false;
    }
}

void ConflictManagerDialog::keyPressEvent(QKeyEvent* event) {
    if (!handleKey(focusWidget(), event)) QFrame::keyPressEvent(event);
}

bool ConflictManagerDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && handleKey(watched, static_cast<QKeyEvent*>(event))) return true;
    return QFrame::eventFilter(watched, event);
}

QCoro::Task<void> ConflictManagerDialog::open(QWidget* host, std::shared_ptr<ConflictStore> store,
                                              std::weak_ptr<VaultSession> session, std::function<void()> onResolved,
                                              TitleForNoteId titleForNoteId) {
    auto* dialog = new ConflictManagerDialog(std::move(store), std::move(session), std::move(onResolved),
                                             std::move(titleForNoteId));
    co_await DialogService::showPanel(host, dialog, true, false);
}

}  // namespace skerrow
