#include "ui/graph/graph_info_card.h"

#include "config/s.h"
#include "core/graph/graph_page_rules.h"
#include "widgets/common/card_title.h"

#include <QAccessibleWidget>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace skerrow {

namespace {
// The card reads as one labelled group.
QAccessibleInterface* cardAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("skerrow::GraphInfoCard") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Grouping);
    return nullptr;
}
}  // namespace

GraphInfoCard::GraphInfoCard(const GraphNoteInput& note, int outDegree, int inDegree, const QColor& accent,
                             QWidget* window)
    : QFrame(window), accent_(accent) {
    static const bool installed = [] {
        QAccessible::installFactory(cardAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setObjectName(QStringLiteral("graphInfoCard"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedWidth(kInfoCardWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 10, 12, 10);
    column->setSpacing(4);
    title_ = makeCardTitle(this);
    // At most two lines, the rest cut with an ellipsis.
    const QFontMetrics fm(title_->font());
    const int width = kInfoCardWidth - 28;
    QString shown = note.title;
    const int first = [&] {
        int n = 0;
        while (n < shown.size() && fm.horizontalAdvance(shown.left(n + 1)) <= width) ++n;
        return n;
    }();
    if (first < shown.size()) shown = shown.left(first) + QChar('\n') + fm.elidedText(shown.mid(first), Qt::ElideRight, width);
    title_->setText(shown);
    column->addWidget(title_);
    if (!note.author.isEmpty()) {
        author_ = new QLabel(this);
        QFont af = author_->font();
        af.setItalic(true);
        author_->setFont(af);
        author_->setText(QFontMetrics(af).elidedText(note.author, Qt::ElideRight, width));
        column->addWidget(author_);
    }
    auto* facts = new QHBoxLayout;
    facts->setSpacing(8);
    if (note.createdMs > 0) {
        date_ = new QLabel(QStringLiteral("📅 ") + QDateTime::fromMSecsSinceEpoch(note.createdMs).toString(QStringLiteral("yyyy-MM-dd")), this);
        facts->addWidget(date_);
    }
    counts_ = new QLabel(QStringLiteral("↗%1  ↙%2").arg(outDegree).arg(inDegree), this);
    QColor tint = accent_;
    tint.setAlphaF(0.18f);
    counts_->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 4px; padding: 1px 6px; }").arg(tint.name(QColor::HexArgb)));
    facts->addWidget(counts_);
    facts->addStretch(1);
    column->addLayout(facts);
    if (!note.tagNames.isEmpty()) {
        tags_ = new QLabel(this);
        const QString joined = note.tagNames.mid(0, 3).join(QStringLiteral("  ·  "));
        tags_->setText(QFontMetrics(tags_->font()).elidedText(joined, Qt::ElideRight, width));
        column->addWidget(tags_);
    }
    setAccessibleName(localized(QStringLiteral("Note card: %1"), QStringLiteral("笔记卡片：%1")).arg(note.title));
    setAccessibleDescription(QStringList{factsText(), tagsText()}.join(QStringLiteral("; ")));
    adjustSize();
}

QString GraphInfoCard::titleText() const { return title_->text(); }
QString GraphInfoCard::factsText() const {
    return (date_ ? date_->text() + QStringLiteral(" ") : QString()) + counts_->text();
}
QString GraphInfoCard::tagsText() const { return tags_ ? tags_->text() : QString(); }

void GraphInfoCard::placeAt(const QPointF& anchor) {
    const QWidget* w = parentWidget();
    const QSizeF area = w ? QSizeF(w->size()) : QSizeF(size());
    move(infoCardTopLeft(anchor, area).toPoint());
    raise();
    show();
}

void GraphInfoCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, 8, 8);
    p.fillPath(path, palette().color(QPalette::Base));
    QColor outline = palette().color(QPalette::WindowText);
    outline.setAlphaF(0.15f);
    p.setPen(QPen(outline, 1));
    p.drawPath(path);
    p.setClipPath(path);
    p.fillRect(QRectF(0, 0, 4, height()), accent_);
}

}  // namespace skerrow
