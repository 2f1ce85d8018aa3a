#include "widgets/rich_doc_editor/editor_style_sheet.h"

#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/note_header_footer.h"
#include "core/editor/blocks/text_style_attributions.h"
#include "core/editor/model/document.h"
#include "models/document/draft_document.h"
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

// "paragraph" in the rules: body paragraphs, headings included (the kit's header types).
bool isParagraphBlock(const kit::Node& n) {
    if (n.kind() != kit::NodeKind::paragraph || isHeaderOrFooter(n)) return false;
    const QString type = n.blockType();
    return type.isEmpty() || type == kit::blocktype::paragraph || type.startsWith(QLatin1String("header"));
}

bool isBlockType(const kit::Node& n, const QString& type) {
    return n.kind() == kit::NodeKind::paragraph && !isHeaderOrFooter(n) && n.blockType() == type;
}

bool isTableNode(const kit::Node& n) { return qvBlockTypeOf(n) == doc::block::table; }

// Some span of the attribution within [0, length - 1] ([0, 0] for an empty text).
bool carriesNamed(const kit::Node& n, const QString& name) {
    if (!n.hasText()) return false;
    const kit::AttributedText& t = *n.text();
    return t.carries([&](const kit::Attribution& a) { return a.isNamed(name); }, 0, std::max(0, t.length() - 1));
}

bool isCodeBlockParagraph(const kit::Node& n) {
    static const QRegularExpression fence(QStringLiteral("^\\s*```"));
    return qvBlockTypeOf(n) == doc::block::codeBlock || (n.hasText() && fence.match(n.text()->text()).hasMatch()) ||
           carriesNamed(n, noteattr::codeBlock);
}

bool isTableLineParagraph(const kit::Node& n) {
    if (qvBlockTypeOf(n) == doc::block::codeBlock || carriesNamed(n, noteattr::codeBlock) || !n.hasText()) return false;
    QString text = n.text()->text();
    while (!text.isEmpty() && text.front().isSpace()) text.remove(0, 1);
    return text.startsWith(QLatin1Char('|')) || carriesNamed(n, noteattr::tableLine);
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
        const QString& text = node.text()->text();
        for (int level = 6; level >= 1; --level)
            if (text.startsWith(QString(level, QChar(0xFF03)) + QLatin1Char(' '))) return level;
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
    const QString all = QStringLiteral("*");

    kit::StyleSheet sheet;
    std::vector<kit::StyleRule> before, after;
    // 1: tables and images span the column.
    before.push_back({all, [](const Document&, const Node& n, StyleProps& p) {
                          if (isTableNode(n) || n.kind() == kit::NodeKind::image) p.maxWidth = 0;
                      }});
    // 2: a rule line written with "hr_line" on part of a paragraph: a thin underline.
    before.push_back({all, [=](const Document&, const Node& n, StyleProps& p) {
                          if (!isParagraphBlock(n) || n.text()->isEmpty() || !carriesNamed(n, noteattr::hrLine)) return;
                          p.textStyle = P;
                          p.textStyle.color = Qt::transparent;
                          p.textStyle.fontPixelSize = 1.0;
                          p.textStyle.lineHeight = 1.0;
                          p.textStyle.underline = true;
                          p.minHeight = B();
                          p.padding.top = p.padding.bottom = lined() ? 0.0 : 10.0;
                      }});
    // 3: quotes on a faint tint.
    before.push_back({all, [=](const Document&, const Node& n, StyleProps& p) {
                          if (!isBlockType(n, kit::blocktype::blockquote)) return;
                          p.backgroundColor = at(T, 0.035);
                          p.borderRadius = 6;
                          p.padding.left = p.padding.right = 12.0;
                          p.padding.top = p.padding.bottom = lined() ? 0.0 : 8.0;
                          p.maxWidth = 0;
                      }});
    // 4: code blocks.
    before.push_back({all, [=](const Document&, const Node& n, StyleProps& p) {
                          if (!isBlockType(n, noteattr::codeBlock)) return;
                          p.textStyle = code;
                          p.caretColor = caret();
                          p.selectionColor = selection();
                      }});
    // 5: paragraphs fill the column.
    before.push_back({all, [](const Document&, const Node& n, StyleProps& p) {
                          if (!isParagraphBlock(n)) return;
                          p.padding.left = p.padding.right = 0.0;
                          p.maxWidth = 0;
                      }});

    // The kit's defaults cap every block's width: tables and images span the column again.
    after.push_back(before.front());
    // 6: quote text.
    after.push_back({all, [=](const Document&, const Node& n, StyleProps& p) {
                         if (!isBlockType(n, kit::blocktype::blockquote)) return;
                         p.textStyle = P;
                         p.textStyle.color = at(T, 0.9);
                         p.textStyle.weight = QFont::Normal;
                     }});
    // 7: tables draw their own frame.
    after.push_back({all, [](const Document&, const Node& n, StyleProps& p) {
                         if (isTableNode(n)) p.padding = kit::Padding{0.0, 0.0, 0.0, 0.0};
                     }});
    // 8, 10, 11: paragraphs, list items and tasks start from the base style.
    const auto bodyRule = [=](double topFactor) {
        return [=](const Document&, const Node& n, StyleProps& p) {
            p.textStyle = P;
            p.minHeight = B();
            p.padding.left = p.padding.right = 0.0;
            p.padding.top = lined() ? 0.0 : S * topFactor;
            p.maxWidth = 0;
            if (!n.metadata().contains(QStringLiteral("textAlign"))) p.textAlign = align;
            p.caretColor = caret();
            p.selectionColor = selection();
        };
    };
    after.push_back({all, [rule = bodyRule(0.375)](const Document& d, const Node& n, StyleProps& p) {
                         if (isParagraphBlock(n)) rule(d, n, p);
                     }});
    // The thin rule underline outlives the paragraph's base style.
    after.push_back(before[1]);
    // 9: code blocks again, after the kit's rules.
    after.push_back({all, [=](const Document&, const Node& n, StyleProps& p) {
                         if (!isBlockType(n, noteattr::codeBlock)) return;
                         p.textStyle = code;
                         p.padding.top = lined() ? 0.0 : S * 0.75;
                         p.caretColor = caret();
                         p.selectionColor = selection();
                     }});
    after.push_back({all, [rule = bodyRule(0.125)](const Document& d, const Node& n, StyleProps& p) {
                         if (n.kind() == kit::NodeKind::listItem || n.kind() == kit::NodeKind::task) rule(d, n, p);
                     }});
    // 12: headings: space above by level, the heading's type on the block.
    after.push_back({all, [=](const Document&, const Node& n, StyleProps& p) {
                         if (!isParagraphBlock(n)) return;
                         const auto level = styleHeadingLevel(n);
                         if (!level) return;
                         int lines = headingLines().value(*level, 1);
                         if (lined()) lines += std::clamp(int(std::round(headingFactor(*level))), 1, 99) - 1;
                         p.padding.top = lines * B();
                         p.padding.bottom = lined() ? 0.0 : 0.5 * B();
                         const HeadingTextStyle h = headingTextStyle(*level);
                         p.textStyle.fontPixelSize = S * h.sizeFactor;
                         p.textStyle.weight = h.weight;
                         if (h.lineHeight > 0) p.textStyle.lineHeight = h.lineHeight;
                         p.textStyle.letterSpacing = (*level == 6 ? S : S * h.sizeFactor) * h.spacingFactor;
                     }});
    // 13: the note format's own quote paragraphs.
    after.push_back({all, [=](const Document&, const Node& n, StyleProps& p) {
                         if (!isParagraphBlock(n) || !carriesNamed(n, noteattr::blockquote)) return;
                         p.padding.left = 0.5 * B();
                         p.padding.right = 0.3 * B();
                         p.padding.top = B();
                         p.padding.bottom = lined() ? B() : 1.5 * B();
                         p.textStyle = P;
                         p.textStyle.color = at(T, 0.9);
                         p.minHeight = B();
                     }});
    // 14: code written as paragraphs (a fence, the code mark).
    after.push_back({all, [=](const Document&, const Node& n, StyleProps& p) {
                         if (!isParagraphBlock(n) || !isCodeBlockParagraph(n)) return;
                         p.maxWidth = 0;
                         p.padding.left = p.padding.right = 16.0;
                         p.padding.top = p.padding.bottom = lined() ? 0.0 : 10.0;
                         p.backgroundColor = at(T, 0.1);
                         p.borderRadius = 10;
                         p.textStyle = code;
                         p.minHeight = B();
                     }});
    // 15: table lines written as text.
    after.push_back({all, [=](const Document&, const Node& n, StyleProps& p) {
                         if (!isParagraphBlock(n) || !isTableLineParagraph(n)) return;
                         p.padding.left = p.padding.right = 12.0;
                         p.padding.top = p.padding.bottom = lined() ? 0.0 : 2.0;
                         p.backgroundColor = at(T.isValid() ? T : QColor(Qt::gray), 0.03);
                         p.textStyle = code;
                     }});
    // 16: formula blocks written as text; the "$$" fences fainter.
    after.push_back({all, [=](const Document&, const Node& n, StyleProps& p) {
                         if (!isParagraphBlock(n) || !carriesNamed(n, noteattr::latexBlock)) return;
                         p.padding.left = p.padding.right = 16.0;
                         p.padding.top = p.padding.bottom = 0.0;
                         p.backgroundColor = at(T, 0.04);
                         p.borderRadius = 4;
                         p.textStyle = code;
                         p.textStyle.color = n.text()->text().trimmed() == QLatin1String("$$") ? at(T, 0.6) : T;
                         p.minHeight = B();
                     }});
    // 17: a whole rule line.
    after.push_back({all, [=](const Document&, const Node& n, StyleProps& p) {
                         if (!isParagraphBlock(n) || n.text()->isEmpty() ||
                             !n.text()->hasAttributionAt(0, kit::Attribution::named(noteattr::hrLine)))
                             return;
                         p.maxWidth = 0;
                         p.textStyle = P;
                         p.textStyle.color = Qt::transparent;
                         p.textStyle.fontPixelSize = 1.0;
                         p.textStyle.lineHeight = 1.0;
                         p.minHeight = 2.0;
                         p.padding.top = p.padding.bottom = lined() ? 0.0 : 8.0;
                     }});
    // 18: captions sit right under their image.
    after.push_back({all, [](const Document&, const Node& n, StyleProps& p) {
                         if (n.kind() != kit::NodeKind::paragraph || qvBlockTypeOf(n) != doc::block::imageCaption) return;
                         p.padding.top = p.padding.bottom = 0.0;
                         p.minHeight = 0;
                     }});

    for (auto& r : before) sheet.rules.push_back(std::move(r));
    for (auto& r : kit::StyleSheet::defaultRules()) sheet.rules.push_back(std::move(r));
    for (auto& r : after) sheet.rules.push_back(std::move(r));

    const QColor link = linkColor.isValid() ? linkColor : QColor(0x1a, 0x5f, 0xd0);
    sheet.inlineStyler = [=](const kit::AttributionSet& attrs, const kit::TextStyle& base) {
        kit::TextStyle s = kit::defaultInlineStyle(attrs, base);
        const auto has = [&](const QString& name) { return attrs.containsNamed(name); };
        const auto current = [&] { return s.color.isValid() ? s.color : T; };
        if (has(QStringLiteral("_qv_italic_trailing"))) s.letterSpacing = 4.0;
        if (has(QStringLiteral("quote_content"))) {
            s.background = at(T, 0.06);
            s.color = at(current(), 0.8);
            s.fontPixelSize = S * 0.95;
        }
        for (int level = 1; level <= 6; ++level) {
            if (!has(noteattr::headingBody(level))) continue;
            const HeadingTextStyle h = headingTextStyle(level);
            s.fontPixelSize = S * h.sizeFactor;
            if (h.lineHeight > 0) s.lineHeight = h.lineHeight;
            s.weight = h.weight;
            s.letterSpacing = (level == 6 ? S : s.fontPixelSize) * h.spacingFactor;
            break;
        }
        if (has(kit::attr::inlineCode)) {
            s.monospace = true;
            s.background = at(current(), 0.08);
            s.letterSpacing = 0.2;
        }
        if (has(noteattr::mathInline)) {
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
        const bool sup = attrs.containsNamed(kit::attr::superscript), sub = attrs.containsNamed(kit::attr::subscript);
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
                    double headingSize = 0;
                    for (int level = 1; level <= 6 && headingSize == 0; ++level)
                        if (has(noteattr::headingBody(level))) headingSize = S * headingTextStyle(level).sizeFactor;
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
