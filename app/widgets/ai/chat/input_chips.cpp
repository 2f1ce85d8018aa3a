#include "widgets/ai/chat/input_chips.h"

#include "config/s.h"
#include "core/vault/ai_vault.h"
#include "widgets/ai/kit/chat_widget_kit.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

namespace skerrow {

namespace {

struct ChipSpec {
    QString name, glyph, en, zh;
};

const QList<ChipSpec>& specs() {
    static const QList<ChipSpec> list = {
        {"direct", "💬", "Direct Chat", "直接对话"},
        {"currentNote", "📄", "Current Note", "当前笔记"},
        {"selection", "✎", "Selected Text", "选中文本"},
        {"allNotes", "📚", "All Notes", "所有笔记"},
        {"vision", "👁", "Enable vision: send note images to AI (requires a vision-capable model such as deepseek-vl, qwen-vl, etc.)",
         "启用视觉识别：向 AI 发送笔记中的图片（需使用支持视觉的模型，如 deepseek-vl、qwen-vl 等）"},
        {"rebuildIndex", "⟳", "Re-embed all notes to rebuild the vector index (needed after changing the embedding model)",
         "重新对所有笔记建立向量索引（更换嵌入模型后需要执行）"},
        {"clearHistory", "🗑", "Clear History", "清除历史"},
    };
    return list;
}

ContextChipType typeOf(const QString& name) {
    if (name == QStringLiteral("selection")) return ContextChipType::selection;
    if (name == QStringLiteral("allNotes")) return ContextChipType::allNotes;
    return ContextChipType::currentNote;
}

bool hasChip(const AiChatController& c, ContextChipType t) {
    return std::any_of(c.chips().begin(), c.chips().end(), [t](const ContextChip& x) { return x.type == t; });
}

int stepIndex(int k) {
    for (int i = 0; i < 5; ++i)
        if (InputChips::kTopKSteps[i] == k) return i;
    return -1;
}

}  // namespace

bool InputChips::canStepTopK(int k, int delta) {
    const int i = stepIndex(k);
    return delta < 0 ? i > 0 : i < 4;
}

int InputChips::stepTopK(int k, int delta) {
    if (!canStepTopK(k, delta)) return k;
    return kTopKSteps[std::clamp(stepIndex(k) + delta, 0, 4)];
}

InputChips::InputChips(AiChatController* controller, const ChatPalette& palette, QWidget* parent)
    : QWidget(parent), controller_(controller), palette_(palette) {
    setObjectName(QStringLiteral("chatInputChips"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    for (const ChipSpec& s : specs()) {
        if (s.name == QStringLiteral("vision")) {
            topK_ = new QWidget(this);
            auto* k = new QHBoxLayout(topK_);
            k->setContentsMargins(4, 0, 4, 0);
            k->setSpacing(0);
            topKLeft_ = new ChatGlyphButton(QStringLiteral("‹"), QString(), topK_, true);
            topKRight_ = new ChatGlyphButton(QStringLiteral("›"), QString(), topK_, true);
            topKText_ = new QLabel(topK_);
            k->addWidget(topKLeft_);
            k->addWidget(topKText_);
            k->addWidget(topKRight_);
            topK_->setStyleSheet(QStringLiteral("QWidget { background: %1; border-radius: 8px; } QLabel { color: %2; font-size: 12px; }")
                                     .arg(ChatPalette::css(palette_.blend(0.06)), ChatPalette::css(palette_.blend(0.7))));
            row->addWidget(topK_);
            auto* divider = new QFrame(this);
            divider->setFixedSize(1, 16);
            divider->setStyleSheet(QStringLiteral("background: %1;").arg(ChatPalette::css(palette_.blend(0.1))));
            row->addWidget(divider);
        }
        row->addWidget(addChip(s.name, s.glyph));
    }
    row->addStretch(1);
    retranslate();
}

void InputChips::retranslate() {
    topKLeft_->setTip(localized(QStringLiteral("Fewer sources"), QStringLiteral("减少检索篇数")));
    topKRight_->setTip(localized(QStringLiteral("More sources"), QStringLiteral("增加检索篇数")));
    topK_->setToolTip(localized(
        QStringLiteral("Semantic search depth: AI retrieves the top N most relevant notes as context — not all notes. "
                       "Higher N gives broader coverage but may be slightly slower."),
        QStringLiteral("语义检索深度：AI 从笔记库中检索 Top-N 篇最相关笔记作为上下文，而非全部笔记。N 越大覆盖越广，但速度略慢。")));
    for (const ChipSpec& s : specs())
        if (ChatGlyphButton* b = chip(s.name)) b->setTip(localized(s.en, s.zh));
    refresh();
}

ChatGlyphButton* InputChips::addChip(const QString& name, const QString& glyph) {
    auto* b = new ChatGlyphButton(glyph, QString(), this, true);
    b->setObjectName(QStringLiteral("chatChip_") + name);
    b->setCheckable(name != QStringLiteral("clearHistory") && name != QStringLiteral("rebuildIndex"));
    chips_ << b;
    connect(b, &QToolButton::clicked, this, [this, name] {
        AiChatController* c = controller_.data();
        if (!c) return;
        if (name == QStringLiteral("direct")) {
            for (ContextChipType t : {ContextChipType::currentNote, ContextChipType::selection, ContextChipType::allNotes,
                                      ContextChipType::tag, ContextChipType::specificNote})
                c->removeChip(t);
        } else if (name == QStringLiteral("clearHistory")) {
            if (!c->messages().isEmpty()) c->clearHistory();
        } else if (name == QStringLiteral("vision")) {
            if (c->hooks.tools.onToggleVision) c->hooks.tools.onToggleVision();
        } else if (name == QStringLiteral("rebuildIndex")) {
            if (c->hooks.tools.onRebuildIndex) c->hooks.tools.onRebuildIndex();
            emit transientRequested(localized(QStringLiteral("Rebuilding vector index…"), QStringLiteral("正在重建向量索引…")), 2000);
        } else {
            c->toggleChip(typeOf(name));
        }
        refresh();
        emit chipsChanged();
    });
    return b;
}

void InputChips::setController(AiChatController* controller) {
    controller_ = controller;
    refresh();
}

ChatGlyphButton* InputChips::chip(const QString& name) const {
    for (ChatGlyphButton* b : chips_)
        if (b->objectName() == QStringLiteral("chatChip_") + name) return b;
    if (name == QStringLiteral("topKLeft")) return topKLeft_;
    if (name == QStringLiteral("topKRight")) return topKRight_;
    return nullptr;
}

void InputChips::refresh() {
    AiChatController* c = controller_.data();
    const QString on = QStringLiteral("QToolButton { background: %1; border: 1px solid %2; color: %3; border-radius: 8px; padding: 3px; }")
                           .arg(ChatPalette::css(palette_.blend(0.08)), ChatPalette::css(palette_.blend(0.18)),
                                ChatPalette::css(palette_.blend(0.7)));
    const QString off = QStringLiteral("QToolButton { background: transparent; border: 1px solid %1; color: %2; border-radius: 8px; padding: 3px; }"
                                       "QToolButton:disabled { border-color: %3; color: %4; }")
                            .arg(ChatPalette::css(palette_.blend(0.1)), ChatPalette::css(palette_.blend(0.38)),
                                 ChatPalette::css(palette_.blend(0.05)), ChatPalette::css(palette_.blend(0.18)));
    // The vision switch is drawn in the primary colour while on.
    const QColor primary = QApplication::palette().color(QPalette::Highlight);
    const QString visionOn = QStringLiteral("QToolButton { background: %1; border: 1px solid %2; color: %3; border-radius: 8px; padding: 3px; }")
                                 .arg(ChatPalette::css(ChatPalette::withAlpha(primary, 0.08)), ChatPalette::css(ChatPalette::withAlpha(primary, 0.5)),
                                      ChatPalette::css(primary));
    for (ChatGlyphButton* b : chips_) {
        const QString name = b->objectName().mid(9);
        bool active = false;
        if (!c)
            b->setEnabled(false);
        else if (name == QStringLiteral("direct"))
            active = c->chips().isEmpty();
        else if (name == QStringLiteral("clearHistory"))
            b->setEnabled(!c->messages().isEmpty());
        else if (name == QStringLiteral("vision"))
            active = c->hooks.tools.isVisionEnabled && c->hooks.tools.isVisionEnabled();
        else if (name != QStringLiteral("rebuildIndex"))
            active = hasChip(*c, typeOf(name));
        if (c && name != QStringLiteral("clearHistory")) b->setEnabled(true);
        b->setChecked(active);
        b->setStyleSheet(active ? (name == QStringLiteral("vision") ? visionOn : on) : off);
        if (name == QStringLiteral("vision")) b->setVisible(c && bool(c->hooks.tools.onToggleVision));
        if (name == QStringLiteral("rebuildIndex"))
            b->setVisible(c && c->hooks.tools.onRebuildIndex && c->vault && c->vault->meaningSearchAvailable());
    }
    const bool all = c && hasChip(*c, ContextChipType::allNotes);
    topK_->setVisible(all);
    if (!c) return;
    const int k = c->ragTopK();
    const QString topK = localized(QStringLiteral("Top %1"), QStringLiteral("前 %1 条")).arg(k);
    topKText_->setText(topK);
    topKText_->setAccessibleName(topK);
    QPointer<AiChatController> held = c;
    for (auto [button, delta] : {std::pair{topKLeft_, -1}, std::pair{topKRight_, +1}}) {
        const int d = delta;
        button->setHandler(canStepTopK(k, d) ? std::function<void()>([this, held, d] {
            if (held) held->setRagTopK(stepTopK(held->ragTopK(), d));
            refresh();
        })
                                             : nullptr);
    }
}

}  // namespace skerrow
