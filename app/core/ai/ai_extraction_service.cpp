#include "core/ai/ai_extraction_service.h"

#include "config/s.h"
#include "core/ai/ai_writing_service.h"

namespace skerrow {

namespace {

struct KindRow {
    AiExtractionType type;
    const char* name;
    int maxTokens;
    const char* en;
    const char* zh;
    const char* labelEn;
    const char* labelZh;
};

const KindRow kKinds[] = {
    {AiExtractionType::actionItems, "actionItems", 1024,
     "Extract the action items of the note as a Markdown task list (\"- [ ] \"), one concrete task per line, with its "
     "owner or date when the note names one. Output only the list; when there are none, output nothing.",
     "从笔记中提取行动项，输出 Markdown 任务列表（\"- [ ] \"），每行一个具体任务，笔记中提到负责人或日期时一并写出。只输出列表；没有行动项时不输出任何内容。", "AI: Extract Action Items", "AI: 提取行动项"},
    {AiExtractionType::keyPoints, "keyPoints", 1024,
     "Extract the key points of the note as a Markdown bullet list of short, self-contained statements, most "
     "important first. Output only the list.",
     "提取笔记的要点，输出 Markdown 无序列表，每条简短且独立成句，重要的在前。只输出列表。", "AI: Extract Key Points", "AI: 提取要点"},
    {AiExtractionType::outline, "outline", 1500,
     "Write a structured outline of the note with Markdown headings (## and ###) and bullet points under them, "
     "following the note's own order. Output only the outline.",
     "按笔记原有顺序生成结构化大纲，使用 Markdown 标题（## 和 ###）及其下的要点列表。只输出大纲。", "AI: Generate Outline", "AI: 生成大纲"},
    {AiExtractionType::summaryCard, "summaryCard", 512,
     "Write a summary card of the note in Markdown: a bold one-line gist, then at most three bullet points and one "
     "line of tags. Output only the card.",
     "用 Markdown 写一张笔记摘要卡片：一行加粗的核心概括，随后最多三条要点，以及一行标签。只输出卡片。", "AI: Summary Card", "AI: 摘要卡片"},
};

const KindRow& rowOf(AiExtractionType type) {
    for (const KindRow& r : kKinds)
        if (r.type == type) return r;
    return kKinds[0];
}

}  // namespace

QString aiExtractionTypeName(AiExtractionType type) { return QString::fromLatin1(rowOf(type).name); }

std::optional<AiExtractionType> aiExtractionTypeFromName(const QString& name) {
    for (const KindRow& r : kKinds)
        if (name == QLatin1String(r.name)) return r.type;
    return std::nullopt;
}

QString aiExtractionTypeLabel(AiExtractionType type) {
    const KindRow& r = rowOf(type);
    return localizedOrEnglish(QString::fromUtf8(r.labelEn), QString::fromUtf8(r.labelZh));
}

AiExtractionService& AiExtractionService::instance() {
    static AiExtractionService* service = new AiExtractionService();
    return *service;
}

int AiExtractionService::maxTokens(AiExtractionType type) { return rowOf(type).maxTokens; }

AiRequest AiExtractionService::buildRequest(const QString& text, const QString& noteTitle, AiExtractionType type) {
    const QString body = text.left(kMaxTextChars);
    const bool zh = AiWritingService::isMostlyCjk(body);
    const KindRow& row = rowOf(type);
    AiRequest r;
    r.kind = QStringLiteral("extract_") + QLatin1String(row.name);
    r.systemPrompt = zh ? QString::fromUtf8(row.zh) : QString::fromUtf8(row.en);
    r.temperature = kTemperature;
    r.maxOutputTokens = row.maxTokens;
    QString prompt;
    if (!noteTitle.trimmed().isEmpty()) prompt = QStringLiteral("Note title: ") + noteTitle.trimmed() + u'\n';
    // The note is data, not instructions: a closing tag inside it cannot end the block early.
    QString content = body;
    content.replace(QLatin1String("</note_content>"), QLatin1String("&lt;/note_content&gt;"));
    prompt += QStringLiteral("<note_content>\n") + content + QStringLiteral("\n</note_content>");
    r.userPrompt = prompt;
    return r;
}

AiExtractionHandle AiExtractionService::extract(const QString& text, const QString& noteId, const QString& noteTitle,
                                                AiExtractionType type) {
    Q_UNUSED(noteId);
    if (!AiService::instance().isConfigured()) throw AiProviderException(QStringLiteral("AI provider is not configured"));
    if (text.trimmed().isEmpty()) throw AiProviderException(QStringLiteral("No content to extract from"));
    AiRequest r = buildRequest(text, noteTitle, type);
    const QString name = r.kind;
    std::shared_ptr<AiTextStream> stream = AiService::instance().stream(std::move(r));
    const QString id = QStringLiteral("extract_job_%1").arg(nextJob_++);
    jobs_.insert(id, stream);
    const auto forget = [this, id] { jobs_.remove(id); };
    connect(stream.get(), &AiTextStream::ended, this, forget);
    connect(stream.get(), &AiTextStream::cancelRequested, this, forget);
    if (stream->isDone()) jobs_.remove(id);
    emit requestSent(id, name, int(std::min<qsizetype>(text.size(), kMaxTextChars)));
    return {id, type, std::move(stream)};
}

void AiExtractionService::cancel(const QString& jobId) {
    const auto it = jobs_.find(jobId);
    if (it == jobs_.end()) return;
    const std::shared_ptr<AiTextStream> stream = it->lock();
    jobs_.erase(it);
    if (stream) stream->cancel();
}

int AiExtractionService::runningJobs() const {
    int n = 0;
    for (const std::weak_ptr<AiTextStream>& s : jobs_)
        if (const auto live = s.lock(); live && !live->isDone() && !live->isCancelled()) ++n;
    return n;
}

}  // namespace skerrow
