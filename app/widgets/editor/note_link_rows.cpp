#include "widgets/editor/note_link_rows.h"

#include "config/s.h"
#include "widgets/flow_layout.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow {

QString noteBacklinkCountText(int count) {
    return localized(count == 1 ? QStringLiteral("1 backlink") : QStringLiteral("%1 backlinks").arg(count),
                     QStringLiteral("%1 个反向链接").arg(count));
}

QWidget* buildNoteLinkRows(QWidget* parent, const QColor& ink, const std::vector<BacklinkEntry>& incoming,
                           const std::vector<BacklinkEntry>& outgoing, const std::function<void(const BacklinkEntry&)>& open) {
    auto* body = new QWidget(parent);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    QColor faint = ink;
    faint.setAlphaF(0.55f);
    const auto section = [&](const QString& heading, const std::vector<BacklinkEntry>& links, const QString& name) {
        if (links.empty()) return;
        auto* row = new QWidget(body);
        row->setObjectName(name);
        auto* flow = new FlowLayout(row, 6);
        flow->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(heading, row);
        label->setStyleSheet(QStringLiteral("color:%1;font-size:11px;").arg(faint.name(QColor::HexArgb)));
        flow->addWidget(label);
        for (const BacklinkEntry& e : links) {
            auto* b = new QToolButton(row);
            b->setAutoRaise(true);
            b->setFocusPolicy(Qt::NoFocus);
            b->setText(e.title);
            QString tip = e.title;
            if (e.context && !e.context->isEmpty()) tip += QStringLiteral(" — ") + *e.context;
            if (!e.exists) tip += localized(QStringLiteral(" (missing)"), QStringLiteral("（不存在）"));
            b->setToolTip(tip);
            b->setAccessibleName(tip);
            b->setCursor(e.exists ? Qt::PointingHandCursor : Qt::ArrowCursor);
            b->setStyleSheet(QStringLiteral("QToolButton{color:%1;font-size:11px;border:none;padding:1px 4px;%2}"
                                            "QToolButton:hover{text-decoration:underline;}")
                                 .arg(ink.name(), e.exists ? QString() : QStringLiteral("text-decoration:line-through;")));
            const BacklinkEntry entry = e;
            QObject::connect(b, &QToolButton::clicked, body, [open, entry] {
                if (entry.exists && open) open(entry);
            });
            flow->addWidget(b);
        }
        col->addWidget(row);
    };
    section(localized(QStringLiteral("Linked from:"), QStringLiteral("被引用：")), incoming, QStringLiteral("incomingLinks"));
    section(localized(QStringLiteral("Links to:"), QStringLiteral("链接到：")), outgoing, QStringLiteral("outgoingLinks"));
    return body;
}

}  // namespace skerrow
