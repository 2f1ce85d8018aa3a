#include "widgets/knowledge/batch_tag_dialog.h"

#include "config/s.h"
#include "utils/completion.h"
#include "utils/errors.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/flow_layout.h"

#include <QCompleter>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStringListModel>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace skerrow {

namespace {

QLabel* heading(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setWeight(QFont::DemiBold);
    l->setFont(f);
    return l;
}

}  // namespace

BatchTagDialog::BatchTagDialog(std::vector<BatchNote> notes, QStringList knownTags,
                               std::shared_ptr<knowledge::KnowledgeVault> vault, QWidget* parent)
    : QWidget(parent), notes_(std::move(notes)), vault_(std::move(vault)), known_(std::move(knownTags)) {
    setObjectName(QStringLiteral("batchTagDialog"));
    setAutoFillBackground(true);
    setMinimumWidth(320);
    for (const auto& n : notes_)
        for (const QString& t : n.tags) ++counts_[t];

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    auto* title = new QLabel(localized(QStringLiteral("Batch Edit Tags"), QStringLiteral("批量编辑标签")) +
                                 QStringLiteral(" (%1)").arg(notes_.size()),
                             this);
    QFont tf = title->font();
    tf.setPixelSize(16);
    title->setFont(tf);
    layout->addWidget(title);
    layout->addSpacing(8);
    layout->addWidget(heading(localized(QStringLiteral("Add Tags"), QStringLiteral("添加标签")), this));

    input_ = new QLineEdit(this);
    input_->setPlaceholderText(localized(QStringLiteral("Search tags…"), QStringLiteral("搜索标签…")));
    input_->setAccessibleName(localized(QStringLiteral("Add Tags"), QStringLiteral("添加标签")));
    auto* completer = new QCompleter(this);
    auto* model = new QStringListModel(completer);
    completer->setModel(model);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    input_->setCompleter(completer);
    connect(input_, &QLineEdit::textEdited, this, [this, model](const QString& text) {
        model->setStringList(completions(text));
    });
    connect(completer, qOverload<const QString&>(&QCompleter::activated), this, [this](const QString& name) {
        addName(name);
        QMetaObject::invokeMethod(input_, &QLineEdit::clear, Qt::QueuedConnection);
    });
    connect(input_, &QLineEdit::returnPressed, this, [this] {
        const QString text = input_->text().trimmed();
        if (text.isEmpty()) return;
        addName(text);
        input_->clear();
        input_->setFocus();
    });
    layout->addWidget(input_);

    chips_ = new QWidget(this);
    chipLayout_ = new FlowLayout(chips_, 6);
    chipLayout_->setContentsMargins(0, 8, 0, 0);
    layout->addWidget(chips_);
    chips_->hide();

    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    layout->addSpacing(12);
    layout->addWidget(rule);
    layout->addSpacing(8);
    layout->addWidget(heading(localized(QStringLiteral("Remove Tags"), QStringLiteral("移除标签")), this));

    removal_ = new QListWidget(this);
    removal_->setAccessibleName(localized(QStringLiteral("Remove Tags"), QStringLiteral("移除标签")));
    std::vector<std::pair<QString, int>> ordered;
    for (auto it = counts_.cbegin(); it != counts_.cend(); ++it) ordered.emplace_back(it.key(), it.value());
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first.toLower() < b.first.toLower();
    });
    const int total = int(notes_.size());
    for (const auto& [tag, count] : ordered) {
        auto* item =
            new QListWidgetItem(tag + QLatin1Char('\n') +
                                    localizedCount(total, QStringLiteral("In %1/%2 note"),
                                                   QStringLiteral("In %1/%2 notes"), QStringLiteral("出现在 %1/%2 篇"))
                                        .arg(count)
                                        .arg(total),
                                removal_);
        item->setData(Qt::UserRole, tag);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
        item->setData(Qt::AccessibleTextRole, tag);
    }
    connect(removal_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        setRemoval(item->data(Qt::UserRole).toString(), item->checkState() == Qt::Checked);
    });
    empty_ = new QLabel(localized(QStringLiteral("No tagged notes"), QStringLiteral("暂无标签笔记")), this);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setEnabled(false);
    layout->addWidget(removal_, 1);
    layout->addWidget(empty_, 1);
    removal_->setVisible(!counts_.isEmpty());
    empty_->setVisible(counts_.isEmpty());

    error_ = new QLabel(this);
    error_->setWordWrap(true);
    error_->hide();
    layout->addWidget(error_);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    cancel_ = new QPushButton(localized(QStringLiteral("Cancel"), QStringLiteral("取消")), this);
    apply_ = new QPushButton(localized(QStringLiteral("Apply"), QStringLiteral("应用")), this);
    apply_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(apply_);
    layout->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, [this] { emit cancelled(); });
    connect(apply_, &QPushButton::clicked, this, [this] { auto t = apply(); });
    updateButtons();
}

QStringList BatchTagDialog::completions(const QString& text) const {
    const QString wanted = text.trimmed().toLower();
    QStringList out;
    if (wanted.isEmpty()) return out;
    for (const QString& name : known_)
        if (name.toLower().contains(wanted) && !toAdd_.contains(name)) out << name;
    return out;
}

void BatchTagDialog::addName(const QString& name) {
    const QString n = name.trimmed();
    if (n.isEmpty() || toAdd_.contains(n)) return;
    toAdd_ << n;
    rebuildChips();
    updateButtons();
}

void BatchTagDialog::removeName(const QString& name) {
    toAdd_.removeAll(name);
    rebuildChips();
    updateButtons();
}

void BatchTagDialog::setRemoval(const QString& tag, bool on) {
    if (on && !toRemove_.contains(tag)) toRemove_ << tag;
    if (!on) toRemove_.removeAll(tag);
    for (int i = 0; i < removal_->count(); ++i) {
        QListWidgetItem* item = removal_->item(i);
        if (item->data(Qt::UserRole).toString() != tag) continue;
        const Qt::CheckState state = on ? Qt::Checked : Qt::Unchecked;
        if (item->checkState() != state) item->setCheckState(state);
    }
    updateButtons();
}

bool BatchTagDialog::canApply() const { return !applying_ && (!toAdd_.isEmpty() || !toRemove_.isEmpty()); }

void BatchTagDialog::rebuildChips() {
    while (QLayoutItem* item = chipLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString& name : toAdd_) {
        auto* chip = new QToolButton(chips_);
        chip->setText(name + QStringLiteral("  ×"));
        chip->setAutoRaise(false);
        chip->setAccessibleName(localized(QStringLiteral("Remove %1"), QStringLiteral("移除 %1")).arg(name));
        connect(chip, &QToolButton::clicked, this, [this, name] { removeName(name); });
        chipLayout_->addWidget(chip);
    }
    chips_->setVisible(!toAdd_.isEmpty());
}

void BatchTagDialog::updateButtons() {
    apply_->setEnabled(canApply());
    cancel_->setEnabled(!applying_);
    apply_->setText(applying_ ? QStringLiteral("…") : localized(QStringLiteral("Apply"), QStringLiteral("应用")));
}

QCoro::Task<void> BatchTagDialog::apply() {
    if (!canApply()) co_return;
    applying_ = true;
    error_->hide();
    updateButtons();
    const QPointer<BatchTagDialog> self(this);
    auto transaction = std::make_shared<KnowledgeApplyTransaction>();
    knowledge::KnowledgeApplicator applicator(vault_);
    QStringList ids;
    for (const BatchNote& n : notes_) ids << n.noteId;
    try {
        co_await applicator.applyBatchTags(*transaction, ids, toAdd_, toRemove_);
    } catch (const std::exception& e) {
        if (!self) co_return;
        // What landed is handed back with the error beside it, so that it can be undone.
        if (!transaction->changes().empty()) {
            emit self->applied(transaction);
            co_return;
        }
        // Nothing was written; the dialog keeps its choices for another try.
        error_->setText(localized(QStringLiteral("Error: "), QStringLiteral("错误：")) + errorText(e));
        error_->show();
        applying_ = false;
        updateButtons();
        co_return;
    }
    if (self) emit applied(transaction);
}

QCoro::Task<std::shared_ptr<KnowledgeApplyTransaction>> showBatchTagDialog(
    QWidget* host, std::vector<BatchNote> notes, QStringList knownTags,
    std::shared_ptr<knowledge::KnowledgeVault> vault) {
    auto* dialog = new BatchTagDialog(std::move(notes), std::move(knownTags), std::move(vault));
    auto* overlay = new ModalOverlay(host, dialog);
    overlay->setPlacement(ModalOverlay::bounded(QSize(460, 520), QMargins(16, 16, 16, 16), 600));
    Completion<std::shared_ptr<KnowledgeApplyTransaction>> done;
    QObject::connect(dialog, &BatchTagDialog::applied, overlay,
                     [done, overlay](std::shared_ptr<KnowledgeApplyTransaction> t) mutable {
                         done.complete(std::move(t));
                         overlay->dismiss();
                     });
    QObject::connect(dialog, &BatchTagDialog::cancelled, overlay, [done, overlay]() mutable {
        done.complete(nullptr);
        overlay->dismiss();
    });
    QObject::connect(overlay, &ModalOverlay::closed, overlay, [done]() mutable { done.complete(nullptr); });
    dialog->input()->setFocus();
    co_return co_await done;
}

}  // namespace skerrow
