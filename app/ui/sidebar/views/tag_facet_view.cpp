#include "ui/sidebar/views/tag_facet_view.h"

#include "config/s.h"
#include "services/explorer/tag_facets.h"
#include "core/tags/tag_service_v2.h"
#include "services/session/vault_session.h"
#include "utils/owned_coroutine.h"
#include "ui/sidebar/views/tag_chip_button.h"
#include "utils/errors.h"
#include "widgets/flow_layout.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow::sidebar {

TagFacetView::TagFacetView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tagFacetView"));
    col_ = new QVBoxLayout(this);
    col_->setContentsMargins(6, 4, 6, 4);
    col_->setSpacing(4);
}

TagFacetView::~TagFacetView() { *alive_ = false; }

void TagFacetView::setInput(OrderedMap<qint64> counts, QSet<QString> selected, Brightness brightness) {
    counts_ = std::move(counts);
    selected_ = std::move(selected);
    brightness_ = brightness;
    rebuild();
}

void TagFacetView::rebuild() {
    while (QLayoutItem* item = col_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    classify_ = nullptr;
    const QList<TagDomain> domains = hooks_.domains ? hooks_.domains() : QList<TagDomain>();
    const bool byDomain = !domains.isEmpty();
    const auto styleOf = hooks_.styleOf ? hooks_.styleOf : [](const QString&) { return TagStyle(); };
    const QList<explorer::FacetGroup> groups = byDomain ? explorer::groupByDomains(counts_, domains, brightness_)
                                                        : explorer::groupBySemanticColor(counts_, styleOf, brightness_);
    if (groups.isEmpty() && counts_.isEmpty()) {
        auto* empty = new QLabel(this);
        empty->setObjectName(QStringLiteral("facetEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        empty->setText(QStringLiteral("<b>%1</b><br><small>%2</small>")
                           .arg(localized(QStringLiteral("No tag categories"), QStringLiteral("暂无标签分类")),
                                localized(QStringLiteral("Tap the button above to classify tags"),
                                          QStringLiteral("点击上方按钮智能分类标签"))));
        col_->addWidget(empty);
        return;
    }

    classify_ = new QToolButton(this);
    classify_->setObjectName(QStringLiteral("classifyButton"));
    classify_->setAutoRaise(true);
    if (classifying_)
        classify_->setText(QStringLiteral("⏳ ") + localized(QStringLiteral("Classifying..."), QStringLiteral("分类中...")));
    else if (byDomain)
        classify_->setText(QStringLiteral("⟳ ") + localized(QStringLiteral("Reclassify"), QStringLiteral("重新分类")));
    else
        classify_->setText(QStringLiteral("✦ ") + localized(QStringLiteral("Smart Classify"), QStringLiteral("智能分类")));
    classify_->setAccessibleName(classify_->text().mid(2));
    classify_->setEnabled(!classifying_ && bool(hooks_.classify));
    if (!hooks_.classify)
        classify_->setToolTip(localized(QStringLiteral("No tag classifier is set up"), QStringLiteral("未配置标签分类器")));
    connect(classify_, &QToolButton::clicked, this, [this] { auto t = runClassification(); });
    col_->addWidget(classify_, 0, Qt::AlignLeft);

    for (const explorer::FacetGroup& g : groups) {
        const bool open = expanded_.try_emplace(g.id, true).first->second;
        const bool dot = std::any_of(g.tags.begin(), g.tags.end(), [this](const QString& t) { return selected_.contains(t); });
        FoldHeader::Look look;
        look.label = g.label;
        look.color = g.color;
        look.count = int(g.tags.size());
        look.total = g.total;
        look.dot = dot;
        look.countUnit = localized(QStringLiteral("tags"), QStringLiteral("个标签"));
        auto* header = new FoldHeader(look, open, this);
        header->setObjectName(QStringLiteral("facetGroup_") + g.id);
        const QString id = g.id;
        connect(header, &QPushButton::clicked, this, [this, id] {
            expanded_[id] = !expanded_[id];
            rebuild();
        });
        col_->addWidget(header);
        if (!open) continue;
        auto* chips = new QWidget(this);
        auto* flow = new FlowLayout(chips, 6);
        flow->setContentsMargins(18, 0, 0, 4);
        for (const QString& tag : g.tags) {
            const qint64 count = counts_.value(tag, 0);
            const bool on = selected_.contains(tag);
            auto* chip = new TagChipButton(tag, styleOf(tag).getPrimaryColor(brightness_), on,
                                           count > 0 ? QString::number(count) : QString(), chips);
            connect(chip, &QToolButton::clicked, this, [this, tag] { emit tagToggled(tag, !selected_.contains(tag)); });
            flow->addWidget(chip);
        }
        col_->addWidget(chips);
    }
    col_->addStretch(1);
}

void TagFacetView::setHooks(Hooks hooks) {
    hooks_ = std::move(hooks);
    if (classify_) rebuild();
}

QCoro::Task<void> TagFacetView::runClassification() {
    if (classifying_ || !hooks_.classify) co_return;
    classifying_ = true;
    rebuild();
    const std::weak_ptr<bool> alive = alive_;
    const QPointer<TagFacetView> self(this);
    const Hooks hooks = hooks_;
    const QStringList listed = [this] {
        QStringList out;
        for (const auto& [tag, count] : counts_) out << tag;
        return out;
    }();
    QString failure;
    try {
        const Classification result = co_await hooks.classify();
        if (alive.expired()) co_return;
        if (result.dropped) {
            // Its vault is no longer the one shown: nothing to review.
        } else if (result.message || result.domains.isEmpty()) {
            emit self->message(result.message.value_or(localized(QStringLiteral("Classification failed"), QStringLiteral("分类失败"))));
        } else {
            QSet<QString> inProposal;
            for (const TagDomain& d : result.domains)
                for (const QString& id : d.tagIds) inProposal.insert(id);
            QStringList uncategorized;
            for (const QString& t : listed)
                if (!inProposal.contains(t)) uncategorized << t;
            std::optional<QList<TagDomain>> accepted;
            if (hooks.review) {
                const QString source = result.fromAi ? QStringLiteral("AI") : QStringLiteral("Rule");
                accepted = co_await hooks.review(result.domains, source, uncategorized);
            }
            if (alive.expired()) co_return;
            const auto& store = result.store ? result.store : hooks.store;
            if (accepted && store) co_await store(*accepted);
        }
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (alive.expired()) co_return;
    if (!failure.isEmpty())
        emit self->message(localized(QStringLiteral("Classification failed"), QStringLiteral("分类失败")) + QStringLiteral(": ") +
                           failure);
    self->classifying_ = false;
    self->rebuild();
}

namespace {
ClassifierAi& classifierAi() {
    static ClassifierAi ai;
    return ai;
}
}  // namespace

void TagFacetView::setClassifierAi(ClassifierAi ai) { classifierAi() = std::move(ai); }

std::function<QCoro::Task<TagFacetView::Classification>()> TagFacetView::classifierOver(
    std::function<std::shared_ptr<VaultSession>()> sessionOf) {
    return ownedCoroutine([sessionOf = std::move(sessionOf)]() -> QCoro::Task<Classification> {
        std::shared_ptr<VaultSession> session = sessionOf ? sessionOf() : nullptr;
        if (!session || !session->isOpen())
            throw StateError(ErrorCode::locked, localized(QStringLiteral("No vault is open"), QStringLiteral("没有打开的笔记库")));
        const std::weak_ptr<VaultSession> weak = session;
        const QString path = session->vaultPath();
        auto sameVault = [weak, path] {
            const std::shared_ptr<VaultSession> s = weak.lock();
            return s && s->isOpen() && s->vaultPath() == path;
        };
        AiTagClassifier classifier(session->tags(), classifierAi(), sameVault);
        QCoro::Task<ClassificationResult> running = classifier.classify();
        session.reset();  // the wait for the AI never holds the vault open
        const ClassificationResult result = co_await std::move(running);
        Classification out;
        out.dropped = result.dropped || !sameVault();
        if (out.dropped) co_return out;
        out.domains = result.domains;
        out.fromAi = result.source == ClassificationSource::ai;
        out.message = result.message;
        out.store = ownedCoroutine([weak, path](QList<TagDomain> domains) -> QCoro::Task<void> {
            const std::shared_ptr<VaultSession> s = weak.lock();
            if (!s || !s->isOpen() || s->vaultPath() != path)
                throw StateError(ErrorCode::locked,
                                 localized(QStringLiteral("No vault is open"), QStringLiteral("没有打开的笔记库")));
            const std::shared_ptr<TagDomainService> held = s->tags().domainsShared();
            co_await held->setDomains(std::move(domains));
        });
        co_return out;
    });
}

}  // namespace skerrow::sidebar
