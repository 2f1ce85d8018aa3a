#include "core/tags/ai_tag_provider.h"

#include "core/ai/ai_service.h"
#include "core/tags/tag_service_v2.h"
#include "utils/cjk_text.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace skerrow {

namespace {

const QString kLog = QStringLiteral("ai");
const QString kAiSuggestion = QStringLiteral("AI suggestion");
constexpr int kMinContent = 20;
constexpr int kMaxNameLength = 60;

QString utf8(const char* text) { return QString::fromUtf8(text); }

const QRegularExpression& validNamePattern() {
    static const QRegularExpression re(QStringLiteral(R"(^[\p{L}\p{N}\s\-_/]{1,60}$)"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

bool validTagName(const QString& name) { return validNamePattern().match(name).hasMatch(); }

// A line that is a Markdown heading: 1 to 6 "#" and then white space.
bool isHeadingLine(QStringView line) {
    qsizetype n = 0;
    while (n < line.size() && line[n] == u'#') ++n;
    return n >= 1 && n <= 6 && n < line.size() && line[n].isSpace();
}

struct Proposal {
    QString name;
    double confidence;
    QString reason;
    bool plain;
};

// What one reply has turned into so far.
class Collector {
public:
    Collector(const AiTagProvider::Library& library, int limit, QString model, const QStringList& onNote)
        : library_(library), limit_(limit), model_(std::move(model)) {
        for (const QString& t : onNote) {
            onNote_.insert(t);
            onNote_.insert(t.toLower());
        }
    }

    bool full() const { return out_.size() >= limit_; }
    // False when the lowercased name came before in this reply.
    bool markSeen(const QString& lower) {
        if (seen_.contains(lower)) return false;
        seen_.insert(lower);
        return true;
    }

    void add(const Proposal& p) {
        const QString lower = p.name.toLower();
        std::optional<QString> id;
        QString matchedKey;
        if (const QString* exact = library_.find(lower)) {
            id = *exact;
            matchedKey = lower;
        } else if (auto fuzzy = fuzzyMatch(lower)) {
            id = fuzzy->second;
            matchedKey = fuzzy->first;
        }
        // A tag the note has is not offered again, whatever the AI was told.
        if (onNote_.contains(lower) || (id && (onNote_.contains(*id) || onNote_.contains(matchedKey)))) return;
        TagRecommendation r;
        r.source = QStringLiteral("ai");
        if (id) {
            r.tagId = *id;
        } else {
            r.tagId = p.name;
            r.suggestedName = p.name;
        }
        r.confidence = p.plain ? (id ? 0.7 : 0.6) : p.confidence;
        r.reasons = {p.reason.isEmpty() ? kAiSuggestion : p.reason};
        r.evidence["provider"] = "ai";
        r.evidence["model"] = json::str(model_);
        if (p.plain) r.evidence["parse_mode"] = "plain_text";
        out_.push_back(std::move(r));
    }

    QList<TagRecommendation> sorted() {
        std::stable_sort(out_.begin(), out_.end(), [](const TagRecommendation& a, const TagRecommendation& b) {
            return a.confidence > b.confidence;
        });
        return out_;
    }
    int count() const { return int(out_.size()); }

private:
    // The shortest library name holding the proposal, else the shortest one the proposal holds.
    std::optional<std::pair<QString, QString>> fuzzyMatch(const QString& lower) const {
        const std::pair<QString, QString>* best = nullptr;
        for (const auto& e : library_)
            if (e.first != lower && e.first.contains(lower) && (!best || e.first.size() < best->first.size()))
                best = &e;
        if (!best)
            for (const auto& e : library_)
                if (e.first != lower && lower.contains(e.first) && (!best || e.first.size() < best->first.size()))
                    best = &e;
        if (!best) return std::nullopt;
        return *best;
    }

    const AiTagProvider::Library& library_;
    int limit_;
    QString model_;
    QSet<QString> onNote_;
    QSet<QString> seen_;
    QList<TagRecommendation> out_;
};

// Where the JSON of a reply is: the whole text, a fenced block, the outermost brackets or braces.
QString locateJson(const QString& reply) {
    const QString text = reply.trimmed();
    if (text.startsWith(u'[') || text.startsWith(u'{')) return text;
    static const QRegularExpression fence(QStringLiteral(R"(```(?:json)?\s*\n?([\s\S]*?)\n?```)"));
    if (const auto m = fence.match(text); m.hasMatch()) return m.captured(1).trimmed();
    for (const auto& [open, close] : {std::pair{u'[', u']'}, std::pair{u'{', u'}'}}) {
        const qsizetype first = text.indexOf(open);
        const qsizetype last = text.lastIndexOf(close);
        if (first >= 0 && first < last) return text.mid(first, last - first + 1);
    }
    return text;
}

std::optional<QString> nameOf(const json::Object& o) {
    for (const char* key : {"name", "tag", "label", "tag_name", "tagName", "标签", "标签名", "Name", "Tag"}) {
        const auto it = o.find(key);
        if (it == o.end() || !it->value().is_string()) continue;
        const QString name = json::toQString(it->value().get_string()).trimmed();
        if (!name.isEmpty()) return name;
    }
    return std::nullopt;
}

// A number above 1.5, or any text with "%", is a percentage; the result lies in 0.1 .. 1.0.
double confidenceOf(const json::Object& o) {
    for (const char* key : {"confidence", "score", "conf", "置信度"}) {
        const auto it = o.find(key);
        if (it == o.end()) continue;
        double v = 0;
        bool percent = false;
        if (const auto n = json::numberValue(it->value())) {
            v = *n;
        } else if (it->value().is_string()) {
            QString t = json::toQString(it->value().get_string());
            percent = t.contains(u'%');
            t.remove(u'%');
            bool ok = false;
            v = t.trimmed().toDouble(&ok);
            if (!ok) continue;
        } else {
            continue;
        }
        if (!std::isfinite(v)) continue;
        if (percent || v > 1.5) v /= 100;
        return std::clamp(v, 0.1, 1.0);
    }
    return 0.7;
}

QString reasonOf(const json::Object& o) {
    for (const char* key : {"reason", "理由"}) {
        const auto it = o.find(key);
        if (it == o.end()) continue;
        if (!it->value().is_string()) throw TypeError(QStringLiteral("the reason of a proposed tag is not a text"));
        return json::toQString(it->value().get_string()).trimmed();
    }
    return {};
}

// The elements of a decoded reply: a list, one object, or an object holding "tags".
const json::Array* elementsOf(const json::Value& doc, json::Array& single) {
    if (doc.is_array()) return &doc.get_array();
    if (!doc.is_object()) return nullptr;
    const json::Object& o = doc.get_object();
    if (!nameOf(o))
        if (const json::Array* tags = json::optArray(o, "tags")) return tags;
    single.push_back(doc);
    return &single;
}

void readJson(const QString& reply, Collector& c) {
    json::Value doc;
    try {
        doc = json::parse(locateJson(reply));
    } catch (const std::exception&) {
        // The reply is about the note: only its size goes to the log.
        log::info(kLog, QStringLiteral("[AiTagProvider] JSON parse failed, trying plain text: a reply of %1 characters")
                            .arg(reply.size()));
        return;
    }
    json::Array single;
    const json::Array* elements = elementsOf(doc, single);
    if (!elements) return;
    for (const json::Value& v : *elements) {
        if (c.full()) break;
        if (!v.is_object()) continue;
        const json::Object& o = v.get_object();
        const std::optional<QString> name = nameOf(o);
        if (!name || name->size() > kMaxNameLength || !validTagName(*name)) continue;
        const double confidence = confidenceOf(o);
        const QString reason = reasonOf(o);
        if (!c.markSeen(name->toLower())) continue;
        c.add({*name, confidence, reason, false});
    }
}

// Quotes, emphasis and trailing punctuation off, then a leading "#"; nothing for what is left
// shorter than 2 or not a tag name.
std::optional<QString> cleanTagName(const QString& raw) {
    static const QString lead = QStringLiteral("\"'*_`");
    static const QString trail = QStringLiteral("\"'*_`.,;:!?");
    qsizetype from = 0, to = raw.size();
    while (from < to && lead.contains(raw[from])) ++from;
    while (to > from && trail.contains(raw[to - 1])) --to;
    QString name = raw.mid(from, to - from).trimmed();
    qsizetype hashes = 0;
    while (hashes < name.size() && name[hashes] == u'#') ++hashes;
    if (hashes > 0) {
        qsizetype at = hashes;
        while (at < name.size() && name[at].isSpace()) ++at;
        name = name.mid(at);
    }
    if (name.size() < 2 || name.size() > kMaxNameLength || !validTagName(name)) return std::nullopt;
    return name;
}

void addPlain(const QString& raw, Collector& c) {
    const std::optional<QString> name = cleanTagName(raw.trimmed());
    if (!name || c.full()) return;
    if (!c.markSeen(name->toLower())) return;
    c.add({*name, 0, QString(), true});
}

void readPlainText(const QString& reply, Collector& c) {
    static const QRegularExpression item(QStringLiteral(R"((?:^|\n)\s*(?:[-*•]|\d+[.)])\s*(.+))"),
                                         QRegularExpression::MultilineOption);
    QStringList items;
    for (auto it = item.globalMatch(reply); it.hasNext();) items << it.next().captured(1).trimmed();
    if (!items.isEmpty()) {
        for (const QString& i : items) addPlain(i, c);
    } else {
        if (reply.contains(u',')) {
            for (const QString& part : reply.split(u',')) addPlain(part, c);
        }
        if (c.count() == 0) {
            QStringList lines;
            for (const QString& l : reply.split(u'\n'))
                if (!l.trimmed().isEmpty()) lines << l;
            if (lines.size() >= 2 && lines.size() <= 10)
                for (const QString& l : lines) addPlain(l, c);
        }
    }
    if (c.count() > 0)
        log::info(kLog, QStringLiteral("[AiTagProvider] Plain text fallback parsed %1 tags").arg(c.count()));
}

}  // namespace

AiTagProvider::Mode AiTagProvider::modeFor(AiProviderType kind) {
    return kind == AiProviderType::openaiCompatible || kind == AiProviderType::anthropic ? Mode::cloud : Mode::local;
}

AiTagProvider::ModeSettings AiTagProvider::settingsOf(Mode mode) {
    return mode == Mode::cloud ? ModeSettings{4000, 8, 0.3, 512} : ModeSettings{2000, 5, 0.2, 256};
}

QString AiTagProvider::summarizeContent(const QString& text, int budget) {
    if (text.size() <= budget) return text;
    QString out;
    out.reserve(budget + 8);
    bool any = false;
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0) end = text.size();
        const QStringView line = QStringView(text).mid(start, end - start);
        if (isHeadingLine(line)) {
            if (any) out += u'\n';
            out += line;
            any = true;
        }
        start = end + 1;
    }
    if (any) out += QStringLiteral("\n\n");
    // An outline longer than the budget is all that fits.
    if (out.size() >= budget) return out.left(budget);
    const qsizetype remaining = budget - out.size();
    const qsizetype head = qsizetype(double(remaining) * 0.7);
    const qsizetype tail = remaining - head;
    out += QStringView(text).left(std::min<qsizetype>(head, text.size()));
    if (tail > 100 && text.size() > remaining) {
        out += QStringLiteral("\n...\n");
        out += QStringView(text).right(tail);
    }
    return out;
}

std::optional<AiTagProvider::Language> AiTagProvider::libraryLanguage(const QStringList& names) {
    if (names.size() < 3) return std::nullopt;
    qsizetype cjk = 0;
    for (const QString& n : names) cjk += isCjkDominant(n);
    // At least 70 %, in whole numbers.
    if (cjk * 10 >= names.size() * 7) return Language::chinese;
    if ((names.size() - cjk) * 10 >= names.size() * 7) return Language::english;
    return std::nullopt;
}

QString AiTagProvider::systemPrompt(Mode mode, const PromptInputs& in) {
    const bool zh = in.language == Language::chinese;
    const QString libraryList = in.libraryNames.join(QStringLiteral(", "));
    const QString noteList = in.existingNames.join(QStringLiteral(", "));
    QStringList lines;
    if (mode == Mode::local) {
        const QString max = QString::number(settingsOf(Mode::local).maxResults);
        if (zh) {
            lines << utf8("为笔记建议标签。返回 JSON 数组。") << utf8("格式：[{\"name\": \"标签名\"}]")
                  << utf8("最多") + max + utf8("个。必须优先使用已有标签原名。");
            if (in.languageFromLibrary) lines << utf8("标签名用中文。");
            if (!in.libraryNames.isEmpty()) lines << utf8("【必须优先使用】已有标签：") + libraryList;
            if (!in.existingNames.isEmpty()) lines << utf8("已有（跳过）：") + noteList;
        } else {
            lines << utf8("Suggest tags for a note. Return a JSON array.") << utf8("Format: [{\"name\": \"tag name\"}]")
                  << utf8("Max ") + max + utf8(" tags. MUST use existing tags by exact name.");
            if (in.languageFromLibrary) lines << utf8("Tag names in English.");
            if (!in.libraryNames.isEmpty()) lines << utf8("【MUST prefer】Existing tags: ") + libraryList;
            if (!in.existingNames.isEmpty()) lines << utf8("Skip: ") + noteList;
        }
        return lines.join(u'\n');
    }
    if (zh) {
        lines << utf8("你是一个笔记标签助手。分析笔记内容并建议相关标签。") << QString() << utf8("规则：")
              << utf8("1. 只返回 JSON 数组，不要输出其他文本。")
              << utf8("2. 每个对象格式：{\"name\": \"标签名\", \"confidence\": 0.0-1.0, \"reason\": \"简短理由\"}")
              << utf8("3. 最多建议 8 个标签。")
              << utf8(
                     "4. "
                     "必须优先使用标签库中已有的标签（精确使用原名，不要改写或缩略）。只有当没有任何已有标签匹配时，才"
                     "可创建新标签。")
              << utf8("5. 标签名应简洁（1-4个词）。") << utf8("6. 不要重复已分配给此笔记的标签。")
              << utf8("7. 置信度：0.9+ = 非常相关，0.7-0.9 = 相关，0.5-0.7 = 可能相关。")
              << (in.languageFromLibrary ? utf8("8. 标签名必须使用中文，与标签库的语言保持一致。")
                                         : utf8("8. 用与笔记内容相同的语言回复。"));
        if (!in.libraryNames.isEmpty())
            lines << QString()
                  << utf8(
                         "【重要】标签库中已有的标签如下，你必须优先从中选择与内容相关的标签（使用精确原名）。例如标签"
                         "库有\"软件测试\"则不要建议\"测试\"：")
                  << libraryList;
        if (!in.existingNames.isEmpty()) lines << QString() << utf8("此笔记已有的标签（不要建议这些）：") + noteList;
    } else {
        lines << utf8("You are a note tagging assistant. Analyze the note content and suggest relevant tags.")
              << QString() << utf8("Rules:") << utf8("1. Return ONLY a JSON array of objects, no other text.")
              << utf8("2. Each object: {\"name\": \"tag name\", \"confidence\": 0.0-1.0, \"reason\": \"brief reason\"}")
              << utf8("3. Suggest up to 8 tags.")
              << utf8(
                     "4. You MUST prefer existing tags from the library (use the exact name, do not paraphrase or "
                     "abbreviate). Only create new tags when no existing tag matches.")
              << utf8("5. Tag names should be concise (1-4 words).")
              << utf8("6. Do NOT repeat tags already assigned to this note.")
              << utf8("7. Confidence: 0.9+ = very relevant, 0.7-0.9 = relevant, 0.5-0.7 = possibly relevant.")
              << (in.languageFromLibrary
                      ? utf8("8. Tag names MUST be in English, matching the language of the existing tag library.")
                      : utf8("8. Respond in the same language as the note content."));
        if (!in.libraryNames.isEmpty())
            lines << QString()
                  << utf8(
                         "【IMPORTANT】Existing tags in the library are listed below. You MUST select from these when "
                         "relevant (use exact names). For example if \"Software Testing\" exists, do NOT suggest "
                         "\"Testing\":")
                  << libraryList;
        if (!in.existingNames.isEmpty())
            lines << QString() << utf8("Tags already assigned to this note (do NOT suggest these): ") + noteList;
    }
    return lines.join(u'\n');
}

QString AiTagProvider::userPrompt(const QString& title, const QString& summary, Language language) {
    static const QRegularExpression closing(QStringLiteral("</note_content>"),
                                            QRegularExpression::CaseInsensitiveOption);
    // The note is data: a closing marker inside it cannot end the block early.
    QString body = summary;
    body.replace(closing, QStringLiteral("&lt;/note_content&gt;"));
    const QString lead = language == Language::chinese ? utf8("分析以下笔记并建议标签：\n\n标题：")
                                                       : utf8("Analyze this note and suggest tags:\n\nTitle: ");
    return lead + title + QStringLiteral("\n\n<note_content>\n") + body + QStringLiteral("\n</note_content>");
}

QList<TagRecommendation> AiTagProvider::parseReply(const QString& reply, const Library& library, int limit,
                                                   const QString& model, const QStringList& onNote) {
    const QString text = reply.trimmed();
    if (text.isEmpty()) return {};
    {
        Collector json(library, limit, model, onNote);
        readJson(text, json);
        if (json.count() > 0) return json.sorted();
    }
    Collector plain(library, limit, model, onNote);
    readPlainText(text, plain);
    return plain.sorted();
}

AiTagProvider::Library AiTagProvider::library() const {
    Library out;
    const auto& nodes = service_.graph().allNodes();
    out.reserve(int(nodes.size()));
    for (const TagNode& n : nodes) out.insert(n.name.toLower(), n.tagId);
    return out;
}

QCoro::Task<QList<TagRecommendation>> AiTagProvider::suggest(QString content, QStringList existingTagIds,
                                                             QString title) {
    AiService& ai = AiService::instance();
    if (!ai.isConfigured()) co_return QList<TagRecommendation>{};
    const QString text = content.trimmed();
    if (text.size() < kMinContent) co_return QList<TagRecommendation>{};
    const Mode mode = modeFor(ai.config().providerType);
    const ModeSettings settings = settingsOf(mode);
    const QString summary = summarizeContent(text, settings.contentBudget);

    const Library lib = library();
    PromptInputs in;
    for (const QString& given : existingTagIds) {
        // Callers pass ids or display names; a name stands as it is given.
        if (const TagNode* n = service_.graph().node(given))
            in.existingNames << n->name;
        else if (lib.contains(given.toLower()))
            in.existingNames << given;
    }
    for (const auto& e : lib) in.libraryNames << e.first;
    if (const auto fixed = libraryLanguage(in.libraryNames)) {
        in.language = *fixed;
        in.languageFromLibrary = true;
    } else {
        in.language = isCjkDominant(summary) ? Language::chinese : Language::english;
    }

    AiRequest request;
    request.kind = QStringLiteral("tag_recommendation");
    request.systemPrompt = systemPrompt(mode, in);
    request.userPrompt = userPrompt(title, summary, in.language);
    const QString model = ai.chatModel();
    if (!model.isEmpty()) request.model = model;
    request.temperature = settings.temperature;
    request.maxOutputTokens = settings.maxTokens;
    request.jsonResponse = false;
    try {
        auto call = ai.complete(std::move(request));
        const AiResult result = co_await std::move(call);
        co_return parseReply(result.content, lib, settings.maxResults, model, existingTagIds);
    } catch (const AiProviderException& e) {
        log::error(kLog, QStringLiteral("[AiTagProvider] suggest failed: ") + AiService::sanitizeError(e.message()));
    } catch (const std::exception& e) {
        log::error(kLog, QStringLiteral("[AiTagProvider] suggest failed: ") + errorText(e));
    }
    co_return QList<TagRecommendation>{};
}

}  // namespace skerrow
