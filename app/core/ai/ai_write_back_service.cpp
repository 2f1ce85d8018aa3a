#include "core/ai/ai_write_back_service.h"

#include "models/document/draft_document.h"
#include "utils/clock.h"

#include <QRegularExpression>

namespace skerrow {

namespace {

// An opener that announces the text after it: "Here is the rewritten text", "Sure! Here's
// the translation", "以下是改写后的文本", "翻译如下" ...
bool isOpener(const QString& head) {
    static const QRegularExpression en(
        QStringLiteral("^(sure|okay|ok|certainly|of course)?[,.!\\s]*(here('s| is| are)|below is|the following is)\\b"
                       ".*\\b(rewrit|translat|summar|revis|improv|polish|version|text|result|continu|explanation)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression enShort(
        QStringLiteral("^(rewritten|revised|improved|translated)( text| version)?$|^(translation|summary|rewrite)$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression zh(
        QStringLiteral("^(好的|当然|没问题)?[，,！!。\\s]*((以下|下面|这)(是|为).*(改写|翻译|译文|总结|摘要|文本|结果|版本|续写|解释)"
                       "|(改写|翻译|译文|总结|摘要|续写)(后的)?(文本|结果|内容|版本)?(如下)?)"));
    const QString h = head.trimmed();
    if (h.isEmpty() || h.size() > 100) return false;
    return en.match(h).hasMatch() || enShort.match(h).hasMatch() || zh.match(h).hasMatch();
}

}  // namespace

QString AiWriteBackService::stripPreamble(const QString& answer) {
    QString text = answer.trimmed();
    const qsizetype lineEnd = text.indexOf(u'\n');
    const QString first = lineEnd < 0 ? text : text.left(lineEnd);
    qsizetype colon = -1;
    for (qsizetype i = 0; i < first.size() && i < 110; ++i)
        if (first[i] == u':' || first[i] == QChar(0xFF1A)) {
            colon = i;
            break;
        }
    if (colon >= 0 && isOpener(first.left(colon))) text = text.mid(colon + 1).trimmed();
    return text;
}

bool AiWriteBackService::looksLikeMarkdown(const QString& text) {
    static const QRegularExpression line(QStringLiteral(
        "^\\s{0,3}(#{1,6}\\s|[-*+]\\s|\\d{1,9}[.)]\\s|>|```|~~~|\\$\\$|(-\\s*){3,}$|(\\*\\s*){3,}$|(_\\s*){3,}$)"),
                                         QRegularExpression::MultilineOption);
    static const QRegularExpression inlineMark(QStringLiteral("\\*\\*[^*\\n]+\\*\\*|__[^_\\n]+__|\\[[^\\]\\n]+\\]\\([^)\\n]+\\)"));
    return line.match(text).hasMatch() || inlineMark.match(text).hasMatch();
}

QString AiWriteBackService::textToDraftJson(const QString& answer, const IdSource& nextId) {
    const QString text = stripPreamble(answer);
    std::vector<json::Object> blocks;
    if (text.isEmpty()) {
        blocks.push_back(doc::textBlock(nextId(), doc::block::paragraph, doc::FormatText{}, std::nullopt));
    } else if (looksLikeMarkdown(text)) {
        blocks.push_back(doc::rawMarkdownBlock(nextId(), text));
    } else {
        static const QRegularExpression blankLines(QStringLiteral("\\n[ \\t]*\\n\\s*"));
        for (const QString& run : text.split(blankLines, Qt::SkipEmptyParts)) {
            QString one = run.trimmed();
            one.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ').replace(u'\r', u' ');
            if (!one.isEmpty()) blocks.push_back(doc::textBlock(nextId(), doc::block::paragraph, doc::FormatText{one, {}}, std::nullopt));
        }
    }
    return doc::buildDraft(blocks, Clock::current().nowMs()).text;
}

}  // namespace skerrow
