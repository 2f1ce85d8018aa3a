#include "core/commands/command_def.h"

#include <QKeySequence>

namespace skerrow {

CommandDef makeCommandDef(CommandScope scope, const char* id, const char* labelKey, CommandCategory category,
                          const char* icon, std::optional<KeyActivator> shortcut,
                          std::optional<KeyActivator> macShortcut, QStringList keywords, bool requiresSelection) {
    CommandDef def;
    def.id = QString::fromUtf8(id);
    def.labelKey = QString::fromUtf8(labelKey);
    def.descriptionKey = def.labelKey + QStringLiteral("_desc");
    def.category = category;
    def.icon = QString::fromUtf8(icon);
    def.shortcut = shortcut;
    def.macShortcut = macShortcut;
    def.scope = scope;
    def.keywords = std::move(keywords);
    def.requiresSelection = requiresSelection;
    return def;
}

std::optional<KeyActivator> CommandDef::platformShortcut(bool isMac) const {
    if (isMac && macShortcut) return macShortcut;
    return shortcut;
}

std::optional<QString> CommandDef::formatShortcut(bool isMac) const {
    const std::optional<KeyActivator> activator = platformShortcut(isMac);
    if (!activator) return std::nullopt;
    return formatActivator(*activator, isMac);
}

QString formatActivator(const KeyActivator& a, bool isMac) {
    QStringList parts;
    if (a.control) parts << (isMac ? QStringLiteral("⌃") : QStringLiteral("Ctrl"));
    if (a.alt) parts << (isMac ? QStringLiteral("⌥") : QStringLiteral("Alt"));
    if (a.shift) parts << (isMac ? QStringLiteral("⇧") : QStringLiteral("Shift"));
    if (a.meta) parts << (isMac ? QStringLiteral("⌘") : QStringLiteral("Win"));
    parts << CommandDef::keyLabel(a.key, isMac);
    return parts.join(isMac ? QString() : QStringLiteral("+"));
}

QString CommandDef::keyLabel(Qt::Key key, bool isMac) {
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return isMac ? QStringLiteral("↩") : QStringLiteral("Enter");
    case Qt::Key_Escape:
        return isMac ? QStringLiteral("⎋") : QStringLiteral("Esc");
    case Qt::Key_Tab:
        return isMac ? QStringLiteral("⇥") : QStringLiteral("Tab");
    case Qt::Key_Backspace:
        return isMac ? QStringLiteral("⌫") : QStringLiteral("Backspace");
    case Qt::Key_Delete:
        return isMac ? QStringLiteral("⌦") : QStringLiteral("Delete");
    case Qt::Key_Space:
        return QStringLiteral("Space");
    case Qt::Key_Up:
        return QStringLiteral("↑");
    case Qt::Key_Down:
        return QStringLiteral("↓");
    case Qt::Key_Left:
        return QStringLiteral("←");
    case Qt::Key_Right:
        return QStringLiteral("→");
    case Qt::Key_Home:
        return QStringLiteral("Home");
    case Qt::Key_End:
        return QStringLiteral("End");
    case Qt::Key_PageUp:
        return QStringLiteral("PgUp");
    case Qt::Key_PageDown:
        return QStringLiteral("PgDn");
    case Qt::Key_Equal:
        return QStringLiteral("=");
    case Qt::Key_Minus:
        return QStringLiteral("-");
    case Qt::Key_BracketLeft:
        return QStringLiteral("[");
    case Qt::Key_BracketRight:
        return QStringLiteral("]");
    case Qt::Key_Backslash:
        return QStringLiteral("\\");
    case Qt::Key_Semicolon:
        return QStringLiteral(";");
    case Qt::Key_Apostrophe:
        return QStringLiteral("'");
    case Qt::Key_Comma:
        return QStringLiteral(",");
    case Qt::Key_Period:
        return QStringLiteral(".");
    case Qt::Key_Slash:
        return QStringLiteral("/");
    case Qt::Key_QuoteLeft:
        return QStringLiteral("`");
    default:
        break;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return QStringLiteral("F%1").arg(int(key) - int(Qt::Key_F1) + 1);
    // Letters, digits and anything else: the keyboard layer's own name of the key.
    const QString label = QKeySequence(key).toString(QKeySequence::PortableText);
    return label.size() == 1 ? label.toUpper() : label;
}

}  // namespace skerrow
