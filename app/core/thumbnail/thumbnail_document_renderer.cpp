#include "core/thumbnail/thumbnail_document_renderer.h"

#include "core/ink_canvas/ink_canvas_painter.h"
#include "core/ink_canvas/ink_paper.h"
#include "core/thumbnail/canvas_mini_painter.h"
#include "utils/color_utils.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <memory>

namespace skerrow::thumbnail {

namespace {

QString textOf(const json::Object& o, std::string_view key) {
    auto it = o.find(key);
    return it != o.end() && it->value().is_string() ? json::toQString(it->value().get_string()) : QString();
}

const json::Object& objectOf(const json::Object& o, std::string_view key) {
    static const json::Object empty;
    auto it = o.find(key);
    return it != o.end() && it->value().is_object() ? it->value().get_object() : empty;
}

std::optional<double> numberOf(const json::Object& o, std::string_view key) {
    auto it = o.find(key);
    if (it == o.end()) return std::nullopt;
    return json::numberValue(it->value());
}

bool isTrueAt(const json::Object& o, std::string_view key) {
    auto it = o.find(key);
    return it != o.end() && it->value().is_bool() && it->value().get_bool();
}

QColor withAlpha(QColor c, double a) {
    c.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
    return c;
}

// A text laid out in at most maxLines lines of the given width, the last cut with "…".
struct Laid {
    std::shared_ptr<QTextLayout> layout;
    double height = 0;
    bool elided = false;
    QPointF ellipsisAt;
    TextStyle ellipsisStyle;
};

Laid layRich(const QString& text, const QList<RichPiece>& pieces, const TextStyle& base, double width, int maxLines,
             Qt::Alignment align = Qt::AlignLeft) {
    Laid out;
    if (text.isEmpty()) return out;
    out.layout = std::make_shared<QTextLayout>(text, base.font());
    QList<QTextLayout::FormatRange> formats;
    for (const RichPiece& piece : pieces) {
        QTextCharFormat f;
        f.setFont(piece.style.font());
        f.setForeground(piece.style.colour);
        if (piece.style.background) f.setBackground(*piece.style.background);
        f.setFontUnderline(piece.style.underline);
        f.setFontStrikeOut(piece.style.strike);
        formats.append({piece.start, piece.end - piece.start, f});
    }
    out.layout->setFormats(formats);
    QTextOption opt(align);
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    out.layout->setTextOption(opt);
    const double lineHeight = base.size * base.lineFactor;
    const double ellipsisW = QFontMetricsF(base.font()).horizontalAdvance(QChar(0x2026));
    width = std::max(width, 1.0);
    out.layout->beginLayout();
    double y = 0;
    for (int n = 0; n < maxLines; ++n) {
        QTextLine line = out.layout->createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        const bool more = line.textStart() + line.textLength() < text.size();
        if (n == maxLines - 1 && more) {
            line.setLineWidth(std::max(1.0, width - ellipsisW));
            out.elided = true;
        }
        line.setPosition(QPointF(0, y + std::max(0.0, (lineHeight - line.height()) / 2)));
        if (out.elided) {
            const int end = line.textStart() + line.textLength();
            out.ellipsisAt = QPointF(line.cursorToX(end), line.y() + line.ascent());
            out.ellipsisStyle = base;
            for (const RichPiece& piece : pieces)
                if (piece.start < end && piece.end >= end) out.ellipsisStyle = piece.style;
        }
        y += std::max(lineHeight, line.height());
    }
    out.layout->endLayout();
    out.height = y;
    return out;
}

void drawLaid(QPainter& p, const Laid& laid, QPointF at, const TextStyle& base) {
    if (!laid.layout) return;
    p.setPen(base.colour);
    laid.layout->draw(&p, at);
    if (laid.elided) {
        p.setFont(laid.ellipsisStyle.font());
        p.setPen(laid.ellipsisStyle.colour);
        p.drawText(at + laid.ellipsisAt, QString(QChar(0x2026)));
    }
}

// A whole text in one style.
double drawPlain(QPainter& p, const QString& text, const TextStyle& style, QPointF at, double width, int maxLines,
                 Qt::Alignment align = Qt::AlignLeft) {
    const Laid laid = layRich(text, {}, style, width, maxLines, align);
    drawLaid(p, laid, at, style);
    return laid.height;
}

QString hexRgb(const QColor& c) {
    return QStringLiteral("#%1%2%3")
        .arg(c.red(), 2, 16, QLatin1Char('0'))
        .arg(c.green(), 2, 16, QLatin1Char('0'))
        .arg(c.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

void drawCovering(QPainter& p, const QImage& image, const QRectF& box, double radius) {
    if (image.isNull() || box.isEmpty()) return;
    const double scale = std::max(box.width() / image.width(), box.height() / image.height());
    const QSizeF shown(box.width() / scale, box.height() / scale);
    const QRectF source((image.width() - shown.width()) / 2, (image.height() - shown.height()) / 2, shown.width(),
                        shown.height());
    p.save();
    if (radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(box, radius, radius);
        p.setClipPath(clip, Qt::IntersectClip);
    }
    p.drawImage(box, image, source);
    p.restore();
}

struct Preset {
    double titleSize = 22;
    int titleWeight = 700;
    double letterSpacing = -0.3;
    double subtitleSize = 12;
    bool subtitleItalic = false;
    bool centred = false;
    double coverAspect = 3.6;
    enum class Divider { plain, doubleRule, shortBar } divider = Divider::plain;
};

Preset presetOf(const std::optional<QString>& id) {
    Preset p;
    const QString name = id.value_or(QString());
    if (name == QLatin1String("newspaper")) {
        p = {26, 800, -0.5, 12.5, false, false, 4.5, Preset::Divider::doubleRule};
    } else if (name == QLatin1String("magazine")) {
        p = {24, 700, -0.3, 12, true, false, 3.6, Preset::Divider::shortBar};
    } else if (name == QLatin1String("academic")) {
        p = {21, 600, -0.3, 11.5, false, true, 3.6, Preset::Divider::plain};
    }
    return p;
}

TextStyle applySpan(TextStyle s, const json::Object& span, const QColor& font, const QColor& paper,
                    const TextStyle& base) {
    const QString kind = textOf(span, "kind");
    const json::Object& data = objectOf(span, "data");
    if (kind == QLatin1String("bold")) {
        s.weight = 700;
    } else if (kind == QLatin1String("italic")) {
        s.italic = true;
    } else if (kind == QLatin1String("underline")) {
        s.underline = true;
    } else if (kind == QLatin1String("strike")) {
        s.strike = true;
    } else if (kind == QLatin1String("code")) {
        s.background = withAlpha(font, 0.08);
        s.monospace = true;
    } else if (kind == QLatin1String("link")) {
        s.colour = QVcomputeAdaptiveLinkColor(font, paper);
        s.underline = true;
    } else if (kind == QLatin1String("wiki")) {
        s.colour = QVcomputeAdaptiveLinkColor(font, paper);
        s.underline = false;
    } else if (kind == QLatin1String("highlight")) {
        const QString c = textOf(data, "color");
        s.background = c.isEmpty() ? QColor::fromRgba(0xFFFFF59D) : QVcolorFromHex(c);
    } else if (kind == QLatin1String("text_color")) {
        const QString c = textOf(data, "color");
        if (!c.isEmpty()) s.colour = QVcolorFromHex(c);
    } else if (kind == QLatin1String("font_size")) {
        if (const std::optional<double> scale = numberOf(data, "scale"); scale && *scale > 0)
            s.size = (s.size > 0 ? s.size : (base.size > 0 ? base.size : 14)) * *scale;
    }
    return s;
}

}  // namespace

QFont TextStyle::font() const {
    QFont f;
    if (monospace) f.setFamily(QStringLiteral("monospace"));
    else if (family && !family->isEmpty()) f.setFamily(*family);
    f.setPixelSize(std::max(1, int(std::lround(size))));
    f.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
    f.setItalic(italic);
    f.setUnderline(underline);
    f.setStrikeOut(strike);
    if (letterSpacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

bool isPictureBlock(const json::Object& block) {
    const QString type = textOf(block, "type");
    return type == QLatin1String("image") || type == QLatin1String("asset");
}

QString pictureResourceOf(const json::Object& block) {
    if (!isPictureBlock(block)) return {};
    const QString fromContent = textOf(objectOf(block, "content"), "resource_id");
    if (!fromContent.isEmpty() || textOf(block, "type") == QLatin1String("image")) return fromContent;
    const json::Object& attrs = objectOf(block, "attrs");
    if (textOf(attrs, "mime").startsWith(QLatin1String("image/"))) return textOf(attrs, "resource_id");
    return {};
}

bool isDarkPaper(const QColor& paper) {
    return 0.299 * paper.redF() + 0.587 * paper.greenF() + 0.114 * paper.blueF() < 0.5;
}

QColor fallbackTagDotColor(const QString& text, bool darkPaper) {
    // FNV-1a over the UTF-16 units: stable across runs, unlike a seeded hash.
    quint32 h = 2166136261u;
    for (const QChar c : text) {
        h ^= c.unicode();
        h *= 16777619u;
    }
    const int hue = int(h % 360u);
    return QColor::fromHslF(hue / 360.0f, 0.55f, darkPaper ? 0.65f : 0.45f, 1.0f);
}

QColor tagDotColor(const QString& text, const std::optional<QColor>& styleColour, bool darkPaper) {
    if (styleColour && styleColour->isValid() && styleColour->toHsl().hslSaturationF() >= 0.15f) return *styleColour;
    return fallbackTagDotColor(text, darkPaper);
}

ThumbnailDocumentRenderer::ThumbnailDocumentRenderer(ThumbnailPage page) : page_(std::move(page)) {}

QColor ThumbnailDocumentRenderer::fontAt(double opacity) const { return withAlpha(page_.font, opacity); }

TextStyle ThumbnailDocumentRenderer::body() const {
    TextStyle s;
    s.colour = fontAt(0.92);
    s.size = 11;
    s.lineFactor = 1.4;
    s.family = page_.fontFamily;
    return s;
}

TextStyle ThumbnailDocumentRenderer::at(double opacity, double size, int weight, double lineFactor) const {
    TextStyle s;
    s.colour = fontAt(opacity);
    s.size = size;
    s.weight = weight;
    s.lineFactor = lineFactor;
    s.family = page_.fontFamily;
    return s;
}

bool ThumbnailDocumentRenderer::academic() const { return page_.headerPreset == QStringLiteral("academic"); }

double ThumbnailDocumentRenderer::headingSize(int level) {
    switch (level) {
    case 1: return 18;
    case 2: return 15;
    case 3: return 13;
    default: return 12;
    }
}

QImage ThumbnailDocumentRenderer::render(double pixelRatio) const {
    QImage image(QSize(int(std::lround(page_.width * pixelRatio)), int(std::lround(page_.height * pixelRatio))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::white);
    QPainter p(&image);
    paint(p);
    p.end();
    return image;
}

void ThumbnailDocumentRenderer::paint(QPainter& p) const {
    rendered_ = 0;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF pageRect(0, 0, page_.width, page_.height);
    p.setClipRect(pageRect);
    PaperBackground paper{page_.paperStyle, hexRgb(page_.paper), page_.lineColorHex, page_.lineStyle,
                          page_.lineHeight, 0.0, page_.lined};
    paper.paint(p, pageRect.size());

    double y = 0;
    const Preset preset = presetOf(page_.headerPreset);
    if (!page_.cover.isNull()) {
        const double band = page_.width / preset.coverAspect;
        drawCovering(p, page_.cover, QRectF(0, 0, page_.width, band), 0);
        y = band;
    }
    y += 12;
    y = paintHeader(p, y);
    blocksTop_ = y;

    bool first = true;
    for (const json::Value& idValue : page_.root) {
        if (rendered_ >= page_.blockLimit || y > page_.height) break;
        if (!idValue.is_string()) continue;
        auto it = page_.blocks.find(idValue.get_string());
        if (it == page_.blocks.end() || !it->value().is_object()) continue;
        const double gap = first ? 0 : 8;
        const double h = paintBlock(p, it->value().get_object(), y + gap);
        if (h < 0) continue;  // a type the page does not show
        first = false;
        ++rendered_;
        y += gap + h;
    }
    p.restore();
}

double ThumbnailDocumentRenderer::paintHeader(QPainter& p, double y) const {
    const Preset preset = presetOf(page_.headerPreset);
    const double x = 14, w = contentWidth();
    const Qt::Alignment align = preset.centred ? Qt::AlignHCenter : Qt::AlignLeft;
    QString title = page_.title.trimmed();
    if (title.isEmpty()) title = QStringLiteral("(Untitled)");
    TextStyle t = at(1.0, preset.titleSize, preset.titleWeight, 1.2);
    t.letterSpacing = preset.letterSpacing;
    y += drawPlain(p, title, t, QPointF(x, y), w, 2, align);
    if (page_.subtitle) {
        TextStyle s = at(0.72, preset.subtitleSize, 400, 1.3);
        s.italic = preset.subtitleItalic;
        y += 4 + drawPlain(p, *page_.subtitle, s, QPointF(x, y + 4), w, 2, align);
    }
    if (page_.authorLine) y += 4 + drawPlain(p, *page_.authorLine, at(0.65, 11, 500, 1.3), QPointF(x, y + 4), w, 1, align);
    if (!page_.tags.isEmpty()) y = paintTags(p, y + 6);
    if (page_.abstractText) {
        TextStyle s = at(0.7, 10, 400, 1.35);
        s.italic = true;
        const Laid laid = layRich(*page_.abstractText, {}, s, w - 12, 3);
        const QRectF box(x, y + 8, w, laid.height + 12);
        p.setPen(QPen(fontAt(0.18), 0.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 2, 2);
        drawLaid(p, laid, QPointF(x + 6, y + 8 + 6), s);
        y = box.bottom();
    }
    y += 8;
    y = paintDivider(p, y);
    return y + 8;
}

double ThumbnailDocumentRenderer::paintDivider(QPainter& p, double y) const {
    const double x = 14, w = contentWidth();
    const Preset preset = presetOf(page_.headerPreset);
    switch (preset.divider) {
    case Preset::Divider::shortBar:
        p.fillRect(QRectF(x, y, 36, 2), fontAt(0.55));
        return y + 2;
    case Preset::Divider::doubleRule:
        p.fillRect(QRectF(x, y, w, 0.5), fontAt(0.18));
        p.fillRect(QRectF(x, y + 2, w, 1.5), fontAt(0.32));
        return y + 3.5;
    case Preset::Divider::plain:
        break;
    }
    p.fillRect(QRectF(x, y, w, 1), fontAt(0.12));
    return y + 1;
}

double ThumbnailDocumentRenderer::paintTags(QPainter& p, double y) const {
    const double w = contentWidth();
    struct Chip {
        QString text;
        std::optional<QColor> dot;
        TextStyle style;
        double width = 0;
        double textWidth = 0;
    };
    QList<Chip> chips;
    for (int i = 0; i < std::min<int>(2, int(page_.tags.size())); ++i) {
        Chip c{page_.tags[i].text, page_.tags[i].dot, at(0.7, 11, 400, 1.3)};
        const QFontMetricsF fm(c.style.font());
        c.textWidth = std::min(fm.horizontalAdvance(c.text), 120.0 - 8 - 10);
        c.width = 4 + 6 + 4 + c.textWidth + 4;
        chips << c;
    }
    if (page_.tags.size() >= 3) {
        Chip c{QStringLiteral("+%1").arg(page_.tags.size() - 2), std::nullopt, at(0.55, 11, 500, 1.3)};
        c.textWidth = QFontMetricsF(c.style.font()).horizontalAdvance(c.text);
        c.width = 6 + c.textWidth + 6;
        chips << c;
    }
    const double chipHeight = 3 + 11 * 1.3 + 3;
    // Wrapping rows, spacing 4 both ways; each row centred for the academic preset.
    QList<QList<Chip>> rows(1);
    double rowWidth = 0;
    for (const Chip& c : chips) {
        if (!rows.back().isEmpty() && rowWidth + 4 + c.width > w) {
            rows.append(QList<Chip>());
            rowWidth = 0;
        }
        rowWidth += (rows.back().isEmpty() ? 0 : 4) + c.width;
        rows.back() << c;
    }
    for (const QList<Chip>& row : rows) {
        double total = 0;
        for (const Chip& c : row) total += c.width;
        total += 4 * std::max<qsizetype>(0, row.size() - 1);
        double x = 14 + (academic() ? (w - total) / 2 : 0);
        for (const Chip& c : row) {
            const QFontMetricsF fm(c.style.font());
            if (c.dot) {
                p.setPen(Qt::NoPen);
                p.setBrush(*c.dot);
                p.drawEllipse(QRectF(x + 4, y + chipHeight / 2 - 3, 6, 6));
                p.setFont(c.style.font());
                p.setPen(c.style.colour);
                p.drawText(QPointF(x + 14, y + 3 + (11 * 1.3 - fm.height()) / 2 + fm.ascent()),
                           fm.elidedText(c.text, Qt::ElideRight, c.textWidth + 0.5));
            } else {
                p.setFont(c.style.font());
                p.setPen(c.style.colour);
                p.drawText(QPointF(x + 6, y + 3 + (11 * 1.3 - fm.height()) / 2 + fm.ascent()), c.text);
            }
            x += c.width + 4;
        }
        y += chipHeight + 4;
    }
    return y - 4;
}

QList<RichPiece> ThumbnailDocumentRenderer::richPieces(const QString& text, const json::Value* spans,
                                                       const TextStyle& base, const QColor& font,
                                                       const QColor& paper) {
    const int length = int(text.size());
    if (length == 0) return {};
    if (!spans || !spans->is_array() || spans->get_array().empty()) return {{0, length, base}};
    auto intOf = [](const json::Object& o, std::string_view key) -> qint64 {
        const std::optional<double> v = numberOf(o, key);
        return v ? qint64(*v) : 0;
    };
    // A span's end is its last character, as the stored documents keep it.
    QList<qint64> cuts{0, length};
    for (const json::Value& v : spans->get_array()) {
        if (!v.is_object()) continue;
        const qint64 s = intOf(v.get_object(), "start"), e = intOf(v.get_object(), "end");
        if (s >= 0 && e >= s && e < length) cuts << s << e + 1;
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    QList<RichPiece> out;
    for (int i = 0; i + 1 < cuts.size(); ++i) {
        const qint64 a = cuts[i], b = cuts[i + 1];
        if (a >= b) continue;
        TextStyle s = base;
        for (const json::Value& v : spans->get_array()) {
            if (!v.is_object()) continue;
            const json::Object& span = v.get_object();
            if (intOf(span, "start") <= a && intOf(span, "end") + 1 >= b) s = applySpan(s, span, font, paper, base);
        }
        out.append({int(a), int(b), s});
    }
    return out;
}

QList<QStringList> ThumbnailDocumentRenderer::tableCells(const json::Object& content) {
    auto it = content.find("cells");
    if (it == content.end() || !it->value().is_array() || it->value().get_array().empty()) return {};
    const json::Array& rows = it->value().get_array();
    QList<QStringList> out;
    for (std::size_t r = 0; r < std::min<std::size_t>(3, rows.size()); ++r) {
        if (!rows[r].is_array()) continue;
        QStringList cells;
        const json::Array& row = rows[r].get_array();
        for (std::size_t c = 0; c < std::min<std::size_t>(4, row.size()); ++c)
            cells << (row[c].is_object() ? textOf(row[c].get_object(), "text") : QString());
        out << cells;
    }
    qsizetype widest = 0;
    for (const QStringList& row : out) widest = std::max(widest, row.size());
    if (out.isEmpty() || widest == 0) return {};
    for (QStringList& row : out)
        while (row.size() < widest) row << QString();
    return out;
}

double ThumbnailDocumentRenderer::paintPlaceholder(QPainter& p, const QString& text, double y) const {
    const TextStyle s = at(0.55, 11, 400, 1.3);
    const Laid laid = layRich(text, {}, s, contentWidth() - 20, 1);
    const QRectF box(14, y, contentWidth(), laid.height + 24);
    p.setPen(Qt::NoPen);
    p.setBrush(fontAt(0.06));
    p.drawRoundedRect(box, 4, 4);
    drawLaid(p, laid, QPointF(24, y + 12), s);
    return box.height();
}

double ThumbnailDocumentRenderer::paintBlock(QPainter& p, const json::Object& block, double y) const {
    const QString type = textOf(block, "type");
    const json::Object& content = objectOf(block, "content");
    const json::Object& attrs = objectOf(block, "attrs");
    const QString text = textOf(content, "text");
    const json::Value* spans = content.if_contains("spans");
    const double x = 14, w = contentWidth();
    auto rich = [&](const TextStyle& style, int lines, double left, double width) {
        const Laid laid = layRich(text, richPieces(text, spans, style, page_.font, page_.paper), style, width, lines);
        drawLaid(p, laid, QPointF(left, y), style);
        return laid.height;
    };
    auto box = [&](double top, double height, const QColor& bg, double radius) {
        p.setPen(Qt::NoPen);
        p.setBrush(bg);
        p.drawRoundedRect(QRectF(x, top, w, height), radius, radius);
    };
    auto bulletRow = [&](const QString& mark, const TextStyle& style) {
        const double markH = drawPlain(p, mark, style, QPointF(x + 4, y), 14, 1);
        return std::max(markH, rich(style, 3, x + 4 + 14 + 4, w - 4 - 14 - 4));
    };

    if (type == QLatin1String("paragraph")) return rich(body(), 4, x, w);
    if (type == QLatin1String("heading")) {
        const int level = int(numberOf(content, "level").value_or(1));
        return rich(at(1.0, headingSize(level), 700, 1.25), 2, x, w);
    }
    if (type == QLatin1String("list_item")) return bulletRow(QStringLiteral("•"), body());
    if (type == QLatin1String("todo_item")) {
        const bool checked = isTrueAt(content, "checked");
        TextStyle s = body();
        if (checked) {
            s.strike = true;
            s.colour = fontAt(0.4);
        }
        return bulletRow(checked ? QStringLiteral("☑") : QStringLiteral("☐"), s);
    }
    if (type == QLatin1String("blockquote")) {
        TextStyle s = body();
        s.italic = true;
        s.colour = fontAt(0.9);
        const Laid laid = layRich(text, richPieces(text, spans, s, page_.font, page_.paper), s, w - 16, 3);
        const double h = laid.height + 8;
        p.fillRect(QRectF(x, y, 3, h), fontAt(0.3));
        drawLaid(p, laid, QPointF(x + 10, y + 4), s);
        return h;
    }
    if (type == QLatin1String("code_block")) {
        TextStyle s = at(0.85, 10, 400, 1.35);
        s.monospace = true;
        const Laid laid = layRich(text, {}, s, w - 16, 4);
        const double h = std::max(laid.height, 10 * 1.35) + 12;
        box(y, h, fontAt(0.06), 4);
        drawLaid(p, laid, QPointF(x + 8, y + 6), s);
        return h;
    }
    if (isPictureBlock(block)) {
        const QString rid = pictureResourceOf(block);
        if (rid.isEmpty()) return 0;
        const auto img = page_.images.constFind(rid);
        if (img == page_.images.constEnd() || img->isNull()) return paintPlaceholder(p, QStringLiteral("🖼 图片"), y);
        drawCovering(p, *img, QRectF(x, y, w, 120), 4);
        return 120;
    }
    if (type == QLatin1String("hr")) {
        p.fillRect(QRectF(x, y + 4, w, 1), fontAt(0.15));
        return 9;
    }
    if (type == QLatin1String("table")) return paintTable(p, content, y);
    if (type == QLatin1String("collapsible")) {
        QString title = textOf(objectOf(content, "title"), "text").trimmed();
        if (title.isEmpty()) title = QStringLiteral("(折叠区)");
        const TextStyle s = at(0.88, 11, 500, 1.3);
        const double h = 11 * 1.3 + 10;
        box(y, h, fontAt(0.04), 4);
        drawPlain(p, isTrueAt(attrs, "expanded") ? QStringLiteral("▾") : QStringLiteral("▸"), at(0.65, 14, 400, 1.0),
                  QPointF(x + 8, y + 5 - 1), 14, 1);
        drawPlain(p, title, s, QPointF(x + 8 + 14 + 2, y + 5), w - 16 - 16, 1);
        return h;
    }
    if (type == QLatin1String("ref_block")) return paintRef(p, content, attrs, y);
    if (type == QLatin1String("math_block")) {
        const QString tex = text.trimmed();
        if (tex.isEmpty()) return 0;
        // Formulas are typeset by the page service, out of reach here: the source shows.
        TextStyle s = at(0.6, 10, 400, 1.3);
        s.monospace = true;
        const Laid laid = layRich(tex, {}, s, w, 2, Qt::AlignHCenter);
        drawLaid(p, laid, QPointF(x, y), s);
        return laid.height;
    }
    if (type == QLatin1String("raw")) {
        QString raw = textOf(content, "raw");
        if (raw.isEmpty()) raw = text;
        if (raw.trimmed().isEmpty()) return 0;
        TextStyle s = at(0.78, 9.5, 400, 1.35);
        s.monospace = true;
        const Laid laid = layRich(raw, {}, s, w - 16, 4);
        const double h = laid.height + 12;
        box(y, h, fontAt(0.05), 4);
        p.fillRect(QRectF(x, y, 1.5, h), fontAt(0.25));
        drawLaid(p, laid, QPointF(x + 8, y + 6), s);
        return h;
    }
    if (type == QLatin1String("canvas")) return paintCanvas(p, content, y);
    if (type == QLatin1String("ink_canvas")) return paintInk(p, block, attrs, y);
    if (type == QLatin1String("diagram")) return paintDiagram(p, textOf(block, "id"), content, y);
    return -1;
}

double ThumbnailDocumentRenderer::paintTable(QPainter& p, const json::Object& content, double y) const {
    const QList<QStringList> cells = tableCells(content);
    if (cells.isEmpty()) return paintPlaceholder(p, QStringLiteral("▦"), y);
    const double x = 14, w = contentWidth();
    const int columns = int(cells.front().size());
    const double colW = w / columns;
    const double rowH = 9 * 1.25 + 4;
    const QPen grid(fontAt(0.2), 0.5);
    for (int r = 0; r < cells.size(); ++r) {
        const double top = y + r * rowH;
        if (r == 0) p.fillRect(QRectF(x, top, w, rowH), fontAt(0.04));
        TextStyle s = at(0.85, 9, r == 0 ? 600 : 400, 1.25);
        for (int c = 0; c < columns; ++c)
            drawPlain(p, cells[r][c], s, QPointF(x + c * colW + 4, top + 2), colW - 8, 1);
    }
    const double h = rowH * cells.size();
    p.setPen(grid);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(x, y, w, h));
    for (int r = 1; r < cells.size(); ++r) p.drawLine(QPointF(x, y + r * rowH), QPointF(x + w, y + r * rowH));
    for (int c = 1; c < columns; ++c) p.drawLine(QPointF(x + c * colW, y), QPointF(x + c * colW, y + h));
    return h;
}

double ThumbnailDocumentRenderer::paintRef(QPainter& p, const json::Object& content, const json::Object& attrs,
                                           double y) const {
    const QString title = textOf(attrs, "target_title").trimmed();
    const QString preview = textOf(attrs, "ref_preview").trimmed();
    const QString text = textOf(content, "text").trimmed();
    if (title.isEmpty() && preview.isEmpty() && text.isEmpty()) return 0;
    const double x = 14, w = contentWidth();
    const double innerX = x + 8 + 11 + 4, innerW = w - 8 - 6 - 11 - 4;
    struct Line {
        QString text;
        TextStyle style;
        int lines;
    };
    QList<Line> lines;
    if (!title.isEmpty()) lines.append({title, at(0.85, 11, 600, 1.3), 1});
    if (!preview.isEmpty()) {
        TextStyle s = at(0.65, 10, 400, 1.3);
        s.italic = true;
        lines.append({preview, s, 2});
    }
    if (title.isEmpty() && preview.isEmpty()) {
        TextStyle s = at(0.8, 11, 400, 1.3);
        s.italic = true;
        lines.append({text, s, 2});
    }
    QList<Laid> laid;
    double inner = 0;
    for (const Line& l : lines) {
        laid << layRich(l.text, {}, l.style, innerW, l.lines);
        inner += laid.back().height;
    }
    const double h = inner + 8;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(x, y, w, h), 2, 2);
    p.fillPath(shape, fontAt(0.05));
    p.fillRect(QRectF(x, y, 2.5, h), fontAt(0.45));
    drawPlain(p, QStringLiteral("❝"), at(0.5, 11, 400, 1.3), QPointF(x + 8, y + 4), 11, 1);
    double ly = y + 4;
    for (int i = 0; i < laid.size(); ++i) {
        drawLaid(p, laid[i], QPointF(innerX, ly), lines[i].style);
        ly += laid[i].height;
    }
    return h;
}

double ThumbnailDocumentRenderer::paintCanvas(QPainter& p, const json::Object& content, double y) const {
    auto it = content.find("canvas_data");
    if (it == content.end() || !it->value().is_object()) return paintPlaceholder(p, QStringLiteral("🎨"), y);
    CanvasData board;
    try {
        board = CanvasData::fromJson(it->value().get_object());
    } catch (const std::exception&) {
        return paintPlaceholder(p, QStringLiteral("🎨"), y);
    }
    if (board.nodes.isEmpty()) return paintPlaceholder(p, QStringLiteral("🎨 空画布"), y);
    const QRectF r(14, y, contentWidth(), 110);
    QPainterPath clip;
    clip.addRoundedRect(r, 4, 4);
    p.fillPath(clip, fontAt(0.04));
    p.save();
    p.setClipPath(clip, Qt::IntersectClip);
    p.translate(r.topLeft());
    CanvasMiniPainter(board.nodes, board.edges, board.viewport.defaultEdgeStyle, page_.paper, page_.font,
                      page_.fontFamily)
        .paint(p, r.size());
    p.restore();
    p.setPen(QPen(fontAt(0.18), 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, 4, 4);
    return 110;
}

double ThumbnailDocumentRenderer::paintInk(QPainter& p, const json::Object& block, const json::Object& attrs,
                                           double y) const {
    const QRectF r(14, y, contentWidth(), 110);
    QPainterPath clip;
    clip.addRoundedRect(r, 4, 4);
    p.save();
    p.setClipPath(clip, Qt::IntersectClip);
    const auto ink = page_.ink.constFind(textOf(block, "id"));
    if (ink != page_.ink.constEnd() && ink->state == ThumbnailInk::State::locked) {
        p.fillRect(r, page_.paper);
        drawPlain(p, QStringLiteral("🔒"), at(0.4, 22, 400, 1.0), QPointF(r.center().x() - 11, r.center().y() - 11), 22,
                  1, Qt::AlignHCenter);
    } else if (ink != page_.ink.constEnd() && ink->state == ThumbnailInk::State::loaded) {
        const QSizeF area(numberOf(attrs, "width").value_or(2000), numberOf(attrs, "height").value_or(1500));
        if (area.width() > 0 && area.height() > 0) {
            const double scale = std::min(r.width() / area.width(), r.height() / area.height());
            p.translate(r.left() + (r.width() - area.width() * scale) / 2, r.top() + (r.height() - area.height() * scale) / 2);
            p.scale(scale, scale);
            QString paperStyle = textOf(attrs, "paperStyle");
            if (paperStyle.isEmpty()) {
                const QString bg = textOf(attrs, "bg");
                paperStyle = bg == QLatin1String("dot")     ? QStringLiteral("dotgrid")
                             : bg == QLatin1String("grid")  ? QStringLiteral("grid")
                             : bg == QLatin1String("lines") ? QStringLiteral("line")
                             : bg == QLatin1String("blank") ? QStringLiteral("blank")
                                                            : QStringLiteral("dotgrid");
            }
            QString lineStyle = textOf(attrs, "lineStyle");
            if (lineStyle.isEmpty()) lineStyle = QStringLiteral("solid");
            PaperBackground{paperStyle, QString(), textOf(attrs, "lineColorHex"), lineStyle,
                            numberOf(attrs, "lineHeight").value_or(28), 0.0, true}
                .paint(p, area);
            InkCanvasPainter painter;
            painter.strokes = ink->strokes;
            painter.extraEntities = ink->entities;
            painter.canvasSize = area;
            painter.backgroundColor = page_.paper;
            if (auto layers = attrs.find("layers"); layers != attrs.end() && layers->value().is_array()) {
                for (const json::Value& v : layers->value().get_array()) {
                    if (!v.is_object()) continue;
                    const json::Object& layer = v.get_object();
                    const std::optional<double> id = numberOf(layer, "id");
                    if (!id) continue;
                    auto visible = layer.find("visible");
                    if (visible != layer.end() && visible->value().is_bool() && !visible->value().get_bool()) continue;
                    painter.layerOrder << int(*id);
                    painter.layerOpacity.insert(int(*id), std::clamp(numberOf(layer, "opacity").value_or(1.0), 0.0, 1.0));
                }
            }
            painter.paint(p, area);
        }
    } else {
        p.fillRect(r, page_.paper);
    }
    p.restore();
    p.setPen(QPen(fontAt(0.18), 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, 4, 4);
    return 110;
}

const json::Object& ThumbnailDocumentRenderer::blockOf(const QString& id) const {
    static const json::Object empty;
    auto it = page_.blocks.find(json::str(id));
    return it != page_.blocks.end() && it->value().is_object() ? it->value().get_object() : empty;
}

double ThumbnailDocumentRenderer::paintDiagram(QPainter& p, const QString& id, const json::Object& content,
                                               double y) const {
    const double x = 14, w = contentWidth();
    if (const auto pic = page_.diagrams.constFind(id); pic != page_.diagrams.constEnd() && !pic->isNull()) {
        const double scale = std::min({w / pic->width(), 140.0 / pic->height()});
        const QRectF r(x + (w - pic->width() * scale) / 2, y, pic->width() * scale, pic->height() * scale);
        QPainterPath clip;
        clip.addRoundedRect(r, 4, 4);
        p.save();
        p.setClipPath(clip, Qt::IntersectClip);
        p.drawImage(r, *pic);
        p.restore();
        p.setPen(QPen(fontAt(0.12), 0.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, 4, 4);
        return r.height();
    }
    const QString source = textOf(content, "text").trimmed();
    if (source.isEmpty()) return 0;
    QString language = textOf(content, "language");
    if (language.isEmpty()) language = textOf(objectOf(blockOf(id), "attrs"), "language");
    if (language.isEmpty()) language = QStringLiteral("mermaid");
    TextStyle head = at(0.55, 9, 500, 1.3);
    TextStyle code = at(0.78, 9.5, 400, 1.3);
    code.monospace = true;
    const Laid laid = layRich(source, {}, code, w - 16, 4);
    const double h = 6 + 9 * 1.3 + 4 + laid.height + 6;
    p.setPen(Qt::NoPen);
    p.setBrush(fontAt(0.05));
    p.drawRoundedRect(QRectF(x, y, w, h), 4, 4);
    p.fillRect(QRectF(x, y, 2, h), fontAt(0.3));
    drawPlain(p, QStringLiteral("⧉"), at(0.55, 10, 400, 1.2), QPointF(x + 8, y + 6), 12, 1);
    drawPlain(p, language, head, QPointF(x + 8 + 10 + 4, y + 6), w - 40, 1);
    drawLaid(p, laid, QPointF(x + 8, y + 6 + 9 * 1.3 + 4), code);
    return h;
}

}  // namespace skerrow::thumbnail
