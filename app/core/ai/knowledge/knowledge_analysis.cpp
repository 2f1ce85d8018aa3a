#include "core/ai/knowledge/knowledge_analysis.h"

#include "core/ai/agent_api/input_sanitizer.h"
#include "utils/log.h"

#include <QRegularExpression>

#include <cmath>

namespace skerrow::knowledge {

namespace {

const QString kTag = QStringLiteral("KnowledgeSuggestionEngine");

QRegularExpression rx(const QString& pattern, bool ignoreCase = false) {
    QRegularExpression::PatternOptions o = QRegularExpression::UseUnicodePropertiesOption;
    if (ignoreCase) o |= QRegularExpression::CaseInsensitiveOption;
    return QRegularExpression(pattern, o);
}

const std::vector<QRegularExpression>& weakPatterns() {
    static const std::vector<QRegularExpression> patterns{
        rx(QStringLiteral("^(Untitled|新建笔记|无标题|笔记|notes?|test|draft|temp|tmp|memo|备忘|草稿|临时)(\\s*\\d*)?$"), true),
        rx(QStringLiteral("^\\d{4}[-/]\\d{2}[-/]\\d{2}$")),
        rx(QStringLiteral("^\\d{4}[-/]?\\d{2}[-/]?\\d{2}[\\s_\\-]"), true),
        rx(QStringLiteral("[\\s_\\-]\\d{4}[-/]?\\d{2}[-/]?\\d{2}$"), true),
        rx(QStringLiteral("^\\d{8,14}$")),
        rx(QStringLiteral("^(IMG|scan|image|photo|截图|screenshot|Screen\\s*Shot)[-_\\s]\\d+"), true),
        rx(QStringLiteral("^\\d+$")),
        rx(QStringLiteral("^[\\s\\p{P}\\p{S}]+$")),
        rx(QStringLiteral("^(note|笔记|记录)\\s*[-_#]?\\s*\\d+$"), true),
    };
    return patterns;
}

struct Archetype {
    const char* name;
    QRegularExpression words;
};

const std::vector<Archetype>& archetypes() {
    static const std::vector<Archetype> rules{
        {"project", rx(QStringLiteral("(项目|project|工作|work|任务|task)"))},
        {"topic", rx(QStringLiteral("(技术|tech|编程|programming|学习|learning|科学|science)"))},
        {"reference", rx(QStringLiteral("(参考|reference|资料|resource|文档|doc)"))},
        {"urgent", rx(QStringLiteral("(紧急|urgent|重要|important|deadline)"))},
        {"archive", rx(QStringLiteral("(归档|archive|旧|old|历史|history)"))},
        {"person", rx(QStringLiteral("(人物|person|联系人|contact|同事|colleague)"))},
        {"place", rx(QStringLiteral("(地点|place|城市|city|国家|country)"))},
    };
    return rules;
}

std::optional<qint64> integerOf(const json::Value& v) {
    if (v.is_int64()) return v.get_int64();
    if (v.is_uint64()) return qint64(v.get_uint64());
    if (v.is_double()) {
        const double d = v.get_double();
        if (!std::isfinite(d) || d > 9e15 || d < -9e15) return std::nullopt;
        return qint64(d);  // truncated toward zero
    }
    if (v.is_string()) {
        bool ok = false;
        const qint64 n = json::toQString(v.get_string()).trimmed().toLongLong(&ok, 10);
        if (ok) return n;
    }
    return std::nullopt;
}

}  // namespace

bool isWeakTitle(const QString& title) {
    const QString t = title.trimmed();
    if (t.isEmpty()) return true;
    for (const QRegularExpression& p : weakPatterns())
        if (p.match(t).hasMatch()) return true;
    return false;
}

bool isIncomplete(const QString& title, const QStringList& tagNames) {
    if (tagNames.isEmpty()) return true;
    if (isWeakTitle(title)) return true;
    if (title.trimmed().size() <= 3) return true;
    return tagNames.size() < 2;
}

TitleIssueType classifyTitleIssue(const QString& title) {
    static const QRegularExpression defaults = rx(QStringLiteral("^(Untitled|新建笔记|无标题)$"), true);
    static const QRegularExpression date = rx(QStringLiteral("^\\d{4}[-/]\\d{2}[-/]\\d{2}$"));
    static const QRegularExpression residue = rx(QStringLiteral("^(IMG|scan|image|photo|截图)[-_]\\d+"), true);
    const QString t = title.trimmed();
    if (t.isEmpty() || defaults.match(t).hasMatch()) return TitleIssueType::defaultTitle;
    if (date.match(t).hasMatch()) return TitleIssueType::dateOnly;
    if (residue.match(t).hasMatch()) return TitleIssueType::importResidue;
    return TitleIssueType::lowInfo;
}

std::optional<QString> findBestAnchor(const QString& text, const QString& title) {
    if (title.isEmpty()) return std::nullopt;
    if (text.contains(title)) return title;
    const QString lowerText = text.toLower();
    // A position of the lower-cased text read in the text itself; lower-casing may change the
    // length, and a span that would run past the end is not read.
    auto spanAt = [&](qsizetype at, qsizetype length) -> std::optional<QString> {
        if (at < 0 || at + length > text.size()) return std::nullopt;
        return text.mid(at, length);
    };
    const qsizetype whole = lowerText.indexOf(title.toLower());
    if (whole >= 0)
        if (auto s = spanAt(whole, title.size())) return s;
    static const QRegularExpression split(QStringLiteral("[\\s_\\-·—]+"));
    QStringList words;
    for (const QString& w : title.split(split, Qt::SkipEmptyParts))
        if (w.size() > 2) words << w;
    std::stable_sort(words.begin(), words.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& w : words) {
        const qsizetype at = lowerText.indexOf(w.toLower());
        if (at >= 0)
            if (auto s = spanAt(at, w.size())) return s;
    }
    return title;
}

std::optional<QString> guessArchetype(const QString& tagName) {
    const QString lower = tagName.toLower();
    for (const Archetype& a : archetypes())
        if (a.words.match(lower).hasMatch()) return QString::fromLatin1(a.name);
    return std::nullopt;
}

std::vector<TagStyleSuggestion> analyzeTagStyles(const std::vector<StyledTag>& tags) {
    std::vector<TagStyleSuggestion> out;
    for (const StyledTag& t : tags) {
        if (t.hasColour) continue;
        const std::optional<QString> archetype = guessArchetype(t.name);
        if (!archetype) continue;
        out.emplace_back(t.id, t.name, *archetype,
                         SuggestionFields{QStringLiteral("Tag name suggests \"%1\" category").arg(*archetype), 0.6});
    }
    return out;
}

std::vector<json::Object> parseJsonArray(const QString& answer) { return readJsonArray(answer).value_or(std::vector<json::Object>()); }

std::optional<std::vector<json::Object>> readJsonArray(const QString& answer) {
    QString text = answer.trimmed();
    if (!text.startsWith(QLatin1Char('['))) {
        static const QRegularExpression fence(QStringLiteral("```(?:json)?\\s*\\n?([\\s\\S]*?)\\n?```"));
        const QRegularExpressionMatch m = fence.match(text);
        if (m.hasMatch()) {
            text = m.captured(1).trimmed();
        } else {
            const qsizetype first = text.indexOf(QLatin1Char('['));
            const qsizetype last = text.lastIndexOf(QLatin1Char(']'));
            if (first < 0 || first >= last) return std::nullopt;
            text = text.mid(first, last - first + 1);
        }
    }
    std::vector<json::Object> out;
    try {
        const json::Value v = json::parse(text);
        if (!v.is_array()) throw std::runtime_error("not a JSON array");
        for (const json::Value& e : v.get_array())
            if (e.is_object()) out.push_back(e.get_object());
    } catch (const std::exception& e) {
        log::info(kTag, QStringLiteral("JSON parse failed: %1").arg(QString::fromUtf8(e.what())));
        return std::nullopt;
    }
    return out;
}

std::optional<qint64> extractInt(const json::Object& object, std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys) {
        auto it = object.find(key);
        if (it == object.end()) continue;
        if (auto n = integerOf(it->value())) return n;
    }
    return std::nullopt;
}

std::optional<QString> extractText(const json::Object& object, std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys) {
        auto it = object.find(key);
        if (it == object.end() || !it->value().is_string()) continue;
        const QString s = json::toQString(it->value().get_string());
        if (!s.isEmpty()) return s;
    }
    return std::nullopt;
}

QString cleanProposedTitle(const QString& title) {
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString t = InputSanitizer::stripTags(title);
    t.replace(spaces, QStringLiteral(" "));
    return InputSanitizer::sanitizeTitle(t.trimmed());
}

QString cleanProposedTagName(const QString& name) {
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    static const QRegularExpression markup(QStringLiteral("[*`#\\[\\]<>]"));
    QString t = InputSanitizer::stripTags(name);
    t.replace(spaces, QStringLiteral(" "));
    t.remove(markup);
    return InputSanitizer::cut(t.trimmed(), InputSanitizer::maxTagNameLength).trimmed();
}

bool isCjkDominant(const QString& text) {
    qsizetype cjk = 0, latin = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF) || (u >= 0x3000 && u <= 0x303F)) ++cjk;
        else if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')) ++latin;
    }
    return cjk > latin;
}

}  // namespace skerrow::knowledge
