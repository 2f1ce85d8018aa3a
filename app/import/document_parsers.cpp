#include "import/document_parsers.h"

#include <QBuffer>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <algorithm>
#include <map>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace skerrow::imports {

namespace {

// ---- A small element tree, matched by namespace and local name -------------------------

enum class Ns : unsigned char { other, w, a, p, r, v, rels };

Ns nsOf(QStringView uri) {
    // Transitional and strict forms of each vocabulary.
    static const std::pair<const char*, Ns> known[] = {
        {"http://schemas.openxmlformats.org/wordprocessingml/2006/main", Ns::w},
        {"http://purl.oclc.org/ooxml/wordprocessingml/main", Ns::w},
        {"http://schemas.openxmlformats.org/drawingml/2006/main", Ns::a},
        {"http://purl.oclc.org/ooxml/drawingml/main", Ns::a},
        {"http://schemas.openxmlformats.org/presentationml/2006/main", Ns::p},
        {"http://purl.oclc.org/ooxml/presentationml/main", Ns::p},
        {"http://schemas.openxmlformats.org/officeDocument/2006/relationships", Ns::r},
        {"http://purl.oclc.org/ooxml/officeDocument/relationships", Ns::r},
        {"urn:schemas-microsoft-com:vml", Ns::v},
        {"http://schemas.openxmlformats.org/package/2006/relationships", Ns::rels},
    };
    for (const auto& [u, ns] : known)
        if (uri == QLatin1String(u)) return ns;
    return Ns::other;
}

struct Attr {
    Ns ns;
    QString name;
    QString value;
};

struct Node {
    Ns ns = Ns::other;
    QString name;  // local name; empty for a text node
    QString text;
    std::vector<Attr> attrs;
    std::vector<Node> kids;

    bool is(Ns n, QStringView local) const { return ns == n && name == local; }
    bool isElement() const { return !name.isEmpty(); }
    // The attribute of that namespace (Ns::other: unprefixed) and local name; empty when absent.
    std::optional<QString> attr(Ns n, QStringView local) const {
        for (const Attr& a : attrs)
            if (a.ns == n && a.name == local) return a.value;
        return std::nullopt;
    }
    const Node* first(Ns n, QStringView local) const {
        for (const Node& k : kids) {
            if (!k.isElement()) continue;
            if (k.is(n, local)) return &k;
            if (const Node* d = k.first(n, local)) return d;
        }
        return nullptr;
    }
    void all(Ns n, QStringView local, std::vector<const Node*>& out) const {
        for (const Node& k : kids) {
            if (!k.isElement()) continue;
            if (k.is(n, local)) out.push_back(&k);
            k.all(n, local, out);
        }
    }
    std::vector<const Node*> all(Ns n, QStringView local) const {
        std::vector<const Node*> out;
        all(n, local, out);
        return out;
    }
    void appendText(QString& out) const {
        if (!isElement()) out += text;
        for (const Node& k : kids) k.appendText(out);
    }
    QString innerText() const {
        QString out;
        appendText(out);
        return out;
    }
};

std::optional<QString> strictUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

// The document element, or none for malformed XML.
std::optional<Node> parseXml(const QString& text) {
    QXmlStreamReader xml(text);
    Node root;
    std::vector<Node*> stack{&root};
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType t = xml.readNext();
        if (t == QXmlStreamReader::StartElement) {
            Node n;
            n.ns = nsOf(xml.namespaceUri());
            n.name = xml.name().toString();
            for (const QXmlStreamAttribute& a : xml.attributes()) {
                if (a.namespaceUri() == QLatin1String("http://www.w3.org/2000/xmlns/")) continue;
                n.attrs.push_back({a.namespaceUri().isEmpty() ? Ns::other : nsOf(a.namespaceUri()), a.name().toString(),
                                   a.value().toString()});
            }
            stack.back()->kids.push_back(std::move(n));
            stack.push_back(&stack.back()->kids.back());
        } else if (t == QXmlStreamReader::EndElement) {
            if (stack.size() > 1) stack.pop_back();
        } else if (t == QXmlStreamReader::Characters) {
            Node n;
            n.text = xml.text().toString();
            stack.back()->kids.push_back(std::move(n));
        }
    }
    if (xml.hasError()) return std::nullopt;
    for (Node& k : root.kids)
        if (k.isElement()) return std::move(k);
    return std::nullopt;
}

std::optional<Node> readXmlPart(PackageParts& package, const QString& name) {
    const std::optional<QByteArray> bytes = package.read(name);
    if (!bytes) return std::nullopt;
    const std::optional<QString> text = strictUtf8(*bytes);
    if (!text) return std::nullopt;
    return parseXml(*text);
}

// A part's last segment as one plain file name.
QString imageName(const QString& part, int n) {
    static const QRegularExpression unsafe(QStringLiteral(R"([\\/:*?"<>|\x00-\x1f])"));
    QString name = part.mid(part.lastIndexOf(u'/') + 1);
    name.replace(unsafe, QStringLiteral("_"));
    if (name.isEmpty() || name.count(u'.') == name.size()) name = QStringLiteral("image_%1").arg(n);
    return name;
}

// A relationship's target against the part's folder ("word/" + "media/x.png", "ppt/slides/" +
// "../media/x.png"); none when it climbs out of the package.
std::optional<QString> resolvePart(const QString& folder, const QString& target) {
    if (target.contains(QLatin1String("://"))) return std::nullopt;  // an outside address
    const QStringList parts = (target.startsWith(u'/') ? target.mid(1) : folder + target).split(u'/');
    QStringList out;
    for (const QString& p : parts) {
        if (p.isEmpty() || p == QLatin1String(".")) continue;
        if (p == QLatin1String("..")) {
            if (out.isEmpty()) return std::nullopt;
            out.removeLast();
        } else {
            out << p;
        }
    }
    if (out.isEmpty()) return std::nullopt;
    return out.join(u'/');
}

// The image already in the list under that name is used again; an empty part is none.
std::optional<QString> addImage(DocumentParseResult& result, QSet<QString>& names, PackageParts& package,
                                const QString& part) {
    const QString name = imageName(part, int(result.images.size()) + 1);
    if (!names.contains(name)) {
        const std::optional<QByteArray> bytes = package.read(part);
        if (!bytes || bytes->isEmpty()) return std::nullopt;
        result.images.push_back({name, *bytes});
        names.insert(name);
    }
    return QStringLiteral("![](att://") + name + u')';
}

// ---- Word ------------------------------------------------------------------------------

struct DocxRel {
    QString target;
    enum class Kind { hyperlink, image, other } kind = Kind::other;
};

struct Docx {
    PackageParts& package;
    std::map<QString, DocxRel> rels;
    QSet<int> ordered;
    DocumentParseResult result;
    QSet<QString> imageNames;
};

std::map<QString, DocxRel> docxRels(PackageParts& package) {
    std::map<QString, DocxRel> rels;
    const std::optional<Node> root = readXmlPart(package, QStringLiteral("word/_rels/document.xml.rels"));
    if (!root) return rels;
    for (const Node* r : root->all(Ns::rels, u"Relationship")) {
        const std::optional<QString> id = r->attr(Ns::other, u"Id");
        const std::optional<QString> target = r->attr(Ns::other, u"Target");
        if (!id || !target) continue;
        const QString type = r->attr(Ns::other, u"Type").value_or(QString());
        DocxRel rel{*target, DocxRel::Kind::other};
        if (type.contains(QLatin1String("hyperlink"))) rel.kind = DocxRel::Kind::hyperlink;
        else if (type.contains(QLatin1String("image"))) rel.kind = DocxRel::Kind::image;
        rels[*id] = rel;
    }
    return rels;
}

QSet<int> docxOrderedLists(PackageParts& package) {
    QSet<int> ordered;
    const std::optional<Node> root = readXmlPart(package, QStringLiteral("word/numbering.xml"));
    if (!root) return ordered;
    QHash<QString, bool> abstractOrdered;
    for (const Node* abs : root->all(Ns::w, u"abstractNum")) {
        const QString key = abs->attr(Ns::w, u"abstractNumId").value_or(QString());
        const Node* lvl = abs->first(Ns::w, u"lvl");
        if (!lvl) continue;
        const Node* fmt = lvl->first(Ns::w, u"numFmt");
        const QString format = fmt ? fmt->attr(Ns::w, u"val").value_or(QStringLiteral("bullet")) : QStringLiteral("bullet");
        abstractOrdered[key] = format != QLatin1String("bullet") && format != QLatin1String("none");
    }
    for (const Node* num : root->all(Ns::w, u"num")) {
        bool ok = false;
        const int id = num->attr(Ns::w, u"numId").value_or(QString()).toInt(&ok);
        if (!ok) continue;
        const Node* abs = num->first(Ns::w, u"abstractNumId");
        const QString key = abs ? abs->attr(Ns::w, u"val").value_or(QString()) : QString();
        if (abstractOrdered.value(key)) ordered.insert(id);
    }
    return ordered;
}

// A run property element switches on unless its value says off.
bool switchedOn(const Node& props, QStringView a, QStringView b) {
    for (QStringView name : {a, b}) {
        const Node* e = props.first(Ns::w, name);
        if (!e) continue;
        const QString v = e->attr(Ns::w, u"val").value_or(QStringLiteral("1")).trimmed().toLower();
        if (v != QLatin1String("0") && v != QLatin1String("false") && v != QLatin1String("off")) return true;
    }
    return false;
}

QString docxRun(const Node& run) {
    QString text;
    for (const Node* t : run.all(Ns::w, u"t")) text += t->innerText();
    if (text.isEmpty()) return text;
    const Node* props = run.first(Ns::w, u"rPr");
    if (!props) return text;
    const bool bold = switchedOn(*props, u"b", u"bCs");
    const bool italic = switchedOn(*props, u"i", u"iCs");
    const bool struck = switchedOn(*props, u"strike", u"dstrike");
    if (bold && italic) text = QStringLiteral("***") + text + QStringLiteral("***");
    else if (bold) text = QStringLiteral("**") + text + QStringLiteral("**");
    else if (italic) text = u'*' + text + u'*';
    if (struck) text = QStringLiteral("~~") + text + QStringLiteral("~~");
    return text;
}

std::optional<QString> docxImage(Docx& d, const QString& relId) {
    const auto it = d.rels.find(relId);
    if (it == d.rels.end() || it->second.kind != DocxRel::Kind::image) return std::nullopt;
    const std::optional<QString> part = resolvePart(QStringLiteral("word/"), it->second.target);
    if (!part) return std::nullopt;
    return addImage(d.result, d.imageNames, d.package, *part);
}

std::optional<QString> docxRunImage(Docx& d, const Node& run) {
    for (const Node* drawing : run.all(Ns::w, u"drawing"))
        for (const Node* blip : drawing->all(Ns::a, u"blip"))
            if (std::optional<QString> link = docxImage(d, blip->attr(Ns::r, u"embed").value_or(QString()))) return link;
    for (const Node* pict : run.all(Ns::w, u"pict"))
        for (const Node* data : pict->all(Ns::v, u"imagedata"))
            if (std::optional<QString> link = docxImage(d, data->attr(Ns::r, u"id").value_or(QString()))) return link;
    return std::nullopt;
}

QString docxContent(Docx& d, const Node& paragraph) {
    QString content;
    for (const Node& child : paragraph.kids) {
        if (!child.isElement()) continue;
        if (child.ns == Ns::w && child.name == QLatin1String("hyperlink")) {
            QString text;
            for (const Node* r : child.all(Ns::w, u"r")) text += docxRun(*r);
            QString url;
            if (const std::optional<QString> id = child.attr(Ns::r, u"id")) {
                const auto it = d.rels.find(*id);
                if (it != d.rels.end() && it->second.kind == DocxRel::Kind::hyperlink) url = it->second.target;
            }
            content += !text.isEmpty() && !url.isEmpty() ? u'[' + text + QStringLiteral("](") + url + u')' : text;
        } else if (child.ns == Ns::w && child.name == QLatin1String("r")) {
            if (const std::optional<QString> image = docxRunImage(d, child)) content += *image;
            else content += docxRun(child);
        }
    }
    return content;
}

void docxParagraph(Docx& d, const Node& paragraph) {
    const Node* props = paragraph.first(Ns::w, u"pPr");
    QString heading;
    QString list;
    if (props) {
        const Node* style = props->first(Ns::w, u"pStyle");
        const QString name = style ? style->attr(Ns::w, u"val").value_or(QString()).toLower() : QString();
        if (name.contains(QLatin1String("heading")) || name.contains(QLatin1String("title"))) {
            int level = 6;
            for (int n = 1; n <= 5; ++n)
                if (name.contains(QChar(u'0' + n))) {
                    level = n;
                    break;
                }
            heading = QString(level, u'#') + u' ';
        }
        if (const Node* numPr = props->first(Ns::w, u"numPr")) {
            const Node* ilvl = numPr->first(Ns::w, u"ilvl");
            const int level = ilvl ? ilvl->attr(Ns::w, u"val").value_or(QString()).toInt() : 0;
            const Node* numId = numPr->first(Ns::w, u"numId");
            bool ok = true;
            const int id = numId ? numId->attr(Ns::w, u"val").value_or(QString()).toInt(&ok) : 0;
            list = QString(std::max(0, level) * 2, u' ') + (ok && d.ordered.contains(id) ? QStringLiteral("1. ") : QStringLiteral("- "));
            heading.clear();  // a numbered heading is a list item
        }
    }
    const QString content = docxContent(d, paragraph);
    if (content.trimmed().isEmpty()) return;
    d.result.markdown += list + heading + content + u'\n';
    if (list.isEmpty()) d.result.markdown += u'\n';
}

QString docxCellText(Docx& d, const Node& cell) {
    QStringList parts;
    for (const Node* p : cell.all(Ns::w, u"p")) {
        const QString text = docxContent(d, *p).trimmed();
        if (!text.isEmpty()) parts << text;
    }
    return parts.join(QStringLiteral("<br>")).replace(u'|', QStringLiteral("\\|"));
}

void docxTable(Docx& d, const Node& table) {
    const std::vector<const Node*> rows = table.all(Ns::w, u"tr");
    if (rows.empty()) return;
    const qsizetype columns = qsizetype(rows.front()->all(Ns::w, u"tc").size());
    if (columns == 0) return;
    QString& md = d.result.markdown;
    md += u'\n';
    for (size_t r = 0; r < rows.size(); ++r) {
        const std::vector<const Node*> cells = rows[r]->all(Ns::w, u"tc");
        QStringList texts;
        for (qsizetype c = 0; c < columns; ++c) texts << (c < qsizetype(cells.size()) ? docxCellText(d, *cells[size_t(c)]) : QString());
        md += QStringLiteral("| ") + texts.join(QStringLiteral(" | ")) + QStringLiteral(" |\n");
        if (r == 0) {
            QStringList rule;
            for (qsizetype c = 0; c < columns; ++c) rule << QStringLiteral("---");
            md += QStringLiteral("| ") + rule.join(QStringLiteral(" | ")) + QStringLiteral(" |\n");
        }
    }
    md += u'\n';
}

// ---- PowerPoint ------------------------------------------------------------------------

int digitsOf(const QString& name) {
    QString digits;
    for (QChar c : name)
        if (c.isDigit() && c.unicode() < 128) digits += c;
    return digits.isEmpty() ? 0 : digits.toInt();
}

QString shapeText(const Node& shape) {
    QStringList paragraphs;
    for (const Node* p : shape.all(Ns::a, u"p")) {
        QString text;
        for (const Node* r : p->all(Ns::a, u"r"))
            for (const Node* t : r->all(Ns::a, u"t")) {
                const QString piece = t->innerText().trimmed();
                if (!piece.isEmpty()) text += piece;
            }
        if (!text.isEmpty()) paragraphs << text;
    }
    return paragraphs.join(u'\n');
}

QString placeholderType(const Node& shape) {
    const Node* nv = shape.first(Ns::p, u"nvSpPr");
    const Node* ph = nv ? nv->first(Ns::p, u"ph") : nullptr;
    return ph ? ph->attr(Ns::other, u"type").value_or(QString()) : QString();
}

QString pptxTitle(const Node& slide) {
    for (const Node* sp : slide.all(Ns::p, u"sp")) {
        const Node* nv = sp->first(Ns::p, u"nvSpPr");
        if (!nv || !nv->first(Ns::p, u"ph")) continue;
        const QString type = placeholderType(*sp);
        if (type == QLatin1String("title") || type == QLatin1String("ctrTitle")) return shapeText(*sp);
    }
    return {};
}

QString pptxBody(const Node& slide) {
    QStringList pieces;
    static const QStringList skipped = {QStringLiteral("title"), QStringLiteral("ctrTitle"), QStringLiteral("sldNum"),
                                        QStringLiteral("dt"), QStringLiteral("ftr")};
    for (const Node* sp : slide.all(Ns::p, u"sp")) {
        if (!sp->first(Ns::p, u"nvSpPr")) continue;
        if (skipped.contains(placeholderType(*sp))) continue;
        const QString text = shapeText(*sp);
        if (!text.isEmpty()) pieces << text;
    }
    return pieces.join(QStringLiteral("\n\n"));
}

void pptxImages(PackageParts& package, int number, DocumentParseResult& result, QSet<QString>& names) {
    const std::optional<Node> rels =
        readXmlPart(package, QStringLiteral("ppt/slides/_rels/slide%1.xml.rels").arg(number));
    if (!rels) return;
    for (const Node* r : rels->all(Ns::rels, u"Relationship")) {
        if (!r->attr(Ns::other, u"Type").value_or(QString()).contains(QLatin1String("image"))) continue;
        const std::optional<QString> target =
            resolvePart(QStringLiteral("ppt/slides/"), r->attr(Ns::other, u"Target").value_or(QString()));
        if (!target) continue;
        if (const std::optional<QString> link = addImage(result, names, package, *target))
            result.markdown += *link + QStringLiteral("\n\n");
    }
}

QString pptxNotes(PackageParts& package, int number) {
    const std::optional<Node> root = readXmlPart(package, QStringLiteral("ppt/notesSlides/notesSlide%1.xml").arg(number));
    if (!root) return {};
    static const QStringList skipped = {QStringLiteral("sldNum"), QStringLiteral("sldImg"), QStringLiteral("dt"),
                                        QStringLiteral("ftr"), QStringLiteral("hdr")};
    QStringList texts;
    for (const Node* sp : root->all(Ns::p, u"sp")) {
        if (sp->first(Ns::p, u"nvSpPr") && skipped.contains(placeholderType(*sp))) continue;
        const QString text = shapeText(*sp);
        if (!text.isEmpty()) texts << text;
    }
    return texts.join(u' ').trimmed();
}

// ---- In-memory packages ----------------------------------------------------------------

class BytesPackage final : public PackageParts {
public:
    explicit BytesPackage(QByteArray bytes) : bytes_(std::move(bytes)), buffer_(&bytes_), zip_(&buffer_) {}
    bool open() {
        if (!zip_.open(QuaZip::mdUnzip)) return false;
        for (bool more = zip_.goToFirstFile(); more; more = zip_.goToNextFile()) {
            const QString name = zip_.getCurrentFileName();
            if (!name.endsWith(u'/')) names_ << name;
        }
        return true;
    }
    QStringList fileNames() const override { return names_; }
    std::optional<QByteArray> read(const QString& name) override {
        if (!names_.contains(name) || !zip_.setCurrentFile(name)) return std::nullopt;
        QuaZipFile file(&zip_);
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        return file.readAll();
    }

private:
    QByteArray bytes_;
    QBuffer buffer_;
    QuaZip zip_;
    QStringList names_;
};

}  // namespace

std::unique_ptr<PackageParts> packageFromBytes(const QByteArray& zipBytes) {
    auto package = std::make_unique<BytesPackage>(zipBytes);
    if (!package->open()) return nullptr;
    return package;
}

std::optional<DocumentParseResult> parseDocxToMarkdown(PackageParts& package) {
    const std::optional<Node> document = readXmlPart(package, QStringLiteral("word/document.xml"));
    if (!document) return std::nullopt;
    const Node* body = document->first(Ns::w, u"body");
    if (!body) return std::nullopt;
    Docx d{package, docxRels(package), docxOrderedLists(package), {}, {}};
    for (const Node& child : body->kids) {
        if (!child.isElement() || child.ns != Ns::w) continue;
        if (child.name == QLatin1String("p")) docxParagraph(d, child);
        else if (child.name == QLatin1String("tbl")) docxTable(d, child);
    }
    return std::move(d.result);
}

std::optional<DocumentParseResult> parseDocxToMarkdown(const QByteArray& zipBytes) {
    const std::unique_ptr<PackageParts> package = packageFromBytes(zipBytes);
    if (!package) return std::nullopt;
    return parseDocxToMarkdown(*package);
}

std::optional<DocumentParseResult> parsePptxToMarkdown(PackageParts& package) {
    QStringList slides;
    for (const QString& name : package.fileNames())
        if (name.startsWith(QLatin1String("ppt/slides/slide")) && name.endsWith(QLatin1String(".xml")) &&
            !name.mid(16).contains(u'/'))
            slides << name;
    std::stable_sort(slides.begin(), slides.end(), [](const QString& a, const QString& b) { return digitsOf(a) < digitsOf(b); });
    DocumentParseResult result;
    QSet<QString> names;
    for (qsizetype i = 0; i < slides.size(); ++i) {
        const int position = int(i) + 1;
        const std::optional<QByteArray> bytes = package.read(slides[i]);
        if (!bytes) continue;
        const std::optional<QString> text = strictUtf8(*bytes);
        if (!text) return std::nullopt;
        const int number = digitsOf(slides[i]) > 0 ? digitsOf(slides[i]) : position;
        if (const std::optional<Node> slide = parseXml(*text)) {
            const QString title = pptxTitle(*slide);
            result.markdown += QStringLiteral("## ") + (title.isEmpty() ? QStringLiteral("Slide %1").arg(position) : title) +
                               QStringLiteral("\n\n");
            const QString body = pptxBody(*slide);
            if (!body.isEmpty()) result.markdown += body + QStringLiteral("\n\n");
            pptxImages(package, number, result, names);
            const QString notes = pptxNotes(package, number);
            if (!notes.isEmpty()) result.markdown += QStringLiteral("\n> **Notes:** ") + notes + u'\n';
        } else {
            result.markdown += QStringLiteral("## Slide %1\n").arg(position);
            static const QRegularExpression run(QStringLiteral("<a:t>(.*?)</a:t>"));
            for (QRegularExpressionMatchIterator it = run.globalMatch(*text); it.hasNext();) {
                const QString piece = it.next().captured(1);
                if (!piece.trimmed().isEmpty()) result.markdown += piece + u'\n';
            }
        }
        result.markdown += QStringLiteral("\n---\n\n");
    }
    return result;
}

std::optional<DocumentParseResult> parsePptxToMarkdown(const QByteArray& zipBytes) {
    const std::unique_ptr<PackageParts> package = packageFromBytes(zipBytes);
    if (!package) return std::nullopt;
    return parsePptxToMarkdown(*package);
}

// ---- PDF text --------------------------------------------------------------------------

namespace {

// Furniture whatever its place: a page number alone, "Page n (of m)", "第 n / m 页".
bool isPageMark(const QString& t) {
    static const QRegularExpression mark(
        QStringLiteral("^(?:-?\\s*\\d{1,5}\\s*-?|page\\s+\\d+(?:\\s*(?:of|/)\\s*\\d+)?|第\\s*\\d+\\s*[/\\\\]\\s*\\d+\\s*页)$"),
        QRegularExpression::CaseInsensitiveOption);
    return mark.match(t).hasMatch();
}

// Furniture only where it repeats as a header or footer: a copyright, a date or version, a
// longer "Page ..." line.
bool isFurnitureCandidate(const QString& t) {
    static const QRegularExpression like(QStringLiteral("^(?:copyright.*|©.*|[\\d.\\-/]+|page\\s+\\d+.*)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    return like.match(t).hasMatch();
}

// A line's furniture key: digits folded, so "Page 3 of 9" and "Page 4 of 9" repeat.
QString furnitureKey(const QString& t) {
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    return QString(t).replace(digits, QStringLiteral("#")).toCaseFolded();
}

bool isListLine(const QString& trimmed) {
    static const QRegularExpression item(QStringLiteral("^(?:[•·\\-◦○▪■]\\s|\\d+\\.\\s)"));
    return item.match(trimmed).hasMatch();
}

QString joinWrapped(const QString& text) {
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        const bool wrap = i + 1 < n && text[i + 1] == u'\n' && (i + 2 >= n || text[i + 2] != u'\n') && c != u'\n';
        if (!wrap) {
            out += c;
            continue;
        }
        static const QString ends = QStringLiteral("。！？\".!?:");
        if (ends.contains(c) || c == u'#' || c == u'-' || c == u'|') {
            out += c;
            out += u'\n';
        } else if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FA5) {
            out += c;
        } else {
            out += c;
            out += u' ';
        }
        ++i;  // the line feed
    }
    return out;
}

}  // namespace

QString detectPdfTables(const QString& text) {
    static const QRegularExpression split(QStringLiteral("\\t| {3,}"));
    QStringList out;
    std::vector<QStringList> rows;
    const auto flush = [&] {
        if (rows.size() >= 2) {
            qsizetype k = 0;
            for (const QStringList& r : rows) k = std::max(k, r.size());
            out << QString();
            for (size_t i = 0; i < rows.size(); ++i) {
                QStringList cells;
                for (qsizetype c = 0; c < k; ++c) cells << QString(c < rows[i].size() ? rows[i][c] : QString()).replace(u'|', QStringLiteral("\\|"));
                out << QStringLiteral("| ") + cells.join(QStringLiteral(" | ")) + QStringLiteral(" |");
                if (i == 0) {
                    QStringList rule;
                    for (qsizetype c = 0; c < k; ++c) rule << QStringLiteral("---");
                    out << QStringLiteral("| ") + rule.join(QStringLiteral(" | ")) + QStringLiteral(" |");
                }
            }
            out << QString();
        } else if (rows.size() == 1) {
            out << rows.front().join(QStringLiteral("  "));
        }
        rows.clear();
    };
    for (const QString& line : text.split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty()) {
            flush();
            out << line;
            continue;
        }
        QStringList cells;
        for (const QString& piece : trimmed.split(split))
            if (!piece.trimmed().isEmpty()) cells << piece.trimmed();
        if (cells.size() < 2) {
            flush();
            out << line;
        } else {
            rows.push_back(cells);
        }
    }
    flush();
    return out.join(u'\n');
}

QString cleanPdfText(const QStringList& pages) {
    // Lines of each page, and the furniture candidates at the top or bottom of each.
    std::vector<QStringList> lines;
    QHash<QString, int> edgeCounts;
    for (const QString& page : pages) {
        QString text = page;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        QStringList pageLines = text.split(u'\n');
        lines.push_back(pageLines);
        QStringList nonEmpty;
        for (const QString& l : pageLines)
            if (!l.trimmed().isEmpty()) nonEmpty << l.trimmed();
        QSet<QString> edges;
        for (qsizetype i = 0; i < nonEmpty.size(); ++i)
            if ((i < 2 || i >= nonEmpty.size() - 2) && isFurnitureCandidate(nonEmpty[i])) edges.insert(furnitureKey(nonEmpty[i]));
        for (const QString& k : edges) ++edgeCounts[k];
    }
    const int pageCount = int(pages.size());
    const auto repeats = [&](const QString& trimmed) {
        return pageCount >= 2 && edgeCounts.value(furnitureKey(trimmed)) * 2 > pageCount;
    };

    static const QRegularExpression lone(QStringLiteral("^[\\d/\\\\第页\\s]$"));
    QStringList kept;
    bool afterListItem = false;
    for (const QStringList& pageLines : lines) {
        for (const QString& line : pageLines) {
            const QString t = line.trimmed();
            if (t.isEmpty() || isPageMark(t)) continue;
            if (isFurnitureCandidate(t) && repeats(t)) continue;
            if (t.size() <= 2 && lone.match(t).hasMatch()) continue;
            // "o " opens a nested item only under a list item; else it is a word ("o que").
            const bool nested = t.startsWith(QLatin1String("o ")) && afterListItem;
            kept << (nested ? QStringLiteral("◦ ") + t.mid(2) : line);
            afterListItem = isListLine(t) || nested || (afterListItem && t.startsWith(QLatin1String("o ")));
        }
    }
    QString text = kept.join(u'\n');
    static const QRegularExpression bullet1(QStringLiteral("(?:^|(?<=\\n))\\s*[•·\\-]\\s+"));
    static const QRegularExpression bullet2(QStringLiteral("(?:^|(?<=\\n))\\s*[◦○]\\s+"));
    static const QRegularExpression bullet3(QStringLiteral("(?:^|(?<=\\n))\\s*[▪■]\\s+"));
    static const QRegularExpression numbered(QStringLiteral("(?:^|(?<=\\n))\\s*(\\d+)\\.\\s+"));
    text.replace(bullet1, QStringLiteral("\n- "));
    text.replace(bullet2, QStringLiteral("\n  - "));
    text.replace(bullet3, QStringLiteral("\n    - "));
    text.replace(numbered, QStringLiteral("\n\\1. "));
    text = detectPdfTables(text);
    return joinWrapped(text).trimmed();
}

QString cleanPdfText(const QString& text) { return cleanPdfText(text.split(u'\f')); }

// ---- HTML ------------------------------------------------------------------------------

QString cleanHtmlInput(const QString& html) {
    static const QRegularExpression body(QStringLiteral("<body\\b[^>]*>(.*)</body\\s*>"),
                                         QRegularExpression::CaseInsensitiveOption |
                                             QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = body.match(html);
    return m.hasMatch() ? m.captured(1) : html;
}

QString postProcessHtmlMarkdown(const QString& markdown) {
    static const QRegularExpression cut(QStringLiteral("\\s*skerrownotesCUTLINE\\s*"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression escapedNumber(QStringLiteral("^(\\s*)(\\d+)\\\\\\.(\\s)"));
    static const QRegularExpression ideographicNumber(QStringLiteral("^(\\s*)(\\d+)、"));
    static const QRegularExpression linkThenLink(QStringLiteral("\\]\\(([^)]+)\\)\\s*\\["));
    static const QRegularExpression fence(QStringLiteral("^\\s*(```|~~~)"));
    QString md = markdown;
    md.replace(cut, QStringLiteral("\n\n---\n\n"));
    QStringList out;
    QString openFence;
    for (QString line : md.split(u'\n')) {
        const QRegularExpressionMatch f = fence.match(line);
        if (!openFence.isEmpty()) {
            out << line;  // code stays as written
            if (f.hasMatch() && f.captured(1) == openFence) openFence.clear();
            continue;
        }
        if (f.hasMatch()) {
            openFence = f.captured(1);
            out << line;
            continue;
        }
        while (!line.isEmpty() && line.back().isSpace()) line.chop(1);
        line.replace(escapedNumber, QStringLiteral("\\1\\2.\\3"));
        line.replace(ideographicNumber, QStringLiteral("\\1\\2. "));
        // Links that follow each other: the next one starts an item of its own.
        const qsizetype indent = line.size() - QString(line).trimmed().size();
        line.replace(linkThenLink, QStringLiteral("](\\1)\n") + QString(std::max<qsizetype>(0, indent), u' ') + QStringLiteral("- ["));
        out << line;
    }
    QString joined = out.join(u'\n');
    static const QRegularExpression blanks(QStringLiteral("\\n{3,}"));
    joined.replace(blanks, QStringLiteral("\n\n"));
    return joined.trimmed();
}

}  // namespace skerrow::imports
