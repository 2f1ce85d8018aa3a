#include "widgets/rich_doc_editor/format_painter.h"

#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/note_header_footer.h"
#include "core/editor/blocks/text_style_attributions.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"
#include "widgets/rich_doc_editor/inline_formats.h"
#include "widgets/rich_doc_editor/text_ranges.h"

namespace skerrow::rich {

namespace {

// The formats the painter takes off the target before adding its own.
bool isPainterFormat(const kit::Attribution& a) {
    static const QStringList named = {"bold", "italics", "underline", "strikethrough", "inline_code", "superscript",
                                      "subscript"};
    switch (a.kind()) {
    case kit::AttributionKind::named: return named.contains(a.id());
    case kit::AttributionKind::textColor:
    case kit::AttributionKind::highlight:
    case kit::AttributionKind::fontSize: return true;
    default: return false;
    }
}

bool isHeadingBody(const kit::Attribution& a) {
    return a.kind() == kit::AttributionKind::named && a.id().size() == 7 && a.id().startsWith(QLatin1Char('h')) &&
           a.id().endsWith(QLatin1String("_body"));
}

}  // namespace

FormatPainter::FormatPainter(RichDocEditor& editor, std::function<void()> onStateChanged)
    : editor_(editor),
      manager_([&editor] {
          if (editor.configuration().formatting.onFormatPainterDisarmed)
              editor.configuration().formatting.onFormatPainterDisarmed();
      }, std::move(onStateChanged)) {}

bool FormatPainter::toggle(bool locked) {
    if (manager_.armed()) {
        if (!manager_.locked() && locked) return manager_.armLocked(manager_.blockFormat(), manager_.copiedAttributions());
        manager_.disarm();
        return false;
    }
    const auto& sel = editor_.composer().selection();
    CopiedFormat f = formatAt(editor_.document(), sel);
    painterSelection_ = sel;
    return locked ? manager_.armLocked(f.blockFormat, f.attributions) : manager_.arm(f.blockFormat, f.attributions);
}

CopiedFormat FormatPainter::formatAt(const kit::Document& document,
                                     const std::optional<kit::DocumentSelection>& selection) {
    CopiedFormat out;
    if (!selection) return out;
    const kit::NodePtr n = document.nodeById(selection->extent.nodeId);
    if (!n || isNoteHeaderOrFooter(*n)) return out;
    BlockFormat bf;
    switch (n->kind()) {
    case kit::NodeKind::task: bf.blockType = QStringLiteral("task"), bf.indent = n->indent(); break;
    case kit::NodeKind::paragraph:
        bf.blockType = QStringLiteral("paragraph");
        bf.headingLevel = RichDocEditor::headingLevelOf(*n);
        break;
    case kit::NodeKind::listItem: {
        bf.blockType = QStringLiteral("listItem");
        const auto* item = static_cast<const kit::ListItemNode*>(n.get());
        bf.listType = item->listType() == kit::ListType::ordered ? QStringLiteral("ordered") : QStringLiteral("unordered");
        bf.indent = n->indent();
        break;
    }
    default: return out;
    }
    out.blockFormat = bf;
    if (!selection->extent.isText() || n->text()->isEmpty()) return out;
    const int len = n->text()->length();
    const int c = std::clamp(selection->extent.offset(), 0, len);
    int i = c;
    if (!selection->isCollapsed() && selection->base.isText() && selection->base.offset() < c) i = c > 0 ? c - 1 : 0;
    if (i >= len && i > 0) i = len - 1;
    for (const kit::Attribution& a : n->text()->attributionsAt(i))
        if (isPainterFormat(a)) out.attributions.add(a);
    return out;
}

kit::NodePtr FormatPainter::withBlockFormat(const kit::NodePtr& node, const BlockFormat& format) {
    kit::AttributedText text = *node->text();
    if (format.blockType == QLatin1String("task"))
        return kit::TaskNode::create(node->id(), false, text, format.indent);
    if (format.blockType == QLatin1String("listItem"))
        return kit::ListItemNode::create(node->id(),
                                         format.listType == QStringLiteral("ordered") ? kit::ListType::ordered
                                                                                      : kit::ListType::unordered,
                                         text, format.indent);
    QVariantMap meta;
    if (format.headingLevel) {
        if (!text.isEmpty())
            text.addAttribution(kit::Attribution::named(noteattr::headingBody(*format.headingLevel)), 0, text.length() - 1);
        meta.insert(key::qvHeadingLevel, *format.headingLevel);
        meta.insert(QStringLiteral("blockType"), QVariant::fromValue(kit::Attribution::named(kit::blocktype::header(*format.headingLevel))));
    } else {
        if (!text.isEmpty()) text.removeAttributionsWhere(isHeadingBody, 0, text.length() - 1);
    }
    return kit::ParagraphNode::create(node->id(), text, meta);
}

kit::AttributedText FormatPainter::withInlineFormats(const kit::AttributedText& text, int start, int endExclusive,
                                                     const kit::AttributionSet& copied) {
    kit::AttributedText out = text;
    if (start >= endExclusive) return out;
    out.removeAttributionsWhere(isPainterFormat, start, endExclusive - 1);
    for (const kit::Attribution& a : copied) out.addAttribution(a, start, endExclusive - 1);
    return out;
}

void FormatPainter::applyOnPointerUp() {
    if (!manager_.armed()) return;
    const auto sel = editor_.composer().selection();
    if (!sel || sel->isCollapsed() || sel == painterSelection_) return;
    kit::Document& doc = editor_.document();
    const std::vector<kit::NodePtr> nodes = nodesInSelection(doc, *sel);
    if (nodes.empty()) return;
    editor_.pushHistorySnapshot(QStringLiteral("formatPainterApply"));
    const kit::AttributionSet copied = manager_.copiedAttributions();
    const auto ranges = coveredTextNodes(doc, *sel);
    editor_.kitEditor().runAsOneChange([&] {
        if (nodes.size() == 1) {
            kit::NodePtr n = nodes.front();
            if (!n->hasText() || isNoteHeaderOrFooter(*n)) return;
            if (manager_.blockFormat()) n = withBlockFormat(n, *manager_.blockFormat());
            kit::NodePtr next = n;
            if (!ranges.empty()) next = kit::withText(n, withInlineFormats(*n->text(), ranges.front().start, ranges.front().endExclusive, copied));
            if (next != nodes.front()) editor_.kitEditor().execute(kit::ReplaceNodeRequest{next});
        } else {
            for (const CoveredText& r : ranges) {
                if (isNoteHeaderOrFooter(*r.node)) continue;
                editor_.kitEditor().execute(kit::ReplaceNodeRequest{
                    kit::withText(r.node, withInlineFormats(*r.node->text(), r.start, r.endExclusive, copied))});
            }
        }
        editor_.kitEditor().execute(kit::ChangeSelectionRequest{*sel, kit::SelectionChangeType::alteredContent});
    });
    manager_.onApplied();
}

}  // namespace skerrow::rich
