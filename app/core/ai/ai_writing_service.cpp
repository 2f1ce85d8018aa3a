#include "core/ai/ai_writing_service.h"

#include "config/s.h"

namespace skerrow {

namespace {

struct ActionRow {
    AiWritingAction action;
    const char* name;
    const char* en;
    const char* zh;
};

const ActionRow kActions[] = {
    {AiWritingAction::continueWriting, "continueWriting", "Continue Writing", "续写"},
    {AiWritingAction::rewrite, "rewrite", "Rewrite", "改写"},
    {AiWritingAction::translate, "translate", "Translate", "翻译"},
    {AiWritingAction::summarize, "summarize", "Summarize", "总结"},
    {AiWritingAction::explain, "explain", "Explain", "解释"},
    {AiWritingAction::custom, "custom", "Custom Instruction", "自定义指令"},
};

struct LanguageRow {
    AiTranslateLanguage language;
    const char* code;
    const char* en;
    const char* zh;
};

const LanguageRow kLanguages[] = {
    {AiTranslateLanguage::chinese, "zh", "Chinese", "中文"},  {AiTranslateLanguage::english, "en", "English", "英语"},
    {AiTranslateLanguage::japanese, "ja", "Japanese", "日语"}, {AiTranslateLanguage::korean, "ko", "Korean", "韩语"},
    {AiTranslateLanguage::french, "fr", "French", "法语"},     {AiTranslateLanguage::spanish, "es", "Spanish", "西班牙语"},
};

const ActionRow& rowOf(AiWritingAction action) {
    for (const ActionRow& r : kActions)
        if (r.action == action) return r;
    return kActions[0];
}

const LanguageRow& rowOf(AiTranslateLanguage language) {
    for (const LanguageRow& r : kLanguages)
        if (r.language == language) return r;
    return kLanguages[0];
}

bool isCjk(char32_t c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x3040 && c <= 0x30FF) ||
           (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0x1100 && c <= 0x11FF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x20000 && c <= 0x2FA1F);
}

// The title as an attribute value: the characters that would end or break it escaped.
QString attributeText(QString text) {
    return text.replace(u'&', QLatin1String("&amp;"))
        .replace(u'"', QLatin1String("&quot;"))
        .replace(u'<', QLatin1String("&lt;"))
        .replace(u'>', QLatin1String("&gt;"))
        .replace(u'\n', u' ');
}

QString noteContext(const QString& title) {
    if (title.trimmed().isEmpty()) return {};
    return QStringLiteral("<note_context title=\"%1\"/>\n\n").arg(attributeText(title));
}

const char* kCompletionEn =
    "You are an intelligent text completion engine. Predict what the user will type next.\nRules:\n1. Output ONLY "
    "the predicted continuation, do NOT repeat existing text.\n2. Match the tone and style of the context.\n3. Keep it "
    "short (1-2 sentences max).\n4. No explanations, labels, or formatting instructions.";
const char* kCompletionZh =
    "你是一个智能文本补全引擎。预测用户接下来会输入的内容。\n规则：\n1. 只输出预测的续写文本，不要重复已有内容。\n2. "
    "保持与上下文一致的语气和风格。\n3. 输出简短（1-2句话即可）。\n4. 不要添加任何解释、标记或格式说明。";

QString languageName(AiTranslateLanguage language) { return QString::fromUtf8(rowOf(language).en); }

}  // namespace

QString aiWritingActionName(AiWritingAction action) { return QString::fromLatin1(rowOf(action).name); }

std::optional<AiWritingAction> aiWritingActionFromName(const QString& name) {
    for (const ActionRow& r : kActions)
        if (name == QLatin1String(r.name)) return r.action;
    if (name == QLatin1String("customInstruction")) return AiWritingAction::custom;
    return std::nullopt;
}

QString aiWritingActionLabel(AiWritingAction action) {
    const ActionRow& r = rowOf(action);
    return localizedOrEnglish(QString::fromUtf8(r.en), QString::fromUtf8(r.zh));
}

QString aiTranslateLanguageCode(AiTranslateLanguage language) { return QString::fromLatin1(rowOf(language).code); }

QString aiTranslateLanguageLabel(AiTranslateLanguage language) {
    const LanguageRow& r = rowOf(language);
    return localizedOrEnglish(QString::fromUtf8(r.en), QString::fromUtf8(r.zh));
}

const std::vector<AiTranslateLanguage>& aiTranslateLanguages() {
    static const std::vector<AiTranslateLanguage> all = [] {
        std::vector<AiTranslateLanguage> out;
        for (const LanguageRow& r : kLanguages) out.push_back(r.language);
        return out;
    }();
    return all;
}

AiWritingService& AiWritingService::instance() {
    static AiWritingService service;
    return service;
}

std::optional<AiTranslateLanguage> AiWritingService::langFromCode(const QString& code) {
    const QString c = code.trimmed().toLower();
    if (c.isEmpty()) return std::nullopt;
    for (const LanguageRow& r : kLanguages)
        if (c == QLatin1String(r.code)) return r.language;
    return std::nullopt;
}

bool AiWritingService::isMostlyCjk(const QString& text) {
    int letters = 0, cjk = 0;
    for (const char32_t c : text.toUcs4()) {
        if (isCjk(c)) {
            ++cjk;
            ++letters;
        } else if (QChar::isLetter(c)) {
            ++letters;
        }
    }
    return letters > 0 && cjk * 2 > letters;
}

AiRequest AiWritingService::buildCompletionRequest(const QString& context, const QString& noteTitle) {
    const QString kept = context.size() > kCompletionContextChars ? context.right(kCompletionContextChars) : context;
    AiRequest r;
    r.kind = QStringLiteral("ghost_text");
    r.systemPrompt = QString::fromUtf8(isMostlyCjk(kept) ? kCompletionZh : kCompletionEn);
    r.userPrompt = noteContext(noteTitle) + QStringLiteral("Complete the following text:\n\n") + kept;
    r.temperature = kCompletionTemperature;
    r.maxOutputTokens = kCompletionLimit;
    return r;
}

AiRequest AiWritingService::buildActionRequest(AiWritingAction action, const QString& noteTitle, const QString& text,
                                               const AiWritingOptions& options) {
    const QString body = text.left(kMaxRequestChars);
    const bool zh = isMostlyCjk(body);
    const AiTranslateLanguage target =
        options.targetLanguage.value_or(zh ? AiTranslateLanguage::english : AiTranslateLanguage::chinese);
    QString task;
    switch (action) {
    case AiWritingAction::continueWriting:
        task = zh ? QStringLiteral("请从文本结尾处自然地续写，保持语气、风格和语言一致。只输出续写的部分。")
                  : QStringLiteral("Continue the text naturally from where it ends, in the same tone, style and "
                                   "language. Output only the continuation.");
        break;
    case AiWritingAction::rewrite:
        task = zh ? QStringLiteral("请改写以下文本，使其更清晰、简洁、通顺，保持原意和原语言。只输出改写后的文本。")
                  : QStringLiteral("Rewrite the text for clarity, concision and style, keeping its meaning and its "
                                   "language. Output only the rewritten text.");
        break;
    case AiWritingAction::translate:
        task = QStringLiteral("Translate the text into %1. Output only the translation.").arg(languageName(target));
        break;
    case AiWritingAction::summarize:
        task = zh ? QStringLiteral("请用原文的语言简明地总结以下文本。只输出总结。")
                  : QStringLiteral("Summarise the text concisely in its own language. Output only the summary.");
        break;
    case AiWritingAction::explain:
        task = zh ? QStringLiteral("请用更简单易懂的语言解释以下文本。")
                  : QStringLiteral("Explain the text in simpler language.");
        break;
    case AiWritingAction::custom:
        task = (zh ? QStringLiteral("请按照用户的指令处理以下文本。指令：") : QStringLiteral("Apply the user's instruction to the text. Instruction: ")) +
               options.customInstruction;
        break;
    }
    AiRequest r;
    r.kind = aiWritingActionName(action);
    r.systemPrompt = zh ? QStringLiteral("你是一个写作助手，帮助用户处理笔记中的文本。不要添加解释或前言。")
                        : QStringLiteral("You are a writing assistant working on the text of a note. Add no "
                                         "explanations or preamble unless asked to explain.");
    r.userPrompt = noteContext(noteTitle) + task + QStringLiteral("\n\n<text>\n") + body + QStringLiteral("\n</text>");
    return r;
}

AiWritingHandle AiWritingService::start(AiRequest request, const QString& name, int textLength) {
    // Raises when no provider is configured, before any job exists.
    std::shared_ptr<AiTextStream> stream = AiService::instance().stream(std::move(request));
    const QString id = QStringLiteral("ai_job_%1").arg(nextJob_++);
    jobs_.insert(id, stream);
    const auto forget = [this, id] { jobs_.remove(id); };
    connect(stream.get(), &AiTextStream::ended, this, forget);
    connect(stream.get(), &AiTextStream::cancelRequested, this, forget);
    if (stream->isDone()) jobs_.remove(id);
    emit requestSent(id, name, textLength);
    return {id, std::move(stream)};
}

AiWritingHandle AiWritingService::requestCompletion(const QString& context, const QString& noteId,
                                                    const QString& noteTitle) {
    Q_UNUSED(noteId);
    if (!AiService::instance().isConfigured()) throw AiProviderException(QStringLiteral("AI provider is not configured"));
    if (context.trimmed().isEmpty()) throw AiProviderException(QStringLiteral("No context for completion"));
    AiRequest r = buildCompletionRequest(context, noteTitle);
    const int length = int(std::min<qsizetype>(context.size(), kCompletionContextChars));
    return start(std::move(r), QStringLiteral("ghost_text"), length);
}

AiWritingHandle AiWritingService::request(AiWritingAction action, const QString& noteId, const QString& noteTitle,
                                          const QString& text, const AiWritingOptions& options) {
    Q_UNUSED(noteId);
    if (!AiService::instance().isConfigured()) throw AiProviderException(QStringLiteral("AI provider is not configured"));
    if (text.trimmed().isEmpty() && action != AiWritingAction::continueWriting)
        throw AiProviderException(QStringLiteral("No text selected"));
    AiRequest r = buildActionRequest(action, noteTitle, text, options);
    return start(std::move(r), aiWritingActionName(action), int(std::min<qsizetype>(text.size(), kMaxRequestChars)));
}

AiWritingHandle AiWritingService::requestWithHistory(AiWritingAction action, const QString& question,
                                                     const std::vector<AiConversationTurn>& conversation) {
    if (!AiService::instance().isConfigured()) throw AiProviderException(QStringLiteral("AI provider is not configured"));
    QString transcript;
    for (const AiConversationTurn& t : conversation)
        transcript += (t.fromUser ? QStringLiteral("User: ") : QStringLiteral("Assistant: ")) + t.text + u'\n';
    AiRequest r;
    r.kind = aiWritingActionName(action) + QStringLiteral("_followup");
    r.systemPrompt = QStringLiteral("You are a writing assistant. Answer the follow-up about your earlier answer; "
                                    "when asked for a new version, output only that version.");
    r.userPrompt = QStringLiteral("<conversation>\n") + transcript.left(kMaxRequestChars) +
                   QStringLiteral("</conversation>\n\nUser: ") + question;
    const QString name = r.kind;
    return start(std::move(r), name, int(question.size()));
}

int AiWritingService::runningJobs() const {
    int n = 0;
    for (const std::weak_ptr<AiTextStream>& s : jobs_)
        if (const auto live = s.lock(); live && !live->isDone() && !live->isCancelled()) ++n;
    return n;
}

void AiWritingService::cancel(const QString& jobId) {
    const auto it = jobs_.find(jobId);
    if (it == jobs_.end()) return;
    const std::shared_ptr<AiTextStream> stream = it->lock();
    jobs_.erase(it);
    if (stream) stream->cancel();
}

}  // namespace skerrow
