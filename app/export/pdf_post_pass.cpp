#include "export/pdf_post_pass.h"

#include <QMap>
#include <QPainterPath>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>
#include <QtEndian>
#include <algorithm>
#include <limits>
#include <map>

namespace skerrow {

namespace {

// CJK radicals, Kangxi radicals and the compatibility ideographs of both planes.
bool needsRepair(char32_t c) {
    return (c >= 0x2E80 && c <= 0x2FDF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x2F800 && c <= 0x2FA1F) ||
           (c >= 0xFB00 && c <= 0xFB06);
}

QString fromHex16(const QByteArray& hex) {
    const QByteArray bytes = QByteArray::fromHex(hex);
    QString s;
    for (int i = 0; i + 1 < bytes.size(); i += 2)
        s.append(QChar(char16_t((uchar(bytes[i]) << 8) | uchar(bytes[i + 1]))));
    return s;
}

QByteArray toHex16(const QString& s) {
    QByteArray out;
    for (QChar c : s) {
        out.append(char(c.unicode() >> 8));
        out.append(char(c.unicode() & 0xFF));
    }
    return out.toHex().toUpper();
}

QString repaired(const QString& target, bool& changed, const QHash<char32_t, char32_t>& equivalents) {
    QString out;
    for (char32_t c : target.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        if (needsRepair(c)) {
            const auto eq = equivalents.constFind(c);
            const QString n = eq != equivalents.constEnd() ? QString::fromUcs4(&eq.value(), 1)
                                                           : one.normalized(QString::NormalizationForm_KC);
            if (n != one) changed = true;
            out += n;
        } else {
            out += one;
        }
    }
    return out;
}

// A PDF text string: UTF-16 with its byte order mark, in hex.
QByteArray pdfText(const QString& s) { return "<FEFF" + toHex16(s) + ">"; }

QByteArray num(double v) { return QByteArray::number(v, 'f', 2); }

struct Xref {
    std::map<int, qint64> offsets;
    QByteArray trailer;
    qint64 startXref = -1;
    int size = 0;
};

// The last cross-reference table and its trailer, when the file has the classic form.
std::optional<Xref> readXref(const QByteArray& pdf) {
    const qsizetype sx = pdf.lastIndexOf("startxref");
    if (sx < 0) return std::nullopt;
    bool ok = false;
    const qint64 at = pdf.mid(sx + 9, 32).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
    if (!ok || at <= 0 || at >= pdf.size() || !pdf.mid(at, 4).startsWith("xref")) return std::nullopt;
    Xref x;
    x.startXref = at;
    qsizetype pos = pdf.indexOf('\n', at) + 1;
    while (pos > 0 && pos < pdf.size()) {
        const qsizetype eol = pdf.indexOf('\n', pos);
        if (eol < 0) return std::nullopt;
        const QByteArray head = pdf.mid(pos, eol - pos).trimmed();
        if (head.startsWith("trailer")) {
            const qsizetype end = pdf.indexOf("startxref", pos);
            x.trailer = pdf.mid(pos, end - pos);
            break;
        }
        const QList<QByteArray> parts = head.split(' ');
        if (parts.size() != 2) return std::nullopt;
        const int first = parts[0].toInt();
        const int count = parts[1].toInt();
        pos = eol + 1;
        for (int i = 0; i < count; ++i) {
            const QByteArray entry = pdf.mid(pos, 20);
            if (entry.size() < 18) return std::nullopt;
            if (entry[17] == 'n') x.offsets[first + i] = entry.left(10).toLongLong();
            pos += 20;
        }
    }
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("/Size\\s+(\\d+)")).match(QString::fromLatin1(x.trailer));
    if (!size.hasMatch()) return std::nullopt;
    x.size = size.captured(1).toInt();
    return x;
}

QByteArray objectBody(const QByteArray& pdf, const Xref& x, int number) {
    const auto it = x.offsets.find(number);
    if (it == x.offsets.end()) return {};
    const qsizetype start = pdf.indexOf("obj", it->second);
    const qsizetype end = pdf.indexOf("endobj", start);
    if (start < 0 || end < 0) return {};
    return pdf.mid(start + 3, end - start - 3);
}

int refAfter(const QByteArray& body, const char* key) {
    const QRegularExpressionMatch m = QRegularExpression(QLatin1String(key) + QStringLiteral("\\s+(\\d+)\\s+0\\s+R"))
                                          .match(QString::fromLatin1(body));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

void collectPages(const QByteArray& pdf, const Xref& x, int node, std::vector<int>& pages, int depth = 0) {
    if (depth > 32) return;
    const QByteArray body = objectBody(pdf, x, node);
    if (body.contains("/Type /Pages") || body.contains("/Type/Pages")) {
        const qsizetype k = body.indexOf("/Kids");
        const qsizetype open = body.indexOf('[', k);
        const qsizetype close = body.indexOf(']', open);
        if (k < 0 || open < 0 || close < 0) return;
        const QString kids = QString::fromLatin1(body.mid(open + 1, close - open - 1));
        auto it = QRegularExpression(QStringLiteral("(\\d+)\\s+0\\s+R")).globalMatch(kids);
        while (it.hasNext()) collectPages(pdf, x, it.next().captured(1).toInt(), pages, depth + 1);
    } else {
        pages.push_back(node);
    }
}

double pageHeight(const QByteArray& body) {
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("/MediaBox\\s*\\[\\s*([-\\d.]+)\\s+([-\\d.]+)\\s+([-\\d.]+)\\s+([-\\d.]+)"))
            .match(QString::fromLatin1(body));
    return m.hasMatch() ? m.captured(4).toDouble() - m.captured(2).toDouble() : 842;
}

QByteArray streamData(const QByteArray& body, bool& flate) {
    flate = body.contains("/FlateDecode");
    qsizetype s = body.indexOf("stream");
    const qsizetype e = body.lastIndexOf("endstream");
    if (s < 0 || e < 0) return {};
    s += 6;
    if (body[s] == '\r') ++s;
    if (body[s] == '\n') ++s;
    QByteArray data = body.mid(s, e - s);
    if (data.endsWith('\n')) data.chop(1);
    if (data.endsWith('\r')) data.chop(1);
    if (!flate) return data;
    // qUncompress wants the size first; it grows its buffer when the guess is short.
    QByteArray sized(4, '\0');
    qToBigEndian<quint32>(quint32(std::max<qsizetype>(data.size() * 8, 1024)), sized.data());
    return qUncompress(sized + data);
}

// The codes a text map names, from its bfchar and bfrange sections.
QSet<uint> namedCodes(const QByteArray& cmap) {
    QSet<uint> out;
    enum { none, chars, ranges } section = none;
    static const QRegularExpression hex(QStringLiteral("<([0-9A-Fa-f]*)>"));
    for (const QByteArray& raw : cmap.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.endsWith("beginbfchar")) {
            section = chars;
        } else if (line.endsWith("beginbfrange")) {
            section = ranges;
        } else if (line == "endbfchar" || line == "endbfrange") {
            section = none;
        } else if (section != none) {
            const QRegularExpressionMatch first = hex.match(QString::fromLatin1(line));
            if (!first.hasMatch()) continue;
            const uint lo = first.captured(1).toUInt(nullptr, 16);
            uint hi = lo;
            if (section == ranges) {
                const QRegularExpressionMatch second = hex.match(QString::fromLatin1(line), first.capturedEnd());
                if (second.hasMatch()) hi = second.captured(1).toUInt(nullptr, 16);
            }
            for (uint c = lo; c <= hi && hi - lo < 0x10000; ++c) out.insert(c);
        }
    }
    return out;
}

// Outlines at this many pixels to the em. The writer's subset keeps the face's outlines and em,
// but not its hinting programs, so points of a glyph and its original differ by up to about 1 %
// of the em; the nearest outline within that wins.
constexpr double kOutlineSize = 100;
constexpr double kOutlineTolerance = 1.5;

// The largest distance between corresponding points, or infinity when the outlines differ in kind.
double outlineDistance(const QPainterPath& a, const QPainterPath& b) {
    if (a.elementCount() != b.elementCount()) return std::numeric_limits<double>::infinity();
    double worst = 0;
    for (int i = 0; i < a.elementCount(); ++i) {
        const QPainterPath::Element ea = a.elementAt(i), eb = b.elementAt(i);
        if (ea.type != eb.type) return std::numeric_limits<double>::infinity();
        worst = std::max({worst, std::abs(ea.x - eb.x), std::abs(ea.y - eb.y)});
    }
    return worst;
}

// A face's glyphs above the first plane, by their outline's length; none when the face is missing.
using FaceOutlines = QMultiHash<int, std::pair<char32_t, QPainterPath>>;
using OutlineCache = QHash<QString, FaceOutlines>;

const FaceOutlines& outlinesOf(const QString& family, OutlineCache& cache) {
    if (const auto it = cache.constFind(family); it != cache.constEnd()) return *it;
    FaceOutlines& byCount = cache[family];
    QFont font(family);
    font.setPixelSize(int(kOutlineSize));
    font.setHintingPreference(QFont::PreferNoHinting);
    const QRawFont face = QRawFont::fromFont(font);
    if (!face.isValid() || face.familyName().compare(family, Qt::CaseInsensitive) != 0) return byCount;
    for (char32_t c = 0x10000; c < 0x30000; ++c) {
        if (!face.supportsCharacter(c)) continue;
        const QList<quint32> g = face.glyphIndexesForString(QString::fromUcs4(&c, 1));
        if (g.size() != 1 || g.front() == 0) continue;
        QPainterPath path = face.pathForGlyph(g.front());
        if (!path.isEmpty()) byCount.insert(path.elementCount(), {c, std::move(path)});
    }
    return byCount;
}

// The faces' outlines are made once per post pass, however many subsets ask.
QHash<uint, char32_t> nameGlyphs(const QByteArray& cmap, const QByteArray& fontProgram, const QStringList& faces,
                                 OutlineCache& cache) {
    QHash<uint, char32_t> names;
    if (faces.isEmpty() || fontProgram.isEmpty()) return names;
    const QRawFont subset(fontProgram, kOutlineSize, QFont::PreferNoHinting);
    if (!subset.isValid()) return names;
    const QByteArray maxp = subset.fontTable("maxp");
    if (maxp.size() < 6) return names;
    const uint glyphs = qFromBigEndian<quint16>(maxp.constData() + 4);
    const QSet<uint> named = namedCodes(cmap);
    QList<uint> unnamed;
    for (uint g = 1; g < glyphs; ++g)  // glyph 0 draws the missing-glyph box
        if (!named.contains(g) && !subset.pathForGlyph(g).isEmpty()) unnamed << g;
    for (const QString& family : faces) {
        if (unnamed.isEmpty()) break;
        const FaceOutlines& byCount = outlinesOf(family, cache);
        for (auto it = unnamed.begin(); it != unnamed.end();) {
            const QPainterPath path = subset.pathForGlyph(*it);
            std::optional<char32_t> found;
            double best = kOutlineTolerance;
            for (auto c = byCount.constFind(path.elementCount()); c != byCount.constEnd() && c.key() == path.elementCount(); ++c)
                if (const double d = outlineDistance(path, c->second); d < best || (d == best && found && c->first < *found)) {
                    best = d;
                    found = c->first;
                }
            if (found) {
                names.insert(*it, *found);
                it = unnamed.erase(it);
            } else {
                ++it;
            }
        }
    }
    return names;
}

}  // namespace

QHash<uint, char32_t> nameUnnamedGlyphs(const QByteArray& cmap, const QByteArray& fontProgram, const QStringList& faces) {
    OutlineCache cache;
    return nameGlyphs(cmap, fontProgram, faces, cache);
}

QByteArray addGlyphNames(const QByteArray& cmap, const QHash<uint, char32_t>& names) {
    if (names.isEmpty()) return cmap;
    const qsizetype end = cmap.lastIndexOf("endcmap");
    if (end < 0) return cmap;
    QList<uint> codes = names.keys();
    std::sort(codes.begin(), codes.end());
    QByteArray sections;
    // At most 100 entries to a section.
    for (qsizetype i = 0; i < codes.size(); i += 100) {
        const qsizetype n = std::min<qsizetype>(100, codes.size() - i);
        sections += QByteArray::number(n) + " beginbfchar\n";
        for (qsizetype k = i; k < i + n; ++k) {
            const char32_t c = names.value(codes[k]);
            sections += "<" + QByteArray::number(codes[k], 16).toUpper().rightJustified(4, '0') + "> <" +
                        toHex16(QString::fromUcs4(&c, 1)) + ">\n";
        }
        sections += "endbfchar\n";
    }
    return cmap.left(end) + sections + cmap.mid(end);
}

QByteArray repairToUnicodeMap(const QByteArray& cmap, bool* changed, const QHash<char32_t, char32_t>& equivalents) {
    bool any = false;
    QByteArray out;
    // Targets stand after their source codes: every second hex string of a bfchar section, the
    // third of a bfrange line or each one of its array. Ranges whose targets need repair are
    // written out one code at a time.
    const QList<QByteArray> lines = cmap.split('\n');
    enum { none, chars, ranges } section = none;
    QList<QByteArray> extraChars;
    static const QRegularExpression hex(QStringLiteral("<([0-9A-Fa-f]*)>"));
    for (const QByteArray& raw : lines) {
        const QByteArray line = raw.trimmed();
        if (line.endsWith("beginbfchar"))
            section = chars;
        else if (line.endsWith("beginbfrange"))
            section = ranges;
        else if (line == "endbfchar" || line == "endbfrange")
            section = none;
        else if (section != none) {
            QList<QByteArray> tokens;
            auto it = hex.globalMatch(QString::fromLatin1(line));
            while (it.hasNext()) tokens << it.next().captured(1).toLatin1();
            if (section == chars && tokens.size() == 2) {
                bool c = false;
                const QString t = repaired(fromHex16(tokens[1]), c, equivalents);
                if (c) {
                    any = true;
                    out += "<" + tokens[0] + "> <" + toHex16(t) + ">\n";
                    continue;
                }
            } else if (section == ranges && tokens.size() >= 3) {
                const uint lo = tokens[0].toUInt(nullptr, 16), hi = tokens[1].toUInt(nullptr, 16);
                const int width = int(tokens[0].size());
                const bool array = line.contains('[');
                bool c = false;
                QList<QString> targets;
                for (uint code = lo; code <= hi && hi - lo < 0x10000; ++code) {
                    QString t;
                    if (array) {
                        t = fromHex16(tokens.value(int(code - lo) + 2));
                    } else {
                        t = fromHex16(tokens[2]);
                        if (!t.isEmpty()) t.back() = QChar(char16_t(t.back().unicode() + (code - lo)));
                    }
                    targets << repaired(t, c, equivalents);
                }
                if (c) {
                    any = true;
                    QByteArray arr;
                    for (const QString& t : targets) arr += "<" + toHex16(t) + ">";
                    out += "<" + tokens[0] + "> <" + QByteArray::number(hi, 16).toUpper().rightJustified(width, '0') +
                           "> [" + arr + "]\n";
                    continue;
                }
            }
        }
        out += raw + "\n";
    }
    if (out.endsWith('\n') && !cmap.endsWith('\n')) out.chop(1);
    (void)extraChars;
    if (changed) *changed = any;
    return any ? out : cmap;
}

QByteArray pdfPostPassUpdate(const QByteArray& pdf, const std::vector<PdfOutlineItem>& outline, const PdfInfoFields& info,
                       const QHash<char32_t, char32_t>& equivalents, const QStringList& glyphFaces) {
    const std::optional<Xref> x = readXref(pdf);
    if (!x) return {};
    const int root = refAfter(x->trailer, "/Root");
    if (root < 0) return {};
    QByteArray catalog = objectBody(pdf, *x, root).trimmed();
    const int pagesRoot = refAfter(catalog, "/Pages");
    std::vector<int> pages;
    if (pagesRoot >= 0) collectPages(pdf, *x, pagesRoot, pages);

    QByteArray update = pdf.endsWith('\n') ? QByteArray() : QByteArray("\n");
    std::map<int, qint64> written;
    int next = x->size;
    auto write = [&](int number, const QByteArray& body) {
        written[number] = pdf.size() + update.size();
        update += QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n";
    };

    // Text maps of the embedded faces, each with the face's program when it has one.
    std::vector<std::pair<int, int>> maps;  // text map, font program
    for (const auto& [number, offset] : x->offsets) {
        (void)offset;
        const QByteArray font = objectBody(pdf, *x, number);
        const int m = refAfter(font, "/ToUnicode");
        if (m < 0 || std::any_of(maps.begin(), maps.end(), [m](const auto& e) { return e.first == m; })) continue;
        int program = -1;
        if (const qsizetype d = font.indexOf("/DescendantFonts"); d >= 0) {
            const QRegularExpressionMatch kid =
                QRegularExpression(QStringLiteral("\\[\\s*(\\d+)\\s+0\\s+R")).match(QString::fromLatin1(font.mid(d)));
            if (kid.hasMatch()) {
                const int descriptor = refAfter(objectBody(pdf, *x, kid.captured(1).toInt()), "/FontDescriptor");
                if (descriptor >= 0) program = refAfter(objectBody(pdf, *x, descriptor), "/FontFile2");
            }
        }
        maps.emplace_back(m, program);
    }
    OutlineCache outlineCache;
    for (const auto& [m, program] : maps) {
        bool flate = false;
        const QByteArray cmap = streamData(objectBody(pdf, *x, m), flate);
        if (cmap.isEmpty()) continue;
        bool changed = false;
        QByteArray fixed = repairToUnicodeMap(cmap, &changed, equivalents);
        if (program >= 0 && !glyphFaces.isEmpty()) {
            bool programFlate = false;
            const QHash<uint, char32_t> names =
                nameGlyphs(cmap, streamData(objectBody(pdf, *x, program), programFlate), glyphFaces, outlineCache);
            if (!names.isEmpty()) {
                fixed = addGlyphNames(fixed, names);
                changed = true;
            }
        }
        if (!changed) continue;
        write(m, "<<\n/Length " + QByteArray::number(fixed.size()) + "\n>>\nstream\n" + fixed + "\nendstream");
    }

    // The outline: each entry under the nearest earlier entry of a smaller level.
    int outlinesRoot = -1;
    std::vector<PdfOutlineItem> items;
    for (const PdfOutlineItem& it : outline)
        if (it.page >= 0 && it.page < int(pages.size()) && !it.title.trimmed().isEmpty()) items.push_back(it);
    if (!items.empty()) {
        outlinesRoot = next++;
        const int n = int(items.size());
        const size_t sn = size_t(n);
        std::vector<int> id(sn, 0), parent(sn, -1), prev(sn, -1), nextSib(sn, -1), first(sn, -1), last(sn, -1),
            count(sn, 0);
        for (int i = 0; i < n; ++i) id[size_t(i)] = next++;
        std::vector<int> stack;
        int rootFirst = -1, rootLast = -1;
        for (int i = 0; i < n; ++i) {
            while (!stack.empty() && items[size_t(stack.back())].level >= items[size_t(i)].level) stack.pop_back();
            const int p = stack.empty() ? -1 : stack.back();
            parent[size_t(i)] = p;
            int& f = p < 0 ? rootFirst : first[size_t(p)];
            int& l = p < 0 ? rootLast : last[size_t(p)];
            if (f < 0) f = i;
            if (l >= 0) {
                nextSib[size_t(l)] = i;
                prev[size_t(i)] = l;
            }
            l = i;
            for (int a = p; a >= 0; a = parent[size_t(a)]) ++count[size_t(a)];
            stack.push_back(i);
        }
        auto ref = [](int obj) { return QByteArray::number(obj) + " 0 R"; };
        for (int i = 0; i < n; ++i) {
            const PdfOutlineItem& it = items[size_t(i)];
            const int page = pages[size_t(it.page)];
            const double h = pageHeight(objectBody(pdf, *x, page));
            QByteArray body = "<<\n/Title " + pdfText(it.title.simplified()) + "\n/Parent " +
                              ref(parent[size_t(i)] < 0 ? outlinesRoot : id[size_t(parent[size_t(i)])]) + "\n/Dest [" +
                              ref(page) + " /XYZ 0 " + num(std::max(0.0, h - it.top)) + " null]\n";
            if (prev[size_t(i)] >= 0) body += "/Prev " + ref(id[size_t(prev[size_t(i)])]) + "\n";
            if (nextSib[size_t(i)] >= 0) body += "/Next " + ref(id[size_t(nextSib[size_t(i)])]) + "\n";
            if (first[size_t(i)] >= 0)
                body += "/First " + ref(id[size_t(first[size_t(i)])]) + "\n/Last " + ref(id[size_t(last[size_t(i)])]) +
                        "\n/Count " + QByteArray::number(count[size_t(i)]) + "\n";
            write(id[size_t(i)], body + ">>");
        }
        write(outlinesRoot, "<<\n/Type /Outlines\n/First " + ref(id[size_t(rootFirst)]) + "\n/Last " +
                                ref(id[size_t(rootLast)]) + "\n/Count " + QByteArray::number(n) + "\n>>");
        // The catalog again, pointing at the outline and opening with it shown.
        if (catalog.endsWith(">>")) catalog.chop(2);
        catalog += "\n/Outlines " + ref(outlinesRoot) + "\n/PageMode /UseOutlines\n>>";
        write(root, catalog);
    }

    const int infoObj = next++;
    write(infoObj, "<<\n/Title " + pdfText(info.title) + "\n/Author " + pdfText(info.author) + "\n/Creator " +
                       pdfText(info.creator) + "\n/Producer " + pdfText(info.creator) + "\n>>");

    const qint64 xrefAt = pdf.size() + update.size();
    update += "xref\n";
    // One subsection per run of consecutive numbers.
    for (auto it = written.begin(); it != written.end();) {
        auto end = it;
        int expect = it->first;
        while (end != written.end() && end->first == expect) {
            ++end;
            ++expect;
        }
        update += QByteArray::number(it->first) + " " + QByteArray::number(expect - it->first) + "\n";
        for (; it != end; ++it) update += QByteArray::number(it->second).rightJustified(10, '0') + " 00000 n \n";
    }
    update += "trailer\n<<\n/Size " + QByteArray::number(next) + "\n/Root " + QByteArray::number(root) +
              " 0 R\n/Info " + QByteArray::number(infoObj) + " 0 R\n/Prev " + QByteArray::number(x->startXref) +
              "\n>>\nstartxref\n" + QByteArray::number(xrefAt) + "\n%%EOF\n";
    return update;
}

QByteArray pdfPostPass(const QByteArray& pdf, const std::vector<PdfOutlineItem>& outline, const PdfInfoFields& info,
                       const QHash<char32_t, char32_t>& equivalents, const QStringList& glyphFaces) {
    return pdf + pdfPostPassUpdate(pdf, outline, info, equivalents, glyphFaces);
}

}  // namespace skerrow
