#include "widgets/toolbox/tabs/add_tag_dialog.h"

#include "config/s.h"
#include "utils/color_utils.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/flow_layout.h"
#include "widgets/toolbox/tabs/properties_texts.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow {

namespace {
const QString kTag = QStringLiteral("AddTagDialog");
}

AddTagDialog::AddTagDialog(Inputs inputs, QWidget* parent) : QDialog(parent), in_(std::move(inputs)) {
    setObjectName(QStringLiteral("addTagDialog"));
    setModal(true);
    setAttribute(Qt::WA_DeleteOnClose);
    const QString title = localized(QStringLiteral("Add Tag"), QStringLiteral("添加标签"));
    setWindowTitle(title);
    setAccessibleName(title);
    const QString text = in_.text.name(QColor::HexArgb), secondary = in_.secondary.name(QColor::HexArgb);
    setStyleSheet(QStringLiteral("QDialog#addTagDialog{background:%1;} QLabel{color:%2;}")
                      .arg(in_.background.name(QColor::HexArgb), text));

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 18, 20, 14);
    col->setSpacing(0);
    auto* heading = new QLabel(title, this);
    heading->setStyleSheet(QStringLiteral("font-size:16px;color:%1;").arg(text));
    col->addWidget(heading);
    col->addSpacing(12);

    auto* content = new QWidget(this);
    content->setMaximumWidth(300);
    auto* c = new QVBoxLayout(content);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(0);
    input_ = new QLineEdit(content);
    const QString hint = localized(QStringLiteral("Enter tag name..."), QStringLiteral("输入标签名称..."));
    input_->setPlaceholderText(hint);
    input_->setAccessibleName(hint);
    input_->setStyleSheet(QStringLiteral("QLineEdit{color:%1;background:transparent;border:1px solid %2;border-radius:6px;padding:5px 8px;}")
                              .arg(text, withOpacity(in_.secondary, 0.5).name(QColor::HexArgb)));
    input_->installEventFilter(this);
    c->addWidget(input_);
    matches_ = new QListWidget(content);
    matches_->setAccessibleName(localized(QStringLiteral("Matching tags"), QStringLiteral("匹配的标签")));
    matches_->setStyleSheet(QStringLiteral("QListWidget{background:%1;color:%2;border:1px solid %3;}")
                                .arg(in_.background.name(QColor::HexArgb), text, withOpacity(in_.secondary, 0.3).name(QColor::HexArgb)));
    matches_->setFocusPolicy(Qt::NoFocus);
    matches_->setMaximumHeight(8 * 24);
    matches_->hide();
    connect(matches_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { finish(item->text()); });
    c->addWidget(matches_);
    connect(input_, &QLineEdit::textEdited, this, [this] {
        std::weak_ptr<bool> alive = alive_;
        matchTimer_.start(kMatchDelayMs, [this, alive] {
            if (!alive.expired()) refreshMatches();
        });
    });

    recBlock_ = new QWidget(content);
    auto* r = new QVBoxLayout(recBlock_);
    r->setContentsMargins(0, 16, 0, 0);
    r->setSpacing(8);
    auto* caption = new QLabel(
        QStringLiteral("✦ ") + localized(QStringLiteral("Recommended Tags"), QStringLiteral("推荐标签")), recBlock_);
    caption->setStyleSheet(QStringLiteral("font-size:12px;font-weight:500;color:%1;").arg(secondary));
    r->addWidget(caption);
    recBusy_ = new QLabel(QStringLiteral("…"), recBlock_);
    recBusy_->setAccessibleName(localized(QStringLiteral("Loading recommendations"), QStringLiteral("正在加载推荐")));
    recBusy_->setStyleSheet(QStringLiteral("color:%1;margin:8px;").arg(secondary));
    r->addWidget(recBusy_);
    recRow_ = new QWidget(recBlock_);
    recFlow_ = new FlowLayout(recRow_, 6);
    recFlow_->setContentsMargins(0, 0, 0, 0);
    r->addWidget(recRow_);
    c->addWidget(recBlock_);
    col->addWidget(content);
    col->addSpacing(16);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(localized(QStringLiteral("Cancel"), QStringLiteral("取消")), this);
    cancel_->setFlat(true);
    cancel_->setStyleSheet(QStringLiteral("color:%1;").arg(secondary));
    add_ = new QPushButton(localized(QStringLiteral("Add"), QStringLiteral("添加")), this);
    // Enter belongs to the input alone: no button takes it as the default as well.
    for (QPushButton* b : {cancel_, add_}) {
        b->setAutoDefault(false);
        b->setDefault(false);
        buttons->addWidget(b);
    }
    col->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(add_, &QPushButton::clicked, this, [this] {
        const QString t = input_->text().trimmed();
        if (!t.isEmpty()) finish(t);
    });

    if (in_.recommend) {
        loading_ = true;
        auto loading = loadRecommendations();
        Q_UNUSED(loading);
    } else {
        recBlock_->hide();
    }
    showRecommendations();
    QTimer::singleShot(0, input_, [f = input_] { f->setFocus(); });
}

AddTagDialog::~AddTagDialog() = default;

QStringList AddTagDialog::matchesFor(const QString& text, const QStringList& known, const QStringList& current) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return {};
    QStringList starts, inside;
    for (const QString& k : known) {
        if (current.contains(k, Qt::CaseInsensitive) || starts.contains(k, Qt::CaseInsensitive) || inside.contains(k, Qt::CaseInsensitive))
            continue;
        if (k.startsWith(t, Qt::CaseInsensitive))
            starts << k;
        else if (k.contains(t, Qt::CaseInsensitive))
            inside << k;
    }
    return (starts + inside).mid(0, kMatches);
}

QString AddTagDialog::chipText(const TagRecommendation& r) {
    return (r.source == QLatin1String("rule") ? QStringLiteral("☑ ") : QStringLiteral("✦ ")) + r.tagId + QStringLiteral("  ") +
           properties::confidencePercent(r.confidence);
}

void AddTagDialog::refreshMatches() {
    const QStringList found = matchesFor(input_->text(), in_.knownTags ? in_.knownTags() : QStringList(), in_.currentTags);
    matches_->clear();
    matches_->addItems(found);
    matches_->setVisible(!found.isEmpty());
    // The first match is highlighted whenever there is one: Enter picks it.
    if (!found.isEmpty()) matches_->setCurrentRow(0);
}

QCoro::Task<void> AddTagDialog::loadRecommendations() {
    std::weak_ptr<bool> alive = alive_;
    QList<TagRecommendation> answer;
    try {
        auto asking = in_.recommend();
        answer = co_await std::move(asking);
    } catch (const std::exception& e) {
        log::info(kTag, QStringLiteral("recommendations failed: %1").arg(errorText(e)));
    }
    if (alive.expired()) co_return;
    recommendations_ = answer.mid(0, kRecommendations);
    loading_ = false;
    showRecommendations();
}

void AddTagDialog::showRecommendations() {
    // Deleted now (no chip is being clicked here): a later deletion would leave the old chips
    // shown beside the new ones until the loop turns.
    qDeleteAll(chips_);
    chips_.clear();
    recBusy_->setVisible(loading_);
    recRow_->setVisible(!loading_);
    // Loaded with nothing (or failed): the whole block goes.
    recBlock_->setVisible(in_.recommend && (loading_ || !recommendations_.isEmpty()));
    for (const TagRecommendation& rec : recommendations_) {
        const QColor colour = in_.tagColor ? in_.tagColor(rec.tagId) : QColor();
        const QColor tint = colour.isValid() ? colour : in_.text;
        auto* chip = new QToolButton(recRow_);
        chip->setText(chipText(rec));
        chip->setAccessibleName(rec.tagId + QLatin1Char(' ') + properties::confidencePercent(rec.confidence));
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(QStringLiteral("QToolButton{background:%1;color:%2;border:none;border-radius:14px;padding:5px 10px;font-size:12px;font-weight:500;}"
                                           "QToolButton:focus{border:1px solid %2;}")
                                .arg(withOpacity(tint, 0.10).name(QColor::HexArgb), tint.name(QColor::HexArgb)));
        const QString id = rec.tagId;
        connect(chip, &QToolButton::clicked, this, [this, id] { finish(id); });
        recFlow_->addWidget(chip);
        chips_ << chip;
    }
}

void AddTagDialog::submit() {
    // Matches still waiting for their pause are found now: Enter acts on what is typed.
    if (matchTimer_.isActive()) {
        matchTimer_.stop();
        refreshMatches();
    }
    if (matches_->isVisible() && matches_->currentItem()) {
        finish(matches_->currentItem()->text());
        return;
    }
    const QString t = input_->text().trimmed();
    if (!t.isEmpty()) finish(t);
}

void AddTagDialog::finish(const QString& tag) {
    // A second Enter (the input's submit after its key handler, or a repeat) finds it done.
    if (finished_) return;
    finished_ = true;
    if (in_.onAdd) in_.onAdd(tag);
    accept();
}

bool AddTagDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == input_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const int count = matches_->isVisible() ? matches_->count() : 0;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            submit();
            return true;  // taken here: neither the field's own submit nor the dialog sees it
        case Qt::Key_Down:
            if (count) matches_->setCurrentRow((matches_->currentRow() + 1) % count);
            return count > 0;
        case Qt::Key_Up:
            if (count) matches_->setCurrentRow((matches_->currentRow() + count - 1) % count);
            return count > 0;
        default: break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace skerrow
