#include "widgets/smart_tag_bubble.h"

#include "config/s.h"
#include "utils/color_utils.h"
#include "widgets/flow_layout.h"
#include "widgets/small_text_button.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSet>
#include <QPushButton>
#include <QVBoxLayout>

namespace skerrow {

namespace {

QString rgba(QColor c, double alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

QPushButton* flatButton(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

}  // namespace

struct SmartTagBubble::Chip {
    TagRecommendation rec;
    QFrame* frame = nullptr;
    QLabel* label = nullptr;
    QPushButton* accept = nullptr;
    QPushButton* reject = nullptr;
    QGraphicsOpacityEffect* fade = nullptr;
    bool pendingAccept = false;
    Timer exit;
};

SmartTagBubble::SmartTagBubble(QColor ink, QColor surface, Callbacks callbacks, QWidget* parent)
    : QFrame(parent), ink_(ink), surface_(surface), cb_(std::move(callbacks)) {
    setObjectName(QStringLiteral("smartTagBubble"));
    setMaximumWidth(300);
    setStyleSheet(QStringLiteral("#smartTagBubble{background:%1;border:1px solid %2;border-radius:14px;}"
                                 "#smartTagBubble QLabel{color:%3;background:transparent;}"
                                 "#smartTagBubble QPushButton{border:none;padding:2px 6px;border-radius:6px;}")
                      .arg(surface_.name(), rgba(kAccent, 0.18), rgba(ink_, 0.7)));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(8);

    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    auto* sparkle = new QLabel(QStringLiteral("✨"), this);
    sparkle->setStyleSheet(QStringLiteral("color:%1;").arg(kAccent.name()));
    head->addWidget(sparkle);
    title_ = new QLabel(this);
    title_->setStyleSheet(QStringLiteral("font-size:12px;font-weight:600;color:%1;").arg(rgba(ink_, 0.7)));
    head->addWidget(title_, 1);
    badges_ = new QWidget(this);
    auto* badgeRow = new QHBoxLayout(badges_);
    badgeRow->setContentsMargins(0, 0, 0, 0);
    badgeRow->setSpacing(4);
    head->addWidget(badges_);
    close_ = flatButton(QStringLiteral("✕"), this);
    close_->setObjectName(QStringLiteral("tagBubbleClose"));
    close_->setStyleSheet(QStringLiteral("color:%1;font-size:14px;").arg(rgba(ink_, 0.35)));
    connect(close_, &QPushButton::clicked, this, [this] {
        if (cb_.dismiss) cb_.dismiss();
    });
    head->addWidget(close_);
    col->addLayout(head);

    chipArea_ = new QWidget(this);
    new FlowLayout(chipArea_, 6);
    col->addWidget(chipArea_);

    auto* foot = new QHBoxLayout;
    foot->addStretch(1);
    never_ = new SmallTextButton(QString(), withOpacity(ink_, 0.55), false, this);
    never_->setObjectName(QStringLiteral("tagBubbleNever"));
    connect(never_, &QPushButton::clicked, this, [this] {
        if (cb_.disableForever) cb_.disableForever();
    });
    all_ = new SmallTextButton(QString(), kAccent, true, this);
    all_->setObjectName(QStringLiteral("tagBubbleAcceptAll"));
    connect(all_, &QPushButton::clicked, this, [this] {
        if (cb_.interaction) cb_.interaction();
        if (cb_.acceptAll) cb_.acceptAll();
    });
    foot->addWidget(never_);
    foot->addWidget(all_);
    col->addLayout(foot);
    retranslate();
}

QString SmartTagBubble::displayName(const TagRecommendation& rec) const {
    if (rec.suggestedName && !rec.suggestedName->isEmpty()) return *rec.suggestedName;
    if (cb_.tagName)
        if (std::optional<QString> name = cb_.tagName(rec.tagId)) return *name;
    return rec.tagId;
}

QStringList SmartTagBubble::sourceBadges() const {
    bool ai = false;
    bool rule = false;
    for (const TagRecommendation& r : recs_) (r.source == QLatin1String("ai") ? ai : rule) = true;
    QStringList out;
    if (ai) out << QStringLiteral("AI");
    if (rule) out << localized(QStringLiteral("Rule"), QStringLiteral("规则"));
    return out;
}

void SmartTagBubble::setRecommendations(const QList<TagRecommendation>& recs) {
    recs_ = recs;
    rebuild();
}

void SmartTagBubble::rebuild() {
    // Chips whose recommendation left go; those still shown keep their state.
    QSet<QString> keep;
    for (const TagRecommendation& r : recs_) keep.insert(r.tagId);
    for (auto it = chips_.begin(); it != chips_.end();) {
        if (!keep.contains(it.key())) {
            it.value()->frame->deleteLater();
            it = chips_.erase(it);
        } else {
            ++it;
        }
    }
    auto* flow = static_cast<FlowLayout*>(chipArea_->layout());
    for (const TagRecommendation& r : recs_) {
        if (chips_.contains(r.tagId)) {
            chips_[r.tagId]->rec = r;
            continue;
        }
        auto chip = std::make_shared<Chip>();
        chip->rec = r;
        chip->frame = new QFrame(chipArea_);
        chip->frame->setObjectName(QStringLiteral("tagChip"));
        chip->frame->setStyleSheet(QStringLiteral("#tagChip{background:%1;border:1px solid %2;border-radius:14px;}")
                                       .arg(rgba(kAccent, 0.05), rgba(kAccent, 0.15)));
        auto* row = new QHBoxLayout(chip->frame);
        row->setContentsMargins(10, 2, 4, 2);
        row->setSpacing(2);
        chip->label = new QLabel(displayName(r), chip->frame);
        chip->label->setStyleSheet(QStringLiteral("font-size:12px;color:%1;").arg(rgba(ink_, 0.75)));
        if (!r.reasons.isEmpty()) chip->frame->setToolTip(r.reasons.join(QLatin1Char('\n')));
        row->addWidget(chip->label);
        chip->accept = flatButton(QStringLiteral("✓"), chip->frame);
        chip->accept->setStyleSheet(QStringLiteral("color:%1;background:%2;border-radius:9px;")
                                        .arg(kAccent.name(), rgba(kAccent, 0.10)));
        chip->reject = flatButton(QStringLiteral("✕"), chip->frame);
        chip->reject->setStyleSheet(QStringLiteral("color:%1;background:%2;border-radius:9px;")
                                        .arg(rgba(ink_, 0.45), rgba(ink_, 0.05)));
        row->addWidget(chip->accept);
        row->addWidget(chip->reject);
        chip->fade = new QGraphicsOpacityEffect(chip->frame);
        chip->fade->setOpacity(1.0);
        chip->frame->setGraphicsEffect(chip->fade);
        const QString id = r.tagId;
        connect(chip->accept, &QPushButton::clicked, this, [this, id] { chipAction(id, true); });
        connect(chip->reject, &QPushButton::clicked, this, [this, id] { chipAction(id, false); });
        flow->addWidget(chip->frame);
        chips_.insert(id, chip);
    }
    retranslate();
    const QStringList badges = sourceBadges();
    QLayout* badgeRow = badges_->layout();
    while (QLayoutItem* item = badgeRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString& b : badges) {
        auto* pill = new QLabel(QStringLiteral("%1 %2").arg(b == QLatin1String("AI") ? QStringLiteral("✦") : QStringLiteral("⚙"), b),
                                badges_);
        const QColor c = b == QLatin1String("AI") ? kAccent : kRuleColor;
        pill->setObjectName(QStringLiteral("sourcePill"));
        pill->setStyleSheet(QStringLiteral("font-size:9px;font-weight:600;color:%1;background:%2;border-radius:4px;padding:1px 4px;")
                                .arg(rgba(c, 0.85), rgba(c, 0.10)));
        pill->setAccessibleName(b);
        badgeRow->addWidget(pill);
    }
    adjustSize();
}

void SmartTagBubble::chipAction(const QString& tagId, bool accept) {
    std::shared_ptr<Chip> chip = chips_.value(tagId);
    if (!chip) return;
    chip->pendingAccept = accept;
    chip->fade->setOpacity(0.4);
    QPointer<SmartTagBubble> self = this;
    std::weak_ptr<Chip> weak = chip;
    chip->exit.start(kChipExitMs, [self, weak] {
        std::shared_ptr<Chip> c = weak.lock();
        if (!self || !c) return;
        const TagRecommendation rec = c->rec;
        const bool yes = c->pendingAccept;
        if (self->cb_.interaction) self->cb_.interaction();
        if (!self) return;
        if (yes) {
            if (self->cb_.accept) self->cb_.accept(rec);
        } else if (self->cb_.reject) {
            self->cb_.reject(rec);
        }
    });
}

QPushButton* SmartTagBubble::acceptButton(const QString& tagId) const {
    auto c = chips_.value(tagId);
    return c ? c->accept : nullptr;
}

QPushButton* SmartTagBubble::rejectButton(const QString& tagId) const {
    auto c = chips_.value(tagId);
    return c ? c->reject : nullptr;
}

void SmartTagBubble::retranslate() {
    title_->setText(localized(QStringLiteral("Tags found for you"), QStringLiteral("为你找到了几个标签")));
    setAccessibleName(title_->text());
    close_->setAccessibleName(localized(QStringLiteral("Close"), QStringLiteral("关闭")));
    close_->setToolTip(close_->accessibleName());
    never_->setText(localized(QStringLiteral("Don't show again"), QStringLiteral("不再提示")));
    never_->setAccessibleName(never_->text());
    all_->setText(localized(QStringLiteral("Accept all"), QStringLiteral("全部接受")));
    all_->setAccessibleName(all_->text());
    for (const std::shared_ptr<Chip>& c : chips_) {
        const QString name = displayName(c->rec);
        c->label->setText(name);
        c->accept->setAccessibleName(localized(QStringLiteral("Accept tag %1"), QStringLiteral("接受标签 %1")).arg(name));
        c->accept->setToolTip(c->accept->accessibleName());
        c->reject->setAccessibleName(localized(QStringLiteral("Reject tag %1"), QStringLiteral("拒绝标签 %1")).arg(name));
        c->reject->setToolTip(c->reject->accessibleName());
    }
}

void SmartTagBubble::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) rebuild();
    QFrame::changeEvent(event);
}

}  // namespace skerrow
