#include "widgets/rich_doc_editor/markdown_load_path.h"

#include "config/s.h"
#include "core/editor/blocks/block_kind.h"
#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/block_writer.h"
#include "core/editor/blocks/draft_reader.h"
#include "core/editor/blocks/text_style_attributions.h"
#include "markdown/inline_markdown.h"
#include "markdown/markdown_load_path.h"
#include "markdown/markdown_reader.h"
#include "models/document/resource_urls.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/worker.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace skerrow::rich {

namespace {

std::vector<json::Object> blocksOf(const std::vector<kit::NodePtr>& nodes, const DocumentSideTables& side) {
    std::vector<json::Object> blocks;
    blocks.reserve(nodes.size());
    for (const kit::NodePtr& n : nodes)
        if (auto b = serializeNodeToBlock(*n, side)) blocks.push_back(std::move(*b));
    return blocks;
}

}  // namespace

std::vector<json::Object> documentBlocks(const kit::Document& document, const DocumentSideTables& side) {
    return blocksOf(document.nodes(), side);
}

QString exportMarkdown(const kit::Document& document, const DocumentSideTables& side) {
    return blocks::writeMarkdown(documentBlocks(document, side));
}

QString exportMarkdown(const MarkdownSnapshot& snapshot) {
    if (snapshot.text) return *snapshot.text;
    return blocks::writeMarkdown(blocksOf(snapshot.nodes, snapshot.side));
}

InitialContent chooseInitialContent(const std::optional<json::Object>& draft, const QString& markdownParam,
                                    doc::NodeIdSource& ids, DocumentSideTables& side, bool firstLineIndent) {
    return chooseInitialContent(draft ? &*draft : nullptr, markdownParam, ids, side, firstLineIndent);
}

InitialContent chooseInitialContent(const json::Object* draft, const QString& markdownParam, doc::NodeIdSource& ids,
                                    DocumentSideTables& side, bool firstLineIndent) {
    side.clearTaskReminders();
    QString md = markdownParam;
    if (draft) {
        if (auto inDraft = doc::extractMarkdownFromDraft(*draft)) md = *inDraft;
        if (auto blocks = rich::readDraftBlocks(*draft, ids); blocks && markdown::savedBlocksWin(*blocks, md)) {
            std::vector<kit::NodePtr> nodes = nodesFromBlocks(*blocks, side);
            if (!nodes.empty()) return {std::move(nodes), true};
        }
        side.clearTaskReminders();
    }
    if (firstLineIndent) md = markdown::stripLeadingFullWidthSpaces(md);
    return {nodesFromMarkdown(md, ids, side), false};
}

QString MarkdownLoadPath::placeholderText(qsizetype length) {
    const QString size = QString::number(double(length) / 1024.0, 'f', 1);
    return localized(QStringLiteral("Loading document (%1 KB)...").arg(size), QStringLiteral("正在加载文档 (%1 KB)...").arg(size));
}

QCoro::Task<void> MarkdownLoadPath::buildFromMarkdown(QString text, bool isSync) {
    side_->clearTaskReminders();
    if (host_.firstLineIndent) text = markdown::stripLeadingFullWidthSpaces(text);
    const quint64 generation = host_.contentGeneration();
    if (!isSync && text.size() >= kLargeText) {
        lastExported_ = text;
        loading_ = true;
        loadingSource_ = text;
        host_.loadingChanged(true, text);
        host_.install({kit::ParagraphNode::create(ids_.next(), kit::AttributedText(placeholderText(text.size())))});
        co_await sleepFor(kPlaceholderPauseMs);
        if (!host_.isMounted() || host_.contentGeneration() != generation) co_return;
        // The reader is pure: it runs on a worker with the editor's id sequence and hands both back.
        struct Read {
            markdown::PackedBlocks blocks;
            doc::NodeIdSource ids;
        };
        doc::NodeIdSource ids = ids_;
        auto work = [text, ids]() mutable {
            Read r{markdown::readMarkdown(text, ids), ids};
            return r;
        };
        Read read = co_await runInWorker(std::move(work));
        if (!host_.isMounted() || host_.contentGeneration() != generation) co_return;
        ids_ = read.ids;
        std::vector<kit::NodePtr> nodes = nodesFromBlocks(read.blocks, *side_);
        loading_ = false;
        loadingSource_.clear();
        host_.install(std::move(nodes));
        host_.loadingChanged(false, {});
        co_return;
    }
    std::vector<kit::NodePtr> nodes = nodesFromMarkdown(text, ids_, *side_);
    if (host_.contentGeneration() == generation) host_.install(std::move(nodes));
}

QString MarkdownLoadPath::exportMarkdown(const kit::Document& document) const {
    if (loading_) return loadingSource_.isEmpty() ? lastExported_ : loadingSource_;
    return rich::exportMarkdown(document, *side_);
}

QString MarkdownLoadPath::wrapMarkdownAsBlocksDraftJson(const QString& markdown, const kit::Document& document) const {
    const qint64 now = Clock::current().nowMs();
    if (loading_) return doc::wrapMarkdownOnlyDraft(markdown, now);
    return doc::wrapMarkdownAsBlocksDraft(markdown, documentBlocks(document, *side_), now);
}

// ---- legacy links --------------------------------------------------------------------

namespace {

bool isRuleLine(const QString& text) {
    static const QRegularExpression hr(QStringLiteral(R"(^\s*(?:-{3,}|\*{3,}|_{3,})\s*$)"));
    return hr.match(text.trimmed()).hasMatch();
}

}  // namespace

int mapLegacyCaretOffset(const kit::AttributedText& text, int caret, int newLength) {
    if (newLength < 1) return 0;
    caret = std::clamp(caret, 0, text.length());
    int visible = 0;
    for (int i = 0; i < caret; ++i) {
        bool hidden = false;
        for (const kit::Attribution& a : text.attributionsAt(i))
            if (isHiddenAttribution(a)) hidden = true;
        if (!hidden) ++visible;
    }
    return std::clamp(visible, 0, newLength);
}

int mapLegacyLinkCaretOffset(const QString& legacyText, int caret, int newLength) {
    static const QRegularExpression wikiRe(QStringLiteral(R"(\[\[([^\]]+?)\]\])"));
    static const QRegularExpression webRe(QStringLiteral(R"(\[([^\]]+)\]\(([^)]+)\))"));
    caret = std::clamp(caret, 0, int(legacyText.size()));
    auto nextMatch = [&legacyText](const QRegularExpression& re, qsizetype from) {
        for (auto it = re.globalMatch(legacyText, from); it.hasNext();) {
            auto m = it.next();
            if (m.capturedStart() == 0 || legacyText[m.capturedStart() - 1] != QLatin1Char('!')) return m;
        }
        return QRegularExpressionMatch();
    };
    int visible = 0;
    qsizetype pos = 0;
    while (pos < caret) {
        const auto w = nextMatch(wikiRe, pos);
        const auto l = nextMatch(webRe, pos);
        const bool any = w.hasMatch() || l.hasMatch();
        const bool takeWiki = w.hasMatch() && (!l.hasMatch() || w.capturedStart() <= l.capturedStart());
        const auto& m = takeWiki ? w : l;
        if (!any || m.capturedStart() >= caret) {
            visible += int(caret - pos);
            break;
        }
        visible += int(m.capturedStart() - pos);
        QString shown;
        qsizetype shownStart;
        if (takeWiki) {
            const QString inner = m.captured(1);
            const qsizetype bar = inner.indexOf(QLatin1Char('|'));
            shown = bar >= 0 ? inner.mid(bar + 1) : inner;
            shownStart = m.capturedStart(1) + (bar >= 0 ? bar + 1 : 0);
        } else {
            shown = m.captured(1);
            shownStart = m.capturedStart(1);
        }
        if (m.capturedEnd() <= caret) {
            visible += int(shown.size());
            pos = m.capturedEnd();
            continue;
        }
        visible += int(std::clamp<qsizetype>(caret - shownStart, 0, shown.size()));
        break;
    }
    return std::clamp(visible, 0, newLength);
}

std::optional<NormalizedParagraph> normalizeLegacyLinksInParagraph(const kit::Node& node, std::optional<int> caretOffset) {
    if (node.kind() != kit::NodeKind::paragraph) return std::nullopt;
    const auto& p = static_cast<const kit::TextNode&>(node);
    const kit::AttributedText& text = p.attributedText();
    const QString plain = text.plainText();
    if (plain.isEmpty()) return std::nullopt;
    if (CodeBlockMeta::marks(node) || MathBlockMeta::marks(node) || AssetBlockMeta::marks(node) || RuleMeta::marks(node) ||
        DiagramMeta::marks(node))
        return std::nullopt;
    if (isRuleLine(plain)) return std::nullopt;
    const bool structural = text.carries([](const kit::Attribution& a) {
        if (a.isNamed(noteattr::hrLine)) return true;
        for (int level = 1; level <= 6; ++level)
            if (a.isNamed(noteattr::headingBody(level))) return true;
        return false;
    });
    if (structural) return std::nullopt;
    const bool links = plain.contains(QLatin1String("[[")) || plain.contains(QLatin1String("]("));
    const bool hidden = text.carries([](const kit::Attribution& a) {
        return a.kind() == kit::AttributionKind::wikiSyntax || a.isNamed(noteattr::inlineCodeMarker);
    });
    if (!links && !hidden) return std::nullopt;
    doc::FormatText native = links ? markdown::legacyLinksToNative(plain) : paragraphVisibleText(text);
    if (native.text == plain) return std::nullopt;
    kit::AttributedText rebuilt(native.text);
    applyReducedSpans(rebuilt, native.spans);
    NormalizedParagraph out;
    out.node = kit::ParagraphNode::create(node.id(), rebuilt, node.metadata(), p.indent());
    if (caretOffset) {
        out.caretOffset = links ? mapLegacyLinkCaretOffset(plain, *caretOffset, rebuilt.length())
                                : mapLegacyCaretOffset(text, *caretOffset, rebuilt.length());
    }
    return out;
}

// ---- legacy local images -------------------------------------------------------------

QCoro::Task<int> migrateLegacyResources(kit::Document& document, ImportLocalImage importFile, std::function<bool()> isMounted) {
    if (!importFile) co_return 0;
    std::vector<QString> candidates;
    for (const kit::NodePtr& n : document.nodes()) {
        if (n->kind() != kit::NodeKind::image) continue;
        const auto path = doc::localFilePathFromImageUrl(static_cast<const kit::ImageNode&>(*n).imageUrl());
        if (path && QFileInfo::exists(*path)) candidates.push_back(n->id());
    }
    int replaced = 0;
    for (const QString& id : candidates) {
        if (!isMounted()) co_return replaced;
        const kit::NodePtr n = document.nodeById(id);
        if (!n || n->kind() != kit::NodeKind::image) continue;
        const auto& image = static_cast<const kit::ImageNode&>(*n);
        const auto path = doc::localFilePathFromImageUrl(image.imageUrl());
        if (!path) continue;
        QString answer;
        try {
            answer = co_await importFile(*path);
        } catch (const std::exception& e) {
            log::swallowed(QStringLiteral("RichDocEditor"), QStringLiteral("importing the local image of node %1").arg(id), e);
            continue;
        }
        if (!isMounted()) co_return replaced;
        const auto url = doc::coerceToAttachmentUrl(answer);
        if (!url) continue;
        QVariantMap meta = image.metadata();
        if (const QString rid = doc::resourceIdFromAttachmentUrl(*url).value_or(QString()); !rid.isEmpty()) {
            ImageMeta refs = ImageMeta::read(image);
            refs.resourceId = rid;
            meta.insert(refs.metadata());
        }
        if (!document.nodeById(id)) continue;
        document.replaceNode(kit::ImageNode::create(id, *url, image.altText(), meta));
        ++replaced;
    }
    co_return replaced;
}

}  // namespace skerrow::rich
