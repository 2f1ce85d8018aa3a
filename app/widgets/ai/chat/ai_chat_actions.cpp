#include "widgets/ai/chat/ai_chat_actions.h"

#include "config/s.h"
#include "core/ai/writing/ai_writing_service.h"
#include "widgets/ai/kit/chat_widget_kit.h"

#include <QHash>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace skerrow {

namespace {

struct PillSpec {
    QString id, glyph, en, zh;
    int row;  // 1 first row, 3 the More row
};

const QList<PillSpec>& pillSpecs() {
    static const QList<PillSpec> list = {
        {"continueWriting", "→", "Continue Writing", "续写", 1},
        {"rewrite", "✎", "Rewrite", "改写", 1},
        {"translate", "文A", "Translate", "翻译", 1},
        {"translateArrow", "▾", "Translate", "翻译", 1},
        {"summarize", "≡", "Summarize", "总结", 1},
        {"more", "⋯", "More", "更多", 1},
        {"extractKeyPoints", "•", "AI: Extract Key Points", "AI: 提取要点", 3},
        {"extractActionItems", "☑", "AI: Extract Action Items", "AI: 提取行动项", 3},
        {"templates", "▦", "AI Template...", "AI 模板...", 3},
        {"suggestTags", "#", "Suggest Tags", "推荐标签", 3},
        {"suggestTitle", "T", "Improve Title", "优化标题", 3},
        {"reminderAssistant", "🔔", "Reminder Assistant", "提醒助手", 3},
        {"organizeReminders", "🗓", "Organize Reminders", "整理提醒", 3},
        {"findRelatedNotes", "❐", "Related Notes", "相关笔记", 3},
    };
    return list;
}

// Each target named in its own language, as the chips show it.
QString languageLabel(const QString& code) {
    static const QHash<QString, QString> own = {{"zh", "中文"}, {"en", "English"}, {"ja", "日本語"},
                                                {"ko", "한국어"}, {"fr", "Français"}, {"es", "Español"}};
    return own.value(code, QStringLiteral("English"));
}

}  // namespace

AiChatActionsBar::AiChatActionsBar(AiChatController* controller, const ChatPalette& p, QWidget* parent)
    : QWidget(parent), controller_(controller), palette_(p) {
    setObjectName(QStringLiteral("chatActionsBar"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#chatActionsBar { background: %1; border-bottom: 1px solid %2; }")
                      .arg(ChatPalette::css(p.blend(0.02)), ChatPalette::css(p.blend(0.08))));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(10, 6, 10, 6);
    col->setSpacing(6);
    auto makeRow = [this, col] {
        auto* w = new QWidget(this);
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(6);
        col->addWidget(w);
        return w;
    };
    row1_ = makeRow();
    languageRow_ = makeRow();
    moreRow_ = makeRow();
    for (const PillSpec& s : pillSpecs()) addPill(s.row == 1 ? row1_ : moreRow_, s.id, s.glyph);
    for (AiTranslateLanguage l : aiTranslateLanguages()) {
        const QString code = aiTranslateLanguageCode(l);
        auto* b = new ChatGlyphButton(languageLabel(code), languageLabel(code), languageRow_);
        b->setObjectName(QStringLiteral("chatLang_") + code);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        connect(b, &QToolButton::clicked, this, [this, code] { selectLanguage(code); });
        languageRow_->layout()->addWidget(b);
    }
    static_cast<QHBoxLayout*>(row1_->layout())->addStretch(1);
    static_cast<QHBoxLayout*>(languageRow_->layout())->addStretch(1);
    static_cast<QHBoxLayout*>(moreRow_->layout())->addStretch(1);
    refresh();
}

ChatGlyphButton* AiChatActionsBar::addPill(QWidget* row, const QString& id, const QString& glyph) {
    auto* b = new ChatGlyphButton(glyph, QString(), row);
    b->setObjectName(QStringLiteral("chatPill_") + id);
    pills_ << b;
    row->layout()->addWidget(b);
    connect(b, &QToolButton::clicked, this, [this, id] {
        if (!controller_ || controller_->isStreaming()) return;
        if (id == QStringLiteral("translate"))
            executeTranslate();
        else if (id == QStringLiteral("translateArrow"))
            toggleLanguagePicker();
        else if (id == QStringLiteral("more")) {
            moreOpen_ = !moreOpen_;
            refresh();
        } else if (id == QStringLiteral("templates"))
            controller_->showTemplatePicker();
        else
            triggerAction(id);
    });
    return b;
}

void AiChatActionsBar::setController(AiChatController* controller) {
    controller_ = controller;
    refresh();
}

void AiChatActionsBar::setCollapsed(bool collapsed) {
    collapsed_ = collapsed;
    setVisible(!collapsed);
}

ChatGlyphButton* AiChatActionsBar::pill(const QString& id) const {
    for (ChatGlyphButton* b : pills_)
        if (b->objectName() == QStringLiteral("chatPill_") + id) return b;
    return findChild<ChatGlyphButton*>(QStringLiteral("chatLang_") + id);
}

QString AiChatActionsBar::savedLanguage() const {
    QString code;
    if (controller_ && controller_->hooks.getTranslateTargetLang) code = controller_->hooks.getTranslateTargetLang();
    if (code.isEmpty()) code = QStringLiteral("en");
    for (AiTranslateLanguage l : aiTranslateLanguages())
        if (aiTranslateLanguageCode(l) == code) return code;
    return aiTranslateLanguageCode(AiTranslateLanguage::english);
}

bool AiChatActionsBar::hasSelection() const {
    if (!controller_) return false;
    if (controller_->hooks.getHasSelection && controller_->hooks.getHasSelection()) return true;
    return std::any_of(controller_->chips().begin(), controller_->chips().end(),
                       [](const ContextChip& c) { return c.type == ContextChipType::selection && !c.content.isEmpty(); });
}

void AiChatActionsBar::triggerAction(const QString& id) {
    AiChatController* c = controller_.data();
    if (!c) return;
    if (id == QStringLiteral("rewrite")) {
        QString text = c->hooks.getSelectedText ? c->hooks.getSelectedText() : QString();
        if (text.isEmpty())
            for (const ContextChip& chip : c->chips())
                if (chip.type == ContextChipType::selection) {
                    text = chip.content;
                    break;
                }
        if (!text.isEmpty())
            c->addChip({ContextChipType::selection, localized(QStringLiteral("Selected Text"), QStringLiteral("选中文本")), text});
        QCoro::Task<void> running = c->sendQuickAction(id, text);
        return;
    }
    static const QStringList needNote = {"continueWriting", "summarize", "extractKeyPoints", "extractActionItems"};
    if (needNote.contains(id) && std::none_of(c->chips().begin(), c->chips().end(), [](const ContextChip& x) {
            return x.type == ContextChipType::currentNote;
        }))
        c->toggleChip(ContextChipType::currentNote);
    QCoro::Task<void> running = c->sendQuickAction(id);
}

void AiChatActionsBar::executeTranslate() {
    AiChatController* c = controller_.data();
    if (!c) return;
    const QString text = c->hooks.getSelectedText ? c->hooks.getSelectedText() : QString();
    // Without a selection the saved language is used too: the tooltip names it in both cases.
    if (!text.isEmpty()) {
        c->toggleChip(ContextChipType::selection);
        QCoro::Task<void> running = c->sendQuickAction(QStringLiteral("translate"), text, savedLanguage());
    } else {
        QCoro::Task<void> running = c->sendQuickAction(QStringLiteral("translate"), std::nullopt, savedLanguage());
    }
}

void AiChatActionsBar::toggleLanguagePicker() {
    if (languageOpen_) {
        languageOpen_ = false;
    } else {
        pendingTranslateText_ = controller_ && controller_->hooks.getSelectedText ? controller_->hooks.getSelectedText() : QString();
        languageOpen_ = true;
    }
    refresh();
}

void AiChatActionsBar::selectLanguage(const QString& code) {
    AiChatController* c = controller_.data();
    if (!c) return;
    if (c->hooks.onTranslateTargetLangChanged) c->hooks.onTranslateTargetLangChanged(code);
    languageOpen_ = false;
    refresh();
    if (!pendingTranslateText_.isEmpty()) {
        const QString text = std::exchange(pendingTranslateText_, QString());
        c->toggleChip(ContextChipType::selection);
        QCoro::Task<void> running = c->sendQuickAction(QStringLiteral("translate"), text, code);
    }
}

void AiChatActionsBar::refresh() {
    AiChatController* c = controller_.data();
    const bool busy = !c || c->isStreaming();
    const bool selection = hasSelection();
    const QColor accent = palette_.amber();
    for (ChatGlyphButton* b : pills_) {
        const QString id = b->objectName().mid(9);
        const PillSpec* spec = nullptr;
        for (const PillSpec& s : pillSpecs())
            if (s.id == id) spec = &s;
        bool enabled = !busy;
        if (id == QStringLiteral("rewrite") || id == QStringLiteral("translate") || id == QStringLiteral("translateArrow"))
            enabled = enabled && selection;
        bool active = false;
        if (id == QStringLiteral("more")) {
            active = moreOpen_;
            b->setText(moreOpen_ ? QStringLiteral("⌃") : QStringLiteral("⋯"));
        }
        if (id == QStringLiteral("templates")) active = c && c->isTemplateMode();
        if (id == QStringLiteral("translateArrow")) b->setText(languageOpen_ ? QStringLiteral("▴") : QStringLiteral("▾"));
        QString tip = localized(spec->en, spec->zh);
        if (id == QStringLiteral("translate") || id == QStringLiteral("translateArrow"))
            tip += QStringLiteral(" → ") + languageLabel(savedLanguage());
        if (active) tip += QStringLiteral(" ON");
        b->setTip(tip);
        b->setEnabled(enabled);
        b->setStyleSheet(active ? QStringLiteral("QToolButton { color: %1; background: %2; border: 1px solid %3; border-radius: 8px; padding: 4px 6px; }")
                                      .arg(ChatPalette::css(accent), ChatPalette::css(ChatPalette::withAlpha(accent, 0.18)),
                                           ChatPalette::css(ChatPalette::withAlpha(accent, 0.4)))
                                : QStringLiteral("QToolButton { color: %1; border: 1px solid %2; border-radius: 8px; padding: 4px 6px; }"
                                                 "QToolButton:disabled { color: %3; border-color: %4; }"
                                                 "QToolButton:focus { border-color: %5; }")
                                      .arg(ChatPalette::css(palette_.blend(0.7)), ChatPalette::css(palette_.blend(0.12)),
                                           ChatPalette::css(palette_.blend(0.25)), ChatPalette::css(palette_.blend(0.06)),
                                           ChatPalette::css(palette_.blend(0.5))));
    }
    const QString saved = savedLanguage();
    for (AiTranslateLanguage l : aiTranslateLanguages()) {
        const QString code = aiTranslateLanguageCode(l);
        auto* b = findChild<ChatGlyphButton*>(QStringLiteral("chatLang_") + code);
        const bool mine = code == saved;
        b->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: %2; border: 1px solid %3; border-radius: 8px; "
                                        "font-size: 12px; font-weight: %4; padding: 2px 6px; }")
                             .arg(ChatPalette::css(palette_.blend(mine ? 0.85 : 0.6)),
                                  mine ? ChatPalette::css(palette_.blend(0.08)) : QStringLiteral("transparent"),
                                  ChatPalette::css(palette_.blend(mine ? 0.2 : 0.12)), mine ? QStringLiteral("600") : QStringLiteral("400")));
        b->setEnabled(!busy);
    }
    languageRow_->setVisible(languageOpen_);
    moreRow_->setVisible(moreOpen_);
    setVisible(!collapsed_);
}

}  // namespace skerrow
