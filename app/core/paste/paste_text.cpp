#include "core/paste/paste_text.h"

#include "core/table/table_text.h"

#include <QRegularExpression>
#include <cmath>

namespace skerrow::paste {

namespace {

// The heuristic reads this much of a text: Markdown shows its signs early, and the patterns
// never meet megabytes of one line.
constexpr qsizetype kMarkdownProbe = 100'000;

}  // namespace

bool looksLikeMarkdown(const QString& text) {
    if (text.size() < 10 || !text.contains(QLatin1Char('\n'))) return false;
    const QString probe = text.left(kMarkdownProbe);
    using O = QRegularExpression;
    static const QRegularExpression patterns[] = {
        O(QStringLiteral(R"(^#{1,6}\s)"), O::MultilineOption),
        O(QStringLiteral(R"(\*\*.*?\*\*)")),
        O(QStringLiteral(R"(^\d+\.\s)"), O::MultilineOption),
        O(QStringLiteral(R"(^[-*+]\s)"), O::MultilineOption),
        O(QStringLiteral(R"(\[.*?\]\(.*?\))")),
        O(QStringLiteral(R"(^```)"), O::MultilineOption),
        O(QStringLiteral(R"(^>\s)"), O::MultilineOption),
        O(QStringLiteral(R"(^\|.*\|.*$)"), O::MultilineOption),
        O(QStringLiteral(R"(\$\$.*?\$\$)"), O::MultilineOption),
        O(QStringLiteral(R"(^---$|^\*\*\*$)"), O::MultilineOption),
    };
    int found = 0;
    for (const QRegularExpression& p : patterns)
        if (p.match(probe).hasMatch() && ++found >= 2) return true;
    return false;
}

std::optional<TsvTable> parseTsvTable(const QString& text) {
    if (!text.contains(QLatin1Char('\t'))) return std::nullopt;
    std::vector<QStringList> pieces = table::splitTsv(text);
    while (!pieces.empty() && pieces.back().join(QString()).trimmed().isEmpty()) pieces.pop_back();
    if (pieces.size() < 2) return std::nullopt;
    qsizetype withTab = 0;
    for (const QStringList& p : pieces)
        if (p.size() > 1) ++withTab;
    if (double(withTab) < 0.8 * double(pieces.size())) return std::nullopt;
    qsizetype cols = 0;
    double sum = 0;
    for (const QStringList& p : pieces) {
        cols = std::max(cols, p.size());
        sum += double(p.size());
    }
    if (cols < 2) return std::nullopt;
    const double mean = sum / double(pieces.size());
    double variance = 0;
    for (const QStringList& p : pieces) variance += (double(p.size()) - mean) * (double(p.size()) - mean);
    variance /= double(pieces.size());
    if (variance > 1.0) return std::nullopt;
    TsvTable table;
    table.cols = int(cols);
    for (const QStringList& p : pieces) {
        QStringList row;
        for (qsizetype c = 0; c < cols; ++c) row << (c < p.size() ? p[c].trimmed() : QString());
        table.rows.push_back(std::move(row));
    }
    return table;
}

bool isImageName(const QString& name, ImageNameRule rule) {
    const QString lower = name.toLower();
    static const QStringList common = {".png", ".jpg", ".jpeg", ".gif", ".webp", ".bmp"};
    QStringList endings = common;
    switch (rule) {
    case ImageNameRule::fileList:
    case ImageNameRule::imageAddress: endings << QStringLiteral(".heic"); break;
    case ImageNameRule::attachmentLine: endings << QStringLiteral(".tiff") << QStringLiteral(".tif"); break;
    case ImageNameRule::mixedLines: endings << QStringLiteral(".tiff") << QStringLiteral(".tif") << QStringLiteral(".heic"); break;
    }
    for (const QString& e : endings)
        if (lower.endsWith(e)) return true;
    return false;
}

bool isResourceAddress(const QString& text) {
    return text.startsWith(QLatin1String("att://")) || text.startsWith(QLatin1String("attachment://"));
}

std::optional<ResourceLine> parseResourceLine(const QString& line) {
    QString address = line.trimmed();
    QString rawName;
    // "@@" separates a name only after the first character.
    if (const qsizetype at = address.indexOf(QLatin1String("@@")); at >= 1) {
        rawName = address.mid(at + 2);
        address = address.left(at);
    }
    if (!isResourceAddress(address)) return std::nullopt;
    ResourceLine out;
    out.address = address;
    QString name = QUrl::fromPercentEncoding(rawName.toUtf8()).trimmed();
    if (name.isEmpty()) {
        const QUrl url(address);
        if (url.isValid()) {
            const QString segment = url.path().section(QLatin1Char('/'), -1);
            name = segment.isEmpty() ? url.host() : segment;
        }
        // A host part keeps its case as written (an id is not a host name).
        if (url.isValid() && url.path().section(QLatin1Char('/'), -1).isEmpty()) {
            const qsizetype start = address.indexOf(QLatin1String("://")) + 3;
            const QString written = address.mid(start).section(QLatin1Char('/'), 0, 0);
            if (!written.isEmpty()) name = QUrl::fromPercentEncoding(written.toUtf8());
        }
    }
    out.displayName = name.isEmpty() ? QStringLiteral("attachment") : name;
    return out;
}

std::optional<QUrl> imageAddressFromText(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    if (!isImageName(url.path(), ImageNameRule::imageAddress)) return std::nullopt;
    return url;
}

std::vector<QUrl> fileAddressesFromText(const QString& text) {
    std::vector<QUrl> out;
    static const QRegularExpression lineBreaks(QStringLiteral("[\r\n]+"));
    for (QString line : text.split(lineBreaks)) {
        line = line.trimmed();
        if (line.size() >= 2 && (line.front() == u'"' || line.front() == u'\'') && line.back() == line.front())
            line = line.mid(1, line.size() - 2).trimmed();
        if (line.isEmpty()) continue;
        if (line.startsWith(QLatin1String("file://"))) {
            const QUrl url(line);
            if (url.isValid() && url.scheme() == QLatin1String("file")) out.push_back(url);
            continue;
        }
        const bool drive = line.size() >= 3 && line[0].isLetter() && line[0].unicode() < 128 && line[1] == u':' &&
                           (line[2] == u'\\' || line[2] == u'/');
        if (drive || line.startsWith(QLatin1String("\\\\")) || line.startsWith(QLatin1Char('/')))
            out.push_back(QUrl::fromLocalFile(line));
    }
    return out;
}

std::optional<json::Object> canvasBlockData(const QString& text) {
    const QString t = text.trimmed();
    if (t.size() < 20 || !t.startsWith(QLatin1Char('{')) || !t.contains(QLatin1String("\"qv_block\"")) ||
        !t.contains(QLatin1String("\"canvas\"")))
        return std::nullopt;
    boost::system::error_code ec;
    const QByteArray utf8 = t.toUtf8();
    json::Value v = boost::json::parse(boost::json::string_view(utf8.constData(), size_t(utf8.size())), ec);
    if (ec || !v.is_object()) return std::nullopt;
    const json::Object& o = v.get_object();
    const json::Value* version = o.if_contains("v");
    const json::Value* kind = o.if_contains("qv_block");
    const json::Value* data = o.if_contains("data");
    const auto number = version ? json::numberValue(*version) : std::nullopt;
    if (!number || *number != 1.0 || !kind || !kind->is_string() || kind->get_string() != "canvas" || !data ||
        !data->is_object())
        return std::nullopt;
    return data->get_object();
}

bool isMixedResourceText(const QString& text) {
    if (text.isEmpty() || (!text.contains(QLatin1String("att://")) && !text.contains(QLatin1String("attachment://"))))
        return false;
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() < 2) return false;
    for (const QString& l : lines)
        if (isResourceAddress(l.trimmed())) return true;
    return false;
}

}  // namespace skerrow::paste
