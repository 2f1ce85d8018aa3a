#include "ui/sidebar/views/tag_usage_view.h"

#include "config/s.h"
#include "core/tags/tag_names.h"
#include "core/tags/tag_service_v2.h"
#include "ui/sidebar/views/tag_chip_button.h"
#include "utils/clock.h"
#include "widgets/flow_layout.h"

#include <QLabel>
#include <algorithm>
#include <cmath>
#include <QPalette>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow::sidebar {

using explorer::UsageSection;

TagUsageView::TagUsageView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tagUsageView"));
    col_ = new QVBoxLayout(this);
    col_->setContentsMargins(6, 4, 6, 4);
    col_->setSpacing(4);
    open_[QStringLiteral("insights")] = false;
}

TagUsageView::~TagUsageView() = default;

const TagServiceV2& TagUsageView::statsService() {
    if (service_) return *service_;
    if (!idle_) idle_ = std::make_unique<TagServiceV2>();  // no vault: nothing recorded
    return *idle_;
}

void TagUsageView::setInput(TagServiceV2* service, OrderedMap<qint64> counts, QSet<QString> selected,
                            explorer::EntryList notes, Brightness brightness) {
    service_ = service;
    counts_ = std::move(counts);
    selected_ = std::move(selected);
    notes_ = std::move(notes);
    brightness_ = brightness;
    rebuild();
}

QString TagUsageView::insightText(const TagInsight& insight) {
    const auto text = [&](const char* key) { return json::stringOr(insight.data, key, QString()); };
    const auto number = [&](const char* key) {
        return QString::number(json::optIntTruncating(insight.data, key).value_or(0));
    };
    switch (insight.type) {
    case TagInsightType::untaggedNotes:
        return localizedCount(json::optIntTruncating(insight.data, "count").value_or(0),
                              QStringLiteral("%1 note has no tags"), QStringLiteral("%1 notes have no tags"),
                              QStringLiteral("%1 篇笔记未打标签"))
            .arg(number("count"));
    case TagInsightType::dormantTag:
        return localizedCount(json::optIntTruncating(insight.data, "noteCount").value_or(0),
                              QStringLiteral("\"%1\" has %2 note but hasn't been used recently"),
                              QStringLiteral("\"%1\" has %2 notes but hasn't been used recently"),
                              QStringLiteral("「%1」有 %2 篇笔记，但近期未使用"))
            .arg(text("tag"), number("noteCount"));
    case TagInsightType::overlappingTags:
        return localized(QStringLiteral("\"%1\" and \"%2\" overlap by %3%"), QStringLiteral("「%1」与「%2」笔记重叠 %3%"))
            .arg(text("tag1"), text("tag2"), number("similarity"));
    }
    return {};
}

void TagUsageView::rebuild() {
    while (QLayoutItem* item = col_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const TagServiceV2& service = statsService();
    const explorer::UsageLists lists = explorer::usageLists(counts_, service);
    if (lists.empty()) {
        auto* empty = new QLabel(this);
        empty->setObjectName(QStringLiteral("usageEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        empty->setText(QStringLiteral("<b>%1</b><br><small>%2</small>")
                           .arg(localized(QStringLiteral("No usage records"), QStringLiteral("暂无使用记录")),
                                localized(QStringLiteral("Usage will be recorded when you use tags"),
                                          QStringLiteral("使用标签后会自动记录"))));
        col_->addWidget(empty);
        return;
    }
    const QList<TagInsight> insights = TagInsightEngine::analyze(explorer::taggedNotes(notes_, ServiceTagNames(service_)), counts_, service);
    if (!insights.isEmpty()) {
        const bool open = open_[QStringLiteral("insights")];
        FoldHeader::Look look;
        look.glyph = QStringLiteral("💡");
        look.label = localized(QStringLiteral("Tag Insights"), QStringLiteral("标签洞察"));
        look.color = palette().color(QPalette::Link);
        look.count = int(insights.size());
        look.countUnit = localized(QStringLiteral("insights"), QStringLiteral("条洞察"));
        auto* header = new FoldHeader(look, open, this);
        header->setObjectName(QStringLiteral("usageSection_insights"));
        connect(header, &QPushButton::clicked, this, [this] {
            open_[QStringLiteral("insights")] = !open_[QStringLiteral("insights")];
            rebuild();
        });
        col_->addWidget(header);
        if (open) {
            for (const TagInsight& insight : insights) {
                auto* card = new QLabel(insightText(insight), this);
                card->setObjectName(QStringLiteral("insightCard"));
                card->setWordWrap(true);
                const QString tint = insight.type == TagInsightType::untaggedNotes ? QStringLiteral("rgba(211,47,47,0.06)")
                                                                                   : QStringLiteral("rgba(128,128,128,0.06)");
                card->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 8px; padding: 6px 8px;"
                                                   " margin-left: 18px; }")
                                        .arg(tint));
                col_->addWidget(card);
            }
        }
    }
    if (!lists.recent.isEmpty())
        col_->addWidget(section(QStringLiteral("recent"), localized(QStringLiteral("Recent"), QStringLiteral("最近使用")),
                                lists.recent, UsageSection::recent));
    if (!lists.hot.isEmpty())
        col_->addWidget(section(QStringLiteral("hot"),
                                localized(QStringLiteral("Frequently Used"), QStringLiteral("高频标签")), lists.hot,
                                UsageSection::hot));
    if (!lists.suggested.isEmpty())
        col_->addWidget(section(QStringLiteral("suggested"), localized(QStringLiteral("Suggested"), QStringLiteral("推荐标签")),
                                lists.suggested, UsageSection::recommended));
    col_->addStretch(1);
}

QWidget* TagUsageView::section(const QString& id, const QString& title, const QStringList& tags, UsageSection type) {
    auto* box = new QWidget(this);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    const bool open = open_.try_emplace(id, true).first->second;
    FoldHeader::Look look;
    look.glyph = type == UsageSection::recent ? QStringLiteral("🕘") : type == UsageSection::hot ? QStringLiteral("🔥")
                                                                                                 : QStringLiteral("✨");
    look.label = title;
    look.color = palette().color(QPalette::WindowText);
    look.count = int(tags.size());
    look.dot = std::any_of(tags.begin(), tags.end(), [this](const QString& t) { return selected_.contains(t); });
    look.countUnit = localized(QStringLiteral("tags"), QStringLiteral("个标签"));
    auto* header = new FoldHeader(look, open, box);
    header->setObjectName(QStringLiteral("usageSection_") + id);
    connect(header, &QPushButton::clicked, this, [this, id] {
        open_[id] = !open_[id];
        rebuild();
    });
    col->addWidget(header);
    if (!open) return box;
    const TagServiceV2& service = statsService();
    int largest = 1;
    if (type == UsageSection::hot)
        for (const QString& t : tags) largest = std::max(largest, service.getTagUsageCount(t));
    auto* chips = new QWidget(box);
    auto* flow = new FlowLayout(chips, 6);
    flow->setContentsMargins(18, 0, 0, 2);
    for (const QString& tag : tags) {
        const qint64 count = counts_.value(tag, 0);
        const int usage = service.getTagUsageCount(tag);
        const bool isExpanded = expanded_ == tag;
        QString suffix;
        if (type == UsageSection::recent && count > 0) suffix = QString::number(count);
        if (type == UsageSection::hot && usage > 0) {
            // A bar of eight cells filled to the share of the section's largest use.
            const int filled = std::clamp(int(std::lround(8.0 * usage / largest)), 0, 8);
            suffix = QString(filled, QChar(0x2588)) + QString(8 - filled, QChar(0x2591)) + QStringLiteral(" ") +
                     QString::number(usage);
        }
        if (type == UsageSection::recommended && count > 0)
            suffix = QStringLiteral("· ") + QString::number(count) + localized(QString(), QStringLiteral("篇"));
        if (isExpanded) suffix += QStringLiteral(" ▾");
        const QColor color = service.getStyle(tag).getPrimaryColor(brightness_);
        auto* chip = new TagChipButton(tag, color, isExpanded || selected_.contains(tag), suffix.trimmed(), chips);
        chip->setObjectName(QStringLiteral("usageChip_%1_%2").arg(id, tag));
        if (isExpanded) chip->setAccessibleName(chip->accessibleName() + localized(QStringLiteral(", expanded"), QStringLiteral("，已展开")));
        connect(chip, &QToolButton::clicked, this, [this, tag] { expandTag(tag); });
        flow->addWidget(chip);
    }
    col->addWidget(chips);
    if (expanded_ && tags.contains(*expanded_)) col->addWidget(previewPanel(*expanded_));
    return box;
}

QWidget* TagUsageView::previewPanel(const QString& tag) {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("notePreview_") + tag);
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(18, 0, 0, 4);
    col->setSpacing(0);
    const explorer::EntryList matching = explorer::notesOfTag(notes_, tag, ServiceTagNames(service_));
    const QDateTime now = Clock::current().now();
    for (std::size_t i = 0; i < matching.size() && i < 5; ++i) {
        const explorer::Entry& note = matching[i];
        const QString title =
            note->meta.title.isEmpty() ? localized(QStringLiteral("(Untitled)"), QStringLiteral("(无标题)")) : note->meta.title;
        auto* row = new QPushButton(panel);
        row->setFlat(true);
        row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        const QString age = explorer::relativeAge(note->updated(), now);
        row->setText(QStringLiteral("▤ ") + row->fontMetrics().elidedText(title, Qt::ElideRight, 220) + QStringLiteral("   ") + age);
        row->setAccessibleName(title + QStringLiteral(", ") + age);
        row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; padding: 2px; background: transparent; }"
                                          " QPushButton:hover { background: rgba(128,128,128,0.08); }"));
        const QString noteId = note->id();
        connect(row, &QPushButton::clicked, this, [this, noteId] { emit noteActivated(noteId); });
        col->addWidget(row);
    }
    if (matching.size() > 5) {
        auto* more = new QLabel(localizedCount(qint64(matching.size()), QStringLiteral("See all %1 note →"),
                                               QStringLiteral("See all %1 notes →"), QStringLiteral("查看全部 %1 篇 →"))
                                    .arg(matching.size()),
                                panel);
        more->setObjectName(QStringLiteral("seeAll"));
        col->addWidget(more);
    }
    return panel;
}

void TagUsageView::expandTag(const QString& tag) {
    if (expanded_ == tag) {
        expanded_.reset();
        emit tagToggled(tag, false);
    } else {
        if (expanded_) emit tagToggled(*expanded_, false);
        expanded_ = tag;
        emit tagToggled(tag, true);
        if (service_) service_->recordTagUsage(tag);
    }
    rebuild();
}

}  // namespace skerrow::sidebar
