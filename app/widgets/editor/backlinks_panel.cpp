#include "widgets/editor/backlinks_panel.h"

#include "config/s.h"
#include "utils/color_utils.h"
#include "widgets/common/theme_roles.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace skerrow {

namespace {

const QColor kMissing(0xFF, 0x98, 0x00);

QString rgba(const QColor& c) { return c.name(QColor::HexArgb); }

double easeInOut(double t) { return t < 0.5 ? 2 * t * t : 1 - (-2 * t + 2) * (-2 * t + 2) / 2; }

}  // namespace

BacklinksPanel::BacklinksPanel(std::function<void(const BacklinkEntry&)> open, QWidget* parent)
    : QWidget(parent), open_(std::move(open)) {
    setObjectName(QStringLiteral("backlinksPanel"));
    fade_ = std::make_unique<ShareFade>(1.0, kFadeMs, easeInOut, [this] { return seen(); }, [this] { applyShown(); });
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 6, 20, 4);
    col->setSpacing(2);
    auto* header = new QWidget(this);
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    auto* icon = new QLabel(iconGlyph(QStringLiteral("link")), header);
    icon->setObjectName(QStringLiteral("backlinksIcon"));
    icon->setFont(iconFont(14));
    h->addWidget(icon);
    in_ = new QToolButton(header);
    out_ = new QToolButton(header);
    for (QToolButton* b : {in_, out_}) {
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setFocusPolicy(Qt::TabFocus);
        h->addWidget(b);
    }
    connect(in_, &QToolButton::clicked, this, [this] { selectDirection(LinkDirection::incoming); });
    connect(out_, &QToolButton::clicked, this, [this] { selectDirection(LinkDirection::outgoing); });
    h->addStretch(1);
    arrow_ = new QToolButton(header);
    arrow_->setObjectName(QStringLiteral("backlinksArrow"));
    arrow_->setAutoRaise(true);
    arrow_->setFont(iconFont(16));
    arrow_->setFocusPolicy(Qt::TabFocus);
    connect(arrow_, &QToolButton::clicked, this, [this] { toggleExpanded(); });
    h->addWidget(arrow_);
    col->addWidget(header);
    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("backlinksBody"));
    bodyLayout_ = new QVBoxLayout(body_);
    bodyLayout_->setContentsMargins(0, 2, 0, 2);
    bodyLayout_->setSpacing(1);
    fadeEffect_ = new QGraphicsOpacityEffect(body_);
    fadeEffect_->setOpacity(1.0);
    fadeEffect_->setEnabled(false);
    body_->setGraphicsEffect(fadeEffect_);
    col->addWidget(body_);
    setVisible(false);
    rebuild();
}

QString BacklinksPanel::countText(int count) { return noteBacklinkCountText(count); }

QColor BacklinksPanel::ink() const { return QVgetHighContrastInkColor(QVcolorWithFallback(paperHex_, Qt::white)); }

QToolButton* BacklinksPanel::tabButton(LinkDirection direction) const {
    return direction == LinkDirection::incoming ? in_ : out_;
}

void BacklinksPanel::setLinks(std::vector<BacklinkEntry> incoming, std::vector<BacklinkEntry> outgoing) {
    if (incoming == incoming_ && outgoing == outgoing_) return;
    incoming_ = std::move(incoming);
    outgoing_ = std::move(outgoing);
    rebuild();
}

void BacklinksPanel::setTitle(const QString& title) {
    if (title == title_) return;
    title_ = title;
    rebuild();
}

void BacklinksPanel::setPaperColorHex(const QString& hex) {
    if (hex == paperHex_) return;
    paperHex_ = hex;
    rebuild();
}

void BacklinksPanel::setShown(bool shown) {
    if (shown == shown_flag_) return;
    shown_flag_ = shown;
    setVisible(shown_flag_ && !isEmpty());
}

void BacklinksPanel::selectDirection(LinkDirection direction) {
    direction_ = direction;
    const bool fold = !expanded_;
    expanded_ = true;
    rebuild();
    if (fold) startFade();
}

void BacklinksPanel::toggleExpanded() {
    expanded_ = !expanded_;
    rebuildHeader();
    startFade();
}

void BacklinksPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) rebuild();
}

void BacklinksPanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    fade_->land();
}

void BacklinksPanel::rebuildHeader() {
    const QColor text = ink();
    const bool warn = std::any_of(outgoing_.begin(), outgoing_.end(), [](const BacklinkEntry& e) { return !e.exists; });
    const auto tab = [&](QToolButton* b, LinkDirection d, const QString& label, int count, bool warning) {
        const bool on = d == direction_;
        b->setText(label + QStringLiteral("  ") + (warning ? QStringLiteral("⚠ ") : QString()) +
                   QString::number(count));
        b->setAccessibleName(QStringLiteral("%1 (%2)").arg(label).arg(count));
        b->setStyleSheet(
            QStringLiteral("QToolButton{border:none;border-radius:6px;padding:2px 8px;font-size:12px;color:%1;"
                           "background:%2;%3}QToolButton:focus{border:1px solid %4;}")
                .arg(rgba(warning ? kMissing : withOpacity(text, on ? 0.9 : 0.6)),
                     on ? rgba(withOpacity(text, 0.1)) : QStringLiteral("transparent"),
                     on ? QStringLiteral("font-weight:600;") : QString(), rgba(withOpacity(text, 0.5))));
    };
    tab(in_, LinkDirection::incoming, localized(QStringLiteral("Incoming"), QStringLiteral("入站")),
        int(incoming_.size()), false);
    tab(out_, LinkDirection::outgoing, localized(QStringLiteral("Outgoing"), QStringLiteral("出站")),
        int(outgoing_.size()), warn);
    // Down when open, a quarter turn (right) when folded.
    arrow_->setText(iconGlyph(expanded_ ? QStringLiteral("expand_more") : QStringLiteral("chevron_right")));
    arrow_->setAccessibleName(expanded_ ? localized(QStringLiteral("Collapse links"), QStringLiteral("收起链接"))
                                        : localized(QStringLiteral("Expand links"), QStringLiteral("展开链接")));
    arrow_->setStyleSheet(QStringLiteral("QToolButton{border:none;color:%1;}").arg(rgba(withOpacity(text, 0.5))));
    findChild<QLabel*>(QStringLiteral("backlinksIcon"))
        ->setStyleSheet(QStringLiteral("color:%1;").arg(rgba(withOpacity(text, 0.5))));
    setAccessibleName(localized(QStringLiteral("Note links"), QStringLiteral("笔记链接")));
}

void BacklinksPanel::rebuild() {
    rebuildHeader();
    discardLinkRows(bodyLayout_);
    const QColor text = ink();
    const bool in = direction_ == LinkDirection::incoming;
    auto* caption =
        new QLabel(in ? localized(QStringLiteral("Notes referencing this page"), QStringLiteral("引用此页的笔记"))
                      : localized(QStringLiteral("Notes referenced by this page"), QStringLiteral("此页引用的笔记")),
                   body_);
    caption->setObjectName(QStringLiteral("backlinksCaption"));
    caption->setStyleSheet(QStringLiteral("color:%1;font-size:11px;").arg(rgba(withOpacity(text, 0.5))));
    bodyLayout_->addWidget(caption);
    const std::vector<BacklinkEntry>& rows = in ? incoming_ : outgoing_;
    if (rows.empty()) {
        auto* none = new QLabel(in ? localized(QStringLiteral("No incoming links"), QStringLiteral("暂无入站链接"))
                                   : localized(QStringLiteral("No outgoing links"), QStringLiteral("暂无出站链接")),
                                body_);
        none->setObjectName(QStringLiteral("backlinksNone"));
        none->setStyleSheet(
            QStringLiteral("color:%1;font-size:12px;font-style:italic;").arg(rgba(withOpacity(text, 0.45))));
        bodyLayout_->addWidget(none);
    }
    const LinkRowColors colors{text, withOpacity(text, 0.6)};
    for (const BacklinkEntry& e : rows) {
        QPushButton* row = buildNoteLinkRow(body_, e, direction_, colors, open_, LinkRowTrailing::openable);
        row->setObjectName(in ? QStringLiteral("backlinksIncomingRow") : QStringLiteral("backlinksOutgoingRow"));
        bodyLayout_->addWidget(row);
        if (in && e.context && !e.context->isEmpty()) {
            auto* snippet = new QLabel(body_);
            snippet->setObjectName(QStringLiteral("backlinksContext"));
            snippet->setTextFormat(Qt::RichText);
            snippet->setWordWrap(true);
            snippet->setMaximumHeight(snippet->fontMetrics().lineSpacing() * 2 + 4);
            snippet->setText(linkContextHtml(*e.context, title_, withOpacity(text, 0.12)));
            snippet->setStyleSheet(
                QStringLiteral("color:%1;font-size:11px;margin-left:22px;").arg(rgba(withOpacity(text, 0.55))));
            bodyLayout_->addWidget(snippet);
        }
    }
    applyShown();
    setVisible(shown_flag_ && !isEmpty());
}

void BacklinksPanel::startFade() { fade_->moveTo(expanded_ ? 1.0 : 0.0); }

// Seen: shown and in the active window; otherwise a fold lands at once.
bool BacklinksPanel::seen() const {
    const QWidget* w = window();
    return isVisible() && w && w->isActiveWindow();
}

void BacklinksPanel::applyShown() {
    const double shown = fade_->value();
    fadeEffect_->setOpacity(shown);
    fadeEffect_->setEnabled(shown < 1.0);
    body_->setVisible(expanded_ || shown > 0.0);
}

}  // namespace skerrow
