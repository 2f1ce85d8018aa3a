#include "core/ai/ai_write_back_service.h"

#include "models/document/draft_document.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <QRegularExpression>
#include <atomic>

namespace skerrow {

namespace {

constexpr auto kUnicode = QRegularExpression::UseUnicodePropertiesOption;

// Case-insensitive; "^" is the start of the text, and the announcement must end its line (or the
// text: an answer of only an announcement has nothing to write back).
const QRegularExpression& preamblePattern() {
    static const QRegularExpression re(
        QStringLiteral(
            "^(?:here\\s+is\\s+(?:the\\s+)?(?:rewritten|translated|summarized|revised|simplified|explained|"
            "improved|updated|new|my)\\s+(?:text|version|translation|summary|explanation|result|content)"
            "\\s*[:：]|以下是(?:改写|翻译|摘要|总结|解释|修改|优化|处理)后?的?(?:文本|内容|结果|版本)\\s*[:：]?)"
            "\\s*(?:\\n+|$)"),
        QRegularExpression::CaseInsensitiveOption | kUnicode);
    return re;
}

json::Object draftOf(json::Array root, json::Object blocks) {
    json::Object doc;
    doc["root"] = std::move(root);
    doc["blocks"] = std::move(blocks);
    json::Object draft;
    draft["format"] = "qvnote.draft";
    draft["schema_version"] = 1;
    draft["payload_kind"] = "blocks_v1_sub";
    draft["updated_at"] = Clock::current().nowMs();
    draft["doc"] = std::move(doc);
    return draft;
}

json::Object paragraphBlock(const QString& id, const QString& text) {
    json::Object content;
    content["text"] = json::str(text);
    json::Object b;
    b["id"] = json::str(id);
    b["type"] = "paragraph";
    b["content"] = std::move(content);
    return b;
}

QString singleBlockDraft(json::Object block) {
    json::Array root;
    root.push_back(block.at("id"));
    json::Object blocks;
    const boost::json::string id = block.at("id").get_string();
    blocks[id] = std::move(block);
    return json::write(draftOf(std::move(root), std::move(blocks)));
}

// The empty draft's own id: it needs none from the editor.
QString defaultNid() {
    static std::atomic<qint64> counter{0};
    return QStringLiteral("ai_%1_%2").arg(Clock::current().nowMs() * 1000).arg(counter++);
}

QString emptyDraftJson() { return singleBlockDraft(paragraphBlock(defaultNid(), QString())); }

QString splitIntoParagraphs(const QString& text, const AiWriteBackService::IdSource& nextId) {
    static const QRegularExpression breaks(QStringLiteral("\\n\\n+"));
    json::Array root;
    json::Object blocks;
    for (const QString& part : text.split(breaks)) {
        QString paragraph = part.trimmed();
        if (paragraph.isEmpty()) continue;
        paragraph.replace(u'\n', u' ');
        const QString id = nextId();
        root.push_back(json::str(id));
        blocks[json::str(id)] = paragraphBlock(id, paragraph);
    }
    if (root.empty()) return emptyDraftJson();
    return json::write(draftOf(std::move(root), std::move(blocks)));
}

}  // namespace

QString AiWriteBackService::stripPreamble(const QString& answer) {
    QString text = answer.trimmed();
    const QRegularExpressionMatch m = preamblePattern().match(text);
    if (m.hasMatch()) text.remove(m.capturedStart(), m.capturedLength());
    return text.trimmed();
}

bool AiWriteBackService::containsMarkdown(const QString& text) {
    constexpr auto lines = QRegularExpression::MultilineOption | kUnicode;
    static const QRegularExpression heading(QStringLiteral("^#{1,6}\\s"), lines);
    static const QRegularExpression bullet(QStringLiteral("^\\s*[-*+]\\s"), lines);
    static const QRegularExpression numbered(QStringLiteral("^\\s*[0-9]+\\.\\s"), lines);
    static const QRegularExpression quote(QStringLiteral("^\\s*>\\s"), lines);
    static const QRegularExpression math(QStringLiteral("\\$\\$.+?\\$\\$"),
                                         QRegularExpression::DotMatchesEverythingOption | kUnicode);
    static const QRegularExpression boldStars(QStringLiteral("\\*\\*.+?\\*\\*"), kUnicode);
    static const QRegularExpression boldUnderscores(QStringLiteral("__.+?__"), kUnicode);
    static const QRegularExpression link(QStringLiteral("\\[.+?\\]\\(.+?\\)"), kUnicode);
    static const QRegularExpression rule(QStringLiteral("^\\s*[-*]{3,}\\s*$"), lines);
    if (heading.match(text).hasMatch() || bullet.match(text).hasMatch() || numbered.match(text).hasMatch() ||
        quote.match(text).hasMatch())
        return true;
    if (text.contains(QLatin1String("```"))) return true;
    for (const QRegularExpression* re : {&math, &boldStars, &boldUnderscores, &link, &rule})
        if (re->match(text).hasMatch()) return true;
    return false;
}

QString AiWriteBackService::textToDraftJson(const QString& answer, const IdSource& nextId) {
    // Windows and old Mac line ends as line feeds: a blank line written "\r\n\r\n" is a paragraph
    // break, and no carriage return is left inside a paragraph's text.
    QString unified = answer;
    unified.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    const QString text = stripPreamble(unified);
    if (text.isEmpty()) return emptyDraftJson();
    if (containsMarkdown(text)) return singleBlockDraft(doc::rawMarkdownBlock(nextId(), text));
    return splitIntoParagraphs(text, nextId);
}

}  // namespace skerrow
