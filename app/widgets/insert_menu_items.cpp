#include "widgets/insert_menu_items.h"

#include "config/s.h"

#include <QMenu>
#include <QPainter>
#include <QPixmap>

namespace skerrow {

const std::array<InsertMenuItem, 14> kInsertMenuItems{{
    {"link", "↗", "Link", "链接", false},
    {"image", "▣", "Image", "图片", false},
    {"codeInline", "‹›", "Inline Code", "行内代码", false},
    {"hr", "―", "Horizontal Rule", "分隔线", true},
    {"table", "▦", "Table", "表格", false},
    {"fenceCode", "{}", "Code Block", "代码块", false},
    {"quote", "❝", "Blockquote", "引用", false},
    {"fold", "▸", "Collapsible Block", "折叠块", false},
    {"attach", "⊕", "Attachment", "附件", false},
    {"math", "ƒ", "Math Formula", "数学公式", true},
    {"diagram", "◇", "Diagram", "流程图", false},
    {"canvas", "▭", "Whiteboard", "白板", false},
    {"inkCanvas", "✎", "Drawing", "画板", true},
    {"decoration", "✿", "Decorations", "装饰", false},
}};

QString InsertMenuItem::label() const {
    return localizedOrEnglish(QString::fromUtf8(english), QString::fromUtf8(chinese));
}

std::vector<InsertMenuItem> filterInsertMenuItems(const QString& query) {
    const QString q = query.trimmed().toLower();
    std::vector<InsertMenuItem> out;
    for (const InsertMenuItem& item : kInsertMenuItems)
        if (q.isEmpty() || item.label().toLower().contains(q) || QString::fromLatin1(item.id).toLower().contains(q))
            out.push_back(item);
    return out;
}

QIcon insertMenuIcon(const InsertMenuItem& item, const QColor& color, int size) {
    const qreal dpr = 2;
    QPixmap pm(int(size * dpr), int(size * dpr));
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont f = p.font();
    f.setPixelSize(int(size * 0.8));
    p.setFont(f);
    p.setPen(color);
    p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QString::fromUtf8(item.icon));
    return QIcon(pm);
}

template <typename Self>
auto* InsertMenuActions::slotOf(Self& self, const QString& id) {
    using Slot = decltype(&self.link);
    const std::pair<const char*, Slot> byId[] = {
        {"link", &self.link},           {"image", &self.image},         {"codeInline", &self.codeInline},
        {"hr", &self.hr},               {"table", &self.table},         {"fenceCode", &self.fenceCode},
        {"quote", &self.quote},         {"fold", &self.fold},           {"attach", &self.attach},
        {"math", &self.math},           {"diagram", &self.diagram},     {"canvas", &self.canvas},
        {"inkCanvas", &self.inkCanvas}, {"decoration", &self.decoration},
    };
    for (const auto& [name, slot] : byId)
        if (id == QLatin1String(name)) return slot;
    return Slot(nullptr);
}

std::function<void()> InsertMenuActions::forId(const QString& id) const {
    const auto* slot = slotOf(*this, id);
    return slot ? *slot : std::function<void()>();
}

bool InsertMenuActions::set(const QString& id, std::function<void()> action) {
    auto* slot = slotOf(*this, id);
    if (slot) *slot = std::move(action);
    return slot;
}

namespace {

// The menu is a window of its own on the theme's surface, not on the page: its icons take the
// menu's text colour, read again each time it opens (the theme may have changed since).
QColor menuInk(const QMenu& menu) { return menu.palette().color(QPalette::Active, QPalette::WindowText); }

void recolourInsertIcons(QMenu& menu) {
    const QColor ink = menuInk(menu);
    for (QAction* a : menu.actions())
        for (const InsertMenuItem& item : kInsertMenuItems)
            if (a->objectName() == QLatin1String(item.id)) a->setIcon(insertMenuIcon(item, ink));
}

}  // namespace

void populateInsertMenu(QMenu& menu, const InsertMenuActions& actions) {
    static const char* const kFollows = "insertIconsFollowTheme";
    if (!menu.property(kFollows).toBool()) {
        menu.setProperty(kFollows, true);
        QObject::connect(&menu, &QMenu::aboutToShow, &menu, [m = &menu] { recolourInsertIcons(*m); });
    }
    const QColor ink = menuInk(menu);
    for (const InsertMenuItem& item : kInsertMenuItems) {
        QAction* a = menu.addAction(insertMenuIcon(item, ink), item.label());
        a->setObjectName(QString::fromLatin1(item.id));
        const auto run = actions.forId(QString::fromLatin1(item.id));
        a->setEnabled(bool(run));
        if (run) QObject::connect(a, &QAction::triggered, &menu, run);
        if (item.dividerAfter) menu.addSeparator();
    }
}

}  // namespace skerrow
