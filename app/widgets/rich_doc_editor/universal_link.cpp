#include "widgets/rich_doc_editor/universal_link.h"

#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/note_header_footer.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/rich_doc_editor/formatting_tools.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"
#include "widgets/rich_doc_editor/text_ranges.h"
#include "utils/owned_coroutine.h"

namespace skerrow::rich {

namespace {

const QString kTag = QStringLiteral("UniversalLink");

// The link or wiki link span at an offset (a wiki link first), or nothing.
std::optional<kit::Span> linkSpanAt(const kit::AttributedText& text, int offset) {
    if (text.isEmpty()) return std::nullopt;
    offset = std::clamp(offset, 0, text.length() - 1);
    std::optional<kit::Span> first;
    for (const kit::Span& s : text.spans()) {
        if (s.start > offset || s.end < offset) continue;
        if (s.attribution.kind() == kit::AttributionKind::wikiLink) return s;
        if (s.attribution.kind() == kit::AttributionKind::link && !first) first = s;
    }
    return first;
}

}  // namespace

NoteBlockInfo noteBlockFromJson(const json::Object& o) {
    // Members of another type count as absent: the records come from other notes.
    auto text = [&](std::string_view a, std::string_view b) {
        for (std::string_view key : {a, b})
            if (const auto* v = o.if_contains(key); v && v->is_string() && !v->as_string().empty())
                return QString::fromUtf8(v->as_string().data(), qsizetype(v->as_string().size()));
        return QString();
    };
    return {text("id", "block_id"), text("preview", "text"), text("kind", "type")};
}

LinkSources linkSources(const RichDocEditorConfig& config) {
    LinkSources s;
    s.queryTitles = config.onQueryWikiLinks;
    if (const auto fetch = config.onFetchNoteBlocks)
        s.fetchBlocks = ownedCoroutine([fetch](QString title) -> QCoro::Task<std::vector<NoteBlockInfo>> {
            const std::optional<std::vector<json::Object>> answer = co_await fetch(title);
            std::vector<NoteBlockInfo> out;
            if (answer)
                for (const json::Object& o : *answer) out.push_back(noteBlockFromJson(o));
            co_return out;
        });
    return s;
}

UniversalLink::UniversalLink(RichDocEditor& editor, FormattingTools& tools) : editor_(editor), tools_(tools) {}

ParagraphContext UniversalLink::context() {
    kit::Document& doc = editor_.document();
    auto fromSelection = [&](const std::optional<kit::DocumentSelection>& sel) -> std::optional<ParagraphContext> {
        if (!sel || !sel->extent.isText()) return std::nullopt;
        const kit::NodePtr n = doc.nodeById(sel->extent.nodeId);
        if (!n || n->kind() != kit::NodeKind::paragraph || isNoteHeaderOrFooter(*n)) return std::nullopt;
        if (sel->base.nodeId != sel->extent.nodeId || !sel->base.isText())
            return ParagraphContext{n->id(), sel->extent.offset(), sel->extent.offset()};
        return ParagraphContext{n->id(), std::min(sel->base.offset(), sel->extent.offset()),
                                std::max(sel->base.offset(), sel->extent.offset())};
    };
    if (auto c = fromSelection(editor_.composer().selection())) return *c;
    if (auto c = fromSelection(tools_.lastSelection())) return *c;
    // No usable selection: the link goes at the end of the body.
    const std::vector<kit::NodePtr> body = editor_.bodyNodes();
    if (!body.empty() && body.back()->kind() == kit::NodeKind::paragraph)
        return {body.back()->id(), body.back()->text()->length(), body.back()->text()->length()};
    const QString id = editor_.newNodeId();
    int at = doc.nodeCount();
    if (!doc.isEmpty() && isNoteHeaderOrFooter(*doc.nodeAt(doc.nodeCount() - 1))) at = doc.nodeCount() - 1;
    if (body.empty() && !doc.isEmpty() && isNoteHeaderOrFooter(*doc.nodeAt(0)) && doc.nodeAt(0)->id() == kNoteHeaderNodeId)
        at = 1;
    editor_.kitEditor().execute(kit::InsertNodeRequest{at, kit::ParagraphNode::create(id, {})});
    return {id, 0, 0};
}

void UniversalLink::insertUniversalLink() {
    tools_.toolbar().remove();
    if (dialog_ || asking_) return;
    const ParagraphContext ctx = context();
    QString display, target;
    const kit::NodePtr n = editor_.document().nodeById(ctx.nodeId);
    if (!ctx.collapsed() && n && n->kind() == kit::NodeKind::paragraph && ctx.end <= n->text()->length())
        std::tie(display, target) = linkrules::prefill(n->text()->text().mid(ctx.start, ctx.end - ctx.start));
    emit traced({{"event", "linkDialog"}, {"state", "opened"}, {"text", display}, {"target", target}});
    const PaperColors colors = paperColors(editor_);
    if (const auto ask = editor_.configuration().onShowLinkDialog) {
        auto t = askThroughHost(ask, display, target, colors.paper, colors.ink, ctx);
        Q_UNUSED(t);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    dialog_ = LinkDialog::open(&editor_, display, target, linkSources(editor_.configuration()), colors.paper, colors.ink,
                               [this, alive, ctx](std::optional<LinkDialogResult> r) {
                                   auto a = alive.lock();
                                   if (!a || !*a) return;
                                   dialog_ = nullptr;
                                   answered(r, ctx);
                               });
}

QCoro::Task<void> UniversalLink::askThroughHost(LinkAsk ask, QString display, QString target, QColor paper, QColor ink,
                                                ParagraphContext ctx) {
    std::weak_ptr<bool> alive = alive_;
    asking_ = true;
    std::optional<LinkDialogResult> r;
    try {
        auto pending = ask(display, target, linkSources(editor_.configuration()), paper, ink);
        r = co_await std::move(pending);
    } catch (const std::exception& e) {
        log::error(QStringLiteral("UniversalLink"), QStringLiteral("link dialog failed: %1").arg(QString::fromUtf8(e.what())));
    }
    const auto a = alive.lock();
    if (!a || !*a) co_return;
    asking_ = false;
    // The editor may have left its document while the dialog was open.
    if (!editor_.isMounted()) co_return;
    answered(r, ctx);
}

void UniversalLink::answered(const std::optional<LinkDialogResult>& r, const ParagraphContext& ctx) {
    if (!r) {
        emit traced({{"event", "linkDialog"}, {"state", "cancelled"}});
        return;
    }
    emit traced({{"event", "linkDialog"},
                 {"state", "inserted"},
                 {"type", r->type},
                 {"target", r->target},
                 {"text", r->text},
                 {"asBlock", r->asBlock},
                 {"blockId", r->blockId}});
    apply(*r, ctx);
}

void UniversalLink::apply(const LinkDialogResult& r, const ParagraphContext& ctx) {
    if (r.asBlock && r.type == QLatin1String("wiki")) {
        insertRefBlock(r.blockId, r.text, r.refMode.isEmpty() ? QStringLiteral("reference") : r.refMode,
                       r.refPreview.isEmpty() ? QStringLiteral("snippet") : r.refPreview, r.target);
        return;
    }
    const kit::NodePtr n = editor_.document().nodeById(ctx.nodeId);
    if (!n || n->kind() != kit::NodeKind::paragraph) return;
    const kit::AttributedText& text = *n->text();
    int start = std::clamp(ctx.start, 0, text.length()), end = std::clamp(ctx.end, 0, text.length());
    if (start == end && !text.isEmpty())
        if (const auto span = linkSpanAt(text, start > 0 ? start - 1 : 0)) start = span->start, end = span->end + 1;
    const QString target = r.target.trimmed();
    QString inserted = r.text.trimmed();
    if (inserted.isEmpty()) inserted = start < end ? text.text().mid(start, end - start) : target;
    if (inserted.isEmpty() || target.isEmpty()) return;
    editor_.pushHistorySnapshot(QStringLiteral("insertLink"));
    if (r.type == QLatin1String("wiki")) {
        tools_.wikiLinks().insertCore(inserted, n->id(), end, start, target);
        return;
    }
    kit::AttributedText next = replaceRangeDroppingOverlaps(text, start, end, inserted);
    next.addAttribution(kit::Attribution::link(target), start, start + int(inserted.size()) - 1);
    editor_.kitEditor().runAsOneChange([&] {
        editor_.kitEditor().execute(kit::ReplaceNodeRequest{kit::withText(n, next)});
        editor_.kitEditor().execute(kit::ChangeSelectionRequest{
            kit::DocumentSelection::collapsed(kit::DocumentPosition::text(n->id(), start + int(inserted.size())))});
    });
    editor_.composer().removeCaretStylesWhere(
        [](const kit::Attribution& a) { return a.kind() == kit::AttributionKind::link; });
}

QCoro::Task<void> UniversalLink::insertRefBlock(QString blockId, QString text, QString mode, QString preview,
                                                QString target) {
    std::weak_ptr<bool> alive = alive_;
    std::optional<QString> noteId;
    const auto resolve = editor_.configuration().onResolveNoteIdByTitle;
    if (resolve) {
        try {
            noteId = co_await resolve(target);
        } catch (const std::exception& e) {
            log::swallowed(kTag, QStringLiteral("resolving the note title"), e);
        }
    }
    auto a = alive.lock();
    if (!a || !*a) co_return;
    const auto sel = editor_.composer().selection() ? editor_.composer().selection() : tools_.lastSelection();
    if (!sel) co_return;
    kit::Document& doc = editor_.document();
    const int index = doc.indexOf(sel->extent.nodeId);
    if (index < 0) co_return;
    RefBlockMeta ref;
    ref.fields = {{QStringLiteral("ref_id"), kit::newNodeId()},
                  {QStringLiteral("ref_mode"), mode},
                  {QStringLiteral("target_note_id"), noteId.value_or(target)}};
    if (!blockId.isEmpty()) ref.fields.emplace_back(QStringLiteral("target_block_id"), blockId);
    ref.fields.emplace_back(QStringLiteral("ref_preview"), preview);
    ref.fields.emplace_back(QStringLiteral("target_title"), target);
    const QVariantMap meta = ref.metadata();
    const QString refId = kit::newNodeId(), caretId = kit::newNodeId();
    // Not after the virtual footer: the reference goes before it.
    int at = index + 1;
    if (const kit::NodePtr n = doc.nodeAt(index); n && n->id() == kNoteFooterNodeId) at = index;
    editor_.pushHistorySnapshot(QStringLiteral("insertRefBlock"));
    editor_.kitEditor().runAsOneChange([&] {
        editor_.kitEditor().execute(kit::InsertNodeRequest{at, kit::ParagraphNode::create(refId, kit::AttributedText(text.isEmpty() ? target : text), meta)});
        editor_.kitEditor().execute(kit::InsertNodeRequest{at + 1, kit::ParagraphNode::create(caretId, kit::AttributedText(QString(QChar(0x200B))))});
    });
    editor_.afterFrame([this, caretId] {
        editor_.kitEditor().execute(kit::ChangeSelectionRequest{
            kit::DocumentSelection::collapsed(kit::DocumentPosition::text(caretId, 0))});
        editor_.view().setFocus();
        editor_.draftTimer().emitNow();
    });
}

}  // namespace skerrow::rich
