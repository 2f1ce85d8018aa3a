#include "widgets/ai/chat/ai_chat_message.h"

#include "config/s.h"
#include "widgets/ai/kit/chat_widget_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace skerrow {

namespace {

const QString kCjkFonts = QStringLiteral("\"Microsoft YaHei UI\", \"PingFang SC\", \"Noto Sans SC\", \"Noto Sans JP\", \"Noto Sans KR\"");

QLabel* label(const QString& text, QColor color, double px, QWidget* parent, bool italic = false, int weight = 400) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-style: %3; font-weight: %4; background: transparent;")
                         .arg(ChatPalette::css(color))
                         .arg(px)
                         .arg(italic ? QStringLiteral("italic") : QStringLiteral("normal"))
                         .arg(weight));
    return l;
}

QString chipGlyph(ContextChipType t) {
    switch (t) {
        case ContextChipType::currentNote: return QStringLiteral("📄");
        case ContextChipType::selection: return QStringLiteral("✎");
        case ContextChipType::allNotes: return QStringLiteral("📚");
        default: return QStringLiteral("#");
    }
}

QString roleName(ChatMessageRole r) {
    switch (r) {
        case ChatMessageRole::user: return localized(QStringLiteral("You"), QStringLiteral("你"));
        case ChatMessageRole::assistant: return localized(QStringLiteral("AI Assistant"), QStringLiteral("AI 助手"));
        case ChatMessageRole::system: return localized(QStringLiteral("Notice"), QStringLiteral("提示"));
    }
    return {};
}

void nameItem(QWidget* w, const ChatMessage& m, const QString& text) {
    w->setAccessibleName(roleName(m.role) + QStringLiteral(": ") + text.left(400));
    w->setAccessibleDescription(m.id);
}

QString cut(const QString& text, int units) { return text.size() > units ? text.left(units) + QStringLiteral("…") : text; }

}  // namespace

QString chatActionLabel(const QString& t) {
    static const QList<std::tuple<QString, QString, QString>> table = {
        {"continueWriting", "Continue Writing", "续写"},
        {"rewrite", "Rewrite", "改写"},
        {"translate", "Translate", "翻译"},
        {"summarize", "Summarize", "总结"},
        {"extractKeyPoints", "AI: Extract Key Points", "AI: 提取要点"},
        {"extractActionItems", "AI: Extract Action Items", "AI: 提取行动项"},
        {"template_apply", "Template Upgrade", "模板升格"},
    };
    for (const auto& [id, en, zh] : table)
        if (id == t) return localized(en, zh);
    return t;
}

std::optional<QString> titleReason(const QString& content, const QString& title) {
    static const QRegularExpression line(QStringLiteral("^\\d+\\.\\s+\\*\\*(.+?)\\*\\*\\s*[—–-]\\s*(.+)$"));
    for (const QString& raw : content.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = line.match(raw.trimmed());
        if (m.hasMatch() && m.captured(1) == title) return m.captured(2).trimmed();
    }
    return std::nullopt;
}

QStringList answerActionIds(const ChatMessage& m, const AnswerHandlers& h) {
    if (m.isStreaming || m.content.isEmpty() || m.hasError) return {};
    if (m.actionType == QStringLiteral("template_apply") && h.onApplyTemplate) {
        QStringList ids{"applyTemplate", "copy"};
        if (h.onNewNote) ids << "newNote";
        return ids << "word";
    }
    QStringList ids;
    if (h.onApplyTemplate) ids << "applyTemplate";
    ids << "insert";
    if (h.hasSelection) ids << "replace";
    ids << "copy";
    if (h.onNewNote) ids << "newNote";
    if (h.onAppend) ids << "append";
    ids << "word";
    if (h.onCreateReminder) ids << "reminder";
    return ids;
}

UserMessageBubble::UserMessageBubble(const ChatMessage& m, const ChatPalette& p, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("chatUserRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->addSpacing(48);
    row->addStretch(1);
    auto* bubble = new QFrame(this);
    bubble->setObjectName(QStringLiteral("chatUserBubble"));
    bubble->setStyleSheet(QStringLiteral("#chatUserBubble { background: %1; border-radius: 16px; border-top-right-radius: 4px; }")
                              .arg(ChatPalette::css(p.blend(0.06))));
    auto* col = new QVBoxLayout(bubble);
    col->setContentsMargins(12, 8, 12, 8);
    col->setSpacing(4);
    if (!m.contextChips.isEmpty()) {
        auto* chips = new QHBoxLayout;
        chips->setSpacing(4);
        chips->addStretch(1);
        for (const ContextChip& c : m.contextChips) {
            QLabel* badge = label(chipGlyph(c.type) + QLatin1Char(' ') + c.label, p.blend(0.5), 11, bubble);
            badge->setWordWrap(false);
            badge->setStyleSheet(badge->styleSheet() +
                                 QStringLiteral("QLabel { background: %1; border-radius: 5px; padding: 1px 4px; }")
                                     .arg(ChatPalette::css(p.blend(0.06))));
            chips->addWidget(badge);
        }
        col->addLayout(chips);
    }
    if (m.actionType)
        col->addWidget(label(chatActionLabel(*m.actionType), p.font(), 12, bubble, false, 500), 0, Qt::AlignRight);
    for (const ContextChip& c : m.contextChips) {
        if (c.type != ContextChipType::selection || c.content.isEmpty()) continue;
        QLabel* quote = label(cut(c.content, 300), p.font(), 12, bubble, true);
        quote->setTextInteractionFlags(Qt::TextSelectableByMouse);
        quote->setStyleSheet(quote->styleSheet() + QStringLiteral("QLabel { background: %1; border-left: 2.5px solid %2; padding: 4px 6px; }")
                                                       .arg(ChatPalette::css(p.blend(0.04)), ChatPalette::css(p.blend(0.18))));
        col->addWidget(quote);
        break;
    }
    if (!m.content.isEmpty()) {
        auto* text = new ChatTextView(bubble);
        text->setStyleSheet(QStringLiteral("QTextEdit { color: %1; background: transparent; font-size: 14px; font-family: %2; }")
                                .arg(ChatPalette::css(p.font()), kCjkFonts));
        text->setPlainContent(m.content);
        text->setAccessibleName(m.content.left(400));
        // Short questions keep a bubble of their own width; long ones wrap within the row.
        int widest = 0;
        for (const QString& line : m.content.split(QLatin1Char('\n'))) widest = std::max(widest, text->fontMetrics().horizontalAdvance(line));
        text->setMinimumWidth(std::clamp(widest + 16, 40, 280));
        col->addWidget(text);
    }
    bubble->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(bubble, 3);
    nameItem(this, m, m.content);
}

AssistantMessageBubble::AssistantMessageBubble(const ChatMessage& m, const ChatPalette& p, AnswerHandlers handlers,
                                               QWidget* parent)
    : QFrame(parent), h_(std::move(handlers)) {
    setObjectName(QStringLiteral("chatAnswerRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 36, 0);
    row->setSpacing(8);
    const bool connected = h_.connected;
    auto* avatar = new QLabel(QStringLiteral("✦"), this);
    avatar->setFixedSize(28, 28);
    avatar->setAlignment(Qt::AlignCenter);
    const QColor green(0x4C, 0xAF, 0x50);
    avatar->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; font-size: 15px; }")
                              .arg(ChatPalette::css(connected ? ChatPalette::withAlpha(green, 0.85) : p.blend(0.4)),
                                   ChatPalette::css(connected ? ChatPalette::withAlpha(green, 0.12) : p.blend(0.06))));
    avatar->setToolTip(h_.avatarTip);
    row->addWidget(avatar, 0, Qt::AlignTop);
    auto* col = new QVBoxLayout;
    col->setSpacing(6);
    if (m.hasError) {
        auto* box = new QFrame(this);
        box->setObjectName(QStringLiteral("chatErrorBox"));
        box->setStyleSheet(chatFrameStyle(box->objectName(), p.paper(), p.blend(0.12), p.font(), 12));
        auto* l = new QHBoxLayout(box);
        l->addWidget(label(QStringLiteral("⚠"), p.blend(0.45), 16, box));
        const QString error = m.errorMessage.value_or(QStringLiteral("Error"));
        QLabel* text = label(error.isEmpty() ? QStringLiteral("Error") : error, p.font(), 13.5, box);
        text->setObjectName(QStringLiteral("chatErrorText"));
        l->addWidget(text, 1);
        col->addWidget(box);
    } else {
        col->addWidget(buildContent(m, p));
        if (m.isStreaming) {
            QLabel* dots = label(QStringLiteral("● ● ●"), p.blend(0.35), 8, this);
            dots->setObjectName(QStringLiteral("chatStreamingDots"));
            dots->setAccessibleName(localized(QStringLiteral("Answering…"), QStringLiteral("正在回答…")));
            col->addWidget(dots);
        }
        if (QWidget* actions = buildActions(m, p)) col->addWidget(actions);
    }
    row->addLayout(col, 1);
    nameItem(this, m, m.hasError ? m.errorMessage.value_or(QStringLiteral("Error")) : m.content);
}

QWidget* AssistantMessageBubble::buildContent(const ChatMessage& m, const ChatPalette& p) {
    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("chatAnswerBox"));
    box->setStyleSheet(QStringLiteral("#chatAnswerBox { background: %1; border: 1px solid %2; border-radius: 16px; "
                                      "border-top-left-radius: 4px; }")
                           .arg(ChatPalette::css(p.paper()), ChatPalette::css(p.blend(0.08))));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(12, 8, 12, 8);
    col->setSpacing(6);
    const bool done = !m.isStreaming;
    auto header = [&](const QString& en, const QString& zh) { col->addWidget(label(localized(en, zh), p.blend(0.55), 13, box)); };
    auto card = [&](const QString& objectName, const QString& text, const QString& sub, std::function<void()> tap) {
        auto* b = new ChatGlyphButton(text, text, box, true);
        b->setObjectName(objectName);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        if (!sub.isEmpty()) b->setText(text + QLatin1Char('\n') + sub);
        b->setStyleSheet(QStringLiteral("QToolButton { text-align: left; color: %1; background: %2; border: 1px solid %3; "
                                        "border-radius: 8px; padding: 6px; font-size: 13px; }")
                             .arg(ChatPalette::css(p.font()), ChatPalette::css(p.blend(0.03)), ChatPalette::css(p.blend(0.12))));
        b->setHandler(std::move(tap));
        col->addWidget(b);
    };
    if (m.messageType == ChatMessageType::titleSuggestion && done && h_.titleSuggestions && !h_.titleSuggestions->isEmpty()) {
        header(QStringLiteral("Suggested titles for this note:"), QStringLiteral("为这篇笔记建议以下标题："));
        for (const QString& t : *h_.titleSuggestions)
            card(QStringLiteral("chatTitleCard"), t, titleReason(m.content, t).value_or(QString()),
                 h_.onApplyTitle ? std::function<void()>([f = h_.onApplyTitle, t] { f(t); }) : nullptr);
        return box;
    }
    if (m.messageType == ChatMessageType::tagSuggestion && done && h_.tagSuggestions && !h_.tagSuggestions->isEmpty()) {
        header(QStringLiteral("Suggested tags for this note:"), QStringLiteral("为这篇笔记推荐以下标签："));
        for (const TagRecommendationView& t : *h_.tagSuggestions) {
            auto* chip = new QFrame(box);
            chip->setObjectName(QStringLiteral("chatTagChip"));
            const QColor indigo(0x5C, 0x6B, 0xC0);
            chip->setStyleSheet(chatFrameStyle(chip->objectName(), ChatPalette::withAlpha(indigo, 0.06),
                                               ChatPalette::withAlpha(indigo, 0.25), p.font(), 8));
            auto* l = new QHBoxLayout(chip);
            QString line = t.name;
            if (t.isNew) line += QStringLiteral("  NEW");
            if (!t.source.isEmpty()) line += t.source == QStringLiteral("ai") ? QStringLiteral("  AI") : QStringLiteral("  RULE");
            line += QStringLiteral("  %1%").arg(int(t.confidence * 100));
            auto* texts = new QVBoxLayout;
            QLabel* name = label(line, p.font(), 13, chip, false, 600);
            name->setObjectName(QStringLiteral("chatTagLine"));
            texts->addWidget(name);
            if (t.reason && !t.reason->isEmpty()) texts->addWidget(label(*t.reason, p.blend(0.45), 10, chip));
            l->addLayout(texts, 1);
            auto* yes = new ChatGlyphButton(QStringLiteral("✓"), localized(QStringLiteral("Add tag "), QStringLiteral("添加标签 ")) + t.name, chip, true);
            auto* no = new ChatGlyphButton(QStringLiteral("✕"), localized(QStringLiteral("Reject tag "), QStringLiteral("拒绝标签 ")) + t.name, chip, true);
            yes->setHandler(h_.onConfirmTag ? std::function<void()>([f = h_.onConfirmTag, id = t.tagId] { f(id); }) : nullptr);
            no->setHandler(h_.onRejectTag ? std::function<void()>([f = h_.onRejectTag, id = t.tagId] { f(id); }) : nullptr);
            l->addWidget(yes);
            l->addWidget(no);
            col->addWidget(chip);
        }
        return box;
    }
    if (m.messageType == ChatMessageType::relatedNotes && done && h_.relatedNotes && !h_.relatedNotes->isEmpty()) {
        header(QStringLiteral("AI Related Notes"), QStringLiteral("AI 关联推荐"));
        for (const RelatedNoteView& n : *h_.relatedNotes)
            card(QStringLiteral("chatRelatedRow"),
                 QStringLiteral("📄 %1   %2%").arg(n.title.isEmpty() ? QStringLiteral("—") : n.title).arg(std::lround(n.score * 100)),
                 QString(), h_.onOpenNote ? std::function<void()>([f = h_.onOpenNote, id = n.noteId] { f(id); }) : nullptr);
        return box;
    }
    text_ = new ChatTextView(box);
    text_->setObjectName(QStringLiteral("chatAnswerText"));
    text_->setStyleSheet(QStringLiteral("QTextEdit { color: %1; background: transparent; font-size: 14px; font-family: %2; }")
                             .arg(ChatPalette::css(p.font()), kCjkFonts));
    if (m.isStreaming)
        text_->setPlainContent(m.content);
    else
        text_->setMarkdownContent(m.content);
    text_->setAccessibleName(m.content.left(400));
    col->addWidget(text_);
    return box;
}

QWidget* AssistantMessageBubble::buildActions(const ChatMessage& m, const ChatPalette& p) {
    const QStringList ids = answerActionIds(m, h_);
    if (ids.isEmpty()) return nullptr;
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("chatAnswerActions"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    struct Spec {
        QString id, glyph, en, zh;
        std::function<void()> run;
    };
    const QList<Spec> specs = {
        {"applyTemplate", "🪄", "Apply to Note", "应用到笔记", h_.onApplyTemplate},
        {"insert", "📋", "Insert", "插入到笔记", h_.onInsert},
        {"replace", "⇄", "Replace", "替换选区", h_.onReplace},
        {"copy", "❐", "Copy", "复制", h_.onCopy},
        {"newNote", "📝", "New Note with Content", "新建笔记并写入", h_.onNewNote},
        {"append", "➕", "Append to Note", "追加到笔记", h_.onAppend},
        {"word", "W", "Word", "Word", h_.onExportWord},
        {"reminder", "⏰", "Create Reminder", "创建提醒", h_.onCreateReminder},
    };
    for (const QString& id : ids)
        for (const Spec& s : specs) {
            if (s.id != id) continue;
            const QString tip = localized(s.en, s.zh);
            auto* b = new ChatGlyphButton(id == QStringLiteral("applyTemplate") ? s.glyph + QLatin1Char(' ') + tip : s.glyph, tip, bar, true);
            b->setObjectName(QStringLiteral("chatAction_") + id);
            const QColor c = id == QStringLiteral("applyTemplate") ? p.answerAccent() : p.blend(0.4);
            b->setStyleSheet(id == QStringLiteral("applyTemplate")
                                 ? QStringLiteral("QToolButton { color: %1; background: %2; border: 1px solid %3; border-radius: 8px; "
                                                  "font-size: 12.5px; font-weight: 600; padding: 3px 8px; }")
                                       .arg(ChatPalette::css(c), ChatPalette::css(ChatPalette::withAlpha(c, 0.12)),
                                            ChatPalette::css(ChatPalette::withAlpha(c, 0.25)))
                                 : QStringLiteral("QToolButton { color: %1; border: none; border-radius: 6px; padding: 6px; font-size: 15px; }"
                                                  "QToolButton:focus { border: 1px solid %2; }")
                                       .arg(ChatPalette::css(c), ChatPalette::css(p.blend(0.5))));
            // Insert, Copy and Word are always drawn; without a handler they do nothing.
            std::function<void()> run = s.run;
            b->setHandler(run ? run : std::function<void()>([] {}));
            row->addWidget(b);
        }
    row->addStretch(1);
    return bar;
}

ToolMessageBubble::ToolMessageBubble(const ChatMessage& m, const ChatPalette& p, std::function<void()> onUndo, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("chatToolCard"));
    const bool result = m.messageType == ChatMessageType::toolResult;
    const QColor kind = result ? (m.hasError ? QColor(0xD3, 0x2F, 0x2F) : QColor(0x3F, 0x51, 0xB5)) : p.blend(0.5);
    setStyleSheet(chatFrameStyle(objectName(), ChatPalette::withAlpha(kind, 0.08), ChatPalette::withAlpha(kind, 0.2), p.font(), 8));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    // The agent's call lines carry their own wrench.
    if (result || !m.content.startsWith(QStringLiteral("🔧")))
        row->addWidget(label(result ? (m.hasError ? QStringLiteral("⚠") : QStringLiteral("✔")) : QStringLiteral("🔧"), kind, 14, this), 0,
                       Qt::AlignTop);
    QLabel* text = label(m.content, ChatPalette::withAlpha(p.font(), 0.75), 12, this);
    text->setMaximumHeight(text->fontMetrics().lineSpacing() * 3 + 4);
    row->addWidget(text, 1);
    if (result && onUndo) {
        auto* undo = new ChatGlyphButton(QStringLiteral("↶ ") + localized(QStringLiteral("Undo"), QStringLiteral("撤销")),
                                         localized(QStringLiteral("Undo"), QStringLiteral("撤销")), this, true);
        undo->setObjectName(QStringLiteral("chatToolUndo"));
        undo->setHandler(std::move(onUndo));
        row->addWidget(undo);
    }
    nameItem(this, m, m.content);
}

SystemNoticeLine::SystemNoticeLine(const ChatMessage& m, const ChatPalette& p, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("chatSystemLine"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 4, 14, 4);
    if (m.content.isEmpty()) {
        row->setContentsMargins(0, 0, 0, 0);
        setFixedHeight(0);
        return;
    }
    row->addWidget(label(m.content, p.blend(0.4), 12.5, this, true));
    nameItem(this, m, m.content);
}

}  // namespace skerrow
