#include "widgets/rich_doc_editor/editor_style_sheet.h"

#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/collapsible_block_node.h"
#include "core/editor/blocks/note_header_footer.h"
#include "core/editor/blocks/table_node.h"
#include "core/editor/blocks/text_style_attributions.h"
#include "core/editor/model/document.h"
#include "utils/color_utils.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace skerrow::rich {

namespace {

QColor at(QColor c, double a) {
    c.setAlphaF(std::clamp(c.alphaF() * a, 0.0, 1.0));
    return c;
}

QColor parsedHex(const QString& hex) {
    const QString t = hex.trimmed();
    if (t.isEmpty()) return {};
    if (const auto c = parseColorHex(t)) return *c;
    const QColor c = QColor::fromString(t);
    return c.isValid() ? c : QColor();
}

bool isHeaderOrFooter(const kit::Node& n) { return isNoteHeaderOrFooter(n); }

}  // namespace

std::optional<int> styleHeadingLevel(const kit::Node& node);

namespace {

// What the rules ask of a node, read in one pass over its metadata and spans.
struct NodeFacts {
    bool para = false;        // a body paragraph (headings included)
    bool quoteType = false;   // block type "blockquote"
    bool codeType = false;    // block type "code_block"
    bool listOrTask = false;
    bool table = false;
    bool caption = false;
    bool nonEmpty = false;
    bool hrAny = false, hrFirst = false;  // "hr_line" somewhere; on the first character
    bool quoteMark = false, latexMark = false;
    bool codeParagraph = false, tableLine = false;
    std::optional<int> heading;
};

NodeFacts nodeFacts(const kit::Node& n) {
    NodeFacts f;
    if (isHeaderOrFooter(n)) return f;
    // Only a stored legacy mark: the table node the editor makes now draws with the column's style.
    f.table = TableMeta::carriesLegacyMark(n);
    f.caption = ImageCaptionMeta::marks(n);
    f.listOrTask = n.kind() == kit::NodeKind::listItem || n.kind() == kit::NodeKind::task;
    if (n.kind() != kit::NodeKind::paragraph) return f;
    const QString type = n.blockType();
    f.quoteType = type == kit::blocktype::blockquote;
    f.codeType = type == noteattr::codeBlock;
    f.para = type.isEmpty() || type == kit::blocktype::paragraph || type.startsWith(QLatin1String("header"));
    if (!f.para) return f;
    const kit::AttributedText& t = *n.text();
    f.nonEmpty = !t.isEmpty();
    const int last = std::max(0, t.length() - 1);
    bool codeMark = false, tableMark = false;
    for (const kit::Span& span : t.spans()) {
        if (span.attribution.kind() != kit::AttributionKind::named || span.start > last || span.end < 0) continue;
        const QString& id = span.attribution.id();
        if (id == noteattr::hrLine) {
            f.hrAny = true;
            if (span.start <= 0) f.hrFirst = true;
        } else if (id == noteattr::blockquote) f.quoteMark = true;
        else if (id == noteattr::latexBlock) f.latexMark = true;
        else if (id == noteattr::codeBlock) codeMark = true;
        else if (id == noteattr::tableLine) tableMark = true;
    }
    static const QRegularExpression fence(QStringLiteral("^\\s*```"));
    const QString& text = t.text();
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace()) ++i;
    const bool codeKind = CodeBlockMeta::marks(n);
    f.codeParagraph = codeKind || codeMark ||
                      (i + 2 < text.size() && text.at(i) == QLatin1Char('`') && fence.match(text).hasMatch());
    f.tableLine = !codeKind && !codeMark &&
                  ((i < text.size() && text.at(i) == QLatin1Char('|')) || tableMark);
    f.heading = styleHeadingLevel(n);
    return f;
}

const QHash<int, int>& headingLines() {
    static const QHash<int, int> lines{{1, 2}, {2, 2}, {3, 1}, {4, 1}, {5, 1}, {6, 1}};
    return lines;
}

double headingFactor(int level) {
    static const double f[] = {2.0, 1.5, 1.25, 1.15, 1.05, 1.0};
    return f[std::clamp(level, 1, 6) - 1];
}

}  // namespace

kit::TextStyle baseParagraphStyle(const EditorStyleInputs& in) {
    kit::TextStyle s;
    s.fontPixelSize = in.runtimeSize;
    s.lineHeight = in.lineHeight > 0 ? in.lineHeight : 1.6;
    const QColor ink = parsedHex(in.fontColorHex);
    s.color = ink.isValid() ? ink : QColor(Qt::black);
    s.letterSpacing = 0.0;
    s.ligatures = in.ligature;
    if (!in.fontFamily.trimmed().isEmpty()) s.fontFamily = in.fontFamily;
    return s;
}

double headingSizeForLevel(int level, double size) {
    static const double f[] = {2.0, 1.8, 1.6, 1.4, 1.2};
    return level >= 1 && level <= 5 ? size * f[level - 1] : size;
}

QColor caretInkFor(const QString& paperHex, const QString& fontHex) {
    if (const QColor c = parsedHex(fontHex); c.isValid()) return c;
    const QColor paper = parsedHex(paperHex);
    if (!paper.isValid()) return Qt::black;
    return relativeLuminance(paper) > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}

QColor selectionColorFor(const QString& paperHex, const QString& fontHex) {
    const QColor ink = caretInkFor(paperHex, fontHex);
    const QColor paper = paperHex.trimmed().isEmpty() ? QColor(Qt::black) : QVcolorFromHex(paperHex);
    const double lum = relativeLuminance(paper);
    return at(ink, (std::isnan(lum) || lum >= 0.3) ? 0.24 : 0.4);
}

Qt::Alignment baseTextAlign(const QString& setting) {
    if (setting == QLatin1String("justify")) return Qt::AlignJustify;
    if (setting == QLatin1String("center")) return Qt::AlignHCenter;
    if (setting == QLatin1String("right")) return Qt::AlignRight;
    return Qt::AlignLeft;
}

std::optional<int> styleHeadingLevel(const kit::Node& node) {
    if (node.kind() != kit::NodeKind::paragraph) return std::nullopt;
    const QVariant meta = node.metadataValue(key::qvHeadingLevel);
    if (meta.isValid()) {
        bool ok = false;
        const double v = meta.toDouble(&ok);
        if (ok && v == std::trunc(v) && v >= 1 && v <= 6) return int(v);
    }
    if (node.hasText()) {
        // One to six full-width signs and then a space.
        const QString& text = node.text()->text();
        int signs = 0;
        while (signs < text.size() && signs <= 6 && text.at(signs) == QChar(0xFF03)) ++signs;
        if (signs >= 1 && signs <= 6 && signs < text.size() && text.at(signs) == QLatin1Char(' ')) return signs;
    }
    const QString type = node.blockType();
    if (type.startsWith(QLatin1String("header"))) {
        bool ok = false;
        const int level = type.mid(6).toInt(&ok);
        if (ok && level >= 1 && level <= 6) return level;
    }
    return std::nullopt;
}

HeadingTextStyle headingTextStyle(int level) {
    switch (level) {
    case 1: return {2.0, 1.25, 800, -0.02};
    case 2: return {1.5, 1.3, 700, -0.01};
    case 3: return {1.25, 1.35, 700, 0};
    case 4: return {1.125, 0, 700, 0};
    case 5: return {1.1, 0, 700, 0.08};
    default: return {1.0, 0, 600, 0.1};
    }
}

kit::StyleSheet buildEditorStyleSheet(const EditorStyleInputs& in, const EditorStyleLive& live, const QColor& linkColor) {
    const kit::TextStyle P = baseParagraphStyle(in);
    const double S = P.fontPixelSize;
    const double L = P.lineHeight;
    const QColor T = P.color;
    const auto lined = [live] { return live.lined && live.lined(); };
    // The base line: on ruled paper the measured body line, so that spacing lands on rules.
    const auto B = [live, S, L] {
        if (live.lined && live.lined() && live.rulePitch)
            if (const double pitch = live.rulePitch(); pitch > 0) return pitch;
        return S * L;
    };
    // The caret and selection colours follow the live paper and ink; worked out again only
    // when those change, since rules run on every layout and paint.
    struct Colours {
        QString paper, font;
        QColor caret, selection;
        bool valid = false;
    };
    auto memo = std::make_shared<Colours>();
    const auto colours = [live, memo]() -> const Colours& {
        const QString paper = live.paperColorHex ? live.paperColorHex() : QString();
        const QString font = live.fontColorHex ? live.fontColorHex() : QString();
        if (!memo->valid || memo->paper != paper || memo->font != font) {
            *memo = {paper, font, caretInkFor(paper, font), selectionColorFor(paper, font), true};
        }
        return *memo;
    };
    const auto caret = [colours] { return colours().caret; };
    const auto selection = [colours] { return colours().selection; };
    const kit::TextStyle code = [&] {
        kit::TextStyle s = P;
        s.monospace = true;
        s.fontPixelSize = S * 0.95;
        s.lineHeight = 1.4;
        return s;
    }();
    const Qt::Alignment align = baseTextAlign(in.textAlign);
    using kit::Document;
    using kit::Node;
    using kit::StyleProps;

    // Each step reads the node's facts, gathered once per rule pass (rules run on every
    // layout and paint, so the spans and metadata are read once, not by every step).
    using Step = std::function<void(const Node&, const NodeFacts&, StyleProps&)>;
    std::vector<Step> before, after;
    const double S8 = S;
    // 1: tables and images span the column.
    const Step wide = [](const Node& n, const NodeFacts& f, StyleProps& p) {
        if (f.table || n.kind() == kit::NodeKind::image) p.maxWidth = 0;
    };
    // 2: a rule line written with "hr_line" on part of a paragraph: a thin underline.
    const Step thinRule = [=](const Node&, const NodeFacts& f, StyleProps& p) {
        if (!f.para || !f.nonEmpty || !f.hrAny) return;
        p.textStyle = P;
        p.textStyle.color = Qt::transparent;
        p.textStyle.fontPixelSize = 1.0;
        p.textStyle.lineHeight = 1.0;
        p.textStyle.underline = true;
        p.minHeight = B();
        p.padding.top = p.padding.bottom = lined() ? 0.0 : 10.0;
    };
    before.push_back(wide);
    before.push_back(thinRule);
    // 3: quotes on a faint tint.
    before.push_back([=](const Node&, const NodeFacts& f, StyleProps& p) {
        if (!f.quoteType) return;
        p.backgroundColor = at(T, 0.035);
        p.borderRadius = 6;
        p.padding.left = p.padding.right = 12.0;
        p.padding.top = p.padding.bottom = lined() ? 0.0 : 8.0;
        p.maxWidth = 0;
    });
    // 4: code blocks.
    before.push_back([=](const Node&, const NodeFacts& f, StyleProps& p) {
        if (!f.codeType) return;
        p.textStyle = code;
        p.caretColor = caret();
        p.selectionColor = selection();
    });
    // 5: paragraphs fill the column.
    before.push_back([](const Node&, const NodeFacts& f, StyleProps& p) {
        if (!f.para) return;
        p.padding.left = p.padding.right = 0.0;
        p.maxWidth = 0;
    });

    // The kit's defaults cap every block's width: tables and images span the column again.
    after.push_back(wide);
    // The note's header and footer line up with the body text and keep their own spacing.
    after.push_back([](const Node& n, const NodeFacts&, StyleProps& p) {
        if (!isHeaderOrFooter(n)) return;
        p.padding = kit::Padding{0.0, 0.0, 0.0, 0.0};
        p.maxWidth = 0;
    });
    // 6: quote text.
    after.push_back([=](const Node&, const NodeFacts& f, StyleProps& p) {
        if (!f.quoteType) return;
        p.textStyle = P;
        p.textStyle.color = at(T, 0.9);
        p.textStyle.weight = QFont::Normal;
    });
    // 7: tables draw their own frame.
    after.push_back([](const Node&, const NodeFacts& f, StyleProps& p) {
        if (f.table) p.padding = kit::Padding{0.0, 0.0, 0.0, 0.0};
    });
    // 8, 10, 11: paragraphs, list items and tasks start from the base style.
    const auto bodyRule = [=](const Node& n, StyleProps& p, double topFactor) {
        p.textStyle = P;
        p.minHeight = B();
        p.padding.left = p.padding.right = 0.0;
        p.padding.top = lined() ? 0.0 : S8 * topFactor;
        p.maxWidth = 0;
        if (!n.metadata().contains(QStringLiteral("textAlign"))) p.textAlign = align;
        const Colours& c = colours();
        p.caretColor = c.caret;
        p.selectionColor = c.selection;
    };
    after.push_back([=](const Node& n, const NodeFacts& f, StyleProps& p) {
        if (f.para) bodyRule(n, p, 0.375);
    });
    // The thin rule underline outlives the paragraph's base style.
    after.push_back(thinRule);
    // 9: code blocks again, after the kit's rules.
    after.push_back([=](const Node&, const NodeFacts& f, StyleProps& p) {
        if (!f.codeType) return;
        p.textStyle = code;
        p.padding.top = lined() ? 0.0 : S * 0.75;
        p.caretColor = caret();
        p.selectionColor = selection();
    });
    after.push_back([=](const Node& n, const NodeFacts& f, StyleProps& p) {
        if (f.listOrTask) bodyRule(n, p, 0.125);
    });
    // 12: headings: space above by level, the heading's type on the block.
    after.push_back([=](const Node&, const NodeFacts& f, StyleProps& p) {
        if (!f.para || !f.heading) return;
        const int level = *f.heading;
        int lines = headingLines().value(level, 1);
        if (lined()) lines += std::clamp(int(std::round(headingFactor(level))), 1, 99) - 1;
        p.padding.top = lines * B();
        p.padding.bottom = lined() ? 0.0 : 0.5 * B();
        const HeadingTextStyle h = headingTextStyle(level);
        p.textStyle.fontPixelSize = S * h.sizeFactor;
        p.textStyle.weight = h.weight;
        if (h.lineHeight > 0) p.textStyle.lineHeight = h.lineHeight;
        p.textStyle.letterSpacing = (level == 6 ? S : S * h.sizeFactor) * h.spacingFactor;
    });
    // 13: the note format's own quote paragraphs.
    after.push_back([=](const Node&, const NodeFacts& f, StyleProps& p) {
        if (!f.para || !f.quoteMark) return;
        p.padding.left = 0.5 * B();
        p.padding.right = 0.3 * B();
        p.padding.top = B();
        p.padding.bottom = lined() ? B() : 1.5 * B();
        p.textStyle = P;
        p.textStyle.color = at(T, 0.9);
        p.minHeight = B();
    });
    // 14: code written as paragraphs (a fence, the code mark).
    after.push_back([=](const Node&, const NodeFacts& f, StyleProps& p) {
        if (!f.para || !f.codeParagraph) return;
        p.maxWidth = 0;
        p.padding.left = p.padding.right = 16.0;
        p.padding.top = p.padding.bottom = lined() ? 0.0 : 10.0;
        p.backgroundColor = at(T, 0.1);
        p.borderRadius = 10;
        p.textStyle = code;
        p.minHeight = B();
    });
    // 15: table lines written as text.
    after.push_back([=](const Node&, const NodeFacts& f, StyleProps& p) {
        if (!f.para || !f.tableLine) return;
        p.padding.left = p.padding.right = 12.0;
        p.padding.top = p.padding.bottom = lined() ? 0.0 : 2.0;
        p.backgroundColor = at(T.isValid() ? T : QColor(Qt::gray), 0.03);
        p.textStyle = code;
    });
    // 16: formula blocks written as text; the "$$" fences fainter.
    after.push_back([=](const Node& n, const NodeFacts& f, StyleProps& p) {
        if (!f.para || !f.latexMark) return;
        p.padding.left = p.padding.right = 16.0;
        p.padding.top = p.padding.bottom = 0.0;
        p.backgroundColor = at(T, 0.04);
        p.borderRadius = 4;
        p.textStyle = code;
        p.textStyle.color = n.text()->text().trimmed() == QLatin1String("$$") ? at(T, 0.6) : T;
        p.minHeight = B();
    });
    // 17: a whole rule line.
    after.push_back([=](const Node&, const NodeFacts& f, StyleProps& p) {
        if (!f.para || !f.nonEmpty || !f.hrFirst) return;
        p.maxWidth = 0;
        p.textStyle = P;
        p.textStyle.color = Qt::transparent;
        p.textStyle.fontPixelSize = 1.0;
        p.textStyle.lineHeight = 1.0;
        p.minHeight = 2.0;
        p.padding.top = p.padding.bottom = lined() ? 0.0 : 8.0;
    });
    // 18: captions sit right under their image.
    after.push_back([](const Node& n, const NodeFacts& f, StyleProps& p) {
        if (n.kind() != kit::NodeKind::paragraph || !f.caption) return;
        p.padding.top = p.padding.bottom = 0.0;
        p.minHeight = 0;
    });
    // The note's own blocks (pictures, collapsible blocks, code, attachment and reference cards)
    // span the column as paragraphs do, level with the text; they draw their own insets.
    after.push_back([](const Node& n, const NodeFacts& f, StyleProps& p) {
        const bool own = f.codeType || n.kind() == kit::NodeKind::image ||
                         (n.kind() == kit::NodeKind::paragraph ? !f.para && (AssetBlockMeta::marks(n) || RefBlockMeta::marks(n))
                                                               : dynamic_cast<const QVCollapsibleBlockNode*>(&n) != nullptr);
        if (own) p.padding.left = p.padding.right = 0.0;
    });

    const auto pass = [](std::vector<Step> steps) {
        return kit::StyleRule{QStringLiteral("*"), [steps = std::move(steps)](const Document&, const Node& n, StyleProps& p) {
                                  const NodeFacts f = nodeFacts(n);
                                  for (const Step& step : steps) step(n, f, p);
                              }};
    };
    kit::StyleSheet sheet;
    sheet.rules.push_back(pass(std::move(before)));
    for (auto& r : kit::StyleSheet::defaultRules()) sheet.rules.push_back(std::move(r));
    sheet.rules.push_back(pass(std::move(after)));

    const QColor link = linkColor.isValid() ? linkColor : QColor(0x1a, 0x5f, 0xd0);
    sheet.inlineStyler = [=](const kit::AttributionSet& attrs, const kit::TextStyle& base) {
        kit::TextStyle s = kit::defaultInlineStyle(attrs, base);
        // The note format's named marks, read in one pass (this runs for every run of text).
        static const QString italicTrailing = QStringLiteral("_qv_italic_trailing");
        static const QString quoteContent = QStringLiteral("quote_content");
        bool trailing = false, quote = false, inlineCode = false, math = false, sup = false, sub = false;
        int headingLevel = 0;
        for (const kit::Attribution& a : attrs) {
            if (a.kind() != kit::AttributionKind::named) continue;
            const QString& id = a.id();
            if (id == kit::attr::inlineCode) inlineCode = true;
            else if (id == kit::attr::superscript) sup = true;
            else if (id == kit::attr::subscript) sub = true;
            else if (id == noteattr::mathInline) math = true;
            else if (id == italicTrailing) trailing = true;
            else if (id == quoteContent) quote = true;
            else if (id.size() == 7 && id.startsWith(QLatin1Char('h')) && id.endsWith(QLatin1String("_body"))) {
                const int level = id.at(1).digitValue();
                if (level >= 1 && level <= 6 && (headingLevel == 0 || level < headingLevel)) headingLevel = level;
            }
        }
        const auto current = [&] { return s.color.isValid() ? s.color : T; };
        if (trailing) s.letterSpacing = 4.0;
        if (quote) {
            s.background = at(T, 0.06);
            s.color = at(current(), 0.8);
            s.fontPixelSize = S * 0.95;
        }
        if (headingLevel > 0) {
            // The first of "h1_body" to "h6_body" decides.
            const HeadingTextStyle h = headingTextStyle(headingLevel);
            s.fontPixelSize = S * h.sizeFactor;
            if (h.lineHeight > 0) s.lineHeight = h.lineHeight;
            s.weight = h.weight;
            s.letterSpacing = (headingLevel == 6 ? S : s.fontPixelSize) * h.spacingFactor;
        }
        if (inlineCode) {
            s.monospace = true;
            s.background = at(current(), 0.08);
            s.letterSpacing = 0.2;
        }
        if (math) {
            // The formula is drawn over it.
            s.color = Qt::transparent;
            return s;
        }
        bool wiki = false;
        for (const kit::Attribution& a : attrs) {
            if (a.kind() == kit::AttributionKind::link) {
                s.color = link;
                s.underline = true;
            } else if (a.kind() == kit::AttributionKind::wikiLink) {
                wiki = true;
            }
        }
        if (sup || sub) s.shiftedPixelSize = s.fontPixelSize * (sup && sub ? 0.65 * 0.65 : 0.65);
        if (wiki) {
            s.color = link;
            s.underline = true;
            s.weight = QFont::Medium;
        }
        const auto paper = [&] {
            const QColor c = parsedHex(live.paperColorHex ? live.paperColorHex() : QString());
            return c.isValid() ? c : QColor(Qt::white);
        };
        bool highlight = false, colour = false, size = false;
        for (const kit::Attribution& a : attrs) {
            if (a.kind() == kit::AttributionKind::highlight && !highlight) {
                highlight = true;
                if (const auto c = parseColorHex(a.payload())) s.background = QVadaptiveHighlightBg(*c, paper());
            } else if (a.kind() == kit::AttributionKind::textColor && !colour) {
                colour = true;
                if (const auto c = parseColorHex(a.payload())) s.color = *c;
            } else if (a.kind() == kit::AttributionKind::fontSize && !size) {
                size = true;
                if (a.scale() > 0.05 && a.scale() < 20) {
                    // The kit scaled the base; a heading's size is scaled instead.
                    const double headingSize = headingLevel > 0 ? S * headingTextStyle(headingLevel).sizeFactor : 0;
                    s.fontPixelSize = (headingSize > 0 ? headingSize : base.fontPixelSize) * a.scale();
                }
            }
        }
        return s;
    };
    return sheet;
}

const kit::StyleSheet& EditorStyleSheetCache::get(const EditorStyleInputs& in, const EditorStyleLive& live,
                                                  const QColor& linkColor) {
    if (keys_ && *keys_ == in && linkColor_ == linkColor) return sheet_;
    sheet_ = buildEditorStyleSheet(in, live, linkColor);
    keys_ = in;
    linkColor_ = linkColor;
    ++builds_;
    return sheet_;
}

}  // namespace skerrow::rich
