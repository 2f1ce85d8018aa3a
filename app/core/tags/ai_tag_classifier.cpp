#include "core/tags/ai_tag_classifier.h"

#include "core/tags/tag_service_v2.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <map>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("AiTagClassifier");

constexpr int kSplitAt = 16;

struct Keywords {
    const char* name;
    QStringList words;
};

const QList<Keywords>& iconTable() {
    static const QList<Keywords> t = {
        {"code", {"code", "dev", "programming", "mobile", "react", "python", "api", "开发", "编程", "代码"}},
        {"work", {"work", "project", "meeting", "client", "工作", "项目", "会议", "客户"}},
        {"school", {"study", "learn", "course", "exam", "学习", "课程", "考试", "教育"}},
        {"science", {"research", "paper", "experiment", "研究", "论文", "实验"}},
        {"brush", {"design", "art", "creative", "draw", "设计", "艺术", "创意", "绘画"}},
        {"book", {"read", "book", "novel", "review", "阅读", "书", "读书"}},
        {"fitness", {"exercise", "workout", "gym", "run", "运动", "健身", "锻炼"}},
        {"health", {"health", "medical", "sleep", "diet", "健康", "医疗", "饮食"}},
        {"money", {"finance", "invest", "budget", "tax", "财务", "投资", "预算", "理财"}},
        {"travel", {"travel", "trip", "flight", "hotel", "旅行", "旅游", "出行"}},
        {"people", {"social", "friend", "family", "team", "社交", "朋友", "家人", "团队"}},
        {"food", {"food", "cook", "recipe", "restaurant", "美食", "烹饪", "食谱", "餐厅"}},
        {"music", {"music", "song", "album", "playlist", "音乐", "歌曲"}},
        {"movie", {"movie", "film", "drama", "series", "电影", "影视", "剧"}},
        {"gaming", {"game", "play", "esport", "游戏", "电竞"}},
        {"shopping", {"buy", "shop", "product", "deal", "购物", "商品"}},
        {"task", {"todo", "task", "deadline", "done", "任务", "待办", "完成"}},
        {"bug", {"bug", "fix", "error", "debug", "问题", "修复", "错误"}},
        {"lightbulb", {"idea", "thought", "brainstorm", "想法", "灵感", "头脑风暴"}},
    };
    return t;
}

const QList<Keywords>& categoryTable() {
    static const QList<Keywords> t = {
        {"tech", {"code", "dev", "api", "bug", "software", "mobile", "react", "python", "javascript", "开发", "编程", "代码",
                  "软件", "接口"}},
        {"work", {"work", "meeting", "project", "client", "report", "task", "deadline", "工作", "会议", "项目", "客户",
                  "报告", "任务"}},
        {"study", {"study", "learn", "course", "book", "read", "note", "exam", "学习", "课程", "阅读", "笔记", "考试"}},
        {"personal", {"diary", "journal", "thought", "idea", "dream", "life", "日记", "想法", "生活", "个人", "感想"}},
        {"health", {"health", "exercise", "diet", "sleep", "medical", "健康", "运动", "饮食", "睡眠", "医疗"}},
        {"finance", {"money", "invest", "budget", "finance", "tax", "财务", "投资", "预算", "理财", "税务"}},
        {"creative", {"design", "art", "music", "photo", "write", "creative", "设计", "艺术", "音乐", "创意", "写作"}},
    };
    return t;
}

// The first entry with a keyword in the lowercased name, else none.
const char* firstMatch(const QList<Keywords>& table, const QString& name) {
    const QString lower = name.toLower();
    for (const Keywords& k : table)
        for (const QString& w : k.words)
            if (lower.contains(w)) return k.name;
    return nullptr;
}

qint64 countOf(const json::Object& counts, const QString& key) {
    const json::Value* v = counts.if_contains(key.toStdString());
    if (!v) return 0;
    if (const std::optional<std::int64_t> i = json::integerValue(*v)) return *i;
    if (const std::optional<double> d = json::numberValue(*v); d && std::isfinite(*d)) return qint64(*d);
    return 0;
}

qint64 pairCount(const json::Object& coCounts, const QString& a, const QString& b) {
    const QString sep = QStringLiteral("::");
    if (coCounts.contains((a + sep + b).toStdString())) return countOf(coCounts, a + sep + b);
    return countOf(coCounts, b + sep + a);
}

// The two halves of a "a::b" key, or none.
std::optional<std::pair<QString, QString>> pairOf(const QString& key) {
    const QStringList parts = key.split(QStringLiteral("::"));
    if (parts.size() != 2) return std::nullopt;
    return std::pair{parts[0], parts[1]};
}

void colour(TagDomain& d, int index) {
    const ColorPair& c = domainPalette()[index % domainPalette().size()];
    d.colorLight = c.light.rgba();
    d.colorDark = c.dark.rgba();
}

// Each left-out tag goes to the domain it co-occurs with most, else to the largest.
void distributeRemaining(QList<TagDomain>& domains, const QStringList& remaining, const json::Object& coCounts) {
    for (const QString& tag : remaining) {
        int best = -1;
        qint64 bestSum = 0;
        for (int i = 0; i < domains.size(); ++i) {
            qint64 sum = 0;
            for (const QString& t : domains[i].tagIds) sum += pairCount(coCounts, tag, t);
            if (sum > bestSum) {
                bestSum = sum;
                best = i;
            }
        }
        if (best < 0) {
            best = 0;
            for (int i = 1; i < domains.size(); ++i)
                if (domains[i].tagIds.size() > domains[best].tagIds.size()) best = i;
        }
        domains[best].tagIds << tag;
    }
}

// The known tag a listed one names: equal ignoring case, else one containing it or contained
// in it. A blank listed tag names none (it is contained in every name).
std::optional<QString> fuzzyMatch(const QString& listed, const QStringList& known) {
    const QString q = listed.trimmed().toLower();
    if (q.isEmpty()) return std::nullopt;
    for (const QString& k : known)
        if (k.toLower() == q) return k;
    for (const QString& k : known) {
        const QString lower = k.toLower();
        if (!lower.isEmpty() && (lower.contains(q) || q.contains(lower))) return k;
    }
    return std::nullopt;
}

std::optional<QString> firstText(const json::Object& o, std::initializer_list<std::string_view> keys) {
    for (std::string_view k : keys)
        if (std::optional<QString> v = json::optString(o, k)) return v;
    return std::nullopt;
}

}  // namespace

AiTagClassifier::AiTagClassifier(TagServiceV2& tags, ClassifierAi ai, std::function<bool()> stillOpen)
    : tags_(tags), ai_(std::move(ai)), stillOpen_(std::move(stillOpen)) {}

quint32 AiTagClassifier::labelHash(const QString& label) {
    quint32 h = 2166136261u;
    for (const char c : label.toUtf8()) {
        h ^= quint32(quint8(c));
        h *= 16777619u;
    }
    return h;
}

QString AiTagClassifier::cleanName(const QString& text) {
    QString cut = text.left(100);
    if (!cut.isEmpty() && cut.back().isHighSurrogate()) cut.chop(1);
    static const QRegularExpression tags(QStringLiteral("<[^>]+>"));
    return cut.remove(tags).trimmed();
}

bool AiTagClassifier::isCjkDominant(const QStringList& names) {
    qint64 all = 0, cjk = 0;
    for (const QString& n : names)
        for (const char32_t c : n.toUcs4()) {
            ++all;
            if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF)) ++cjk;
        }
    return all > 0 && cjk * 10 > all * 3;
}

QString AiTagClassifier::systemPrompt(bool chinese) {
    const QString icons = QStringLiteral(
        "code, work, school, science, brush, book, fitness, health, money, travel, people, home, music, photo, food, "
        "sports, build, settings, star, flag, folder, cloud, device, analytics, psychology, language, inventory, article, "
        "chat, movie, gaming, shopping, calendar, task, bug, lightbulb, label");
    QStringList lines;
    if (chinese) {
        lines << QStringLiteral("你是知识管理专家。你的任务是将用户的标签分到自然的领域分组中。") << QString()
              << QStringLiteral("规则：") << QStringLiteral("1. 根据标签的语义关系创建 3-15 个领域。")
              << QStringLiteral("2. 每个标签必须归入恰好一个领域。")
              << QStringLiteral("3. 领域名应具体且有意义（如\"软件开发\"而非\"科技\"）。")
              << QStringLiteral("4. 不要创建笼统的\"其他\"或\"未分类\"领域。")
              << QStringLiteral("5. 如果某标签不太合适，归入最接近的领域。") << QStringLiteral("6. 只返回 JSON，不需要解释。")
              << QString() << QStringLiteral("输出格式（严格 JSON 数组）：") << QStringLiteral("[")
              << QStringLiteral(
                     "  {\"label\": \"中文名\", \"labelEn\": \"English Name\", \"icon\": \"material_icon_name\", \"tags\": "
                     "[\"标签1\",\"标签2\"]},")
              << QStringLiteral("  ...") << QStringLiteral("]") << QString() << QStringLiteral("可用图标: ") + icons;
    } else {
        lines << QStringLiteral(
                     "You are a knowledge management expert. Your task is to classify a user's tags into natural domain "
                     "clusters.")
              << QString() << QStringLiteral("RULES:")
              << QStringLiteral("1. Create 3-15 domains based on the tags' semantic relationships.")
              << QStringLiteral("2. Every tag must belong to exactly one domain.")
              << QStringLiteral(
                     "3. Domain names should be specific and meaningful (e.g., \"Software Development\", not \"Tech\").")
              << QStringLiteral("4. Do NOT create generic catch-all domains like \"Other\" or \"Miscellaneous\".")
              << QStringLiteral("5. If a tag doesn't fit well, assign it to the closest domain.")
              << QStringLiteral("6. Return JSON only, no explanation.") << QString()
              << QStringLiteral("OUTPUT FORMAT (strict JSON array):") << QStringLiteral("[")
              << QStringLiteral(
                     "  {\"label\": \"中文名\", \"labelEn\": \"English Name\", \"icon\": \"material_icon_name\", \"tags\": "
                     "[\"tag1\",\"tag2\"]},")
              << QStringLiteral("  ...") << QStringLiteral("]") << QString()
              << QStringLiteral("Available icons: ") + icons;
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString AiTagClassifier::userPrompt(const QStringList& promptTags, const QString& context, bool chinese) {
    QStringList lines;
    if (chinese) {
        lines << QStringLiteral("需要分类的标签（共 %1 个）：").arg(promptTags.size()) << promptTags.join(QStringLiteral("、"));
        if (!context.isEmpty()) lines << QString() << QStringLiteral("标签共现关系（经常一起出现的标签对）：") << context;
    } else {
        lines << QStringLiteral("Tags to classify (%1 total):").arg(promptTags.size()) << promptTags.join(QStringLiteral(", "));
        if (!context.isEmpty())
            lines << QString() << QStringLiteral("Tag co-occurrence pairs (frequently appear together):") << context;
    }
    return lines.join(QLatin1Char('\n'));
}

QString AiTagClassifier::coOccurrenceContext(const QStringList& known, const json::Object& coCounts) {
    const QSet<QString> names(known.begin(), known.end());
    struct Pair {
        QString a, b;
        qint64 count;
    };
    QList<Pair> pairs;
    for (const auto& kv : coCounts) {
        const QString key = json::toQString(kv.key());
        const auto p = pairOf(key);
        if (!p || !names.contains(p->first) || !names.contains(p->second)) continue;
        pairs.append(Pair{p->first, p->second, countOf(coCounts, key)});
    }
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& x, const Pair& y) { return x.count > y.count; });
    QStringList lines;
    for (int i = 0; i < pairs.size() && i < kContextPairs; ++i)
        lines << QStringLiteral("%1 ↔ %2 (%3)").arg(pairs[i].a, pairs[i].b).arg(pairs[i].count);
    return lines.join(QLatin1Char('\n'));
}

QList<TagDomain> AiTagClassifier::parseAiResponse(const QString& reply, const QStringList& known,
                                                  const json::Object& coCounts) {
    QString text = reply.trimmed();
    static const QRegularExpression fence(QStringLiteral("```(?:json)?\\s*\\n?([\\s\\S]*?)\\n?```"));
    if (const QRegularExpressionMatch m = fence.match(text); m.hasMatch()) text = m.captured(1).trimmed();
    const qsizetype open = text.indexOf(QLatin1Char('[')), close = text.lastIndexOf(QLatin1Char(']'));
    if (open >= 0 && open < close) text = text.mid(open, close - open + 1);
    QList<TagDomain> domains;
    try {
        const json::Value parsed = json::parse(text);
        if (!parsed.is_array()) throw FormatError(QStringLiteral("the reply is not a list"));
        QSet<QString> taken;
        for (const json::Value& element : parsed.get_array()) {
            if (!element.is_object()) continue;
            const json::Object& o = element.get_object();
            const QString rawLabel = firstText(o, {"label", "name", "名称"}).value_or(QString());
            const QString rawEn = firstText(o, {"labelEn", "label_en", "name_en"}).value_or(rawLabel);
            const std::optional<QString> icon = firstText(o, {"icon", "iconName"});
            const json::Array* listed = json::optArray(o, "tags");
            if (!listed && o.contains("tags") && !o.at("tags").is_null())
                throw FormatError(QStringLiteral("\"tags\" is not a list"));
            if (!listed || listed->empty()) continue;
            QStringList matched;
            for (const QString& t : json::toStringList(*listed, "tags")) {
                const std::optional<QString> k = fuzzyMatch(t, known);
                if (!k || taken.contains(*k)) continue;
                taken.insert(*k);
                matched << *k;
            }
            if (matched.isEmpty()) continue;
            const int index = int(domains.size());
            // Labels are outside input: cleaned as tag names are, never left blank.
            QString label = cleanName(rawLabel);
            QString labelEn = cleanName(rawEn);
            if (label.isEmpty()) label = labelEn.isEmpty() ? matched.front() : labelEn;
            if (labelEn.isEmpty()) labelEn = label;
            TagDomain d;
            d.id = QStringLiteral("domain_%1_%2").arg(index).arg(labelHash(label));
            d.label = label;
            d.labelEn = labelEn;
            if (icon && !icon->trimmed().isEmpty()) d.iconName = icon->trimmed();
            colour(d, index);
            d.tagIds = matched;
            d.source = DomainSource::ai;
            d.confidence = 0.85;
            d.sortOrder = index;
            domains << d;
        }
        if (domains.isEmpty()) return domains;
        QStringList remaining;
        for (const QString& k : known)
            if (!taken.contains(k)) remaining << k;
        distributeRemaining(domains, remaining, coCounts);
    } catch (const std::exception& e) {
        log::info(kTag, QStringLiteral("[AiTagClassifier] Parse error: %1").arg(errorText(e)));
        log::info(kTag, QStringLiteral("[AiTagClassifier] Raw response: %1").arg(reply.left(2000)));
        return {};
    }
    return domains;
}

QList<TagDomain> AiTagClassifier::classifyWithRules(const QStringList& names, const json::Object& coCounts,
                                                    const json::Object& tagCounts) {
    const QSet<QString> known(names.begin(), names.end());
    QHash<QString, QString> parent;
    for (const QString& n : names) parent.insert(n, n);
    auto find = [&parent](QString x) {
        QString root = x;
        while (parent.value(root) != root) root = parent.value(root);
        while (parent.value(x) != root) {
            const QString next = parent.value(x);
            parent.insert(x, root);
            x = next;
        }
        return root;
    };
    for (const auto& kv : coCounts) {
        const QString key = json::toQString(kv.key());
        const auto p = pairOf(key);
        if (!p || !known.contains(p->first) || !known.contains(p->second) || countOf(coCounts, key) < 2) continue;
        const QString ra = find(p->first), rb = find(p->second);
        if (ra != rb) parent.insert(ra, rb);
    }
    QList<QStringList> groups;
    QHash<QString, int> groupOfRoot;
    for (const QString& n : names) {
        const QString r = find(n);
        auto it = groupOfRoot.find(r);
        if (it == groupOfRoot.end()) {
            it = groupOfRoot.insert(r, int(groups.size()));
            groups.append(QStringList());
        }
        groups[*it] << n;
    }
    // A large group splits by keyword categories when it spans at least two.
    QList<QStringList> split;
    for (const QStringList& g : groups) {
        if (g.size() < kSplitAt) {
            split << g;
            continue;
        }
        std::vector<std::pair<QString, QStringList>> cats;
        for (const QString& t : g) {
            const char* c = firstMatch(categoryTable(), t);
            const QString cat = c ? QString::fromLatin1(c) : QStringLiteral("_default");
            auto it = std::find_if(cats.begin(), cats.end(), [&cat](const auto& e) { return e.first == cat; });
            if (it == cats.end()) cats.emplace_back(cat, QStringList{t});
            else it->second << t;
        }
        if (cats.size() < 2) split << g;
        else
            for (auto& [cat, members] : cats) split << members;
    }
    QList<QStringList> clusters;
    QStringList singles;
    for (const QStringList& g : split) (g.size() >= 2 ? clusters.append(g) : singles.append(g));
    for (const QString& s : singles) {
        if (clusters.isEmpty()) {
            clusters.append(QStringList{s});
            continue;
        }
        int best = 0;
        qint64 bestSum = -1;
        for (int i = 0; i < clusters.size(); ++i) {
            qint64 sum = 0;
            for (const QString& t : clusters[i]) sum += pairCount(coCounts, s, t);
            if (sum > bestSum) {
                bestSum = sum;
                best = i;
            }
        }
        clusters[best] << s;
    }
    QList<TagDomain> domains;
    for (const QStringList& c : clusters) {
        if (c.isEmpty()) continue;
        QStringList byUse = c;
        std::stable_sort(byUse.begin(), byUse.end(), [&tagCounts](const QString& a, const QString& b) {
            return countOf(tagCounts, a) > countOf(tagCounts, b);
        });
        const int index = int(domains.size());
        TagDomain d;
        d.label = byUse.front();
        d.labelEn = d.label;
        d.id = QStringLiteral("rule_%1_%2").arg(index).arg(labelHash(d.label));
        d.iconName = inferIcon(c);
        colour(d, index);
        d.tagIds = c;
        d.source = DomainSource::rule;
        d.confidence = 0.6;
        d.sortOrder = index;
        domains << d;
    }
    return domains;
}

QString AiTagClassifier::inferIcon(const QStringList& tags) {
    for (const QString& t : tags)
        if (const char* icon = firstMatch(iconTable(), t)) return QString::fromLatin1(icon);
    return QStringLiteral("label");
}

QCoro::Task<ClassificationResult> AiTagClassifier::classify() {
    // Everything is read before the AI is asked: the service may be gone when it answers.
    QStringList names;
    for (const TagNode& n : tags_.allTags()) names << n.name;
    const json::Object cache = tags_.graph().exportInferenceCache();
    const json::Object* co = json::optObject(cache, "co_counts");
    const json::Object* tc = json::optObject(cache, "tag_counts");
    const json::Object coCounts = co ? *co : json::Object();
    const json::Object tagCounts = tc ? *tc : json::Object();
    ClassificationResult result;
    if (names.size() < 3) {
        result.message = QStringLiteral("Not enough tags (need ≥3)");
        co_return result;
    }
    if (ai_) {
        QStringList known;
        for (const QString& n : names)
            if (const QString c = cleanName(n); !c.isEmpty() && !known.contains(c)) known << c;
        ClassifierPrompt prompt;
        prompt.chinese = isCjkDominant(known);
        const QString context = coOccurrenceContext(known, coCounts);
        prompt.systemPrompt = systemPrompt(prompt.chinese);
        prompt.userPrompt = userPrompt(known.mid(0, kPromptTags), context, prompt.chinese);
        const std::function<bool()> stillOpen = stillOpen_;
        try {
            QCoro::Task<std::optional<QString>> asking = ai_(std::move(prompt));
            const std::optional<QString> reply = co_await std::move(asking);
            if (stillOpen && !stillOpen()) {
                log::info(kTag, QStringLiteral("[AiTagClassifier] the vault closed before the answer came: dropped"));
                result.dropped = true;
                co_return result;
            }
            if (reply) {
                result.domains = parseAiResponse(*reply, known, coCounts);
                if (!result.domains.isEmpty()) {
                    result.source = ClassificationSource::ai;
                    co_return result;
                }
            }
        } catch (const std::exception& e) {
            if (stillOpen && !stillOpen()) {
                result.dropped = true;
                co_return result;
            }
            log::info(kTag, QStringLiteral("[AiTagClassifier] AI classification failed: %1").arg(errorText(e)));
        }
    }
    result.domains = classifyWithRules(names, coCounts, tagCounts);
    result.source = ClassificationSource::rule;
    co_return result;
}

}  // namespace skerrow
