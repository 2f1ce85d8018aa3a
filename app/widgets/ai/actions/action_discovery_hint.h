#pragma once

// Example requests under the empty chat while agent mode is on, in the program's language
// (the system's locale gave English ones in the Chinese panel); clicking one sends it.

#include "widgets/ai/kit/chat_palette.h"

#include <QFrame>
#include <functional>

namespace skerrow {

class SKERROW_APP_API ActionDiscoveryHint : public QFrame {
    Q_OBJECT
public:
    ActionDiscoveryHint(const ChatPalette& palette, std::function<void(const QString&)> send, QWidget* parent = nullptr);
    // The six examples in English or Chinese.
    static QStringList examples(bool chinese);
    static bool programIsChinese();
};

}  // namespace skerrow
