#include "widgets/rich_doc_editor/inline_formats.h"

#include "config/s.h"
#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/block_writer.h"
#include "core/editor/blocks/text_style_attributions.h"
#include "core/editor/model/editor.h"
#include "utils/clock.h"
#include "widgets/rich_doc_editor/editor_toast.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"
#include "widgets/rich_doc_editor/wys_controller.h"

#include <algorithm>
#include <cmath>

namespace skerrow::rich {

namespace {

using kit::Attribution;
using kit::AttributionKind;

bool isLinkLike(const Attribution& a) {
    return a.kind() == AttributionKind::link || a.kind() == AttributionKind::wikiLink;
}

bool isValueAttribution(const Attribution& a) {
    return a.kind() == AttributionKind::textColor || a.kind() == AttributionKind::highlight ||
           a.kind() == AttributionKind::fontSize;
}

bool isOneOf(const Attribution& a, std::initializer_list<const QString*> ids) {
    if (a.kind() != AttributionKind::named) return false;
    for (const QString* id : ids)
        if (a.id() == *id) return true;
    return false;
}

bool isBasicInline(const Attribution& a) {
    return isOneOf(a, {&kit::attr::bold, &kit::attr::italics, &kit::attr::underline, &kit::attr::strikethrough});
}

// What a caret toggle keeps in the caret styles.
bool keptByToggle(const Attribution& a, bool values) {
    return isBasicInline(a) || isOneOf(a, {&kit::attr::inlineCode}) || a.id() == noteattr::mathInline ||
           isLinkLike(a) || (values && isValueAttribution(a));
}

// What a caret move carries to the caret styles.
bool keptByMove(const Attribution& a) {
    return isBasicInline(a) ||
           isOneOf(a, {&noteattr::listUl, &noteattr::listOl, &noteattr::todoUnchecked, &noteattr::todoChecked}) ||
           isHeadingBodyAttribution(a) || isLinkLike(a);
}

// What clearing takes off a range of text.
bool clearedFromText(const Attribution& a) {
    return isBasicInline(a) ||
           isOneOf(a, {&kit::attr::inlineCode, &kit::attr::superscript, &kit::attr::subscript}) ||
           isLinkLike(a) || isValueAttribution(a);
}

// What clearing takes off the caret styles.
bool clearedFromPreferences(const Attribution& a) {
    return isBasicInline(a) ||
           isOneOf(a, {&kit::attr::inlineCode, &kit::attr::superscript, &kit::attr::subscript}) ||
           isHeadingBodyAttribution(a) || isLinkLike(a);
}

bool isTextKind(const kit::Node& n) {
    return n.kind() == kit::NodeKind::paragraph || n.kind() == kit::NodeKind::listItem ||
           n.kind() == kit::NodeKind::task;
}

// The attributions of the character before offset b (of the first when b < 1).
kit::AttributionSet attributionsBefore(const kit::AttributedText& t, int b) {
    if (t.isEmpty()) return {};
    return t.attributionsAt(std::clamp(b - 1, 0, t.length() - 1));
}

// The caret's text node and clamped offset, for a collapsed selection at a text position.
struct CaretIn {
    std::shared_ptr<const kit::TextNode> node;
    int offset = 0;
};

std::optional<CaretIn> caretIn(const kit::Document& d, const std::optional<kit::DocumentSelection>& s) {
    if (!s || !s->isCollapsed() || !s->extent.isText()) return std::nullopt;
    auto node = std::dynamic_pointer_cast<const kit::TextNode>(d.nodeById(s->extent.nodeId));
    if (!node || !isTextKind(*node)) return std::nullopt;
    return CaretIn{node, std::clamp(s->extent.offset(), 0, node->attributedText().length())};
}

void setCaretStyles(kit::Composer& c, const kit::AttributionSet& from, bool (*keep)(const Attribution&)) {
    kit::AttributionSet styles;
    for (const Attribution& a : from)
        if (keep(a)) styles.add(a);
    c.setCaretStyles(styles);
}

}  // namespace

// ---- free routines ---------------------------------------------------------------------------

std::vector<CoveredText> coveredTextNodes(const kit::Document& d, const kit::DocumentSelection& selection) {
    std::vector<CoveredText> out;
    const kit::SelectionRange r = d.ordered(selection);
    const int first = d.indexOf(r.start.nodeId), last = d.indexOf(r.end.nodeId);
    if (first < 0 || last < 0) return out;
    for (int i = first; i <= last; ++i) {
        auto node = std::dynamic_pointer_cast<const kit::TextNode>(d.nodeAt(i));
        if (!node || !isTextKind(*node)) continue;
        const int len = node->attributedText().length();
        if (len == 0) continue;
        int start = 0, end = len;
        if (i == first) start = r.start.isText() ? r.start.offset() : 0;
        if (i == last) end = r.end.isText() ? r.end.offset() : len;
        start = std::clamp(start, 0, len);
        end = std::clamp(end, 0, len);
        if (start >= end) continue;
        out.push_back({node, start, end});
    }
    return out;
}

std::pair<kit::AttributedText, kit::AttributedText> splitAttributedTextKeepingSpans(const kit::AttributedText& text,
                                                                                   int offset) {
    const int o = std::clamp(offset, 0, text.length());
    return {text.substring(0, o), text.substring(o, text.length())};
}

Attribution headingBodyAttrForLevel(int level) {
    return Attribution::named(noteattr::headingBody(std::clamp(level, 1, 6)));
}

bool isHeadingBodyAttribution(const Attribution& a) {
    if (a.kind() != AttributionKind::named || a.id().size() != 7) return false;
    const QString& id = a.id();
    return id.startsWith(QLatin1Char('h')) && id.endsWith(QLatin1String("_body")) && id.at(1) >= QLatin1Char('1') &&
           id.at(1) <= QLatin1Char('6');
}

kit::AttributedText stripHeadingBodyAttrs(kit::AttributedText text) {
    if (!text.isEmpty()) text.removeAttributionsWhere(isHeadingBodyAttribution, 0, text.length() - 1);
    return text;
}

void pushRecentColor(QStringList& list, const QString& hex) {
    list.removeOne(hex);
    list.prepend(hex);
    while (list.size() > 3) list.removeLast();
}

QColor colorFromHex(const QString& hex, const QColor& fallback) {
    if (hex.isEmpty()) return fallback;
    QString digits = hex.startsWith(QLatin1Char('#')) ? hex.mid(1) : hex;
    if (digits.size() == 6) digits.prepend(QStringLiteral("FF"));
    else if (digits.size() != 8) return QColor(Qt::white);
    bool ok = false;
    const uint argb = digits.toUInt(&ok, 16);
    return ok ? QColor::fromRgba(argb) : fallback;
}

namespace {

double channel(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

}  // namespace

QColor inkColorFor(const QString& paperHex, const QString& fontColorHex) {
    if (paperHex.isEmpty()) return colorFromHex(fontColorHex, Qt::black);
    const QColor p = colorFromHex(paperHex, Qt::white);
    const double l = 0.2126 * channel(p.redF()) + 0.7152 * channel(p.greenF()) + 0.0722 * channel(p.blueF());
    return l > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}

// ---- toggles ---------------------------------------------------------------------------------

void InlineFormats::toggleInlineAttribution(const Attribution& attribution) {
    kit::Composer& composer = editor_.composer();
    const auto& sel = composer.selection();
    if (!sel) return;
    if (sel->isCollapsed()) {
        const auto caret = caretIn(editor_.document(), sel);
        if (caret) {
            // Each toggle starts again from the character before the caret.
            kit::AttributionSet set = attributionsBefore(caret->node->attributedText(), caret->offset);
            if (!set.remove(attribution)) set.add(attribution);
            kit::AttributionSet styles;
            for (const Attribution& a : set)
                if (keptByToggle(a, false)) styles.add(a);
            composer.setCaretStyles(styles);
        }
        syncFormattingToController();
        return;
    }
    const std::vector<CoveredText> covered = coveredTextNodes(editor_.document(), *sel);
    bool allHave = true;
    for (const CoveredText& c : covered)
        allHave = allHave && c.node->attributedText().coversFully(attribution, c.start, c.endExclusive - 1);
    editor_.draftTimer().markDirty();
    editor_.pushHistorySnapshot(QStringLiteral("formatting"));
    std::vector<kit::EditRequest> replacements;
    for (const CoveredText& c : covered) {
        kit::AttributedText t = c.node->attributedText();
        if (allHave) t.removeAttribution(attribution, c.start, c.endExclusive - 1);
        else t.addAttribution(attribution, c.start, c.endExclusive - 1);
        replacements.push_back(kit::ReplaceNodeRequest{c.node->withText(t)});
    }
    if (!replacements.empty()) {
        editor_.kitEditor().execute(replacements);
        lastInlineToggleAt_ = Clock::current().nowMs();
    }
    syncFormattingToController();
}

void InlineFormats::toggleColorAttribution(const Attribution& attribution) {
    kit::Composer& composer = editor_.composer();
    const auto& sel = composer.selection();
    if (!sel) return;
    const QString& id = attribution.id();
    auto sameClass = [&id](const Attribution& a) { return a.id() == id; };
    if (sel->isCollapsed()) {
        const auto caret = caretIn(editor_.document(), sel);
        if (!caret) return;
        const kit::AttributionSet start = attributionsBefore(caret->node->attributedText(), caret->offset);
        kit::AttributionSet set = start;
        set.removeWhere(sameClass);
        if (!start.contains(attribution)) set.add(attribution);
        kit::AttributionSet styles;
        for (const Attribution& a : set)
            if (keptByToggle(a, true)) styles.add(a);
        composer.setCaretStyles(styles);
        return;
    }
    const std::vector<CoveredText> covered = coveredTextNodes(editor_.document(), *sel);
    if (covered.empty()) return;
    bool allHave = true;
    for (const CoveredText& c : covered)
        allHave = allHave && c.node->attributedText().coversFully(attribution, c.start, c.endExclusive - 1);
    editor_.draftTimer().markDirty();
    editor_.pushHistorySnapshot(QStringLiteral("formatting"));
    std::vector<kit::EditRequest> replacements;
    for (const CoveredText& c : covered) {
        kit::AttributedText t = c.node->attributedText();
        // Only inside the range: a run reaching past it keeps its old value outside.
        t.removeAttributionsWhere(sameClass, c.start, c.endExclusive - 1);
        if (!allHave) t.addAttribution(attribution, c.start, c.endExclusive - 1);
        replacements.push_back(kit::ReplaceNodeRequest{c.node->withText(t)});
    }
    editor_.kitEditor().execute(replacements);
    lastInlineToggleAt_ = Clock::current().nowMs();
}

void InlineFormats::removeAttributionOfType(AttributionKind kind) {
    const auto& sel = editor_.composer().selection();
    if (!sel) return;
    auto ofKind = [kind](const Attribution& a) { return a.kind() == kind; };
    if (sel->isCollapsed()) {
        const auto caret = caretIn(editor_.document(), sel);
        if (!caret || caret->node->attributedText().isEmpty()) return;
        const kit::AttributedText& text = caret->node->attributedText();
        const int b = std::clamp(caret->offset, 0, text.length() - 1);
        for (const kit::Span& s : text.spansWhere(ofKind)) {
            if (!((s.start <= b && b <= s.end) || (b >= 1 && s.start <= b - 1 && b - 1 <= s.end))) continue;
            editor_.draftTimer().markDirty();
            editor_.pushHistorySnapshot(QStringLiteral("formatting"));
            kit::AttributedText t = text;
            // The whole run goes, not only the part at the caret.
            t.removeAttribution(s.attribution, s.start, s.end);
            editor_.kitEditor().execute(kit::ReplaceNodeRequest{caret->node->withText(t)});
            lastInlineToggleAt_ = Clock::current().nowMs();
            return;
        }
        return;
    }
    const std::vector<CoveredText> covered = coveredTextNodes(editor_.document(), *sel);
    if (covered.empty()) return;
    editor_.draftTimer().markDirty();
    editor_.pushHistorySnapshot(QStringLiteral("formatting"));
    std::vector<kit::EditRequest> replacements;
    for (const CoveredText& c : covered) {
        if (!c.node->attributedText().carries(ofKind, c.start, c.endExclusive - 1)) continue;
        kit::AttributedText t = c.node->attributedText();
        t.removeAttributionsWhere(ofKind, c.start, c.endExclusive - 1);
        replacements.push_back(kit::ReplaceNodeRequest{c.node->withText(t)});
    }
    if (replacements.empty()) return;
    editor_.kitEditor().execute(replacements);
    lastInlineToggleAt_ = Clock::current().nowMs();
}

void InlineFormats::clearInlineFormatting() {
    const auto& sel = editor_.composer().selection();
    if (!sel) return;
    if (sel->isCollapsed()) {
        clearInlineFormattingFromPreferences();
        EditorToast::show(&editor_,
                          localizedOrEnglish(QStringLiteral("Select text to clear formatting"),
                                             QStringLiteral("请先选择要清除格式的文本")),
                          QStringLiteral("edit-clear"));
        return;
    }
    editor_.pushHistorySnapshot(QStringLiteral("clearInlineFormatting"));
    const kit::Document& d = editor_.document();
    const kit::SelectionRange r = d.ordered(*sel);
    const int first = d.indexOf(r.start.nodeId), last = d.indexOf(r.end.nodeId);
    if (first < 0 || last < 0) return;
    std::vector<kit::EditRequest> replacements;
    const std::vector<CoveredText> covered = coveredTextNodes(d, *sel);
    for (int i = first; i <= last; ++i) {
        auto node = std::dynamic_pointer_cast<const kit::TextNode>(d.nodeAt(i));
        if (!node || !isTextKind(*node)) continue;
        kit::AttributedText t = node->attributedText();
        for (const CoveredText& c : covered)
            if (c.node->id() == node->id()) t.removeAttributionsWhere(clearedFromText, c.start, c.endExclusive - 1);
        const bool heading = node->kind() == kit::NodeKind::paragraph &&
                             (RichDocEditor::headingLevelOf(*node) || node->metadata().contains(key::qvHeadingLevel));
        const bool quote = node->kind() == kit::NodeKind::paragraph && node->blockType() == kit::blocktype::blockquote;
        const bool convert = heading || quote || node->kind() != kit::NodeKind::paragraph;
        if (!convert) {
            replacements.push_back(kit::ReplaceNodeRequest{node->withText(t)});
            continue;
        }
        QVariantMap meta;
        if (node->kind() == kit::NodeKind::paragraph) {
            t = stripHeadingBodyAttrs(t);
            meta = node->metadata();
            meta.remove(key::qvHeadingLevel);
            meta.remove(kit::meta::blockType);
        } else if (node->kind() == kit::NodeKind::task) {
            editor_.sideTables().setTaskReminder(node->id(), std::nullopt);
        }
        if (!meta.contains(kit::meta::blockType))
            meta.insert(kit::meta::blockType, QVariant::fromValue(Attribution::named(kit::blocktype::paragraph)));
        replacements.push_back(kit::ReplaceNodeRequest{kit::ParagraphNode::create(node->id(), t, meta)});
    }
    if (!replacements.empty()) editor_.kitEditor().execute(replacements);
    clearInlineFormattingFromPreferences();
    syncFormattingToController();
}

// ---- caret styles ----------------------------------------------------------------------------

void InlineFormats::syncComposerStylesAtCaret() {
    kit::Composer& composer = editor_.composer();
    const auto& sel = composer.selection();
    if (!sel || !sel->isCollapsed()) return;
    const kit::NodePtr node = editor_.document().nodeById(sel->extent.nodeId);
    std::optional<int> level;
    if (node && node->kind() == kit::NodeKind::paragraph) level = RichDocEditor::headingLevelOf(*node);
    if (!level) dropHeadingBodyStylesFromComposerPreferences();
    const auto caret = caretIn(editor_.document(), sel);
    if (!caret) return;
    const kit::AttributedText& text = caret->node->attributedText();
    if (text.isEmpty()) {
        clearInlineFormattingFromPreferences();
        return;
    }
    kit::AttributionSet set = attributionsBefore(text, caret->offset);
    // Typing right after a link does not extend it; typing inside one does.
    if (caret->offset > 0 && set.containsWhere(isLinkLike)) {
        const bool atEnd = caret->offset >= text.length();
        if (atEnd || !text.attributionsAt(caret->offset).containsWhere(isLinkLike)) set.removeWhere(isLinkLike);
    }
    if (level) {
        set.removeWhere(isHeadingBodyAttribution);
        set.add(headingBodyAttrForLevel(*level));
    }
    setCaretStyles(composer, set, keptByMove);
}

void InlineFormats::clearInlineFormattingFromPreferences() {
    kit::Composer& composer = editor_.composer();
    if (composer.caretStyles().isEmpty()) return;
    if (!composer.caretStyles().containsWhere(clearedFromPreferences)) return;
    composer.removeCaretStylesWhere(clearedFromPreferences);
}

void InlineFormats::dropHeadingBodyStylesFromComposerPreferences() {
    editor_.composer().removeCaretStylesWhere(isHeadingBodyAttribution);
}

// ---- active formatting -----------------------------------------------------------------------

WysActiveFormatting InlineFormats::activeFormatting() const {
    WysActiveFormatting f;
    const kit::Composer& composer = editor_.composer();
    const auto& sel = composer.selection();
    if (!sel || !sel->extent.isText()) return f;
    auto node = std::dynamic_pointer_cast<const kit::TextNode>(editor_.document().nodeById(sel->extent.nodeId));
    if (!node || !isTextKind(*node)) return f;
    const kit::AttributedText& text = node->attributedText();
    const int b = std::clamp(sel->extent.offset(), 0, text.length());
    const bool fromCaret = (sel->isCollapsed() && !composer.caretStyles().isEmpty()) || text.isEmpty();
    const kit::AttributionSet source = fromCaret ? composer.caretStyles() : attributionsBefore(text, b);
    f.bold = source.containsNamed(kit::attr::bold);
    f.italic = source.containsNamed(kit::attr::italics);
    f.underline = source.containsNamed(kit::attr::underline);
    f.strikethrough = source.containsNamed(kit::attr::strikethrough);
    f.inlineCode = source.containsNamed(kit::attr::inlineCode);
    if (node->kind() == kit::NodeKind::paragraph) {
        if (const auto spans = detectHeadingLevel(text)) f.headingLevel = *spans;
        else {
            bool ok = false;
            const double meta = node->metadataValue(key::qvHeadingLevel).toDouble(&ok);
            f.headingLevel = ok ? int(meta) : 0;
        }
    }
    return f;
}

void InlineFormats::syncFormattingToController() {
    WysController* controller = editor_.configuration().controller;
    if (!controller) return;
    const auto& sel = editor_.composer().selection();
    if (sel) controller->rememberSelection(*sel);
    controller->syncActiveFormatting(activeFormatting());
}

}  // namespace skerrow::rich
