#include "widgets/ai/actions/action_discovery_hint.h"

#include "config/s.h"
#include "widgets/ai/kit/chat_widget_kit.h"

#include <QLabel>
#include <QVBoxLayout>

namespace skerrow {

QStringList ActionDiscoveryHint::examples(bool chinese) {
    if (chinese)
        return {QStringLiteral("搜索关于“会议”的笔记"), QStringLiteral("创建一篇标题为“想法”的笔记"),
                QStringLiteral("给这篇笔记添加 #项目 标签"), QStringLiteral("改写选中文本，使其更简洁"),
                QStringLiteral("将选中文本翻译为英文"), QStringLiteral("查找相关笔记")};
    return {QStringLiteral("Search notes about \"meeting\""), QStringLiteral("Create a new note titled \"Ideas\""),
            QStringLiteral("Add tag #project to this note"), QStringLiteral("Rewrite the selected text to be more concise"),
            QStringLiteral("Translate selection to English"), QStringLiteral("Find related notes")};
}

bool ActionDiscoveryHint::programIsChinese() { return localized(QStringLiteral("en"), QStringLiteral("zh")) == QLatin1String("zh"); }

ActionDiscoveryHint::ActionDiscoveryHint(const ChatPalette& p, std::function<void(const QString&)> send, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("chatDiscoveryHint"));
    const bool zh = programIsChinese();
    auto* col = new QVBoxLayout(this);
    auto* header = new QLabel(QStringLiteral("✦ ") + localized(QStringLiteral("Try these:"), QStringLiteral("试试这些：")), this);
    header->setStyleSheet(QStringLiteral("color: %1; font-weight: 600; background: transparent;").arg(ChatPalette::css(p.blend(0.6))));
    col->addWidget(header);
    for (const QString& e : examples(zh)) {
        auto* b = new ChatGlyphButton(QStringLiteral("💡 ") + e, e, this, true);
        b->setObjectName(QStringLiteral("chatDiscoveryExample"));
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setStyleSheet(QStringLiteral("QToolButton { color: %1; text-align: left; padding: 4px; border-radius: 6px; }"
                                        "QToolButton:hover { background: %2; }")
                             .arg(ChatPalette::css(p.blend(0.7)), ChatPalette::css(p.blend(0.06))));
        b->setHandler([send, e] {
            if (send) send(e);
        });
        col->addWidget(b);
    }
}

}  // namespace skerrow
