#include "core/ai/agent_api/markdown_to_blocks.h"

#include "core/ai/agent_api/input_sanitizer.h"
#include "markdown/agent_dialect.h"
#include "utils/worker.h"

namespace skerrow {

MarkdownBlocksResult MarkdownToBlocks::convert(const QString& markdown, const WikiResolver& resolveWikiLink) {
    const SanitizedMarkdown clean = InputSanitizer::sanitizeMarkdown(markdown);
    // The share of the text the sanitiser kept.
    const double sanitizedShare =
        clean.truncated && !markdown.isEmpty() ? double(clean.text.size()) / double(markdown.size()) : 1.0;
    markdown::ReadOptions options;
    options.dialect = markdown::Dialect::agent;
    options.resolveWikiLink = resolveWikiLink;
    options.maxBlocks = maxBlocks;
    markdown::AgentDialectBlocks read = clean.code ? markdown::readAgentDialectBlocks(clean.text, options, *clean.code)
                                                   : markdown::readAgentDialectBlocks(clean.text, options);
    MarkdownBlocksResult result;
    result.root = std::move(read.root);
    result.blocks = std::move(read.blocks);
    result.truncated = read.truncated || clean.truncated;
    result.keptFraction = read.keptFraction * sanitizedShare;
    return result;
}

namespace {

void resolveIn(json::Value& value, const MarkdownToBlocks::WikiResolver& resolve) {
    if (value.is_array()) {
        for (json::Value& v : value.as_array()) resolveIn(v, resolve);
        return;
    }
    if (!value.is_object()) return;
    json::Object& o = value.as_object();
    if (json::stringOr(o, "kind", QString()) == QLatin1String("wiki")) {
        if (auto data = o.find("data"); data != o.end() && data->value().is_object()) {
            json::Object& d = data->value().as_object();
            const QString target = json::stringOr(d, "target", QString());
            if (!target.isEmpty())
                if (const std::optional<QString> id = resolve(target)) d["targetNoteId"] = json::str(*id);
        }
        return;
    }
    for (auto& entry : o) resolveIn(entry.value(), resolve);
}

}  // namespace

void MarkdownToBlocks::resolveWikiLinks(json::Object& blocks, const WikiResolver& resolveWikiLink) {
    if (!resolveWikiLink) return;
    for (auto& entry : blocks) resolveIn(entry.value(), resolveWikiLink);
}

QCoro::Task<MarkdownBlocksResult> MarkdownToBlocks::convertInWorker(QString markdown, WikiResolver resolveWikiLink) {
    auto work = [markdown = std::move(markdown)] { return convert(markdown); };
    MarkdownBlocksResult result = co_await runInWorker(std::move(work));
    resolveWikiLinks(result.blocks, resolveWikiLink);
    co_return result;
}

}  // namespace skerrow
