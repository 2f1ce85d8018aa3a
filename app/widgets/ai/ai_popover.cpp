#include "widgets/ai/ai_popover.h"

#include "config/s.h"

#include <QAction>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

namespace skerrow {

namespace {

QString glyphOf(const QString& id) {
    static const QHash<QString, QString> glyphs = {
        {QStringLiteral("continueWriting"), QStringLiteral("→")}, {QStringLiteral("aiTemplate"), QStringLiteral("▦")},
        {QStringLiteral("extractKeyPoints"), QStringLiteral("•")}, {QStringLiteral("extractActionItems"), QStringLiteral("☑")},
        {QStringLiteral("extractOutline"), QStringLiteral("☰")}, {QStringLiteral("extractSummaryCard"), QStringLiteral("▤")},
        {QStringLiteral("rewrite"), QStringLiteral("✎")},         {QStringLiteral("translate"), QStringLiteral("文")},
        {QStringLiteral("summarize"), QStringLiteral("≡")},       {QStringLiteral("explain"), QStringLiteral("?")},
        {QStringLiteral("custom"), QStringLiteral("⚙")},          {QStringLiteral("toggleGhostText"), QStringLiteral("✦")},
        {QStringLiteral("toggleRag"), QStringLiteral("❒")},       {QStringLiteral("toggleTagAssistant"), QStringLiteral("◈")},
        {QStringLiteral("openAiChat"), QStringLiteral("✉")},      {QStringLiteral("knowledgeOrganizer"), QStringLiteral("✧")},
    };
    return glyphs.value(id);
}

// The glyph as an 18 px icon in the menu's ink, so the label stays the entry's accessible name.
QIcon glyphIcon(const QString& glyph, const QColor& ink, qreal ratio) {
    QPixmap pm(QSize(18, 18) * ratio);
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    QFont f = p.font();
    f.setPixelSize(15);
    p.setFont(f);
    p.setPen(ink);
    p.drawText(QRect(0, 0, 18, 18), Qt::AlignCenter, glyph);
    return QIcon(pm);
}

}  // namespace

AiPopover::AiPopover(const QList<AiPopoverItem>& items, QWidget* parent) : QMenu(parent) {
    setObjectName(QStringLiteral("aiPopoverMenu"));
    setAttribute(Qt::WA_DeleteOnClose);
    const QString title = localized(QStringLiteral("AI Panel"), QStringLiteral("AI 面板"));
    setTitle(title);
    setAccessibleName(title);
    setStyleSheet(QStringLiteral("QMenu::item { min-height: %1px; padding: 0 16px 0 8px; }").arg(kRowHeight - 12));
    const QColor ink = palette().color(QPalette::WindowText);
    const qreal ratio = parent ? parent->devicePixelRatioF() : 1.0;
    for (const AiPopoverItem& item : items) {
        if (item.dividerBefore) addSeparator();
        QAction* a = addAction(item.label);
        a->setData(item.id);
        a->setObjectName(item.id);
        // A switch shows its check mark where the others show their icon (the style draws no check
        // over an icon), so the labels still line up.
        if (const QString g = glyphOf(item.id); !g.isEmpty() && !item.checkable) a->setIcon(glyphIcon(g, ink, ratio));
        if (item.checkable) {
            a->setCheckable(true);
            a->setChecked(item.checked);
        }
    }
    // Once per choice, after the menu has closed, so the chosen action may open a window of its own.
    connect(this, &QMenu::triggered, this, [this](QAction* a) {
        const QString id = a->data().toString();
        if (!id.isEmpty()) emit chosen(id);
    });
}

void AiPopover::popupBelow(QWidget* button) {
    if (!button) return;
    popup(button->mapToGlobal(QPoint(0, std::min(kBelowButton, button->height() + 4))));
    if (!actions().isEmpty()) setActiveAction(actions().first());
}

QPoint AiPopover::centredAt(const QRect& window, const QSize& menu) {
    // Centred in the middle region, kept inside it where it fits.
    const QRect region(window.x() + int(window.width() * 0.3), window.y() + int(window.height() * 0.2),
                       int(window.width() * 0.4), int(window.height() * 0.6));
    QPoint at = region.center() - QPoint(menu.width() / 2, menu.height() / 2);
    if (menu.height() <= region.height()) at.setY(std::clamp(at.y(), region.top(), region.bottom() - menu.height() + 1));
    else at.setY(std::max(window.top(), at.y()));
    return at;
}

void AiPopover::popupCentred(QWidget* window) {
    if (!window) return;
    const QRect frame(window->mapToGlobal(QPoint(0, 0)), window->size());
    popup(centredAt(frame, sizeHint()));
    if (!actions().isEmpty()) setActiveAction(actions().first());
}

}  // namespace skerrow
