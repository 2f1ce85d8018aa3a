#include "widgets/tag_domain/domain_preview.h"

#include "config/s.h"
#include "utils/next_emission.h"
#include "widgets/common/theme_roles.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/flow_layout.h"
#include "widgets/qvtag_chip.h"
#include "utils/owned_coroutine.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace skerrow {

namespace {

QString t(const char* en, const char* zh) { return localized(QString::fromUtf8(en), QString::fromUtf8(zh)); }

QString tint(const QColor& c, double a) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(a);
}

QLabel* sourceBadge(const QString& source, QWidget* parent) {
    const bool ai = source == QLatin1String("AI");
    const QString label = ai ? t("AI", "AI") : source == QLatin1String("Rule") ? t("Rule", "Rule") : source;
    auto* badge = new QLabel((ai ? QStringLiteral("✦ ") : QStringLiteral("≡ ")) + label, parent);
    badge->setObjectName(QStringLiteral("domainSourceBadge"));
    const UiColors ui = UiColors::of(*parent);
    badge->setStyleSheet(QStringLiteral("QLabel { padding: 2px 8px; border-radius: 8px; background: %1; }")
                             .arg(ai ? tint(ui.primary, 0.18) : tint(ui.outline, 0.15)));
    return badge;
}

}  // namespace

DomainPreviewLayout domainPreviewLayout(QSize window) {
    DomainPreviewLayout l;
    l.dialog = window.width() >= 600;
    l.maxHeight = std::clamp(int(window.height() * 0.8), 400, 700);
    l.contentHeight = l.maxHeight - 120;
    return l;
}

QString domainSummaryText(const QList<TagDomain>& domains, int uncategorized) {
    qsizetype tags = uncategorized;
    for (const TagDomain& d : domains) tags += d.tagIds.size();
    return localizedCount(qint64(domains.size()), QStringLiteral("%1 domain, %2"), QStringLiteral("%1 domains, %2"),
                          QStringLiteral("%1 个领域，%2"))
        .arg(domains.size())
        .arg(localizedCount(tags, QStringLiteral("%1 tag"), QStringLiteral("%1 tags"), QStringLiteral("%1 个标签"))
                 .arg(tags));
}

DomainListContent::DomainListContent(const QList<TagDomain>& domains, QStringList uncategorized, QWidget* parent)
    : QWidget(parent), uncategorized_(std::move(uncategorized)) {
    // Copies through the stored form: edits never reach the caller's objects.
    for (const TagDomain& d : domains) domains_.append(TagDomain::fromJson(d.toJson()));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("domainSummary"));
    col->addWidget(summary_);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget(scroll);
    cards_ = new QVBoxLayout(inner);
    cards_->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(inner);
    col->addWidget(scroll, 1);
    askName = ownedCoroutine([this](QString current) -> QCoro::Task<std::optional<QString>> {
        DialogService::TextRequest r;
        r.title = t("Rename Domain", "重命名领域");
        r.text = current;
        r.hint = current;
        co_return co_await DialogService::instance().askText(window(), std::move(r));
    });
    rebuild();
}

void DomainListContent::rename(int position, const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || position < 0 || position >= domains_.size()) return;
    domains_[position].label = trimmed;
    domains_[position].labelEn = trimmed;
    rebuild();
}

void DomainListContent::rebuild() {
    summary_->setText(domainSummaryText(domains_, int(uncategorized_.size())));
    while (QLayoutItem* item = cards_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    const Brightness brightness = UiColors::of(*this).dark ? Brightness::dark : Brightness::light;
    for (int i = 0; i < domains_.size(); ++i) {
        const TagDomain& d = domains_[i];
        const QColor c = d.resolveColor(brightness);
        auto* card = new QFrame;
        card->setObjectName(QStringLiteral("domainCard"));
        card->setStyleSheet(QStringLiteral("QFrame#domainCard { border: 1px solid %1; border-radius: 8px; }").arg(tint(c, 0.3)));
        auto* ccol = new QVBoxLayout(card);
        auto* head = new QHBoxLayout;
        auto* icon = new QLabel(card);
        const char32_t code = d.resolveIcon();
        icon->setPixmap(tagIconTextIcon(QString::fromUcs4(&code, 1), c, 18).pixmap(18, 18));
        head->addWidget(icon);
        // The name: double-click, or Enter once it has the focus, renames.
        auto* name = new QLabel(d.label, card);
        name->setObjectName(QStringLiteral("domainName"));
        name->setFocusPolicy(Qt::StrongFocus);
        name->setAccessibleName(d.label);
        name->setProperty("position", i);
        QFont f = name->font();
        f.setWeight(QFont::DemiBold);
        name->setFont(f);
        name->installEventFilter(this);
        head->addWidget(name, 1);
        auto* count = new QLabel(QString::number(d.tagIds.size()), card);
        count->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; padding: 0 6px; border-radius: 6px; }")
                                 .arg(c.name(), tint(c, 0.12)));
        head->addWidget(count);
        ccol->addLayout(head);
        auto* chips = new QWidget(card);
        auto* flow = new FlowLayout(chips, 6);
        for (const QString& id : d.tagIds) {
            auto* chip = new QLabel(id, chips);
            chip->setStyleSheet(QStringLiteral("QLabel { background: %1; padding: 1px 6px; border-radius: 6px; }").arg(tint(c, 0.08)));
            flow->addWidget(chip);
        }
        ccol->addWidget(chips);
        cards_->addWidget(card);
    }
    if (!uncategorized_.isEmpty()) {
        auto* line = new QFrame;
        line->setFrameShape(QFrame::HLine);
        cards_->addWidget(line);
        auto* rest = new QLabel(localized(QStringLiteral("%1 uncategorized tags"), QStringLiteral("%1 个未分类标签")).arg(uncategorized_.size()));
        rest->setObjectName(QStringLiteral("domainUncategorized"));
        cards_->addWidget(rest);
    }
    cards_->addStretch(1);
}

bool DomainListContent::eventFilter(QObject* watched, QEvent* event) {
    const bool dbl = event->type() == QEvent::MouseButtonDblClick;
    const bool enter = event->type() == QEvent::KeyPress &&
                       (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return || static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter);
    if ((dbl || enter) && watched->objectName() == QLatin1String("domainName")) {
        const int position = watched->property("position").toInt();
        const QString current = domains_.value(position).label;
        QPointer<DomainListContent> self(this);
        auto ask = askName;
        auto task = [](QPointer<DomainListContent> self, std::function<QCoro::Task<std::optional<QString>>(QString)> ask, int position,
           QString current) -> QCoro::Task<void> {
            std::optional<QString> name = co_await ask(current);
            if (self && name) self->rename(position, *name);
        }(self, ask, position, current);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<std::optional<QList<TagDomain>>> showDomainPreviewDialog(QWidget* context, QList<TagDomain> domains, QString source,
                                                                     QStringList uncategorized) {
    QWidget* window = context ? context->window() : nullptr;
    const DomainPreviewLayout layout = domainPreviewLayout(window ? window->size() : QSize(800, 600));
    const QString title = t("Tag Domain Classification Preview", "标签领域分类预览");
    QPointer<QWidget> host;
    QPointer<DomainListContent> content;
    QPointer<QPushButton> apply, cancel;
    if (layout.dialog) {
        auto* dialog = new QDialog(window);
        dialog->setObjectName(QStringLiteral("domainPreviewDialog"));
        dialog->setWindowTitle(title);
        dialog->setModal(true);
        dialog->setMaximumHeight(layout.maxHeight);
        auto* col = new QVBoxLayout(dialog);
        auto* head = new QHBoxLayout;
        auto* heading = new QLabel(QStringLiteral("▦ ") + title, dialog);
        head->addWidget(heading, 1);
        head->addWidget(sourceBadge(source, dialog));
        col->addLayout(head);
        content = new DomainListContent(domains, uncategorized, dialog);
        content->setFixedSize(560, layout.contentHeight);
        col->addWidget(content);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        cancel = new QPushButton(t("Cancel", "取消"), dialog);
        apply = new QPushButton(QStringLiteral("✓ ") + t("Apply", "应用分类"), dialog);
        apply->setAccessibleName(t("Apply", "应用分类"));
        row->addWidget(cancel);
        row->addWidget(apply);
        col->addLayout(row);
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        QObject::connect(apply, &QPushButton::clicked, dialog, &QDialog::accept);
        dialog->open();
        host = dialog;
        const int result = co_await nextEmission(dialog, &QDialog::finished);
        std::optional<QList<TagDomain>> out;
        if (result == QDialog::Accepted && content) out = content->domains();
        if (host) host->deleteLater();
        co_return out;
    }
    // The page over the whole window: back returns nothing, Apply the edited list.
    auto* page = new QDialog(window);
    page->setObjectName(QStringLiteral("domainPreviewPage"));
    page->setWindowTitle(title);
    page->setModal(true);
    if (window) page->setGeometry(window->geometry());
    auto* col = new QVBoxLayout(page);
    auto* bar = new QHBoxLayout;
    cancel = new QPushButton(QStringLiteral("←"), page);
    cancel->setAccessibleName(t("Back", "返回"));
    bar->addWidget(cancel);
    bar->addWidget(new QLabel(title, page), 1);
    bar->addWidget(sourceBadge(source, page));
    apply = new QPushButton(QStringLiteral("✓ ") + t("Apply", "应用分类"), page);
    apply->setAccessibleName(t("Apply", "应用分类"));
    bar->addWidget(apply);
    col->addLayout(bar);
    content = new DomainListContent(domains, uncategorized, page);
    col->addWidget(content, 1);
    QObject::connect(cancel, &QPushButton::clicked, page, &QDialog::reject);
    QObject::connect(apply, &QPushButton::clicked, page, &QDialog::accept);
    page->open();
    host = page;
    const int result = co_await nextEmission(page, &QDialog::finished);
    std::optional<QList<TagDomain>> out;
    if (result == QDialog::Accepted && content) out = content->domains();
    if (host) host->deleteLater();
    co_return out;
}

}  // namespace skerrow
