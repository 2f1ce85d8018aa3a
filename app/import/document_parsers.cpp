#include "import/document_parsers.h"

#include "archive/zip_archive.h"

#include <QBuffer>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <algorithm>
#include <map>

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

    Node() = default;
    Node(Node&&) noexcept = default;
    Node& operator=(Node&&) noexcept = default;
    // Level by level, so that a deep tree cannot exhaust the stack as it goes.
    ~Node() {
        if (kids.empty()) return;
        std::vector<std::vector<Node>> pending;
        pending.push_back(std::move(kids));
        while (!pending.empty()) {
            std::vector<Node> level = std::move(pending.back());
            pending.pop_back();
            for (Node& k : level)
                if (!k.kids.empty()) pending.push_back(std::move(k.kids));
        }
    }

    bool is(Ns n, QStringView local) const { return ns == n && name == local; }
    bool isElement() const { return !name.isEmpty(); }
    // The attribute of that namespace (Ns::other: unprefixed) and local name; empty when absent.
    std::optional<QString> attr(Ns n, QStringView local) const {
        for (const Attr& a : attrs)
            if (a.ns == n && a.name == local) return a.value;
        return std::nullopt;
    }
    enum class Step { skip, into, stop };
    // Every descendant in document order, without recursion; visit says whether to go into
    // the node's children, pass them by, or end the walk.
    template <typename Visit>
    void walk(Visit&& visit) const {
        std::vector<std::pair<const Node*, size_t>> stack{{this, 0}};
        while (!stack.empty()) {
            auto& [node, next] = stack.back();
            if (next == node->kids.size()) {
                stack.pop_back();
                continue;
            }
            const Node& k = node->kids[next++];
            const Step step = visit(k);
            if (step == Step::stop) return;
            if (step == Step::into && !k.kids.empty()) stack.push_back({&k, 0});
        }
    }
    const Node* first(Ns n, QStringView local) const {
        const Node* found = nullptr;
        walk([&](const Node& k) {
            if (!k.isElement()) return Step::skip;
            if (!k.is(n, local)) return Step::into;
            found = &k;
            return Step::stop;
        });
        return found;
    }
    std::vector<const Node*> all(Ns n, QStringView local) const {
        std::vector<const Node*> out;
        walk([&](const Node& k) {
            if (!k.isElement()) return Step::skip;
            if (k.is(n, local)) out.push_back(&k);
            return Step::into;
        });
        return out;
    }
    // The descendants of that name not inside another of them, nor inside an element of the
    // same namespace named fence: what collects text from them reads each piece once.
    std::vector<const Node*> outermost(Ns n, QStringView local, QStringView fence = {}) const {
        std::vector<const Node*> out;
        walk([&](const Node& k) {
            if (!k.isElement()) return Step::skip;
            if (k.is(n, local)) {
                out.push_back(&k);
                return Step::skip;
            }
            return !fence.isEmpty() && k.is(n, fence) ? Step::skip : Step::into;
        });
        return out;
    }
    // The direct children of that name.
    std::vector<const Node*> children(Ns n, QStringView local) const {
        std::vector<const Node*> out;
        for (const Node& k : kids)
            if (k.is(n, local)) out.push_back(&k);
        return out;
    }
    void appendText(QString& out) const {
        if (!isElement()) out += text;
        walk([&](const Node& k) {
            if (!k.isElement()) out += k.text;
            return Step::into;
        });
    }
    QString innerText() const {
        QString out;
        appendText(out);
        return out;
    }
};

// Text that shows nothing: white space and the zero-width characters some writers leave in
// otherwise empty paragraphs.
bool isBlank(QStringView text) {
    for (QChar c : text)
        if (!c.isSpace() && c != QChar(0x200B) && c != QChar(0xFEFF) && c != QChar(0x200C) && c != QChar(0x200D)) return false;
    return true;
}

std::optional<QString> strictUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

// The document element, or none for malformed XML; DocumentRefused for one nested deeper
// than kMaxXmlDepth (real documents stay within a few dozen levels).
std::optional<Node> parseXml(const QString& text) {
    QXmlStreamReader xml(text);
    Node root;
    std::vector<Node*> stack{&root};
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType t = xml.readNext();
        if (t == QXmlStreamReader::StartElement) {
            if (int(stack.size()) > kMaxXmlDepth) throw DocumentRefused(DocumentRefused::Reason::tooDeep);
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

// What each list numbering shows at each level: ordered (digits, letters, numerals) or not.
struct Numbering {
    QHash<QString, QHash<int, bool>> abstractLevels;  // abstractNumId → level → ordered
    QHash<int, QString> abstracts;                    // numId → abstractNumId
    bool ordered(int numId, int level) const {
        const QHash<int, bool> levels = abstractLevels.value(abstracts.value(numId));
        return levels.contains(level) ? levels.value(level) : levels.value(0);
    }
};

// A paragraph style's list (from its own numbering or the style it is based on).
struct StyleList {
    int numId = -1;  // none
    int level = 0;
    bool orderedByName = false;  // "List Number" without numbering of its own
};

struct Docx {
    PackageParts& package;
    std::map<QString, DocxRel> rels;
    Numbering numbering;
    QHash<QString, StyleList> styleLists;  // style id → its list
    qint64 maxChars;
    DocumentParseResult result;
    QSet<QString> imageNames;

    void add(const QString& text) {
        if (result.markdown.size() + text.size() > maxChars) throw DocumentRefused(DocumentRefused::Reason::tooLarge);
        result.markdown += text;
    }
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

int intAttr(const Node* e, int fallback) {
    if (!e) return fallback;
    bool ok = false;
    const int v = e->attr(Ns::w, u"val").value_or(QString()).toInt(&ok);
    return ok ? v : fallback;
}

Numbering docxNumbering(PackageParts& package) {
    Numbering numbering;
    const std::optional<Node> root = readXmlPart(package, QStringLiteral("word/numbering.xml"));
    if (!root) return numbering;
    for (const Node* abs : root->all(Ns::w, u"abstractNum")) {
        QHash<int, bool>& levels = numbering.abstractLevels[abs->attr(Ns::w, u"abstractNumId").value_or(QString())];
        for (const Node* lvl : abs->children(Ns::w, u"lvl")) {
            bool ok = false;
            const int level = lvl->attr(Ns::w, u"ilvl").value_or(QStringLiteral("0")).toInt(&ok);
            if (!ok || levels.contains(level)) continue;
            const Node* fmt = lvl->first(Ns::w, u"numFmt");
            const QString format = fmt ? fmt->attr(Ns::w, u"val").value_or(QStringLiteral("bullet")) : QStringLiteral("bullet");
            levels[level] = format != QLatin1String("bullet") && format != QLatin1String("none");
        }
    }
    for (const Node* num : root->all(Ns::w, u"num")) {
        bool ok = false;
        const int id = num->attr(Ns::w, u"numId").value_or(QString()).toInt(&ok);
        if (!ok) continue;
        const Node* abs = num->first(Ns::w, u"abstractNumId");
        numbering.abstracts[id] = abs ? abs->attr(Ns::w, u"val").value_or(QString()) : QString();
    }
    return numbering;
}

// Paragraph styles that number their paragraphs ("List Bullet" as Word's gallery makes it),
// through the styles they are based on.
QHash<QString, StyleList> docxStyleLists(PackageParts& package) {
    struct Own {
        QString basedOn;
        std::optional<StyleList> list;
        QString name;
    };
    QHash<QString, Own> styles;
    const std::optional<Node> root = readXmlPart(package, QStringLiteral("word/styles.xml"));
    if (!root) return {};
    for (const Node* style : root->children(Ns::w, u"style")) {
        if (style->attr(Ns::w, u"type").value_or(QStringLiteral("paragraph")) != QLatin1String("paragraph")) continue;
        Own own;
        const Node* based = style->first(Ns::w, u"basedOn");
        own.basedOn = based ? based->attr(Ns::w, u"val").value_or(QString()) : QString();
        const Node* name = style->first(Ns::w, u"name");
        own.name = name ? name->attr(Ns::w, u"val").value_or(QString()) : QString();
        const Node* props = style->first(Ns::w, u"pPr");
        if (const Node* numPr = props ? props->first(Ns::w, u"numPr") : nullptr)
            own.list = StyleList{intAttr(numPr->first(Ns::w, u"numId"), -1), std::max(0, intAttr(numPr->first(Ns::w, u"ilvl"), 0)), false};
        styles.insert(style->attr(Ns::w, u"styleId").value_or(QString()), own);
    }
    QHash<QString, StyleList> lists;
    for (auto it = styles.cbegin(); it != styles.cend(); ++it) {
        // The first numbering up the chain (a few levels; a loop ends there).
        std::optional<StyleList> list;
        QString id = it.key();
        for (int hop = 0; hop < 16 && styles.contains(id) && !list; ++hop) {
            list = styles.value(id).list;
            id = styles.value(id).basedOn;
        }
        if (!list) {
            const QString name = it->name.toLower().remove(u' ');
            static const QRegularExpression named(QStringLiteral("^list(bullet|number)(\\d?)$"));
            const QRegularExpressionMatch m = named.match(name);
            if (!m.hasMatch()) continue;
            const int n = m.captured(2).toInt();
            list = StyleList{-1, n > 1 ? n - 1 : 0, m.captured(1) == QLatin1String("number")};
        }
        if (list->numId != 0) lists.insert(it.key(), *list);  // numId 0: numbering taken off
    }
    return lists;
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
    for (const Node* t : run.outermost(Ns::w, u"t")) t->appendText(text);
    if (isBlank(text)) return text;  // spaces between runs, without markers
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
    for (const Node* drawing : run.outermost(Ns::w, u"drawing"))
        for (const Node* blip : drawing->all(Ns::a, u"blip"))
            if (std::optional<QString> link = docxImage(d, blip->attr(Ns::r, u"embed").value_or(QString()))) return link;
    for (const Node* pict : run.outermost(Ns::w, u"pict"))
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
            for (const Node* r : child.outermost(Ns::w, u"r")) text += docxRun(*r);
            QString url;
            if (const std::optional<QString> id = child.attr(Ns::r, u"id")) {
                const auto it = d.rels.find(*id);
                if (it != d.rels.end() && it->second.kind == DocxRel::Kind::hyperlink) url = it->second.target;
            }
            content += !isBlank(text) && !url.isEmpty() ? u'[' + text + QStringLiteral("](") + url + u')' : text;
        } else if (child.ns == Ns::w && child.name == QLatin1String("r")) {
            if (const std::optional<QString> image = docxRunImage(d, child)) content += *image;
            else content += docxRun(child);
        }
        if (content.size() > d.maxChars) throw DocumentRefused(DocumentRefused::Reason::tooLarge);
    }
    return content;
}

void docxParagraph(Docx& d, const Node& paragraph) {
    const Node* props = paragraph.first(Ns::w, u"pPr");
    QString heading;
    QString list;
    if (props) {
        const Node* style = props->first(Ns::w, u"pStyle");
        const QString styleId = style ? style->attr(Ns::w, u"val").value_or(QString()) : QString();
        const QString name = styleId.toLower();
        if (name.contains(QLatin1String("heading")) || name.contains(QLatin1String("title"))) {
            int level = 6;
            for (int n = 1; n <= 5; ++n)
                if (name.contains(QChar(u'0' + n))) {
                    level = n;
                    break;
                }
            heading = QString(level, u'#') + u' ';
        }
        // The paragraph's own numbering, else its style's.
        std::optional<StyleList> numbered;
        if (const Node* numPr = props->first(Ns::w, u"numPr")) {
            const StyleList fromStyle = d.styleLists.value(styleId);
            const int numId = intAttr(numPr->first(Ns::w, u"numId"), fromStyle.numId);
            const int level = std::max(0, intAttr(numPr->first(Ns::w, u"ilvl"), fromStyle.level));
            if (numId != 0) numbered = StyleList{numId, level, fromStyle.orderedByName};
        } else if (d.styleLists.contains(styleId)) {
            numbered = d.styleLists.value(styleId);
        }
        if (numbered) {
            const bool ordered = numbered->numId > 0 ? d.numbering.ordered(numbered->numId, numbered->level) : numbered->orderedByName;
            list = QString(std::min(numbered->level, 8) * 2, u' ') + (ordered ? QStringLiteral("1. ") : QStringLiteral("- "));
            heading.clear();  // a numbered heading is a list item
        }
    }
    const QString content = docxContent(d, paragraph);
    if (isBlank(content)) return;
    d.add(list + heading + content + u'\n');
    if (list.isEmpty()) d.add(QStringLiteral("\n"));
}

// A table inside a cell, as text: its rows on lines of their own, its cells split by a bar;
// tables nested deeper still give their paragraphs' text, each read once.
QString docxNestedTableText(Docx& d, const Node& table) {
    QStringList rows;
    for (const Node* row : table.outermost(Ns::w, u"tr", u"tbl")) {
        QStringList cells;
        for (const Node* cell : row->outermost(Ns::w, u"tc", u"tbl")) {
            QStringList parts;
            for (const Node* p : cell->outermost(Ns::w, u"p")) {
                const QString text = docxContent(d, *p).trimmed();
                if (!isBlank(text)) parts << text;
            }
            if (!parts.isEmpty()) cells << parts.join(u' ');
        }
        if (!cells.isEmpty()) rows << cells.join(QStringLiteral(" | "));
    }
    return rows.join(QStringLiteral("<br>"));
}

QString docxCellText(Docx& d, const Node& cell) {
    QStringList parts;
    qsizetype size = 0;
    cell.walk([&](const Node& k) {
        if (!k.isElement() || k.ns != Ns::w) return Node::Step::into;
        QString text;
        if (k.name == QLatin1String("p")) text = docxContent(d, k).trimmed();
        else if (k.name == QLatin1String("tbl")) text = docxNestedTableText(d, k);
        else return Node::Step::into;
        if (!isBlank(text)) {
            size += text.size();
            if (size > d.maxChars) throw DocumentRefused(DocumentRefused::Reason::tooLarge);
            parts << text;
        }
        return Node::Step::skip;
    });
    return parts.join(QStringLiteral("<br>")).replace(u'|', QStringLiteral("\\|"));
}

void docxTable(Docx& d, const Node& table) {
    const std::vector<const Node*> rows = table.outermost(Ns::w, u"tr", u"tbl");
    if (rows.empty()) return;
    const qsizetype columns = qsizetype(rows.front()->outermost(Ns::w, u"tc", u"tbl").size());
    if (columns == 0) return;
    d.add(QStringLiteral("\n"));
    for (size_t r = 0; r < rows.size(); ++r) {
        const std::vector<const Node*> cells = rows[r]->outermost(Ns::w, u"tc", u"tbl");
        QStringList texts;
        for (qsizetype c = 0; c < columns; ++c) texts << (c < qsizetype(cells.size()) ? docxCellText(d, *cells[size_t(c)]) : QString());
        d.add(QStringLiteral("| ") + texts.join(QStringLiteral(" | ")) + QStringLiteral(" |\n"));
        if (r == 0) {
            QStringList rule;
            for (qsizetype c = 0; c < columns; ++c) rule << QStringLiteral("---");
            d.add(QStringLiteral("| ") + rule.join(QStringLiteral(" | ")) + QStringLiteral(" |\n"));
        }
    }
    d.add(QStringLiteral("\n"));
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
    for (const Node* p : shape.outermost(Ns::a, u"p")) {
        QString text;
        for (const Node* r : p->outermost(Ns::a, u"r"))
            for (const Node* t : r->outermost(Ns::a, u"t")) {
                const QString piece = t->innerText().trimmed();
                if (!isBlank(piece)) text += piece;
            }
        if (!isBlank(text)) paragraphs << text;
    }
    return paragraphs.join(u'\n');
}

QString placeholderType(const Node& shape) {
    const Node* nv = shape.first(Ns::p, u"nvSpPr");
    const Node* ph = nv ? nv->first(Ns::p, u"ph") : nullptr;
    return ph ? ph->attr(Ns::other, u"type").value_or(QString()) : QString();
}

QString pptxTitle(const Node& slide) {
    for (const Node* sp : slide.outermost(Ns::p, u"sp")) {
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
    for (const Node* sp : slide.outermost(Ns::p, u"sp")) {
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
    for (const Node* sp : root->outermost(Ns::p, u"sp")) {
        if (sp->first(Ns::p, u"nvSpPr") && skipped.contains(placeholderType(*sp))) continue;
        const QString text = shapeText(*sp);
        if (!text.isEmpty()) texts << text;
    }
    return texts.join(u' ').trimmed();
}

// ---- In-memory packages ----------------------------------------------------------------

class BytesPackage final : public PackageParts {
public:
    explicit BytesPackage(QByteArray bytes)
        : bytes_(std::move(bytes)), buffer_(&bytes_), zip_(zip::library().reader(&buffer_, false)) {}
    bool open() {
        if (!zip_->open()) return false;
        for (bool more = zip_->goToFirst(); more; more = zip_->goToNext()) {
            const QString name = zip_->currentName();
            if (!name.endsWith(u'/')) names_ << name;
        }
        return true;
    }
    QStringList fileNames() const override { return names_; }
    // What inflates before any damage; the checksum is not held to here.
    std::optional<QByteArray> read(const QString& name) override {
        if (!names_.contains(name) || !zip_->setCurrent(name) || !zip_->openEntry()) return std::nullopt;
        QByteArray out;
        char chunk[16 * 1024];
        for (qint64 n = 0; (n = zip_->read(chunk, sizeof chunk)) > 0;) out.append(chunk, qsizetype(n));
        return out;
    }

private:
    QByteArray bytes_;
    QBuffer buffer_;
    std::unique_ptr<zip::Reader> zip_;
    QStringList names_;
};

}  // namespace

std::unique_ptr<PackageParts> packageFromBytes(const QByteArray& zipBytes) {
    auto package = std::make_unique<BytesPackage>(zipBytes);
    if (!package->open()) return nullptr;
    return package;
}

std::optional<DocumentParseResult> parseDocxToMarkdown(PackageParts& package, qint64 maxChars) {
    const std::optional<Node> document = readXmlPart(package, QStringLiteral("word/document.xml"));
    if (!document) return std::nullopt;
    const Node* body = document->first(Ns::w, u"body");
    if (!body) return std::nullopt;
    Docx d{package, docxRels(package), docxNumbering(package), docxStyleLists(package), maxChars, {}, {}};
    for (const Node& child : body->kids) {
        if (!child.isElement() || child.ns != Ns::w) continue;
        if (child.name == QLatin1String("p")) docxParagraph(d, child);
        else if (child.name == QLatin1String("tbl")) docxTable(d, child);
    }
    return std::move(d.result);
}

std::optional<DocumentParseResult> parseDocxToMarkdown(const QByteArray& zipBytes, qint64 maxChars) {
    const std::unique_ptr<PackageParts> package = packageFromBytes(zipBytes);
    if (!package) return std::nullopt;
    return parseDocxToMarkdown(*package, maxChars);
}

std::optional<DocumentParseResult> parsePptxToMarkdown(PackageParts& package, qint64 maxChars) {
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
                if (!isBlank(piece)) result.markdown += piece + u'\n';
            }
        }
        result.markdown += QStringLiteral("\n---\n\n");
        if (result.markdown.size() > maxChars) throw DocumentRefused(DocumentRefused::Reason::tooLarge);
    }
    return result;
}

std::optional<DocumentParseResult> parsePptxToMarkdown(const QByteArray& zipBytes, qint64 maxChars) {
    const std::unique_ptr<PackageParts> package = packageFromBytes(zipBytes);
    if (!package) return std::nullopt;
    return parsePptxToMarkdown(*package, maxChars);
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
