#include "core/commands/command_shortcut_layer.h"

#include "utils/errors.h"
#include "utils/log.h"

#include <QKeyEvent>

namespace skerrow {

namespace {

// The keys that give these symbols with Shift on the common layouts.
Qt::Key unshifted(int key) {
    switch (key) {
    case Qt::Key_Exclam: return Qt::Key_1;
    case Qt::Key_At: return Qt::Key_2;
    case Qt::Key_NumberSign: return Qt::Key_3;
    case Qt::Key_Dollar: return Qt::Key_4;
    case Qt::Key_Percent: return Qt::Key_5;
    case Qt::Key_AsciiCircum: return Qt::Key_6;
    case Qt::Key_Ampersand: return Qt::Key_7;
    case Qt::Key_Asterisk: return Qt::Key_8;
    case Qt::Key_ParenLeft: return Qt::Key_9;
    case Qt::Key_ParenRight: return Qt::Key_0;
    case Qt::Key_Underscore: return Qt::Key_Minus;
    case Qt::Key_Plus: return Qt::Key_Equal;
    case Qt::Key_BraceLeft: return Qt::Key_BracketLeft;
    case Qt::Key_BraceRight: return Qt::Key_BracketRight;
    case Qt::Key_Bar: return Qt::Key_Backslash;
    case Qt::Key_Colon: return Qt::Key_Semicolon;
    case Qt::Key_QuoteDbl: return Qt::Key_Apostrophe;
    case Qt::Key_Less: return Qt::Key_Comma;
    case Qt::Key_Greater: return Qt::Key_Period;
    case Qt::Key_Question: return Qt::Key_Slash;
    case Qt::Key_AsciiTilde: return Qt::Key_QuoteLeft;
    case Qt::Key_Backtab: return Qt::Key_Tab;
    default: return Qt::Key(key);
    }
}

}  // namespace

std::optional<KeyActivator> activatorOf(const QKeyEvent& event) {
    const int key = event.key();
    switch (key) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
    case Qt::Key_unknown:
        return std::nullopt;
    default:
        break;
    }
    const Qt::KeyboardModifiers mods = event.modifiers();
    KeyActivator a;
    a.control = mods.testFlag(Qt::ControlModifier);
    a.shift = mods.testFlag(Qt::ShiftModifier) || key == Qt::Key_Backtab;
    a.alt = mods.testFlag(Qt::AltModifier);
    a.meta = mods.testFlag(Qt::MetaModifier);
    a.key = a.shift ? unshifted(key) : Qt::Key(key);
    if (a.key == Qt::Key_Enter) a.key = Qt::Key_Return;
    return a;
}

CommandShortcutLayer::CommandShortcutLayer(QObject* parent) : QObject(parent) {}

CommandShortcutLayer::~CommandShortcutLayer() { attach(nullptr); }

void CommandShortcutLayer::attach(QObject* window) {
    if (window_ == window) return;
    if (window_) window_->removeEventFilter(this);
    window_ = window;
    if (window_) window_->installEventFilter(this);
}

void CommandShortcutLayer::rebuild() { bindings_ = CommandRegistry::instance().buildShortcutBindings(); }

bool CommandShortcutLayer::handle(const QKeyEvent& event) const {
    const std::optional<KeyActivator> activator = activatorOf(event);
    if (!activator) return false;
    const auto it = bindings_.find(*activator);
    if (it == bindings_.end()) return false;
    const CommandHandler handler = it->second;
    handler();
    return true;
}

bool CommandShortcutLayer::eventFilter(QObject* watched, QEvent* event) {
    // Only the window's own delivery: by then every widget on the way up ignored the key.
    if (watched != window_ || event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    try {
        if (!handle(*key)) return false;
    } catch (const std::exception& e) {
        // A failing command must not take the event loop down.
        log::error(QStringLiteral("Commands"), QStringLiteral("shortcut handler failed: ") + errorText(e));
    }
    key->accept();
    return true;
}

}  // namespace skerrow
