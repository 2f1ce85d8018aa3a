#include "core/tags/rule_provider.h"

#include "core/tags/tag_service_v2.h"
#include "utils/clock.h"
#include "utils/worker.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <vector>

namespace skerrow {

namespace {

struct KeywordRow {
    const char* keyword;  // UTF-8
    std::vector<const char*> tags;
};

const std::vector<KeywordRow>& keywordTable() {
    static const std::vector<KeywordRow> table = {
        {"xamarin", {"Tech", "Development"}}, {"csharp", {"Tech", "Development"}},
        {"react", {"Tech", "Development"}}, {"javascript", {"Tech", "Development"}},
        {"typescript", {"Tech", "Development"}}, {"python", {"Tech", "Development"}},
        {"api", {"Tech", "Development"}}, {"database", {"Tech", "Development"}},
        {"sql", {"Tech", "Development"}}, {"code", {"Tech"}}, {"bug", {"Tech", "Debug"}},
        {"error", {"Tech", "Debug"}}, {"fix", {"Tech", "Debug"}}, {"meeting", {"Work"}}, {"project", {"Work"}},
        {"deadline", {"Work", "Important"}}, {"task", {"Work"}}, {"todo", {"Work"}}, {"client", {"Work"}},
        {"review", {"Work"}}, {"report", {"Work"}}, {"会议", {"Work"}}, {"项目", {"Work"}}, {"任务", {"Work"}},
        {"客户", {"Work"}}, {"报告", {"Work"}}, {"工作", {"Work"}}, {"diary", {"Personal"}},
        {"journal", {"Personal"}}, {"thought", {"Personal"}}, {"idea", {"Personal", "Ideas"}},
        {"dream", {"Personal"}}, {"日记", {"Personal"}}, {"想法", {"Personal", "Ideas"}}, {"感想", {"Personal"}},
        {"生活", {"Personal"}}, {"个人", {"Personal"}}, {"study", {"Learning"}}, {"learn", {"Learning"}},
        {"course", {"Learning"}}, {"book", {"Learning", "Reading"}}, {"read", {"Reading"}}, {"note", {"Learning"}},
        {"学习", {"Learning"}}, {"课程", {"Learning"}}, {"笔记", {"Learning"}}, {"阅读", {"Reading"}},
        {"书", {"Reading"}}, {"health", {"Health"}}, {"exercise", {"Health", "Fitness"}},
        {"workout", {"Health", "Fitness"}}, {"diet", {"Health"}}, {"sleep", {"Health"}}, {"健康", {"Health"}},
        {"运动", {"Health", "Fitness"}}, {"锻炼", {"Health", "Fitness"}}, {"budget", {"Finance"}},
        {"expense", {"Finance"}}, {"income", {"Finance"}}, {"investment", {"Finance"}}, {"money", {"Finance"}},
        {"预算", {"Finance"}}, {"支出", {"Finance"}}, {"收入", {"Finance"}}, {"理财", {"Finance"}},
        {"important", {"Important"}}, {"urgent", {"Important", "Urgent"}}, {"priority", {"Important"}},
        {"重要", {"Important"}}, {"紧急", {"Important", "Urgent"}},
    };
    return table;
}

struct StructureRow {
    const char* pattern;
    std::vector<const char*> tags;
};

const std::vector<StructureRow>& structureTable() {
    static const std::vector<StructureRow> table = {
        {"```(?:csharp|xamarin)", {"Tech", "Xamarin"}},
        {"```(?:js|javascript|ts|typescript)", {"Tech", "JavaScript"}},
        {"```(?:py|python)", {"Tech", "Python"}},
        {"```(?:java|kotlin)", {"Tech", "Java"}},
        {"```(?:sql|mysql|postgres)", {"Tech", "Database"}},
        {"```(?:sh|bash|shell|zsh)", {"Tech", "Shell"}},
        {"```(?:html|css|scss)", {"Tech", "Web"}},
        {"```", {"Tech"}},
        {R"(\- \[[ x]\])", {"Tasks"}},
        {R"(- \[x\])", {"Done"}},
        {"(?:participants|attendees|与会者|参会人|出席)", {"Meeting"}},
        {"(?:agenda|议程)", {"Meeting"}},
        {"(?:action items|待办事项)", {"Meeting", "Tasks"}},
        {R"(\[\[.+?\]\])", {"Reference"}},
        {"https?://", {"Reference", "Web"}},
        {R"(\$\$.+?\$\$)", {"Math", "Learning"}},
        {R"(\$[^$]+\$)", {"Math"}},
        {R"(^#{1,2}\s+(?:summary|总结|conclusion|结论))", {"Summary"}},
        {R"(^#{1,2}\s+(?:todo|待办|tasks|任务))", {"Tasks"}},
        {R"(^#{1,2}\s+(?:reference|参考|links|链接))", {"Reference"}},
    };
    return table;
}

struct StaticRow {
    const char* tag;
    std::vector<const char*> companions;
};

const std::vector<StaticRow>& staticTable() {
    static const std::vector<StaticRow> table = {
        {"Xamarin", {"Csharp", "Mobile", "UI"}}, {"React", {"JavaScript", "Web", "Frontend"}},
        {"Python", {"Data", "ML"}}, {"API", {"Backend", "Web"}}, {"Database", {"Backend", "SQL"}},
        {"Meeting", {"Work", "Notes"}}, {"Project", {"Work", "Planning"}}, {"Review", {"Work", "Feedback"}},
        {"Course", {"Learning", "Notes"}}, {"Book", {"Reading", "Notes"}}, {"Tutorial", {"Learning", "Practice"}},
        {"Journal", {"Personal", "Reflection"}}, {"Ideas", {"Personal", "Creative"}},
        {"Goals", {"Personal", "Planning"}}, {"Health", {"Wellness"}}, {"Fitness", {"Health", "Exercise"}},
        {"Finance", {"Budget", "Planning"}},
    };
    return table;
}

// The fixed tables' tags as a note written in Chinese names them. Names of languages,
// frameworks and formats stay as they are.
const QHash<QString, QString>& chineseNames() {
    static const QHash<QString, QString> names = [] {
        const std::vector<std::pair<const char*, const char*>> rows = {
            {"Tech", "技术"},        {"Development", "开发"}, {"Debug", "调试"},     {"Work", "工作"},
            {"Important", "重要"},   {"Urgent", "紧急"},      {"Personal", "个人"},  {"Ideas", "想法"},
            {"Learning", "学习"},    {"Reading", "阅读"},     {"Health", "健康"},    {"Fitness", "健身"},
            {"Finance", "理财"},     {"Tasks", "任务"},       {"Done", "已完成"},    {"Meeting", "会议"},
            {"Reference", "参考"},   {"Math", "数学"},        {"Summary", "总结"},   {"Database", "数据库"},
            {"Mobile", "移动端"},    {"Frontend", "前端"},    {"Backend", "后端"},   {"Data", "数据"},
            {"Notes", "笔记"},       {"Planning", "规划"},    {"Feedback", "反馈"},  {"Practice", "实践"},
            {"Reflection", "反思"},  {"Creative", "创意"},    {"Budget", "预算"},    {"Wellness", "养生"},
            {"Exercise", "运动"},
        };
        QHash<QString, QString> out;
        for (const auto& [en, zh] : rows) out.insert(QString::fromUtf8(en), QString::fromUtf8(zh));
        return out;
    }();
    return names;
}

// Proposals of the fixed tables in Chinese: the vault's tag of the Chinese name, else that name.
void nameInChinese(QList<TagRecommendation>& proposals, const RuleTagContext& context) {
    for (TagRecommendation& r : proposals) {
        const auto it = chineseNames().constFind(r.tagId);
        if (it == chineseNames().constEnd()) continue;
        r.tagId = context.idByName.value(it->toLower(), *it);
    }
}

QString u8(const char* s) { return QString::fromUtf8(s); }
QString quoted(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

TagRecommendation rule(const QString& tagId, double confidence, QStringList reasons, json::Object evidence) {
    TagRecommendation r;
    r.tagId = tagId;
    r.confidence = confidence;
    r.source = QStringLiteral("rule");
    r.reasons = std::move(reasons);
    r.evidence = std::move(evidence);
    return r;
}

const std::vector<QRegularExpression>& structureRegexes() {
    static const std::vector<QRegularExpression> list = [] {
        std::vector<QRegularExpression> out;
        for (const auto& row : structureTable())
            out.emplace_back(u8(row.pattern),
                             QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
        return out;
    }();
    return list;
}

// What "\b" sees as a word character: ASCII letters, digits and the underscore.
bool isWordUnit(QChar c) {
    const char16_t u = c.unicode();
    return u < 128 && ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_');
}

bool isAscii(const QString& s) {
    for (const QChar c : s)
        if (c.unicode() >= 128) return false;
    return true;
}

bool allWordUnits(const QString& s) {
    for (const QChar c : s)
        if (!isWordUnit(c)) return false;
    return !s.isEmpty();
}

QRegularExpression boundaryRegex(const QString& lowerKeyword) {
    return QRegularExpression(QStringLiteral("\\b") + QRegularExpression::escape(lowerKeyword) + QStringLiteral("\\b"),
                              QRegularExpression::CaseInsensitiveOption);
}

// The lower-cased text of a note, asked for many keywords between word boundaries, ignoring
// case, as "\bkeyword\b" would find them. A keyword of word characters only is looked up among
// the text's words (read once); other ASCII keywords are searched with their boundaries
// checked; the rare rest (letters beyond ASCII, whose case variants the expression knows, or a
// text holding the long s that matches "s") go through the expression itself.
class SearchText {
public:
    explicit SearchText(const QString& lower) : text_(lower), longS_(lower.contains(QChar(0x017F))) {}

    bool hasWord(const QString& lowerKeyword) const {
        if (lowerKeyword.isEmpty()) return false;
        if (!isAscii(lowerKeyword) || (longS_ && lowerKeyword.contains(QLatin1Char('s'))))
            return boundaryRegex(lowerKeyword).match(text_).hasMatch();
        if (allWordUnits(lowerKeyword)) return words().contains(QStringView(lowerKeyword));
        return scan(lowerKeyword);
    }

    // A Chinese keyword is searched for only in a text that holds such characters at all.
    bool holdsCjk() const {
        if (!cjkRead_) {
            cjkRead_ = true;
            holdsCjk_ = RuleBasedProvider::isCjkKeyword(text_);
        }
        return holdsCjk_;
    }

private:
    const QSet<QStringView>& words() const {
        if (!wordsRead_) {
            wordsRead_ = true;
            const QStringView all(text_);
            qsizetype i = 0;
            const qsizetype n = all.size();
            while (i < n) {
                while (i < n && !isWordUnit(all[i])) ++i;
                const qsizetype from = i;
                while (i < n && isWordUnit(all[i])) ++i;
                if (i > from) words_.insert(all.mid(from, i - from));
            }
        }
        return words_;
    }
    bool scan(const QString& keyword) const {
        const bool wordFirst = isWordUnit(keyword.front());
        const bool wordLast = isWordUnit(keyword.back());
        for (qsizetype at = text_.indexOf(keyword); at >= 0; at = text_.indexOf(keyword, at + 1)) {
            const bool before = at > 0 && isWordUnit(text_[at - 1]);
            const qsizetype end = at + keyword.size();
            const bool after = end < text_.size() && isWordUnit(text_[end]);
            if (before != wordFirst && after != wordLast) return true;
        }
        return false;
    }

    const QString& text_;
    const bool longS_;
    mutable bool cjkRead_ = false;
    mutable bool holdsCjk_ = false;
    mutable bool wordsRead_ = false;
    mutable QSet<QStringView> words_;
};

bool containsKeyword(const SearchText& search, const QString& searchText, const QString& lowerKeyword) {
    if (RuleBasedProvider::isCjkKeyword(lowerKeyword)) return search.holdsCjk() && searchText.contains(lowerKeyword);
    return search.hasWord(lowerKeyword);
}

QList<TagRecommendation> keywordMatches(const SearchText& index, const QString& search, const QStringList& existing) {
    OrderedMap<QStringList> scores;  // tag to its matched keywords, in first-match order
    for (const auto& row : keywordTable()) {
        const QString keyword = u8(row.keyword);
        if (!containsKeyword(index, search, keyword)) continue;
        for (const char* t : row.tags) {
            const QString tag = u8(t);
            if (existing.contains(tag)) continue;
            QStringList& words = scores[tag];
            if (!words.contains(keyword)) words.push_back(keyword);
        }
    }
    QList<TagRecommendation> out;
    for (const auto& [tag, words] : scores) {
        QStringList reasons;
        for (const QString& w : words) reasons.push_back(QStringLiteral("Contains keyword ") + quoted(w));
        json::Object evidence;
        evidence["keywords"] = json::strArray(words);
        out.push_back(rule(tag, std::min(0.5 + 0.1 * double(words.size()), 0.95), reasons, evidence));
    }
    return out;
}

QList<TagRecommendation> libraryMatches(const std::vector<RuleTagContext::LibraryTag>& library, const SearchText& index,
                                        const QString& search) {
    QList<TagRecommendation> out;
    for (const auto& tag : library) {
        if (out.size() >= 5) break;
        std::optional<QString> matched;
        for (const QString& candidate : tag.candidates) {
            if (candidate.size() < 2) continue;
            if (containsKeyword(index, search, candidate.toLower())) {
                matched = candidate;
                break;
            }
        }
        if (!matched) continue;
        json::Object evidence;
        evidence["library_match"] = json::str(*matched);
        evidence["tag_id"] = json::str(tag.tagId);
        out.push_back(rule(tag.tagId, tag.confidence,
                           {QStringLiteral("Tag name ") + quoted(*matched) + QStringLiteral(" found in content")},
                           evidence));
    }
    return out;
}

QList<TagRecommendation> structureMatches(const QString& content, const QStringList& existing) {
    struct Score {
        QStringList patterns;
        qint64 matchCount = 0;
    };
    OrderedMap<Score> scores;
    const auto& rows = structureTable();
    const auto& regexes = structureRegexes();
    // Eight rows are fenced code: a text without a fence is not searched for them.
    const bool fence = content.contains(QStringLiteral("```"));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!fence && QLatin1String(rows[i].pattern).startsWith(QLatin1String("```"))) continue;
        qint64 matches = 0;
        for (auto it = regexes[i].globalMatch(content); it.hasNext(); it.next()) ++matches;
        if (matches == 0) continue;
        for (const char* t : rows[i].tags) {
            const QString tag = u8(t);
            if (existing.contains(tag)) continue;
            Score& s = scores[tag];
            s.patterns.push_back(u8(rows[i].pattern));
            s.matchCount += matches;
        }
    }
    QList<TagRecommendation> out;
    for (const auto& [tag, s] : scores) {
        QStringList reasons;
        for (const QString& p : s.patterns) reasons.push_back(QStringLiteral("Document structure: ") + p);
        json::Object evidence;
        evidence["structure_patterns"] = json::strArray(s.patterns);
        evidence["match_count"] = std::int64_t(s.matchCount);
        out.push_back(rule(tag, std::min(0.5 + 0.05 * double(s.matchCount), 0.85), reasons, evidence));
    }
    return out;
}

}  // namespace

bool RuleBasedProvider::writtenInChinese(const QString& text) {
    int han = 0, words = 0;
    bool inWord = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF)) ++han;
        const bool letter = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
        if (letter && !inWord) ++words;
        inWord = letter;
    }
    return han > 0 && han >= words;
}

bool RuleBasedProvider::isCjkKeyword(const QString& text) {
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if ((u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF) || (u >= 0x3000 && u <= 0x303F)) return true;
    }
    return false;
}

bool RuleBasedProvider::matchWordBoundary(const QString& keyword, const QString& text) {
    return boundaryRegex(keyword.toLower()).match(text).hasMatch();
}

namespace {

auto scoringWork(RuleTagContext context, QString content, QStringList existing, QString title) {
    return [context = std::move(context), content = std::move(content), existing = std::move(existing),
            title = std::move(title)] { return RuleBasedProvider::score(context, content, existing, title); };
}

}  // namespace

QCoro::Task<QList<TagRecommendation>> RuleBasedProvider::suggest(QString content, QStringList existingTagIds,
                                                                 QString title) {
    auto work = scoringWork(context(existingTagIds), std::move(content), existingTagIds, std::move(title));
    auto scoring = runInWorker(std::move(work));
    co_return co_await std::move(scoring);
}

QList<TagRecommendation> RuleBasedProvider::suggestNow(const QString& content, const QStringList& existing,
                                                       const QString& title) const {
    return score(context(existing), content, existing, title);
}

RuleTagContext RuleBasedProvider::context(const QStringList& existing) const {
    const TagGraph& graph = service_.graph();
    const qint64 total = graph.inference().totalNotes();
    const qint64 nowMs = Clock::current().nowMs();
    RuleTagContext c;
    for (const auto& node : graph.allNodes()) {
        if (!node.isLive() || existing.contains(node.tagId) || node.name.size() < 2) continue;
        double confidence = 0.65;
        if (total > 10 && double(graph.inference().tagCounts().value(node.tagId, 0)) / double(total) > 0.3)
            confidence = 0.45;
        if (node.lastUsedAt && (nowMs - *node.lastUsedAt) / 86'400'000 <= 7) confidence = std::min(confidence + 0.05, 0.85);
        c.library.push_back({node.tagId, QStringList{node.name} + node.aliases, confidence});
    }
    for (const auto& node : graph.allNodes()) {
        if (!node.isLive()) continue;
        for (const QString& name : QStringList{node.name} + node.aliases) c.idByName.insert(name.toLower(), node.tagId);
    }
    c.fromDag = inferFromDag(existing);
    c.fromData = matchDataDrivenCoOccurrence(existing);
    c.fromStatic = matchStaticCoOccurrence(existing);
    return c;
}

QList<TagRecommendation> RuleBasedProvider::score(const RuleTagContext& context, const QString& content,
                                                  const QStringList& existing, const QString& title) {
    const QString search = title.toLower() + QLatin1Char(' ') + content.toLower();
    const SearchText index(search);
    QList<TagRecommendation> keywords = keywordMatches(index, search, existing);
    QList<TagRecommendation> structure = structureMatches(content, existing);
    QList<TagRecommendation> companions = context.fromStatic;
    if (writtenInChinese(title + QLatin1Char(' ') + content))
        for (QList<TagRecommendation>* fixed : {&keywords, &structure, &companions}) nameInChinese(*fixed, context);
    QList<TagRecommendation> all = std::move(keywords);
    all += libraryMatches(context.library, index, search);
    all += context.fromDag;
    all += structure;
    all += context.fromData;
    all += companions;
    std::stable_sort(all.begin(), all.end(),
                     [](const TagRecommendation& a, const TagRecommendation& b) { return a.confidence > b.confidence; });
    QList<TagRecommendation> kept;
    QSet<QString> seen;
    const QSet<QString> has(existing.begin(), existing.end());
    for (const auto& r : all) {
        if (seen.contains(r.tagId) || has.contains(r.tagId)) continue;
        seen.insert(r.tagId);
        kept.push_back(r);
    }
    return kept;
}

QList<TagRecommendation> RuleBasedProvider::matchKeywords(const QString& search, const QStringList& existing) const {
    return keywordMatches(SearchText(search), search, existing);
}

QList<TagRecommendation> RuleBasedProvider::matchTagLibrary(const QString& search, const QStringList& existing) const {
    return libraryMatches(context(existing).library, SearchText(search), search);
}

QList<TagRecommendation> RuleBasedProvider::inferFromDag(const QStringList& existing) const {
    const TagGraph& graph = service_.graph();
    QList<TagRecommendation> out;
    for (const QString& id : existing) {
        for (const QString& ancestor : service_.getAncestors(id)) {
            if (existing.contains(ancestor)) continue;
            json::Object evidence;
            evidence["inherited_from"] = json::str(id);
            evidence["relationship"] = "parent";
            out.push_back(rule(ancestor, 0.6, {QStringLiteral("Parent of ") + quoted(id) + QStringLiteral(" tag")},
                               evidence));
        }
        for (const QString& parent : service_.getParents(id)) {
            for (const QString& sibling : graph.getChildren(parent)) {
                if (sibling == id || existing.contains(sibling)) continue;
                json::Object evidence;
                evidence["sibling_of"] = json::str(id);
                evidence["common_parent"] = json::str(parent);
                out.push_back(rule(sibling, 0.4,
                                   {QStringLiteral("Sibling of ") + quoted(id) + QStringLiteral(" (under ") +
                                    quoted(parent) + QStringLiteral(")")},
                                   evidence));
            }
        }
    }
    return out;
}

QList<TagRecommendation> RuleBasedProvider::matchStructure(const QString& content, const QStringList& existing) const {
    return structureMatches(content, existing);
}

QList<TagRecommendation> RuleBasedProvider::matchDataDrivenCoOccurrence(const QStringList& existing) const {
    const TagGraph& graph = service_.graph();
    const TagInference& inference = graph.inference();
    if (inference.totalNotes() < 5) return {};
    QList<TagRecommendation> out;
    QSet<QString> proposed;
    for (const QString& a : existing) {
        const qint64 countA = inference.tagCounts().value(a, 0);
        if (countA < 2) continue;
        for (const auto& [key, pairCount] : inference.coCounts()) {
            const QStringList parts = key.split(QStringLiteral("::"));
            if (parts.size() != 2) continue;
            QString b;
            if (parts[0] == a)
                b = parts[1];
            else if (parts[1] == a)
                b = parts[0];
            else
                continue;
            if (existing.contains(b) || proposed.contains(b) || !graph.contains(b)) continue;
            const double p = double(pairCount) / double(countA);
            if (p < 0.2) continue;
            proposed.insert(b);
            json::Object evidence;
            evidence["data_co_occurrence_with"] = json::str(a);
            evidence["p_b_given_a"] = p;
            evidence["co_count"] = std::int64_t(pairCount);
            evidence["count_a"] = std::int64_t(countA);
            out.push_back(rule(b, std::clamp(p * 0.8, 0.3, 0.85),
                               {QStringLiteral("Often used with ") + quoted(a) + QStringLiteral(" (") +
                                QString::number(qint64(p * 100)) + QStringLiteral("% co-occurrence)")},
                               evidence));
        }
    }
    return out;
}

QList<TagRecommendation> RuleBasedProvider::matchStaticCoOccurrence(const QStringList& existing) const {
    QList<TagRecommendation> out;
    QSet<QString> proposed;
    for (const QString& id : existing) {
        for (const auto& row : staticTable()) {
            if (id != u8(row.tag)) continue;
            for (const char* c : row.companions) {
                const QString tag = u8(c);
                if (existing.contains(tag) || proposed.contains(tag)) continue;
                proposed.insert(tag);
                json::Object evidence;
                evidence["static_co_occurrence_with"] = json::str(id);
                out.push_back(rule(tag, 0.55, {QStringLiteral("Often appears with ") + quoted(id)}, evidence));
            }
        }
    }
    return out;
}

}  // namespace skerrow
