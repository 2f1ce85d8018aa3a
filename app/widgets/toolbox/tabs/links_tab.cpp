#include "widgets/toolbox/tabs/links_tab.h"

#include "config/s.h"
#include "utils/color_utils.h"
#include "widgets/common/share_fade.h"
#include "widgets/common/theme_roles.h"
#include "widgets/editor/note_link_rows.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace skerrow {

namespace {

const QColor kMissing(0xFF, 0x98, 0x00);
constexpr qint64 kTintMs = 150;

double linear(double t) { return t; }

QColor mixed(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

struct SegmentName {
    const char* icon;
    const char* en;
    const char* zh;
};
const SegmentName kSegmentNames[LinksTab::kSegments] = {{"arrow_back", "Incoming", "入站"},
                                                        {"arrow_forward", "Outgoing", "出站"},
                                                        {"link_off", "Unlinked", "未链接"},
                                                        {"share", "Related Notes", "相关笔记"}};

QString segmentName(int i) {
    return localized(QString::fromUtf8(kSegmentNames[i].en), QString::fromUtf8(kSegmentNames[i].zh));
}

QString rgba(const QColor& c) { return c.name(QColor::HexArgb); }

QLabel* label(QWidget* parent, const QString& text, const QColor& color, int px, bool bold = false) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color:%1;font-size:%2px;%3")
                         .arg(rgba(color))
                         .arg(px)
                         .arg(bold ? QStringLiteral("font-weight:600;") : QString()));
    return l;
}

}  // namespace

LinksTab::LinksTab(Inputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)) {
    setObjectName(QStringLiteral("linksTab"));
    segment_ = std::clamp(in_.initialSegment, 0, kSegments - 1);
    tint_ = std::make_unique<ShareFade>(1.0, kTintMs, linear, [this] { return seen(); }, [this] { rebuildBar(); });
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    bar_ = new QWidget(this);
    bar_->setFixedHeight(28 + 12);
    auto* row = new QHBoxLayout(bar_);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(4);
    for (int i = 0; i < kSegments; ++i) {
        auto* b = new QToolButton(bar_);
        b->setObjectName(QStringLiteral("linksSegment%1").arg(i));
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setFocusPolicy(Qt::TabFocus);
        b->setFixedHeight(28);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(b, &QToolButton::clicked, this, [this, i] { selectSegment(i); });
        segments_[i] = b;
        row->addWidget(b);
    }
    col->addWidget(bar_);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    body_ = new QWidget(scroll);
    body_->setObjectName(QStringLiteral("linksTabBody"));
    bodyLayout_ = new QVBoxLayout(body_);
    bodyLayout_->setContentsMargins(12, 8, 12, 10);
    bodyLayout_->setSpacing(4);
    scroll->setWidget(body_);
    col->addWidget(scroll, 1);
    rebuild();
}

LinksTab::~LinksTab() = default;

bool LinksTab::seen() const {
    const QWidget* w = window();
    return isVisible() && w && w->isActiveWindow();
}

double LinksTab::segmentTint(int index) const {
    const double share = tint_ ? tint_->value() : 1.0;
    if (index == segment_) return share;
    return index == tintFrom_ ? 1.0 - share : 0.0;
}

QColor LinksTab::ink() const {
    const bool dark = relativeLuminance(QVcolorWithFallback(in_.paperColorHex, Qt::white)) < 0.5;
    return dark ? withOpacity(Qt::white, 0.9) : withOpacity(Qt::black, 0.87);
}

QColor LinksTab::accent() const { return QVgetHighContrastInkColor(QVcolorWithFallback(in_.paperColorHex, Qt::white)); }

void LinksTab::setNote(const QString& noteId, const QString& title) {
    if (noteId == noteId_ && title == title_) return;
    noteId_ = noteId;
    title_ = title;
    rebuild();
}

void LinksTab::setLinks(std::vector<BacklinkEntry> incoming, std::vector<BacklinkEntry> outgoing) {
    if (incoming == incoming_ && outgoing == outgoing_) return;
    incoming_ = std::move(incoming);
    outgoing_ = std::move(outgoing);
    rebuild();
}

void LinksTab::setMentions(std::vector<markdown::Mention> mentions) {
    if (mentions == mentions_) return;
    mentions_ = std::move(mentions);
    rebuild();
}

void LinksTab::setRelated(std::optional<std::vector<RelatedNote>> related, bool loading) {
    related_ = std::move(related);
    loading_ = loading;
    rebuild();
}

void LinksTab::setPaperColorHex(const QString& hex) {
    if (hex == in_.paperColorHex) return;
    in_.paperColorHex = hex;
    rebuild();
}

void LinksTab::selectSegment(int segment) {
    const int next = std::clamp(segment, 0, kSegments - 1);
    if (next != segment_) {
        tintFrom_ = segment_;
        segment_ = next;
        tint_ = std::make_unique<ShareFade>(0.0, kTintMs, linear, [this] { return seen(); }, [this] { rebuildBar(); });
        tint_->moveTo(1.0);
    }
    rebuild();
}

std::vector<markdown::Mention> LinksTab::listedMentions() const {
    std::vector<markdown::Mention> out;
    for (const markdown::Mention& m : mentions_)
        if (!dismissed_.contains(markdown::mentionKey(m))) out.push_back(m);
    return out;
}

void LinksTab::dismiss(const markdown::Mention& mention) {
    dismissed_.insert(markdown::mentionKey(mention));
    rebuild();
}

void LinksTab::resetDismissed() {
    dismissed_.clear();
    rebuild();
}

QString LinksTab::contextHtml(const QString& context, const QString& title, const QColor& tint) {
    return linkContextHtml(context, title, tint);
}

QString LinksTab::scoreText(double score) { return QString::number(std::lround(score * 100)) + QLatin1Char('%'); }

void LinksTab::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) rebuild();
}

void LinksTab::rebuildBar() {
    const QColor text = ink();
    const QColor acc = accent();
    const bool warn = std::any_of(outgoing_.begin(), outgoing_.end(), [](const BacklinkEntry& e) { return !e.exists; });
    const int counts[kSegments] = {int(incoming_.size()), int(outgoing_.size()), int(listedMentions().size()),
                                   related_ ? int(related_->size()) : 0};
    for (int i = 0; i < kSegments; ++i) {
        QToolButton* b = segments_[i];
        const bool on = i == segment_;
        b->setChecked(on);
        b->setText(iconGlyph(QString::fromUtf8(kSegmentNames[i].icon)) + QStringLiteral("  %1").arg(counts[i]));
        b->setFont(iconFont(13));
        b->setToolTip(segmentName(i));
        b->setAccessibleName(QStringLiteral("%1 (%2)").arg(segmentName(i)).arg(counts[i]));
        const double t = segmentTint(i);
        const QColor fg = (i == outgoing && warn) ? kMissing : mixed(withOpacity(text, 0.6), acc, t);
        const QString sheet = QStringLiteral("QToolButton{border:none;border-radius:6px;color:%1;background:%2;}"
                                             "QToolButton:focus{border:1px solid %3;}")
                                  .arg(rgba(fg), rgba(withOpacity(acc, 0.12 * t)), rgba(withOpacity(acc, 0.6)));
        if (b->styleSheet() != sheet) b->setStyleSheet(sheet);
    }
}

void LinksTab::rebuild() {
    rebuildBar();
    discardLinkRows(bodyLayout_);
    switch (segment_) {
        case incoming:
            if (incoming_.empty()) {
                const QString title =
                    title_.isEmpty() ? localized(QStringLiteral("Untitled"), QStringLiteral("无标题")) : title_;
                emptyState(
                    bodyLayout_, QStringLiteral("arrow_back"),
                    localized(QStringLiteral("No incoming links"), QStringLiteral("暂无入站链接")),
                    localized(QStringLiteral("When other notes reference this page via [[%1]], they will appear here")
                                  .arg(title),
                              QStringLiteral("其他笔记通过 [[%1]] 引用此页时会显示在这里").arg(title)));
            } else {
                buildLinkRows(bodyLayout_, incoming_, true);
            }
            break;
        case outgoing:
            if (outgoing_.empty())
                emptyState(bodyLayout_, QStringLiteral("arrow_forward"),
                           localized(QStringLiteral("No outgoing links"), QStringLiteral("暂无出站链接")),
                           localized(QStringLiteral("Use [[Note Name]] in this note to link others"),
                                     QStringLiteral("在此笔记中使用 [[笔记名]] 链接其他笔记")));
            else
                buildLinkRows(bodyLayout_, outgoing_, false);
            break;
        case unlinked:
            buildUnlinked(bodyLayout_);
            break;
        default:
            buildRelated(bodyLayout_);
            break;
    }
    bodyLayout_->addStretch(1);
}

void LinksTab::emptyState(QVBoxLayout* col, const QString& icon, const QString& title, const QString& hint) {
    col->addSpacing(36);
    auto* glyph = new QLabel(iconGlyph(icon), body_);
    glyph->setFont(iconFont(44));
    glyph->setAlignment(Qt::AlignCenter);
    glyph->setStyleSheet(QStringLiteral("color:%1;").arg(rgba(withOpacity(ink(), 0.18))));
    glyph->setAccessibleName(QString());
    col->addWidget(glyph);
    QLabel* t = label(body_, title, withOpacity(ink(), 0.6), 13, true);
    t->setObjectName(QStringLiteral("linksEmptyTitle"));
    t->setAlignment(Qt::AlignCenter);
    col->addWidget(t);
    QLabel* h = label(body_, hint, withOpacity(ink(), 0.4), 11);
    h->setAlignment(Qt::AlignCenter);
    col->addWidget(h);
}

void LinksTab::buildLinkRows(QVBoxLayout* col, const std::vector<BacklinkEntry>& rows, bool in) {
    const LinkRowColors colors{ink(), withOpacity(ink(), 0.6)};
    for (const BacklinkEntry& e : rows) {
        const QStringList tags = e.exists && in_.tagsOf ? in_.tagsOf(e.noteId) : QStringList();
        QPushButton* row = buildNoteLinkRow(body_, e, in ? LinkDirection::incoming : LinkDirection::outgoing, colors,
                                            in_.openLink, LinkRowTrailing::openable, tags);
        row->setObjectName(in ? QStringLiteral("linksIncomingRow") : QStringLiteral("linksOutgoingRow"));
        col->addWidget(row);
        if (in && e.context && !e.context->isEmpty()) {
            auto* snippet = new QLabel(body_);
            snippet->setObjectName(QStringLiteral("linksContext"));
            snippet->setTextFormat(Qt::RichText);
            snippet->setWordWrap(true);
            snippet->setMaximumHeight(snippet->fontMetrics().lineSpacing() * 2 + 4);
            snippet->setText(contextHtml(*e.context, title_, withOpacity(accent(), 0.15)));
            snippet->setStyleSheet(
                QStringLiteral("color:%1;font-size:11px;margin-left:22px;").arg(rgba(withOpacity(ink(), 0.55))));
            col->addWidget(snippet);
        }
    }
}

void LinksTab::buildUnlinked(QVBoxLayout* col) {
    const std::vector<markdown::Mention> listed = listedMentions();
    const int dismissed = int(dismissed_.size());
    if (listed.empty()) {
        emptyState(col, QStringLiteral("link_off"),
                   localized(QStringLiteral("No link suggestions"), QStringLiteral("暂无链接建议")),
                   localized(QStringLiteral("When text matches other note titles, suggestions will appear here"),
                             QStringLiteral("当笔记中出现与其他笔记标题匹配的文字时，这里会显示链接建议")));
        if (dismissed > 0) {
            auto* show = new QPushButton(iconGlyph(QStringLiteral("sync")) + QLatin1Char(' ') +
                                             localized(QStringLiteral("Show dismissed (%1)").arg(dismissed),
                                                       QStringLiteral("显示已忽略的 (%1)").arg(dismissed)),
                                         body_);
            show->setObjectName(QStringLiteral("linksShowDismissed"));
            show->setAccessibleName(localized(QStringLiteral("Show dismissed (%1)").arg(dismissed),
                                              QStringLiteral("显示已忽略的 (%1)").arg(dismissed)));
            show->setFlat(true);
            connect(show, &QPushButton::clicked, this, [this] { resetDismissed(); });
            col->addWidget(show, 0, Qt::AlignHCenter);
        }
        return;
    }
    auto* head = new QWidget(body_);
    auto* hr = new QHBoxLayout(head);
    hr->setContentsMargins(0, 0, 0, 4);
    hr->addWidget(label(head,
                        localized(QStringLiteral("Found %1 linkable").arg(listed.size()),
                                  QStringLiteral("发现 %1 个可链接").arg(listed.size())),
                        withOpacity(ink(), 0.6), 12, true),
                  1);
    if (dismissed > 0) {
        auto* reset = new QPushButton(localized(QStringLiteral("Reset"), QStringLiteral("重置")), head);
        reset->setObjectName(QStringLiteral("linksResetDismissed"));
        reset->setFlat(true);
        reset->setStyleSheet(QStringLiteral("color:%1;font-size:11px;").arg(rgba(accent())));
        connect(reset, &QPushButton::clicked, this, [this] { resetDismissed(); });
        hr->addWidget(reset);
    }
    col->addWidget(head);
    for (const markdown::Mention& m : listed) {
        auto* row = new QPushButton(body_);
        row->setObjectName(QStringLiteral("linksMentionRow"));
        row->setFlat(true);
        row->setCursor(Qt::PointingHandCursor);
        row->setStyleSheet(QStringLiteral("QPushButton#linksMentionRow{border:none;border-radius:6px;text-align:left;}"
                                          "QPushButton#linksMentionRow:hover{background:%1;}")
                               .arg(rgba(withOpacity(ink(), 0.05))));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(8, 4, 4, 4);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(1);
        QLabel* matched = label(row, QStringLiteral("\"%1\"").arg(m.matchedText), ink(), 12, true);
        texts->addWidget(matched);
        const QString to = localized(QStringLiteral("Link to: %1"), QStringLiteral("链接到：%1")).arg(m.targetTitle);
        texts->addWidget(label(row, QStringLiteral("→ ") + to, withOpacity(ink(), 0.55), 11));
        h->addLayout(texts, 1);
        // A small glyph button of the row: its tip says what it does, its name for which mention.
        auto glyphButton = [&](const char* objectName, const char* glyph, const QString& text, const QColor& color) {
            auto* b = new QToolButton(row);
            b->setObjectName(QString::fromLatin1(objectName));
            b->setText(iconGlyph(QString::fromLatin1(glyph)));
            b->setFont(iconFont(16));
            b->setToolTip(text);
            b->setAccessibleName(text + QStringLiteral(": ") + m.matchedText);
            b->setAutoRaise(true);
            b->setFocusPolicy(Qt::TabFocus);
            b->setStyleSheet(QStringLiteral("QToolButton{color:%1;border:none;}").arg(rgba(color)));
            return b;
        };
        auto* convert = glyphButton("linksConvert", "add",
                                    localized(QStringLiteral("Convert to Link"), QStringLiteral("转换为链接")), accent());
        auto* ignore = glyphButton("linksIgnore", "close", localized(QStringLiteral("Ignore"), QStringLiteral("忽略")),
                                   withOpacity(ink(), 0.5));
        h->addWidget(convert);
        h->addWidget(ignore);
        for (QLabel* l : row->findChildren<QLabel*>()) l->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->setMinimumHeight(h->sizeHint().height());
        row->setAccessibleName(QStringLiteral("\"%1\" → %2").arg(m.matchedText, to));
        const markdown::Mention mention = m;
        const auto apply = [this, mention] {
            if (in_.convertMention) in_.convertMention(mention);
        };
        connect(row, &QPushButton::clicked, this, apply);
        connect(convert, &QToolButton::clicked, this, apply);
        connect(ignore, &QToolButton::clicked, this, [this, mention] { dismiss(mention); });
        col->addWidget(row);
    }
}

void LinksTab::buildRelated(QVBoxLayout* col) {
    const QString findText = localized(QStringLiteral("Find related notes"), QStringLiteral("查找相关笔记"));
    if (loading_ && !related_) {
        QLabel* spin = label(body_, QStringLiteral("…"), withOpacity(ink(), 0.5), 18);
        spin->setObjectName(QStringLiteral("linksRelatedLoading"));
        spin->setAlignment(Qt::AlignCenter);
        col->addSpacing(40);
        col->addWidget(spin);
        return;
    }
    if (!related_ || related_->empty()) {
        emptyState(col, QStringLiteral("share"),
                   localized(QStringLiteral("Click refresh to find related notes"),
                             QStringLiteral("点击刷新按钮查找相关笔记")),
                   findText);
        auto* refresh = new QToolButton(body_);
        refresh->setObjectName(QStringLiteral("linksRelatedRefresh"));
        refresh->setText(iconGlyph(QStringLiteral("sync")));
        refresh->setFont(iconFont(18));
        refresh->setToolTip(findText);
        refresh->setAccessibleName(findText);
        refresh->setAutoRaise(true);
        refresh->setEnabled(!loading_);
        connect(refresh, &QToolButton::clicked, this, [this] {
            if (in_.refreshRelated) in_.refreshRelated();
        });
        col->addWidget(refresh, 0, Qt::AlignHCenter);
        return;
    }
    auto* head = new QWidget(body_);
    auto* hr = new QHBoxLayout(head);
    hr->setContentsMargins(0, 0, 0, 4);
    hr->addWidget(label(head, QStringLiteral("%1 ").arg(related_->size()) + segmentName(related),
                        withOpacity(ink(), 0.6), 12, true),
                  1);
    auto* refresh = new QToolButton(head);
    refresh->setObjectName(QStringLiteral("linksRelatedRefresh"));
    refresh->setText(loading_ ? QStringLiteral("…") : iconGlyph(QStringLiteral("sync")));
    refresh->setFont(iconFont(16));
    refresh->setToolTip(findText);
    refresh->setAccessibleName(findText);
    refresh->setAutoRaise(true);
    refresh->setEnabled(!loading_);
    connect(refresh, &QToolButton::clicked, this, [this] {
        if (in_.refreshRelated) in_.refreshRelated();
    });
    hr->addWidget(refresh);
    col->addWidget(head);
    for (const RelatedNote& r : *related_) {
        QString title = in_.titleOf ? in_.titleOf(r.noteId) : r.noteId;
        if (title.isEmpty()) title = QStringLiteral("—");
        auto* row = new QPushButton(body_);
        row->setObjectName(QStringLiteral("linksRelatedRow"));
        row->setFlat(true);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(8, 4, 8, 4);
        auto* icon = new QLabel(iconGlyph(QStringLiteral("article")), row);
        icon->setFont(iconFont(14));
        h->addWidget(icon);
        h->addWidget(label(row, title, ink(), 12), 1);
        h->addWidget(label(row, scoreText(r.score), accent(), 11, true));
        for (QLabel* l : row->findChildren<QLabel*>()) l->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->setMinimumHeight(h->sizeHint().height());
        row->setAccessibleName(title + QStringLiteral(" ") + scoreText(r.score));
        const QString id = r.noteId;
        connect(row, &QPushButton::clicked, this, [this, id] {
            if (in_.openNoteById) in_.openNoteById(id);
        });
        col->addWidget(row);
    }
}

}  // namespace skerrow
