#include "core/ai/pipeline/prompt_wrapping.h"

#include <QRegularExpression>

namespace skerrow {

QString escapePromptAttribute(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    out.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    out.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    out.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    return out;
}

QString neutraliseWrapperTags(const QString& text) {
    if (!text.contains(QLatin1Char('/'))) return text;
    static const QRegularExpression closing(
        QStringLiteral(R"(<\s*/(\s*(?:context|user_content|note_content|user_instruction)\s*)>)"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(closing, QStringLiteral("<\\/\\1>"));
    return out;
}

}  // namespace skerrow
