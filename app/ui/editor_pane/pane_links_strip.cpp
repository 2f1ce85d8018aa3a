#include "ui/editor_pane/pane_links_strip.h"

#include "config/s.h"
#include "widgets/flow_layout.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow {

PaneLinksStrip::PaneLinksStrip(std::function<void(const BacklinkEntry&)> open, QWidget* parent)
    : QWidget(parent), open_(std::move(open)) {
    setObjectName(QStringLiteral("paneLinksStrip"));
    setAccessibleName(localized(QStringLiteral("Note links"), QStringLiteral("笔记链接")));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(20, 6, 20, 4);
    setVisible(false);
}

QString PaneLinksStrip::countText(int count) {
    return localized(count == 1 ? QStringLiteral("1 backlink") : QStringLiteral("%1 backlinks").arg(count),
                     QStringLiteral("%1 个反向链接").arg(count));
}

void PaneLinksStrip::setLinks(std::vector<BacklinkEntry> incoming, std::vector<BacklinkEntry> outgoing) {
    if (incoming == incoming_ && outgoing == outgoing_ && body_) return;
    incoming_ = std::move(incoming);
    outgoing_ = std::move(outgoing);
    rebuild();
}

void PaneLinksStrip::setInk(const QColor& ink) {
    if (ink == ink_) return;
    ink_ = ink;
    rebuild();
}

void PaneLinksStrip::rebuild() {
    delete body_;
    body_ = new QWidget(this);
    auto* col = new QVBoxLayout(body_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    QColor faint = ink_;
    faint.setAlphaF(0.55f);
    const auto section = [&](const QString& heading, const std::vector<BacklinkEntry>& links, const QString& name) {
        if (links.empty()) return;
        auto* row = new QWidget(body_);
        row->setObjectName(name);
        auto* flow = new FlowLayout(row, 6);
        flow->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(heading, row);
        label->setStyleSheet(QStringLiteral("color:%1;font-size:11px;").arg(faint.name(QColor::HexArgb)));
        flow->addWidget(label);
        for (const BacklinkEntry& e : links) {
            auto* b = new QToolButton(row);
            b->setAutoRaise(true);
            b->setText(e.title);
            QString tip = e.title;
            if (e.context && !e.context->isEmpty()) tip += QStringLiteral(" — ") + *e.context;
            if (!e.exists) tip += localized(QStringLiteral(" (missing)"), QStringLiteral("（不存在）"));
            b->setToolTip(tip);
            b->setAccessibleName(tip);
            b->setCursor(e.exists ? Qt::PointingHandCursor : Qt::ArrowCursor);
            b->setStyleSheet(QStringLiteral("QToolButton{color:%1;font-size:11px;border:none;padding:1px 4px;%2}"
                                            "QToolButton:hover{text-decoration:underline;}")
                                 .arg(ink_.name(), e.exists ? QString() : QStringLiteral("text-decoration:line-through;")));
            const BacklinkEntry entry = e;
            connect(b, &QToolButton::clicked, this, [this, entry] {
                if (entry.exists && open_) open_(entry);
            });
            flow->addWidget(b);
        }
        col->addWidget(row);
    };
    section(localized(QStringLiteral("Linked from:"), QStringLiteral("被引用：")), incoming_, QStringLiteral("incomingLinks"));
    section(localized(QStringLiteral("Links to:"), QStringLiteral("链接到：")), outgoing_, QStringLiteral("outgoingLinks"));
    layout_->addWidget(body_);
    setVisible(!isEmpty());
}

}  // namespace skerrow
