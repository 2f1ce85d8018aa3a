#include "widgets/editor_kit/ime.h"

#include "utils/color_utils.h"

namespace skerrow::kit {

QString ImeConfiguration::editorInputRole(const QString& editorId) {
    return QStringLiteral("skerrow_editor_") + editorId;
}

KeyboardAppearance ImeConfiguration::appearanceFor(const QColor& pageColor) {
    return QVisLightColor(pageColor) ? KeyboardAppearance::light : KeyboardAppearance::dark;
}

Qt::InputMethodHints ImeConfiguration::hints() const {
    Qt::InputMethodHints h = extraHints;
    if (enterAction == EnterKeyAction::newline) h |= Qt::ImhMultiLine;
    return h;
}

Qt::EnterKeyType ImeConfiguration::enterKeyType() const {
    switch (enterAction) {
    case EnterKeyAction::newline: return Qt::EnterKeyReturn;
    case EnterKeyAction::done: return Qt::EnterKeyDone;
    case EnterKeyAction::go: return Qt::EnterKeyGo;
    case EnterKeyAction::send: return Qt::EnterKeySend;
    case EnterKeyAction::search: return Qt::EnterKeySearch;
    case EnterKeyAction::next: return Qt::EnterKeyNext;
    case EnterKeyAction::previous: return Qt::EnterKeyPrevious;
    }
    return Qt::EnterKeyDefault;
}

QString enterKeyActionName(EnterKeyAction action) {
    switch (action) {
    case EnterKeyAction::newline: return QStringLiteral("newline");
    case EnterKeyAction::done: return QStringLiteral("done");
    case EnterKeyAction::go: return QStringLiteral("go");
    case EnterKeyAction::send: return QStringLiteral("send");
    case EnterKeyAction::search: return QStringLiteral("search");
    case EnterKeyAction::next: return QStringLiteral("next");
    case EnterKeyAction::previous: return QStringLiteral("previous");
    }
    return {};
}

QVariantMap ImeConfiguration::platformData() const {
    return {
        {QStringLiteral("inputRole"), inputRole},
        {QStringLiteral("keyboardAppearance"),
         keyboardAppearance == KeyboardAppearance::dark ? QStringLiteral("dark") : QStringLiteral("light")},
        {QStringLiteral("enterAction"), enterKeyActionName(enterAction)},
    };
}

}  // namespace skerrow::kit
