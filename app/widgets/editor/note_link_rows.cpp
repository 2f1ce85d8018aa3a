#include "widgets/editor/note_link_rows.h"

#include "config/s.h"
#include "widgets/common/theme_roles.h"
#include "widgets/flow_layout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow {

namespace {

const QColor kMissing(0xFF, 0x98, 0x00);  // orange

QString rgba(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

class Dot : public QWidget {
public:
    Dot(QColor color, QWidget* parent) : QWidget(parent), color_(color) { setFixedSize(4, 4); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color_);
        p.drawEllipse(rect());
    }

private:
    QColor color_;
};

QLabel* chip(QWidget* parent, const QString& glyph, const QString& text, const QColor& color, const QFont& font) {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setText(glyph.isEmpty() ? text : iconGlyph(glyph) + QLatin1Char(' ') + text);
    l->setFont(font);
    l->setStyleSheet(QStringLiteral("color:%1;background:%2;border-radius:4px;padding:0px 4px;")
                         .arg(rgba(color), rgba(faded(color, 0.12))));
    return l;
}

}  // namespace

QString linkRowTitle(const BacklinkEntry& entry) {
    return entry.title.trimmed().isEmpty() ? localized(QStringLiteral("Untitled"), QStringLiteral("无标题"))
                                           : entry.title;
}

QString linkRowBlockChip(const QString& blockId) {
    return blockId.size() > 8 ? blockId.left(8) + QStringLiteral("…") : blockId;
}

bool linkRowHasTrailingIcon(const BacklinkEntry& e, LinkDirection direction, LinkRowTrailing trailing) {
    return trailing == LinkRowTrailing::outgoing ? direction == LinkDirection::outgoing : e.exists;
}

QString linkRowTagsLine(const QStringList& tags) { return tags.mid(0, 3).join(QStringLiteral(" · ")); }

QPushButton* buildNoteLinkRow(QWidget* parent, const BacklinkEntry& e, LinkDirection direction, const LinkRowColors& c,
                              const std::function<void(const BacklinkEntry&)>& open, LinkRowTrailing trailing,
                              const QStringList& tags) {
    auto* row = new QPushButton(parent);
    row->setObjectName(QStringLiteral("linkRow"));
    row->setFlat(true);
    row->setFocusPolicy(Qt::NoFocus);  // the rich editor keeps the keyboard
    row->setCursor(e.exists ? Qt::PointingHandCursor : Qt::ArrowCursor);
    row->setEnabled(e.exists);
    row->setStyleSheet(
        QStringLiteral("QPushButton#linkRow{border:none;border-radius:6px;background:transparent;text-align:left;}"
                       "QPushButton#linkRow:hover{background:%1;}")
            .arg(rgba(faded(c.ink, 0.05))));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(8, 4, 8, 4);
    h->setSpacing(8);
    h->addWidget(new Dot(e.exists ? faded(c.subtle, 0.5) : faded(kMissing, 0.7), row), 0, Qt::AlignVCenter);
    const QString title = linkRowTitle(e);
    auto* label = new QLabel(row);
    label->setObjectName(QStringLiteral("linkRowTitle"));
    label->setTextFormat(Qt::PlainText);
    QFont tf = label->font();
    tf.setPointSizeF(11);
    tf.setStrikeOut(!e.exists);
    label->setFont(tf);
    label->setText(title);
    label->setMinimumWidth(24);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setStyleSheet(QStringLiteral("color:%1;").arg(rgba(faded(c.ink, e.exists ? 0.8 : 0.4))));
    const QString tagsLine = e.exists ? linkRowTagsLine(tags) : QString();
    if (tagsLine.isEmpty()) {
        h->addWidget(label, 1);
    } else {
        auto* texts = new QVBoxLayout();
        texts->setSpacing(0);
        texts->addWidget(label);
        auto* tagLabel = new QLabel(tagsLine, row);
        tagLabel->setObjectName(QStringLiteral("linkRowTags"));
        tagLabel->setTextFormat(Qt::PlainText);
        QFont tagFont = label->font();
        tagFont.setStrikeOut(false);
        tagFont.setPointSizeF(9);
        tagLabel->setFont(tagFont);
        tagLabel->setMinimumWidth(24);
        tagLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        tagLabel->setStyleSheet(QStringLiteral("color:%1;").arg(rgba(faded(c.ink, 0.5))));
        texts->addWidget(tagLabel);
        h->addLayout(texts, 1);
    }
    QFont small = label->font();
    small.setStrikeOut(false);
    small.setPointSizeF(9);
    QString name = title;
    if (e.targetBlockId && !e.targetBlockId->isEmpty()) {
        QFont mono = monoFont(11);
        QLabel* block = chip(row, QString(), linkRowBlockChip(*e.targetBlockId), faded(c.ink, 0.6), mono);
        block->setObjectName(QStringLiteral("linkRowBlock"));
        h->addWidget(block, 0, Qt::AlignVCenter);
        name += QStringLiteral(" #") + *e.targetBlockId;
    }
    if (!e.exists) {
        const QString missing = localized(QStringLiteral("Not Created"), QStringLiteral("未创建"));
        QLabel* m = chip(row, QString(), missing, kMissing, small);
        m->setObjectName(QStringLiteral("linkRowMissing"));
        h->addWidget(m, 0, Qt::AlignVCenter);
        name += QStringLiteral(" — ") + missing;
    }
    if (!tagsLine.isEmpty()) name += QStringLiteral(" — ") + tagsLine;
    if (linkRowHasTrailingIcon(e, direction, trailing)) {
        auto* icon =
            new QLabel(iconGlyph(e.targetBlockId ? QStringLiteral("gps_fixed") : QStringLiteral("arrow_forward")), row);
        icon->setObjectName(QStringLiteral("linkRowTrailing"));
        icon->setFont(iconFont(14));
        icon->setStyleSheet(QStringLiteral("color:%1;").arg(rgba(faded(c.ink, 0.4))));
        h->addWidget(icon, 0, Qt::AlignVCenter);
    }
    for (QLabel* l : row->findChildren<QLabel*>()) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A button's own size ignores its layout.
    row->setMinimumHeight(h->sizeHint().height());
    row->setAccessibleName(name);
    row->setToolTip(e.context && !e.context->isEmpty() ? title + QStringLiteral(" — ") + *e.context : title);
    const BacklinkEntry entry = e;
    QObject::connect(row, &QPushButton::clicked, row, [open, entry] {
        if (entry.exists && open) open(entry);
    });
    return row;
}

QString linkContextHtml(const QString& context, const QString& title, const QColor& tint) {
    const qsizetype at = title.isEmpty() ? -1 : context.indexOf(title, 0, Qt::CaseInsensitive);
    if (at < 0) return context.toHtmlEscaped();
    return context.left(at).toHtmlEscaped() +
           QStringLiteral("<span style=\"font-weight:600;background-color:%1;\">").arg(tint.name(QColor::HexArgb)) +
           context.mid(at, title.size()).toHtmlEscaped() + QStringLiteral("</span>") +
           context.mid(at + title.size()).toHtmlEscaped();
}

QString noteBacklinkCountText(int count) {
    return localized(count == 1 ? QStringLiteral("1 backlink") : QStringLiteral("%1 backlinks").arg(count),
                     QStringLiteral("%1 个反向链接").arg(count));
}

QWidget* buildNoteLinkRows(QWidget* parent, const QColor& ink, const std::vector<BacklinkEntry>& incoming,
                           const std::vector<BacklinkEntry>& outgoing,
                           const std::function<void(const BacklinkEntry&)>& open) {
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
            b->setStyleSheet(
                QStringLiteral("QToolButton{color:%1;font-size:11px;border:none;padding:1px 4px;%2}"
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
    section(localized(QStringLiteral("Linked from:"), QStringLiteral("被引用：")), incoming,
            QStringLiteral("incomingLinks"));
    section(localized(QStringLiteral("Links to:"), QStringLiteral("链接到：")), outgoing,
            QStringLiteral("outgoingLinks"));
    return body;
}

void discardLinkRows(QLayout* list) {
    while (QLayoutItem* item = list->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setObjectName(QString());
            w->deleteLater();
        }
        delete item;
    }
}

}  // namespace skerrow
