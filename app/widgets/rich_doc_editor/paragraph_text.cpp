// A paragraph's new text from the program, and the block conversions the text asks
// for: a rule line, a "$$ ... $$" math block, a "> " quote and "# " headings. The text
// is changed by splicing only the edited range, so spans outside it keep their
// characters; the node keeps its id in every case.

#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/text_style_attributions.h"
#include "models/document/draft_document.h"
#include "utils/errors.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"

#include <QRegularExpression>

namespace skerrow::rich {

namespace {

constexpr QChar kZeroWidthSpace(0x200B);
const QString kRuleText = QString(7, QChar(0x2015));

const QRegularExpression& ruleLine() {
    static const QRegularExpression re(QStringLiteral(R"(^\s*(?:-{3,}|\*{3,}|_{3,})\s*$)"));
    return re;
}

kit::Attribution named(const QString& id) { return kit::Attribution::named(id); }

struct Fence {
    bool code = false;
    bool latex = false;
    bool any() const { return code || latex; }
};

Fence fenceOf(const kit::AttributedText& t) {
    Fence f;
    const QString trimmed = t.text().trimmed();
    const auto has = [&](const QString& id) {
        if (t.isEmpty()) return t.hasAttributionAt(0, named(id));
        return t.carries([&](const kit::Attribution& a) { return a.isNamed(id); });
    };
    f.code = has(noteattr::codeBlock) || (t.isEmpty() && has(QStringLiteral("code_block_placeholder"))) ||
             trimmed == QLatin1String("```");
    f.latex = has(noteattr::latexBlock) || trimmed == QLatin1String("$$");
    return f;
}

std::optional<int> headingOfText(const kit::AttributedText& t) {
    if (t.isEmpty()) return std::nullopt;
    for (int level = 1; level <= 6; ++level)
        if (t.carries([&](const kit::Attribution& a) { return a.isNamed(noteattr::headingBody(level)); })) return level;
    return std::nullopt;
}

}  // namespace

bool RichDocEditor::isCodeBlockNode(const kit::Node& node) { return CodeBlockMeta::marks(node); }

void RichDocEditor::setParagraphText(const QString& nodeId, const QString& text, bool withHistory) {
    ParagraphTextOptions options;
    options.recordHistory = withHistory;
    options.allowBlockAutoConvert = false;
    options.allowMdPrefixAutoConvert = false;
    setParagraphText(nodeId, text, options);
}

void RichDocEditor::setParagraphText(const QString& nodeId, const QString& text, const ParagraphTextOptions& options) {
    const kit::NodePtr node = document_ ? document_->nodeById(nodeId) : nullptr;
    if (!node || !node->hasText()) throw ArgumentError(QStringLiteral("no text block with that id"));
    // Only the changed middle is spliced, so spans outside it keep their characters.
    const QString& before = node->text()->text();
    int head = 0;
    const int maxHead = int(std::min(before.size(), text.size()));
    while (head < maxHead && before.at(head) == text.at(head)) ++head;
    int tail = 0;
    while (tail < maxHead - head && before.at(before.size() - 1 - tail) == text.at(text.size() - 1 - tail)) ++tail;
    spliceParagraphText(node, head, int(before.size()) - tail, text.mid(head, text.size() - tail - head), options);
}

void RichDocEditor::spliceParagraphText(const kit::NodePtr& node, int start, int end, const QString& inserted,
                                        const ParagraphTextOptions& options) {
    if (options.recordHistory && history_.phase() != UndoPhase::restoring)
        pushHistorySnapshot(QStringLiteral("_setParagraphText"));
    const kit::AttributedText& old = *node->text();
    start = std::clamp(start, 0, old.length());
    end = std::clamp(end, start, old.length());
    QString newText = old.text();
    newText.replace(start, end - start, inserted);
    const bool paragraph = node->kind() == kit::NodeKind::paragraph;
    const Fence fence = paragraph ? fenceOf(old) : Fence{};
    const bool hadRule = paragraph && !old.isEmpty() && old.carries([](const kit::Attribution& a) {
        return a.isNamed(noteattr::hrLine);
    });
    std::optional<int> level = paragraph ? headingOfText(old) : std::nullopt;
    const int index = document_->indexOf(node->id());
    const auto caretAfterConversion = [&](const kit::NodePtr& converted, bool mathNext) {
        // The caret goes to the paragraph after the new block; a caret paragraph is made when none follows.
        const kit::NodePtr next = document_->nodeAt(index + 1);
        const bool usable = next && next->kind() == kit::NodeKind::paragraph && !isNoteHeaderOrFooter(*next) &&
                            !(mathNext && MathBlockMeta::marks(*next));
        QString nextId = usable ? next->id() : uniqueNodeId();
        editor_->runAsOneChange([&] {
            editor_->execute(kit::ReplaceNodeRequest{converted});
            if (!usable)
                editor_->execute(kit::InsertNodeRequest{
                    index + 1, kit::ParagraphNode::create(nextId, kit::AttributedText(QString(kZeroWidthSpace)))});
            editor_->execute(kit::ChangeSelectionRequest{
                kit::DocumentSelection::collapsed(kit::DocumentPosition::text(nextId, 0))});
        });
    };

    // A rule line.
    if (paragraph && !fence.any() && options.allowBlockAutoConvert &&
        (hadRule || ruleLine().match(newText.trimmed()).hasMatch())) {
        kit::AttributedText rule(kRuleText);
        rule.addAttribution(named(noteattr::hrLine), 0, rule.length() - 1);
        QVariantMap meta = node->metadata();
        meta.insert(RuleMeta{}.metadata());
        caretAfterConversion(kit::ParagraphNode::create(node->id(), rule, meta, node->indent()), false);
        return;
    }
    // A formula between two "$$" markers.
    static const QRegularExpression math(QStringLiteral(R"(^\s*\$\$(.+?)\$\$\s*$)"),
                                         QRegularExpression::DotMatchesEverythingOption);
    if (const auto m = math.match(newText.trimmed());
        paragraph && !fence.any() && options.allowBlockAutoConvert && m.hasMatch()) {
        QString formula = m.captured(1).trimmed();
        if (formula.isEmpty()) formula = QString(kZeroWidthSpace);
        caretAfterConversion(kit::ParagraphNode::create(node->id(), kit::AttributedText(formula), MathBlockMeta{}.metadata()),
                             true);
        emitDraftNow(QStringLiteral("pasteBlockMath"));
        return;
    }

    kit::AttributedText next = old;
    next.splice(start, end, inserted);
    QVariantMap meta = node->metadata();
    int shift = 0;
    if (paragraph && !fence.any() && options.allowMdPrefixAutoConvert) {
        static const QRegularExpression quote(QStringLiteral(R"(^(\s{0,3})(>+)(\s+)(.*)$)"));
        static const QRegularExpression heading(QStringLiteral(R"(^(\s{0,3})([#＃]{1,6})(\s+)(.*)$)"));
        const bool isQuote = node->blockType() == kit::blocktype::blockquote;
        int prefix = 0;
        if (const auto q = quote.match(newText); q.hasMatch() && !isQuote) {
            meta.insert(kit::meta::blockType, QVariant::fromValue(named(kit::blocktype::blockquote)));
            prefix = int(q.capturedLength(1) + q.capturedLength(2) + q.capturedLength(3));
        } else if (const auto h = heading.match(newText); h.hasMatch()) {
            level = int(h.capturedLength(2));
            meta.insert(key::qvHeadingLevel, *level);
            prefix = int(h.capturedLength(1) + h.capturedLength(2) + h.capturedLength(3));
        }
        if (prefix > 0) {
            shift = -prefix;
            next.splice(0, prefix, QString());
            if (next.isEmpty()) next.splice(0, 0, QString(kZeroWidthSpace));
        }
    }
    if (fence.any()) {
        if (!next.isEmpty()) {
            if (fence.code) {
                next.addAttribution(named(noteattr::codeBlock), 0, next.length() - 1);
                if (next.text().trimmed() == QLatin1String("```"))
                    next.addAttribution(named(noteattr::codeFenceMarker), 0, next.length() - 1);
            }
            if (fence.latex) next.addAttribution(named(noteattr::latexBlock), 0, next.length() - 1);
        }
    } else if (level && !next.isEmpty()) {
        next.removeAttributionsWhere(
            [](const kit::Attribution& a) {
                for (int l = 1; l <= 6; ++l)
                    if (a.isNamed(noteattr::headingBody(l))) return true;
                return false;
            },
            0, next.length() - 1);
        next.addAttribution(named(noteattr::headingBody(*level)), 0, next.length() - 1);
    }
    const kit::NodePtr replaced = kit::withText(node, next)->withMetadata(meta);
    const std::optional<kit::DocumentSelection> current = composer_->selection();
    editor_->execute(kit::ReplaceNodeRequest{replaced});

    const int length = next.length();
    const auto moved = [&](const kit::DocumentPosition& p, int by) {
        if (p.nodeId != node->id() || !p.isText()) return p;
        return kit::DocumentPosition::text(p.nodeId, std::clamp(p.offset() + by, 0, length));
    };
    if (options.explicitSelectionAfterEdit) {
        const kit::DocumentSelection& s = *options.explicitSelectionAfterEdit;
        composer_->setSelection(kit::DocumentSelection{moved(s.base, shift), moved(s.extent, shift)},
                                kit::SelectionChangeType::placeCaret, kit::SelectionChangeReason::userInteraction);
    } else if (!options.suppressCaretRestoreOnce && current) {
        const kit::DocumentSelection restored{moved(current->base, 0), moved(current->extent, 0)};
        afterFrame([this, restored] {
            if (document_ && document_->indexOf(restored.extent.nodeId) >= 0 && document_->indexOf(restored.base.nodeId) >= 0)
                composer_->setSelection(restored, kit::SelectionChangeType::placeCaret,
                                        kit::SelectionChangeReason::userInteraction);
        });
    }
}

}  // namespace skerrow::rich
