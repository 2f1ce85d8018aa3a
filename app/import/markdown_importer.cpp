#include "import/markdown_importer.h"

#include <QStringList>

namespace skerrow {

QString MarkdownImporter::stripYamlFrontMatter(const QString& text) {
    const QStringList lines = text.split(u'\n');
    if (lines.isEmpty() || lines.front().trimmed() != QLatin1String("---")) return text;
    qsizetype close = -1;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString t = lines[i].trimmed();
        if (t == QLatin1String("---") || t == QLatin1String("...")) {
            close = i;
            break;
        }
    }
    if (close < 0) return text;
    qsizetype from = close + 1;
    while (from < lines.size() && lines[from].trimmed().isEmpty()) ++from;
    return lines.mid(from).join(u'\n');
}

json::Object MarkdownImporter::markdownToBlocks(const QString& markdown) {
    static const QString kId = QStringLiteral("_raw_md");
    json::Object content;
    content["raw_kind"] = "markdown";
    content["raw"] = json::str(stripYamlFrontMatter(markdown));
    json::Object block;
    block["id"] = json::str(kId);
    block["type"] = "raw";
    block["content"] = std::move(content);
    block["attrs"] = json::Object{};
    json::Array root;
    root.emplace_back(json::str(kId));
    json::Object blocks;
    blocks[kId.toStdString()] = std::move(block);
    json::Object out;
    out["root"] = std::move(root);
    out["blocks"] = std::move(blocks);
    return out;
}

}  // namespace skerrow
