#include "ui/sidebar/views/topic_discovery_dialog.h"

#include "config/s.h"
#include "core/ai/ai_service.h"
#include "utils/errors.h"
#include "widgets/common/theme_roles.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace skerrow::topics {

namespace {

// The card's header row: a press anywhere on it opens or closes the card.
class PressRow : public QWidget {
public:
    PressRow(std::function<void()> onPress, QWidget* parent) : QWidget(parent), onPress_(std::move(onPress)) {}

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onPress_) onPress_();
        QWidget::mouseReleaseEvent(e);
    }

private:
    std::function<void()> onPress_;
};

QLabel* centred(QWidget* parent, const QString& objectName) {
    auto* l = new QLabel(parent);
    l->setObjectName(objectName);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    return l;
}

QString css(const QColor& c) { return c.name(QColor::HexArgb); }

}  // namespace

TopicDiscoveryDialog::TopicDiscoveryDialog(explorer::EntryList notes, TopicDiscoveryService::TagsOf tagsOf,
                                           ApplyTag applyTag, QWidget* parent)
    : QDialog(parent), notes_(std::move(notes)), tagsOf_(std::move(tagsOf)), applyTag_(std::move(applyTag)) {
    setObjectName(QStringLiteral("topicDiscoveryDialog"));
    for (const explorer::Entry& n : notes_)
        if (n) byId_.insert(n->id(), n);
    const UiColors ui = UiColors::of(*this);
    setWindowTitle(localized(QStringLiteral("Discover Topics"), QStringLiteral("发现主题")));
    setAccessibleName(windowTitle());

    auto* col = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* compass = new QLabel(this);
    compass->setPixmap(iconFontIcon(QStringLiteral("explore"), ui.primary, 20).pixmap(20, 20));
    top->addWidget(compass);
    title_ = new QLabel(windowTitle(), this);
    title_->setObjectName(QStringLiteral("discoveryTitle"));
    QFont tf = title_->font();
    tf.setBold(true);
    tf.setPointSizeF(tf.pointSizeF() * 1.15);
    title_->setFont(tf);
    top->addWidget(title_, 1);
    rediscover_ = new QToolButton(this);
    rediscover_->setObjectName(QStringLiteral("discoveryRediscover"));
    rediscover_->setAutoRaise(true);
    rediscover_->setIcon(iconFontIcon(QStringLiteral("restart_alt"), ui.onSurface, 18));
    rediscover_->setToolTip(localized(QStringLiteral("Re-discover"), QStringLiteral("重新发现")));
    rediscover_->setAccessibleName(rediscover_->toolTip());
    connect(rediscover_, &QToolButton::clicked, this, [this] { startRun(); });
    top->addWidget(rediscover_);
    col->addLayout(top);

    stack_ = new QStackedWidget(this);
    stack_->setFixedSize(460, 420);

    auto* runningPage = new QWidget(stack_);
    auto* rcol = new QVBoxLayout(runningPage);
    rcol->addStretch();
    auto* spinner = new QProgressBar(runningPage);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(160);
    spinner->setAccessibleName(localized(QStringLiteral("Analyzing notes..."), QStringLiteral("正在分析笔记...")));
    rcol->addWidget(spinner, 0, Qt::AlignHCenter);
    runningLabel_ = centred(runningPage, QStringLiteral("discoveryRunning"));
    rcol->addWidget(runningLabel_);
    rcol->addStretch();
    stack_->addWidget(runningPage);

    auto* errorPage = new QWidget(stack_);
    auto* ecol = new QVBoxLayout(errorPage);
    ecol->addStretch();
    errorIcon_ = centred(errorPage, QStringLiteral("discoveryErrorIcon"));
    errorIcon_->setPixmap(iconFontIcon(QStringLiteral("error"), ui.error, 40).pixmap(40, 40));
    ecol->addWidget(errorIcon_);
    errorLabel_ = centred(errorPage, QStringLiteral("discoveryError"));
    errorLabel_->setStyleSheet(QStringLiteral("color: %1;").arg(css(ui.error)));
    errorLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ecol->addWidget(errorLabel_);
    errorRetry_ = new QPushButton(errorPage);
    errorRetry_->setObjectName(QStringLiteral("discoveryRetry"));
    connect(errorRetry_, &QPushButton::clicked, this, [this] { startRun(); });
    ecol->addWidget(errorRetry_, 0, Qt::AlignHCenter);
    ecol->addStretch();
    stack_->addWidget(errorPage);

    auto* scroll = new QScrollArea(stack_);
    scroll->setObjectName(QStringLiteral("discoveryClusters"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cardsHost_ = new QWidget(scroll);
    cardsLayout_ = new QVBoxLayout(cardsHost_);
    cardsLayout_->setContentsMargins(0, 0, 4, 0);
    cardsLayout_->setSpacing(8);
    scroll->setWidget(cardsHost_);
    stack_->addWidget(scroll);

    auto* emptyPage = new QWidget(stack_);
    auto* ycol = new QVBoxLayout(emptyPage);
    ycol->addStretch();
    emptyIcon_ = centred(emptyPage, QStringLiteral("discoveryEmptyIcon"));
    emptyIcon_->setPixmap(iconFontIcon(QStringLiteral("manage_search"), faded(ui.onSurface, 0.6), 40).pixmap(40, 40));
    ycol->addWidget(emptyIcon_);
    emptyLabel_ = centred(emptyPage, QStringLiteral("discoveryEmpty"));
    ycol->addWidget(emptyLabel_);
    diagnostics_ = new QLabel(emptyPage);
    diagnostics_->setObjectName(QStringLiteral("discoveryDiagnostics"));
    diagnostics_->setFont(monoFont(12));
    diagnostics_->setFrameShape(QFrame::StyledPanel);
    diagnostics_->setContentsMargins(10, 8, 10, 8);
    diagnostics_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ycol->addWidget(diagnostics_, 0, Qt::AlignHCenter);
    emptyRetry_ = new QPushButton(emptyPage);
    emptyRetry_->setObjectName(QStringLiteral("discoveryEmptyRetry"));
    connect(emptyRetry_, &QPushButton::clicked, this, [this] { startRun(); });
    ycol->addWidget(emptyRetry_, 0, Qt::AlignHCenter);
    ycol->addStretch();
    stack_->addWidget(emptyPage);
    col->addWidget(stack_);

    auto* actions = new QHBoxLayout;
    appliedLabel_ = new QLabel(this);
    appliedLabel_->setObjectName(QStringLiteral("discoveryApplied"));
    appliedLabel_->setStyleSheet(QStringLiteral("color: %1;").arg(css(ui.primary)));
    actions->addWidget(appliedLabel_);
    actions->addStretch();
    close_ = new QPushButton(localized(QStringLiteral("Close"), QStringLiteral("关闭")), this);
    close_->setObjectName(QStringLiteral("discoveryClose"));
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
    actions->addWidget(close_);
    col->addLayout(actions);

    rebuild();
    startRun();
}

TopicDiscoveryDialog::~TopicDiscoveryDialog() { *alive_ = false; }

void TopicDiscoveryDialog::startRun() {
    // The task keeps itself; it looks at alive before touching the dialog again.
    runDiscovery();
}

QCoro::Task<void> TopicDiscoveryDialog::runDiscovery() {
    if (running_) co_return;
    AiService& ai = AiService::instance();
    if (!ai.isConfigured()) {
        running_ = false;
        error_ = localized(QStringLiteral("AI provider not configured."), QStringLiteral("AI 提供方未配置。")) +
                 QLatin1Char('\n') +
                 localized(QStringLiteral("Please go to Settings → AI to set up a provider."),
                           QStringLiteral("请前往 设置 → AI 配置提供方。"));
        rebuild();
        co_return;
    }
    if (!ai.supportsEmbedding()) {
        running_ = false;
        error_ = localized(QStringLiteral("Current AI provider does not support embeddings."),
                           QStringLiteral("当前 AI 提供方不支持嵌入向量。")) +
                 QLatin1Char('\n') +
                 localized(QStringLiteral("Discovery requires an embedding model."), QStringLiteral("主题发现需要嵌入模型。"));
        rebuild();
        co_return;
    }
    running_ = true;
    error_.reset();
    expanded_.clear();
    applied_.clear();
    rebuild();
    const std::shared_ptr<bool> alive = alive_;
    TopicDiscoveryService::Notes notes(notes_.begin(), notes_.end());
    std::optional<DiscoveryResult> result;
    QString failure;
    try {
        result = co_await TopicDiscoveryService::instance().discoverTopics(std::move(notes), tagsOf_);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!*alive) co_return;
    running_ = false;
    if (result) {
        clusters_ = result->clusters;
        result_ = std::move(result);
    } else {
        error_ = failure;
    }
    rebuild();
}

void TopicDiscoveryDialog::applyCluster(int position) {
    if (!clusters_ || position < 0 || position >= int(clusters_->size()) || applied_.contains(position)) return;
    const DiscoveredCluster& c = (*clusters_)[std::size_t(position)];
    if (applyTag_) applyTag_(c.name, c.noteIds);
    applied_.insert(position);
    rebuild();
}

void TopicDiscoveryDialog::toggleExpanded(int position) {
    if (!expanded_.erase(position)) expanded_.insert(position);
    rebuild();
}

TopicDiscoveryDialog::Page TopicDiscoveryDialog::page() const {
    if (running_) return Page::running;
    if (error_) return Page::error;
    if (clusters_ && !clusters_->empty()) return Page::clusters;
    return Page::empty;
}

QString TopicDiscoveryDialog::confidenceText(double confidence) {
    return QString::number(qint64(std::floor(confidence * 100 + 0.5))) + QLatin1Char('%');
}

QString TopicDiscoveryDialog::diagnosticsText() const {
    if (!result_) return {};
    return QStringList{localized(QStringLiteral("Diagnostics:"), QStringLiteral("诊断信息：")),
                       localized(QStringLiteral("• Notes sent: %1"), QStringLiteral("• 处理笔记数: %1")).arg(result_->notesSent),
                       localized(QStringLiteral("• Embeddings obtained: %1"), QStringLiteral("• 获得嵌入向量数: %1"))
                           .arg(result_->embeddingsObtained),
                       localized(QStringLiteral("• Raw clusters (≥3 notes, similarity ≥0.65): %1"),
                                 QStringLiteral("• 原始聚类 (≥3 篇, 相似度 ≥0.65): %1"))
                           .arg(result_->rawClusterCount)}
        .join(QLatin1Char('\n'));
}

QString TopicDiscoveryDialog::appliedText() const {
    if (applied_.empty()) return {};
    return localized(QStringLiteral("%1 tag(s) applied"), QStringLiteral("已应用 %1 个标签")).arg(applied_.size());
}

QStringList TopicDiscoveryDialog::noteLines(int position) const {
    QStringList out;
    if (!clusters_ || position < 0 || position >= int(clusters_->size())) return out;
    for (const QString& id : (*clusters_)[std::size_t(position)].noteIds) {
        const explorer::Entry note = byId_.value(id);
        if (!note) continue;
        out.append(note->meta.title.isEmpty() ? localized(QStringLiteral("Untitled"), QStringLiteral("无标题"))
                                              : note->meta.title);
    }
    return out;
}

void TopicDiscoveryDialog::rebuild() {
    const Page p = page();
    rediscover_->setVisible(!running_ && clusters_ && !clusters_->empty() && p == Page::clusters);
    runningLabel_->setText(localized(QStringLiteral("Analyzing notes..."), QStringLiteral("正在分析笔记...")));
    const QString retry = localized(QStringLiteral("Retry"), QStringLiteral("重试"));
    errorRetry_->setText(retry);
    emptyRetry_->setText(retry);
    errorLabel_->setText(error_.value_or(QString()));
    errorLabel_->setAccessibleName(errorLabel_->text());
    emptyLabel_->setText(localized(QStringLiteral("No clusters found."), QStringLiteral("未发现聚类。")) + QLatin1Char('\n') +
                         localized(QStringLiteral("Notes may be too diverse, or need more notes (3+)."),
                                   QStringLiteral("笔记内容可能差异太大，或需要更多笔记（3+）。")));
    emptyLabel_->setAccessibleName(emptyLabel_->text());
    diagnostics_->setText(diagnosticsText());
    diagnostics_->setAccessibleName(diagnostics_->text());
    diagnostics_->setVisible(result_.has_value());
    appliedLabel_->setText(appliedText());
    appliedLabel_->setAccessibleName(appliedLabel_->text());
    appliedLabel_->setVisible(!applied_.empty());

    // Cards: made again from the state (a handful per run).
    QWidget* focusedCard = nullptr;
    QString focusedName;
    if (QWidget* f = focusWidget(); f && cardsHost_->isAncestorOf(f)) focusedName = f->objectName();
    // The add button gives way to a check mark: the keyboard moves on to the card's arrow.
    if (focusedName.startsWith(QLatin1String("discoveryApply")))
        focusedName = QStringLiteral("discoveryExpand") + focusedName.mid(14);
    while (QLayoutItem* item = cardsLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Later: the press that rebuilds may come from this card's own button.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    if (p == Page::clusters) {
        for (int i = 0; i < int(clusters_->size()); ++i) cardsLayout_->addWidget(buildCard(i, (*clusters_)[std::size_t(i)]));
        if (!focusedName.isEmpty()) focusedCard = cardsHost_->findChild<QWidget*>(focusedName);
    }
    cardsLayout_->addStretch();
    stack_->setCurrentIndex(int(p));
    if (focusedCard && focusedCard->isEnabled()) focusedCard->setFocus(Qt::OtherFocusReason);
    else if (!focusedName.isEmpty()) close_->setFocus(Qt::OtherFocusReason);
    else if (p == Page::error) errorRetry_->setFocus(Qt::OtherFocusReason);
    else if (p == Page::empty) emptyRetry_->setFocus(Qt::OtherFocusReason);
}

QWidget* TopicDiscoveryDialog::buildCard(int position, const DiscoveredCluster& cluster) {
    const UiColors ui = UiColors::of(*this);
    const bool applied = applied_.contains(position);
    const bool expanded = expanded_.contains(position);
    auto* card = new QFrame(cardsHost_);
    card->setObjectName(QStringLiteral("discoveryCard%1").arg(position));
    const QColor border = applied ? faded(ui.primary, 0.4) : faded(ui.outline, 0.3);
    const QColor fill = applied ? faded(ui.primary, 0.15) : ui.surfaceHigh;
    card->setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid %2; border-radius: 8px; background: %3; }")
                            .arg(card->objectName(), css(border), css(fill)));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(10, 8, 10, 8);

    auto* header = new PressRow([this, position] { toggleExpanded(position); }, card);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto* count = new QLabel(QString::number(cluster.noteIds.size()), header);
    count->setObjectName(QStringLiteral("discoveryCount"));
    count->setAlignment(Qt::AlignCenter);
    count->setFixedSize(28, 28);
    count->setStyleSheet(QStringLiteral("border-radius: 14px; background: %1; color: %2; border: none;")
                             .arg(css(faded(ui.primary, 0.2)), css(ui.onSurface)));
    row->addWidget(count);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* name = new QLabel(cluster.name, header);
    name->setObjectName(QStringLiteral("discoveryName"));
    QFont nf = name->font();
    nf.setBold(true);
    name->setFont(nf);
    name->setStyleSheet(QStringLiteral("border: none; background: transparent; color: %1;")
                            .arg(css(applied ? ui.primary : ui.onSurface)));
    texts->addWidget(name);
    auto* reason = new QLabel(header);
    reason->setObjectName(QStringLiteral("discoveryReason"));
    QFont rf = reason->font();
    rf.setPointSizeF(rf.pointSizeF() * 0.85);
    reason->setFont(rf);
    reason->setStyleSheet(QStringLiteral("border: none; background: transparent; color: %1;").arg(css(faded(ui.onSurface, 0.7))));
    reason->setMinimumWidth(40);
    reason->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    reason->setText(reason->fontMetrics().elidedText(cluster.reason, Qt::ElideRight, 300));
    reason->setToolTip(cluster.reason);
    texts->addWidget(reason);
    row->addLayout(texts, 1);
    auto* confidence = new QLabel(confidenceText(cluster.confidence), header);
    confidence->setObjectName(QStringLiteral("discoveryConfidence"));
    confidence->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    row->addWidget(confidence);
    const QString applyText = localized(QStringLiteral("Create tag & assign to notes"), QStringLiteral("创建标签并分配给笔记"));
    if (!applied) {
        auto* add = new QToolButton(header);
        add->setObjectName(QStringLiteral("discoveryApply%1").arg(position));
        add->setAutoRaise(true);
        add->setIcon(iconFontIcon(QStringLiteral("add_box"), ui.primary, 20));
        add->setToolTip(applyText);
        add->setAccessibleName(applyText + QStringLiteral(": ") + cluster.name);
        connect(add, &QToolButton::clicked, this, [this, position] { applyCluster(position); });
        row->addWidget(add);
    } else {
        auto* check = new QLabel(header);
        check->setObjectName(QStringLiteral("discoveryAppliedMark"));
        check->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
        check->setPixmap(iconFontIcon(QStringLiteral("check_circle"), ui.primary, 20).pixmap(20, 20));
        check->setAccessibleName(cluster.name + QStringLiteral(": ") + appliedText());
        row->addWidget(check);
    }
    auto* arrow = new QToolButton(header);
    arrow->setObjectName(QStringLiteral("discoveryExpand%1").arg(position));
    arrow->setAutoRaise(true);
    arrow->setIcon(iconFontIcon(expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), ui.onSurface, 20));
    arrow->setAccessibleName(localized(QStringLiteral("Notes in this cluster:"), QStringLiteral("本组笔记：")) +
                             QLatin1Char(' ') + cluster.name);
    arrow->setCheckable(true);
    arrow->setChecked(expanded);
    connect(arrow, &QToolButton::clicked, this, [this, position] { toggleExpanded(position); });
    row->addWidget(arrow);
    col->addWidget(header);

    if (expanded) {
        auto* line = new QFrame(card);
        line->setFrameShape(QFrame::HLine);
        line->setStyleSheet(QStringLiteral("border: none; background: %1; max-height: 1px;").arg(css(faded(ui.outline, 0.3))));
        col->addWidget(line);
        auto* caption = new QLabel(localized(QStringLiteral("Notes in this cluster:"), QStringLiteral("本组笔记：")), card);
        caption->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
        col->addWidget(caption);
        int k = 0;
        for (const QString& title : noteLines(position)) {
            auto* noteRow = new QWidget(card);
            auto* nrow = new QHBoxLayout(noteRow);
            nrow->setContentsMargins(8, 0, 0, 0);
            auto* icon = new QLabel(noteRow);
            icon->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
            icon->setPixmap(iconFontIcon(QStringLiteral("article"), faded(ui.onSurface, 0.7), 14).pixmap(14, 14));
            nrow->addWidget(icon);
            auto* t = new QLabel(noteRow);
            t->setObjectName(QStringLiteral("discoveryNote%1").arg(k++));
            t->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
            t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            t->setText(t->fontMetrics().elidedText(title, Qt::ElideRight, 380));
            t->setAccessibleName(title);
            nrow->addWidget(t, 1);
            col->addWidget(noteRow);
        }
    }
    return card;
}

}  // namespace skerrow::topics
