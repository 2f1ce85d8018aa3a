#include "widgets/ai/chat/template_picker_message.h"

#include "config/s.h"
#include "widgets/ai/kit/chat_widget_kit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace skerrow {

namespace {

const QList<std::pair<QString, QString>>& categoryLabels() {
    static const QList<std::pair<QString, QString>> list = {
        {"all", "全部"}, {"work", "工作"}, {"study", "学习"}, {"research", "研究"},
        {"life", "生活"}, {"dev", "技术"}, {"writing", "写作"}, {"management", "管理"}};
    return list;
}

QColor categoryColor(const QString& key) {
    static const QHash<QString, QRgb> tints = {{"work", 0xFF4B7BEC}, {"study", 0xFFFF9F43}, {"research", 0xFFA29BFE},
                                              {"life", 0xFF00B894}, {"dev", 0xFF636E72}, {"writing", 0xFFE17055},
                                              {"management", 0xFF0984E3}};
    return QColor::fromRgba(tints.value(key, 0xFF9BA4B5));
}

}  // namespace

QStringList TemplatePickerMessage::categories() {
    QStringList keys;
    for (const auto& [key, label] : categoryLabels()) keys << key;
    return keys;
}

std::vector<AiTemplate> TemplatePickerMessage::filtered(const QString& category, const QString& query) {
    const QString q = query.trimmed().toLower();
    std::vector<AiTemplate> out;
    for (const AiTemplate& t : aiTemplates()) {
        if (category != QStringLiteral("all") && t.category != category) continue;
        if (!q.isEmpty() && !t.nameEn.toLower().contains(q) && !t.nameZh.contains(q) && !t.descriptionEn.toLower().contains(q) &&
            !t.descriptionZh.contains(q))
            continue;
        out.push_back(t);
    }
    return out;
}

TemplatePickerMessage::TemplatePickerMessage(const ChatPalette& p, bool aiAvailable,
                                             std::function<void(const AiTemplate&)> onSelected, QWidget* parent)
    : QFrame(parent), palette_(p), onSelected_(std::move(onSelected)), aiAvailable_(aiAvailable) {
    setObjectName(QStringLiteral("chatTemplatePicker"));
    setStyleSheet(chatFrameStyle(objectName(), p.paper(), p.blend(0.1), p.font(), 14));
    setAccessibleName(localized(QStringLiteral("Choose a Template"), QStringLiteral("选择模板")));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(8);
    auto* header = new QLabel(QStringLiteral("▦ ") + localized(QStringLiteral("Choose a Template"), QStringLiteral("选择模板")), this);
    header->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; font-weight: 600; background: transparent;").arg(ChatPalette::css(p.font())));
    col->addWidget(header);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("chatTemplateSearch"));
    search_->setPlaceholderText(localized(QStringLiteral("Search templates..."), QStringLiteral("搜索模板...")));
    search_->setAccessibleName(search_->placeholderText());
    search_->setFixedHeight(32);
    search_->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: %2; border: 1px solid %3; border-radius: 8px; padding: 0 8px; }"
                                          "QLineEdit:focus { border-color: %4; }")
                               .arg(ChatPalette::css(p.font()), ChatPalette::css(p.blend(0.03)), ChatPalette::css(p.blend(0.1)),
                                    ChatPalette::css(p.blend(0.25))));
    connect(search_, &QLineEdit::textChanged, this, [this] { rebuild(); });
    col->addWidget(search_);
    chipsBox_ = new QWidget(this);
    auto* chips = new QHBoxLayout(chipsBox_);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(5);
    for (const auto& [key, label] : categoryLabels()) {
        auto* b = new ChatGlyphButton(label, label, chipsBox_, true);
        b->setObjectName(QStringLiteral("chatTemplateCategory_") + key);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        connect(b, &QToolButton::clicked, this, [this, k = key] { setCategory(k); });
        chips->addWidget(b);
    }
    chips->addStretch(1);
    col->addWidget(chipsBox_);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(280);
    grid_ = new QWidget(scroll);
    gridLayout_ = new QGridLayout(grid_);
    gridLayout_->setContentsMargins(0, 0, 0, 0);
    gridLayout_->setSpacing(6);
    scroll->setWidget(grid_);
    col->addWidget(scroll);
    empty_ = new QLabel(localized(QStringLiteral("No matching templates"), QStringLiteral("没有匹配的模板")), this);
    empty_->setObjectName(QStringLiteral("chatTemplateEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; padding: 20px; background: transparent;").arg(ChatPalette::css(p.blend(0.4))));
    col->addWidget(empty_);
    const bool ai = aiAvailable_;
    auto* footer = new QLabel(ai ? localized(QStringLiteral("💡 AI will generate based on your current note"), QStringLiteral("💡 AI 将根据当前笔记内容生成"))
                                 : localized(QStringLiteral("AI service not available. Please configure in Settings."),
                                             QStringLiteral("AI 服务不可用，请在设置中配置。")),
                              this);
    footer->setObjectName(QStringLiteral("chatTemplateFooter"));
    footer->setWordWrap(true);
    footer->setStyleSheet(QStringLiteral("color: %1; font-size: 11.5px; font-style: italic; background: transparent;")
                              .arg(ChatPalette::css(p.blend(ai ? 0.35 : 0.5))));
    col->addWidget(footer);
    rebuild();
}

void TemplatePickerMessage::setCategory(const QString& key) {
    category_ = key;
    rebuild();
}

int TemplatePickerMessage::rows() const { return int((shown_.size() + 1) / 2); }

void TemplatePickerMessage::rebuild() {
    while (QLayoutItem* item = gridLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& [key, label] : categoryLabels()) {
        auto* b = chipsBox_->findChild<ChatGlyphButton*>(QStringLiteral("chatTemplateCategory_") + key);
        const bool on = key == category_;
        b->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: %2; border: 1px solid %3; border-radius: 8px; "
                                        "font-size: 11.5px; font-weight: %4; padding: 2px 6px; }")
                             .arg(ChatPalette::css(palette_.blend(on ? 0.8 : 0.5)),
                                  on ? ChatPalette::css(palette_.blend(0.1)) : QStringLiteral("transparent"),
                                  ChatPalette::css(palette_.blend(on ? 0.2 : 0.08)), on ? QStringLiteral("600") : QStringLiteral("400")));
    }
    const bool enabled = aiAvailable_;
    shown_.clear();
    const std::vector<AiTemplate> list = filtered(category_, search_->text());
    for (size_t i = 0; i < list.size(); ++i) {
        const AiTemplate t = list[i];
        shown_ << t.id;
        auto* card = new ChatGlyphButton(t.emoji + QStringLiteral("  ") + t.nameZh, t.nameZh, grid_, true);
        card->setObjectName(QStringLiteral("chatTemplateCard_") + t.id);
        card->setToolButtonStyle(Qt::ToolButtonTextOnly);
        card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        const QColor tint = categoryColor(t.category);
        card->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: %2; border: 1px solid %3; border-radius: 8px; "
                                           "padding: 8px; text-align: left; font-size: 12px; }"
                                           "QToolButton:focus, QToolButton:hover { border-color: %4; }")
                                .arg(ChatPalette::css(enabled ? palette_.font() : palette_.blend(0.35)),
                                     enabled ? QStringLiteral("transparent") : ChatPalette::css(palette_.blend(0.03)),
                                     ChatPalette::css(palette_.blend(enabled ? 0.1 : 0.06)),
                                     ChatPalette::css(ChatPalette::withAlpha(tint, 0.6))));
        card->setHandler(enabled && onSelected_ ? std::function<void()>([f = onSelected_, t] { f(t); }) : nullptr);
        gridLayout_->addWidget(card, int(i / 2), int(i % 2));
    }
    grid_->parentWidget()->parentWidget()->setVisible(!list.empty());
    empty_->setVisible(list.empty());
}

}  // namespace skerrow
