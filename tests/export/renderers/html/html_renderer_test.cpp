// The HTML pages parsed back with the HTML parser: what a reader's browser would load or run
// (nothing but data:, "#", "assets/" and allowed links; no script, no event attribute), the
// paged page's head, headers, blocks, lists and style sheet, the basic page's schemes, pictures
// of formulas and diagrams, and the decoration overlay.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <functional>

#include "export/renderers/html_renderer.h"
#include "platform/libgumbo.h"
#include "qstring_printer.h"
#include "test_support.h"
#include "utils/wait_for.h"

using namespace skerrow;

namespace {

// ---- The parsed tree ----

struct Element {
    QString tag;
    QHash<QString, QString> attributes;
    QString text;  // all text below it
};

class Parsed {
public:
    explicit Parsed(const QString& page) {
        const QByteArray utf8 = page.toUtf8();
        GumboOptions options = *libgumbo().kGumboDefaultOptions;
        GumboOutput* out = libgumbo().gumbo_parse_with_options(&options, utf8.constData(), size_t(utf8.size()));
        walk(out->root);
        libgumbo().gumbo_destroy_output(&options, out);
    }
    std::vector<Element> all(const QString& tag) const {
        std::vector<Element> out;
        for (const Element& e : elements_)
            if (e.tag == tag) out.push_back(e);
        return out;
    }
    const std::vector<Element>& elements() const { return elements_; }
    // Every address the page names, and every event attribute.
    QStringList urls() const {
        QStringList out;
        for (const Element& e : elements_)
            for (const char* name : {"src", "href", "srcset", "action", "poster", "data"})
                if (e.attributes.contains(QLatin1String(name))) out << e.attributes.value(QLatin1String(name));
        return out;
    }
    QStringList eventAttributes() const {
        QStringList out;
        for (const Element& e : elements_)
            for (auto it = e.attributes.begin(); it != e.attributes.end(); ++it)
                if (it.key().startsWith(QLatin1String("on"))) out << it.key();
        return out;
    }

private:
    // The name as written ("<TaG ..."), lower case; an element the parser made up has none.
    static QString tagName(const GumboElement& el) {
        if (el.original_tag.length < 2) {
            if (el.tag == GUMBO_TAG_HTML) return QStringLiteral("html");
            if (el.tag == GUMBO_TAG_HEAD) return QStringLiteral("head");
            if (el.tag == GUMBO_TAG_BODY) return QStringLiteral("body");
            if (el.tag == GUMBO_TAG_TBODY) return QStringLiteral("tbody");
            return QStringLiteral("?");
        }
        const QString raw = QString::fromUtf8(el.original_tag.data + 1, int(el.original_tag.length) - 1);
        const qsizetype end = raw.indexOf(QRegularExpression(QStringLiteral("[\\s/>]")));
        return (end < 0 ? raw : raw.left(end)).toLower();
    }
    QString walk(GumboNode* node) {
        if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA)
            return QString::fromUtf8(node->v.text.text);
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT) return {};
        const GumboVector& children = node->type == GUMBO_NODE_ELEMENT ? node->v.element.children : node->v.document.children;
        const std::size_t index = elements_.size();
        if (node->type == GUMBO_NODE_ELEMENT) {
            Element e;
            const GumboElement& el = node->v.element;
            e.tag = tagName(el);
            for (unsigned i = 0; i < el.attributes.length; ++i) {
                const auto* a = static_cast<const GumboAttribute*>(el.attributes.data[i]);
                e.attributes.insert(QString::fromUtf8(a->name), QString::fromUtf8(a->value));
            }
            elements_.push_back(e);
        }
        QString text;
        for (unsigned i = 0; i < children.length; ++i) text += walk(static_cast<GumboNode*>(children.data[i]));
        if (node->type == GUMBO_NODE_ELEMENT) elements_[index].text = text;
        return text;
    }
    std::vector<Element> elements_;
};

bool allowedUrl(const QString& url) {
    for (const char* ok : {"data:", "#", "assets/", "http://", "https://", "mailto:"})
        if (url.startsWith(QLatin1String(ok))) return true;
    return false;
}

// ---- Fixtures ----

ExportBlock block(ExportBlockType type, const QString& text, const QString& id = {}) {
    ExportBlock b;
    b.id = id.isEmpty() ? QStringLiteral("b-") + text.left(6) : id;
    b.type = type;
    b.content.text = text;
    return b;
}

ExportBlock with(ExportBlock b, const QVariantMap& data) {
    for (auto it = data.begin(); it != data.end(); ++it) b.data.insert(it.key(), it.value());
    return b;
}

ExportSpan span(ExportSpanType type, int start, int end, QVariantMap data = {}) {
    ExportSpan s;
    s.type = type;
    s.start = start;
    s.end = end;
    if (!data.isEmpty()) s.data = data;
    return s;
}

ExportBlock item(const QString& text, int level, bool ordered) {
    ExportBlock b = block(ExportBlockType::listItem, text);
    b.level = level;
    b.data.insert(QStringLiteral("listType"), ordered ? QStringLiteral("ordered") : QStringLiteral("bullet"));
    return b;
}

ExportDocument note(const QString& title, QList<ExportBlock> blocks) {
    ExportDocument d;
    d.noteId = QStringLiteral("n1");
    d.metadata.title = title;
    d.metadata.updated = QDateTime(QDate(2024, 3, 7), QTime(9, 0));
    d.blocks = std::move(blocks);
    return d;
}

QByteArray png(int w, int h, int noise = 0) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(0x20, 0x80, 0xe0));
    // Noise keeps the picture from compressing below the size asked for.
    quint32 seed = 7;
    for (int i = 0; i < noise; ++i) {
        seed = seed * 1664525u + 1013904223u;
        img.setPixel(int(seed % quint32(w)), int((seed >> 12) % quint32(h)), seed);
    }
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

ExportContext context(ExportOptions options = ExportOptions::defaults()) {
    ExportContextBuilder b;
    b.noteIds = QStringList{QStringLiteral("n1")};
    b.format = ExportFormat::html;
    b.options = options;
    b.vaultPath = QStringLiteral("/v");
    b.vaultName = QStringLiteral("V");
    b.loadDraftJson = [](QString) -> QCoro::Task<std::optional<json::Object>> { co_return std::nullopt; };
    b.loadMarkdown = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    b.resolveResource = [](QString, QString) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; };
    b.getMetadata = [](QString) -> QCoro::Task<std::optional<ExportNoteRecord>> { co_return std::nullopt; };
    b.listAttachments = [](QString) -> QCoro::Task<QStringList> { co_return QStringList(); };
    return b.build();
}

// A typesetter's SVG for every formula but one that fails ("\\bad"), in the page's currentColor.
QCoro::Task<MathTypesetPtr> typeset(QString latex, bool display) {
    if (latex.contains(QLatin1String("\\bad"))) co_return std::make_shared<MathTypeset>(MathTypeset::failed(latex, display, QStringLiteral("Undefined control sequence")));
    co_return std::make_shared<MathTypeset>(MathTypeset::fromSvg(
        latex, display,
        QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4ex\" height=\"2ex\" style=\"vertical-align: -0.5ex\" "
                       "viewBox=\"0 -750 1800 1000\"><path fill=\"currentColor\" d=\"M0 0h100v100z\"/></svg>")));
}

QCoro::Task<std::optional<PdfDiagramPicture>> drawDiagram(QString code, QString) {
    if (code.contains(QLatin1String("broken"))) co_return std::nullopt;
    co_return PdfDiagramPicture{png(40, 20), 40.0, 20.0};
}

html::HtmlPictureSources sources() { return {typeset, drawDiagram}; }

QString paged(const ExportDocument& doc, ExportOptions options = ExportOptions::defaults()) {
    HtmlPagedRenderer r(sources());
    return waitForTask(r.renderToString(doc, context(options)));
}

QString basic(const ExportDocument& doc) {
    HtmlRenderer r(sources());
    return waitForTask(r.renderToString(doc, context()));
}

QVariantMap decoration(const QString& id, const QString& kind, const QString& rel, std::optional<QPointF> pos,
                       double dx = 0, double dy = 0, double opacity = 1) {
    QVariantMap anchor{{QStringLiteral("rel"), rel}, {QStringLiteral("dx"), dx}, {QStringLiteral("dy"), dy},
                       {QStringLiteral("block_id"), rel == QLatin1String("free") ? QVariant() : QVariant(QStringLiteral("b1"))}};
    QVariantMap m{{QStringLiteral("id"), id},
                  {QStringLiteral("kind"), kind},
                  {QStringLiteral("resource_id"), QStringLiteral("yellow")},
                  {QStringLiteral("anchor"), anchor},
                  {QStringLiteral("transform"), QVariantMap{{QStringLiteral("scale"), 2.0}, {QStringLiteral("opacity"), opacity}}}};
    if (pos) m.insert(QStringLiteral("_export_doc_pos"), QVariantMap{{QStringLiteral("x"), pos->x()}, {QStringLiteral("y"), pos->y()}});
    return m;
}

// A note of every block form, with the hostile inputs the writers must defuse.
ExportDocument hostileNote() {
    ExportBlock p = block(ExportBlockType::paragraph, QStringLiteral("js file web mail here <b>"));
    p.content.spans = {span(ExportSpanType::link, 0, 1, {{QStringLiteral("url"), QStringLiteral("javascript:alert(1)")}}),
                       span(ExportSpanType::link, 3, 6, {{QStringLiteral("url"), QStringLiteral("file:///etc/passwd")}}),
                       span(ExportSpanType::link, 8, 10, {{QStringLiteral("url"), QStringLiteral("https://example.org/a?b=1&c=2")}}),
                       span(ExportSpanType::link, 12, 15, {{QStringLiteral("url"), QStringLiteral("mailto:a@example.org")}}),
                       span(ExportSpanType::textColor, 17, 20, {{QStringLiteral("color"), QStringLiteral("red;background:url(https://t.example/x)")}}),
                       span(ExportSpanType::highlight, 0, 1, {{QStringLiteral("color"), QStringLiteral("#12ab3\" onmouseover=\"x")}})};
    ExportBlock tricky = block(ExportBlockType::paragraph, QStringLiteral("upper spaced data vb"));
    tricky.content.spans = {span(ExportSpanType::link, 0, 4, {{QStringLiteral("url"), QStringLiteral("JavaScript:alert(2)")}}),
                            span(ExportSpanType::link, 6, 11, {{QStringLiteral("url"), QStringLiteral(" javascript:alert(3)")}}),
                            span(ExportSpanType::link, 13, 16, {{QStringLiteral("url"), QStringLiteral("data:text/html,<script>x</script>")}}),
                            span(ExportSpanType::link, 18, 19, {{QStringLiteral("url"), QStringLiteral("vbscript:x")}})};
    ExportBlock table = block(ExportBlockType::table, QString(), QStringLiteral("t1"));
    const auto cell = [](const QString& text, const QString& align) {
        return QVariantMap{{QStringLiteral("text"), text}, {QStringLiteral("align"), align}};
    };
    table.data.insert(QStringLiteral("cells"),
                      QVariantList{QVariantList{cell(QStringLiteral("H1"), QStringLiteral("center")), cell(QStringLiteral("H2"), QStringLiteral("left;background:url(https://t.example/y)"))},
                                   QVariantList{cell(QStringLiteral("a"), QStringLiteral("right")), cell(QStringLiteral("b"), QString())}});
    return note(QStringLiteral("Hostile <note>"),
                {p, tricky,
                 with(block(ExportBlockType::codeBlock, QStringLiteral("x = 1")), {{QStringLiteral("language"), QStringLiteral("js\" onclick=\"x")}}),
                 with(block(ExportBlockType::image, QString()), {{QStringLiteral("url"), QStringLiteral("https://tracker.example/pixel.png")},
                                                                  {QStringLiteral("alt"), QStringLiteral("Remote chart")},
                                                                  {QStringLiteral("align"), QStringLiteral("center;background:url(https://t.example/z)")}}),
                 with(block(ExportBlockType::image, QString()), {{QStringLiteral("url"), QStringLiteral("file:///home/me/secret.png")}}),
                 block(ExportBlockType::diagram, QStringLiteral("graph TD; A-->B")),
                 block(ExportBlockType::diagram, QStringLiteral("graph broken <x>")),
                 with(block(ExportBlockType::mathBlock, QString()), {{QStringLiteral("latex"), QStringLiteral("E=mc^2")}}),
                 with(block(ExportBlockType::mathBlock, QString()), {{QStringLiteral("latex"), QStringLiteral("\\bad{x<y}")}}),
                 table, block(ExportBlockType::raw, QStringLiteral("<script>alert(4)</script>")),
                 block(ExportBlockType::hr, QString())});
}

}  // namespace

// ---- Faults ----

TEST(HtmlSafety, PagesLoadNothingAndRunNothing) {
    const ExportDocument doc = hostileNote();
    for (const auto& [name, page] : {std::pair{"paged", paged(doc)}, std::pair{"basic", basic(doc)}}) {
        const Parsed tree(page);
        EXPECT_TRUE(tree.all(QStringLiteral("script")).empty()) << name;
        EXPECT_TRUE(tree.eventAttributes().isEmpty()) << name << " " << tree.eventAttributes().join(u' ').toStdString();
        for (const QString& url : tree.urls()) EXPECT_TRUE(allowedUrl(url)) << name << ": " << url.left(60).toStdString();
        // No style may fetch.
        for (const Element& e : tree.elements())
            EXPECT_FALSE(e.attributes.value(QStringLiteral("style")).contains(QLatin1String("url("))) << name << " " << e.tag.toStdString();
        for (const Element& style : tree.all(QStringLiteral("style")))
            EXPECT_FALSE(style.text.contains(QLatin1String("url("))) << name;
        // A policy that refuses everything but inline pictures and styles.
        bool policy = false;
        for (const Element& meta : tree.all(QStringLiteral("meta")))
            if (meta.attributes.value(QStringLiteral("http-equiv")) == QLatin1String("Content-Security-Policy"))
                policy = meta.attributes.value(QStringLiteral("content")) ==
                         QLatin1String("default-src 'none'; img-src data:; style-src 'unsafe-inline'");
        EXPECT_TRUE(policy) << name;
    }
}

TEST(HtmlSafety, LinksKeepOnlyAllowedSchemes) {
    const Parsed tree(paged(hostileNote()));
    QStringList hrefs;
    for (const Element& a : tree.all(QStringLiteral("a"))) hrefs << a.attributes.value(QStringLiteral("href"));
    EXPECT_EQ(hrefs, (QStringList{QStringLiteral("https://example.org/a?b=1&c=2"), QStringLiteral("mailto:a@example.org"),
                                  QStringLiteral("https://tracker.example/pixel.png")}));
    // The refused links stay as their text.
    const QString text = tree.all(QStringLiteral("article")).at(0).text;
    for (const char* word : {"js file", "upper spaced data vb"}) EXPECT_TRUE(text.contains(QLatin1String(word))) << word;
}

TEST(HtmlSafety, ColoursAlignmentsAndLanguagesAreChecked) {
    const Parsed tree(paged(hostileNote()));
    QStringList styles, classes;
    for (const Element& e : tree.elements()) {
        if (e.attributes.contains(QStringLiteral("style"))) styles << e.tag + u':' + e.attributes.value(QStringLiteral("style"));
        if (e.tag == QLatin1String("code") && e.attributes.contains(QStringLiteral("class"))) classes << e.attributes.value(QStringLiteral("class"));
    }
    EXPECT_TRUE(styles.contains(QStringLiteral("span:color:inherit"))) << styles.join(u'|').toStdString();
    EXPECT_TRUE(styles.contains(QStringLiteral("mark:background-color:yellow")));
    EXPECT_TRUE(styles.contains(QStringLiteral("figure:text-align:center")));
    EXPECT_TRUE(styles.contains(QStringLiteral("th:text-align:center")));
    EXPECT_TRUE(styles.contains(QStringLiteral("td:text-align:right")));
    // The second header cell's alignment was refused, so it has no style at all.
    int headerCells = 0;
    for (const Element& th : tree.all(QStringLiteral("th"))) headerCells += th.attributes.contains(QStringLiteral("style")) ? 1 : 0;
    EXPECT_EQ(headerCells, 1);
    EXPECT_TRUE(classes.contains(QStringLiteral("language-"))) << classes.join(u'|').toStdString();
    // Sound values pass.
    ExportBlock ok = block(ExportBlockType::paragraph, QStringLiteral("abc"));
    ok.content.spans = {span(ExportSpanType::textColor, 0, 2, {{QStringLiteral("color"), QStringLiteral("1A2b3C")}})};
    EXPECT_TRUE(paged(note(QStringLiteral("ok"), {ok, with(block(ExportBlockType::codeBlock, QStringLiteral("x")), {{QStringLiteral("language"), QStringLiteral("c++")}})}))
                    .contains(QStringLiteral("<span style=\"color:#1A2b3C\">abc</span>")));
}

TEST(HtmlSafety, AnUnresolvedImageBecomesALink) {
    const Parsed tree(paged(hostileNote()));
    for (const Element& img : tree.all(QStringLiteral("img")))
        EXPECT_FALSE(img.attributes.value(QStringLiteral("src")).contains(QLatin1String("tracker")));
    bool linked = false;
    for (const Element& a : tree.all(QStringLiteral("a")))
        linked = linked || (a.text == QLatin1String("Remote chart") && a.attributes.value(QStringLiteral("href")).contains(QLatin1String("tracker")));
    EXPECT_TRUE(linked);
    // A file address is not even a link: its address shows as text.
    EXPECT_TRUE(tree.all(QStringLiteral("article")).at(0).text.contains(QLatin1String("file:///home/me/secret.png")));
}

TEST(HtmlSafety, ADecorationThatCannotBeDrawnLeavesThePageWritten) {
    ExportDocument doc = note(QStringLiteral("Deco"), {block(ExportBlockType::paragraph, QStringLiteral("Body"), QStringLiteral("b1"))});
    QVariantMap unreadable{{QStringLiteral("id"), QStringLiteral("x")}, {QStringLiteral("kind"), QStringLiteral("rocket")}};
    // Anchored to a block the note no longer holds, and no position: nothing to place it by.
    QVariantMap unplaced = decoration(QStringLiteral("u"), QStringLiteral("sticky_note"), QStringLiteral("after"), std::nullopt);
    unplaced[QStringLiteral("anchor")] = QVariantMap{{QStringLiteral("rel"), QStringLiteral("after")}, {QStringLiteral("block_id"), QStringLiteral("gone")}};
    doc.decorations = {unreadable, unplaced, decoration(QStringLiteral("ok"), QStringLiteral("sticky_note"), QStringLiteral("free"), QPointF(100, 200))};
    for (const QString& page : {paged(doc), basic(doc)}) {
        const Parsed tree(page);
        int overlayImages = 0;
        for (const Element& img : tree.all(QStringLiteral("img")))
            overlayImages += img.attributes.value(QStringLiteral("src")).startsWith(QLatin1String("data:image/png")) ? 1 : 0;
        EXPECT_EQ(overlayImages, 1);
        EXPECT_TRUE(page.contains(QLatin1String("<p>Body</p>")));
    }
}

// ---- Formulas and diagrams as pictures ----

TEST(HtmlPictures, FormulasAndDiagramsArePicturesWithTheirSourceAsAlt) {
    ExportBlock inlineMath = block(ExportBlockType::paragraph, QStringLiteral("a \u2060 b"));
    inlineMath.content.spans = {span(ExportSpanType::mathInline, 2, 2, {{QStringLiteral("latex"), QStringLiteral("x<y")}})};
    ExportDocument doc = hostileNote();
    doc.blocks.prepend(inlineMath);
    const Parsed tree(paged(doc));
    QHash<QString, QString> alts;  // alt -> src
    for (const Element& img : tree.all(QStringLiteral("img"))) alts.insert(img.attributes.value(QStringLiteral("alt")), img.attributes.value(QStringLiteral("src")));
    ASSERT_TRUE(alts.contains(QStringLiteral("E=mc^2")));
    ASSERT_TRUE(alts.contains(QStringLiteral("x<y")));
    ASSERT_TRUE(alts.contains(QStringLiteral("graph TD; A-->B")));
    EXPECT_TRUE(alts.value(QStringLiteral("graph TD; A-->B")).startsWith(QLatin1String("data:image/png;base64,")));
    const QString svg = alts.value(QStringLiteral("E=mc^2"));
    ASSERT_TRUE(svg.startsWith(QLatin1String("data:image/svg+xml;base64,")));
    const QByteArray decoded = QByteArray::fromBase64(svg.mid(svg.indexOf(u',') + 1).toLatin1());
    EXPECT_FALSE(decoded.contains("currentColor"));
    EXPECT_TRUE(decoded.contains("#1a1a1a")) << decoded.toStdString();
    // The inline formula sits on the baseline by its depth, the placeholder gone.
    bool baseline = false;
    for (const Element& img : tree.all(QStringLiteral("img")))
        if (img.attributes.value(QStringLiteral("alt")) == QLatin1String("x<y"))
            baseline = img.attributes.value(QStringLiteral("style")).contains(QRegularExpression(QStringLiteral("vertical-align:-0\\.\\d+em")));
    EXPECT_TRUE(baseline);
    EXPECT_FALSE(tree.all(QStringLiteral("article")).at(0).text.contains(QChar(0x2060)));
    // What failed shows its source as code.
    QStringList codes;
    for (const Element& c : tree.all(QStringLiteral("code"))) codes << c.text;
    EXPECT_TRUE(codes.contains(QStringLiteral("\\bad{x<y}")));
    EXPECT_TRUE(codes.contains(QStringLiteral("graph broken <x>")));
}

// ---- Paged page ----

TEST(HtmlPaged, HeadHeaderPresetsAndMeta) {
    struct Case {
        const char* preset;
        QStringList classes;  // expected in the header, in order
        bool centredMeta;
    };
    const std::vector<Case> cases = {
        {"minimal", {QStringLiteral("header-title")}, false},
        {"classic", {QStringLiteral("header-title"), QStringLiteral("note-meta")}, true},
        {"magazine", {QStringLiteral("header-title"), QStringLiteral("header-subtitle"), QStringLiteral("note-meta"), QStringLiteral("header-divider")}, false},
        {"newspaper", {QStringLiteral("header-rule"), QStringLiteral("header-title"), QStringLiteral("header-subtitle"), QStringLiteral("header-rule"),
                       QStringLiteral("header-rule-thick"), QStringLiteral("note-meta")}, true},
        {"academic", {QStringLiteral("header-title"), QStringLiteral("header-subtitle"), QStringLiteral("header-author"), QStringLiteral("note-meta"),
                      QStringLiteral("abstract-box")}, true},
        {"somethingElse", {QStringLiteral("header-title"), QStringLiteral("note-meta")}, false},
    };
    for (const Case& c : cases) {
        ExportDocument doc = note(QStringLiteral("Title & more"), {});
        doc.metadata.headerPresetId = QString::fromLatin1(c.preset);
        doc.metadata.subtitle = QStringLiteral("Sub");
        doc.metadata.authorLine = QStringLiteral("Ann");
        doc.metadata.abstractText = QStringLiteral("Short abstract");
        doc.metadata.tags = {QStringLiteral("work")};
        const QString page = paged(doc);
        const Parsed tree(page);
        const auto headers = tree.all(QStringLiteral("header"));
        ASSERT_EQ(headers.size(), 1u) << c.preset;
        const QString id = QString::fromLatin1(c.preset) == QLatin1String("somethingElse") ? QStringLiteral("default") : QString::fromLatin1(c.preset);
        EXPECT_EQ(headers[0].attributes.value(QStringLiteral("class")), QStringLiteral("note-header header-") + id);
        QStringList seen;
        bool inHeader = false;
        for (const Element& e : tree.elements()) {
            if (e.tag == QLatin1String("header")) inHeader = true;
            else if (e.tag == QLatin1String("p") && !e.attributes.contains(QStringLiteral("class"))) inHeader = false;
            if (!inHeader) continue;
            const QString cls = e.attributes.value(QStringLiteral("class"));
            if (c.classes.contains(cls)) seen << cls;
        }
        EXPECT_EQ(seen, c.classes) << c.preset;
        EXPECT_EQ(page.contains(QLatin1String("class=\"note-meta\" style=\"justify-content:center\"")), c.centredMeta) << c.preset;
        if (c.classes.contains(QStringLiteral("note-meta"))) {
            EXPECT_TRUE(page.contains(QLatin1String("2024.03.07"))) << c.preset;
        }
    }
    const Parsed tree(paged(note(QStringLiteral("T"), {})));
    EXPECT_EQ(tree.all(QStringLiteral("title")).at(0).text, QStringLiteral("T"));
    EXPECT_EQ(tree.all(QStringLiteral("html")).at(0).attributes.value(QStringLiteral("lang")), QStringLiteral("zh"));
}

TEST(HtmlPaged, ListsTasksAndNumbering) {
    struct Case {
        const char* name;
        QList<ExportBlock> blocks;
        QString body;
    };
    ExportBlock task = block(ExportBlockType::todoItem, QStringLiteral("done"));
    task.data.insert(QStringLiteral("checked"), true);
    const std::vector<Case> cases = {
        {"numbering goes on after a paragraph",
         {item(QStringLiteral("a"), 0, true), item(QStringLiteral("b"), 0, true), block(ExportBlockType::paragraph, QStringLiteral("p")),
          item(QStringLiteral("c"), 0, true)},
         QStringLiteral("<ol>\n<li>a</li>\n<li>b</li>\n</ol>\n<p>p</p>\n<ol start=\"3\">\n<li>c</li>\n</ol>\n")},
        {"a bullet between restarts it",
         {item(QStringLiteral("a"), 0, true), block(ExportBlockType::paragraph, QStringLiteral("p")), item(QStringLiteral("u"), 0, false),
          block(ExportBlockType::paragraph, QStringLiteral("q")), item(QStringLiteral("c"), 0, true)},
         QStringLiteral("<ol>\n<li>a</li>\n</ol>\n<p>p</p>\n<ul>\n<li>u</li>\n</ul>\n<p>q</p>\n<ol>\n<li>c</li>\n</ol>\n")},
        {"nesting and coming back",
         {item(QStringLiteral("a"), 0, false), item(QStringLiteral("b"), 2, false), item(QStringLiteral("c"), 1, false), item(QStringLiteral("d"), 1, false)},
         QStringLiteral("<ul>\n<li>a</li>\n<ul>\n<li>b</li>\n</ul>\n<li>c</li>\n<ul>\n<li>d</li>\n</ul>\n</ul>\n")},
        {"a task after a bullet stays in its list",
         {item(QStringLiteral("a"), 0, false), task},
         QStringLiteral("<ul>\n<li>a</li>\n<li class=\"task-item completed\">\n  <input type=\"checkbox\" checked disabled>\n  <span>done</span>\n</li>\n</ul>\n")},
    };
    for (const Case& c : cases) {
        const QString page = paged(note(QStringLiteral("L"), c.blocks));
        const qsizetype from = page.indexOf(QLatin1String("</header>\n")) + 10;
        const qsizetype to = page.indexOf(QLatin1String("</article>"));
        EXPECT_EQ(page.mid(from, to - from), c.body) << c.name;
    }
}

TEST(HtmlPaged, BlockFormsAndEscaping) {
    ExportBlock h = block(ExportBlockType::heading, QStringLiteral("Deep"), QStringLiteral("h9"));
    h.data.insert(QStringLiteral("level"), 9);
    ExportBlock bi = block(ExportBlockType::paragraph, QStringLiteral("Hello & <you>"));
    bi.content.spans = {span(ExportSpanType::bold, 0, 4), span(ExportSpanType::italic, 0, 4),
                        span(ExportSpanType::fontSize, 6, 6, {{QStringLiteral("scale"), 1.15}})};
    ExportBlock collapsed = block(ExportBlockType::collapsible, QStringLiteral("inside"));
    ExportBlock missing = with(block(ExportBlockType::asset, QStringLiteral("report.pdf")), {{QStringLiteral("resourceId"), QStringLiteral("gone")}});
    const QString page = paged(note(QStringLiteral("B"), {h, bi, collapsed, missing, block(ExportBlockType::blockquote, QStringLiteral("q"))}));
    EXPECT_TRUE(page.contains(QLatin1String("<h6 id=\"h9\">Deep</h6>")));
    EXPECT_TRUE(page.contains(QLatin1String("<p><strong><em>Hello</strong></em> ")));
    EXPECT_TRUE(page.contains(QLatin1String("&amp;")));
    EXPECT_TRUE(page.contains(QLatin1String("&lt;you&gt;")));
    EXPECT_TRUE(page.contains(QLatin1String("<details >\n<summary>Details</summary>\n<div>inside</div>\n</details>")));
    EXPECT_TRUE(page.contains(QLatin1String("<div class=\"asset-block missing\">")));
    EXPECT_TRUE(page.contains(QLatin1String("<blockquote>q</blockquote>")));
}

TEST(HtmlPaged, LargePicturesGoToAssetsInFolderMode) {
    const QByteArray big = png(400, 400, 120000);
    ASSERT_GE(big.size(), 204800);
    ExportDocument doc = note(QStringLiteral("Pics"), {with(block(ExportBlockType::image, QString()), {{QStringLiteral("resourceId"), QStringLiteral("big")}}),
                                                        with(block(ExportBlockType::image, QString()), {{QStringLiteral("resourceId"), QStringLiteral("small")}})});
    doc.resources.insert(ResolvedResource::make(QStringLiteral("big"), big, QStringLiteral("image/png"), 400, 400, QStringLiteral("big photo.png")));
    doc.resources.insert(ResolvedResource::make(QStringLiteral("small"), png(10, 10), QStringLiteral("image/png"), 10, 10));
    ExportOptions folder = ExportOptions::defaults();
    folder.html.mode = HtmlOutputMode::folder;
    HtmlPagedRenderer r(sources());
    const ExportArtifact a = waitForTask(r.renderDocument(doc, context(folder)));
    ASSERT_TRUE(a.text);
    const Parsed tree(*a.text);
    const auto imgs = tree.all(QStringLiteral("img"));
    ASSERT_EQ(imgs.size(), 2u);
    EXPECT_EQ(imgs[0].attributes.value(QStringLiteral("src")), QStringLiteral("assets/big%20photo.png"));
    EXPECT_EQ(imgs[0].attributes.value(QStringLiteral("width")), QStringLiteral("400"));
    EXPECT_TRUE(imgs[1].attributes.value(QStringLiteral("src")).startsWith(QLatin1String("data:image/png")));
    ASSERT_EQ(a.assets.size(), 1);
    EXPECT_EQ(a.assets[0].path, QStringLiteral("assets/big photo.png"));
    EXPECT_EQ(a.assets[0].bytes, big);
    EXPECT_TRUE(a.text->contains(QLatin1String("img-src data: 'self'")));
    // Single-file mode keeps everything inside.
    const ExportArtifact single = waitForTask(r.renderDocument(doc, context()));
    EXPECT_TRUE(single.assets.isEmpty());
    EXPECT_FALSE(single.text->contains(QLatin1String("assets/")));
}

TEST(HtmlPaged, StyleSheetVariablesPerOption) {
    const ExportTheme& theme = ExportTheme::professional();
    auto roots = [](const QString& css) { return css.count(QLatin1String(":root {")); };
    ExportOptions o = ExportOptions::defaults();
    EXPECT_EQ(roots(HtmlPagedRenderer::cssVariables(theme, o)), 1);
    o.colorMode = ExportColorMode::asEditor;
    EXPECT_EQ(roots(HtmlPagedRenderer::cssVariables(theme, o)), 1);  // no paper colour
    o.paperColorHex = QStringLiteral("#FFFFFF");
    const QString editor = HtmlPagedRenderer::cssVariables(theme, o);
    ASSERT_EQ(roots(editor), 2);
    EXPECT_TRUE(editor.mid(editor.lastIndexOf(QLatin1String(":root {"))).contains(QLatin1String("--color-background: #ffffff;")));
    ExportOptions standard = o;
    standard.colorMode = ExportColorMode::standard;
    EXPECT_EQ(roots(HtmlPagedRenderer::cssVariables(theme, standard)), 1);
    o.editorFontSize = 16;
    const QString sized = HtmlPagedRenderer::cssVariables(withEditorTypography(theme, o), o);
    EXPECT_EQ(sized.count(QLatin1String("--font-size-body: 12.0pt;")), 2);
    EXPECT_TRUE(sized.contains(QLatin1String("--font-size-h1: 24.0pt;")));
    EXPECT_TRUE(sized.contains(QLatin1String("--font-size-xs: 7.68pt;")));
    const QString paged = HtmlPagedRenderer::pagedMediaStyles(a4StandardLayout());
    EXPECT_TRUE(paged.contains(QLatin1String("margin: 68.0pt 62.0pt 68.0pt 74.0pt;")));
    EXPECT_TRUE(paged.contains(QLatin1String("@page :first { margin-top: 102.0pt; }")));
}

// ---- Basic page ----

TEST(HtmlBasic, LightAndDarkSchemesAndTitle) {
    ExportDocument doc = note(QStringLiteral("Plain"), {});
    doc.metadata.tags = {QStringLiteral("t1")};
    const QString page = basic(doc);
    EXPECT_TRUE(page.contains(QLatin1String("--bg-color: #ffffff;")));
    EXPECT_TRUE(page.contains(QLatin1String("@media (prefers-color-scheme: dark)")));
    EXPECT_TRUE(page.contains(QLatin1String("--bg-color: #1e1e1e;")));
    const Parsed tree(page);
    EXPECT_EQ(tree.all(QStringLiteral("h1")).at(0).text, QStringLiteral("Plain"));
    EXPECT_EQ(tree.all(QStringLiteral("span")).at(0).text, QStringLiteral("t1"));
    EXPECT_TRUE(page.contains(QLatin1String("font-size: 16px;")));
}

TEST(HtmlBasic, ImageSizeFromItsPixels) {
    ExportDocument doc = note(QStringLiteral("I"), {with(block(ExportBlockType::image, QString()), {{QStringLiteral("resourceId"), QStringLiteral("r")}}),
                                                     with(block(ExportBlockType::image, QString()), {{QStringLiteral("resourceId"), QStringLiteral("r")}, {QStringLiteral("width"), 300}})});
    doc.resources.insert(ResolvedResource::make(QStringLiteral("r"), png(16, 9), QStringLiteral("image/png"), 1600, 900));
    const auto imgs = Parsed(basic(doc)).all(QStringLiteral("img"));
    ASSERT_EQ(imgs.size(), 2u);
    EXPECT_EQ(imgs[0].attributes.value(QStringLiteral("width")) + u'x' + imgs[0].attributes.value(QStringLiteral("height")), QStringLiteral("800x450"));
    EXPECT_EQ(imgs[1].attributes.value(QStringLiteral("width")) + u'x' + imgs[1].attributes.value(QStringLiteral("height")), QStringLiteral("300x169"));
}

// ---- Overlay ----

TEST(HtmlOverlay, PositionsSizesAndNumbers) {
    DecorationImageEntry e;
    e.png = png(4, 4);
    e.size = QSizeF(72, 72);
    e.baseSize = QSizeF(36, 36);
    e.rotation = 0.0001;
    const QString tag = html::renderDecorationImgTag(e, 12.346, 12);
    EXPECT_TRUE(tag.contains(QLatin1String("left: 12.35px; top: 12px; width: 72px; height: 72px; transform: rotate(0.01deg)"))) << tag.toStdString();
    e.rotation = 0.00001;
    EXPECT_FALSE(html::renderDecorationImgTag(e, 0, 0).contains(QLatin1String("rotate")));
    EXPECT_EQ(html::fmtNum(0.5), QStringLiteral("0.50"));
    // A sticky note at (100, 200) drawn at twice its 120 x 120 size: centred on its unscaled box
    // (100 - 60, 200 - 60), then 45 up.
    const QString overlay = html::buildDecorationHtmlOverlay(
        {decoration(QStringLiteral("s"), QStringLiteral("sticky_note"), QStringLiteral("free"), QPointF(100, 200), 0, 0, 0.5),
         decoration(QStringLiteral("b"), QStringLiteral("sticky_note"), QStringLiteral("before"), std::nullopt)},
        1.0);
    EXPECT_TRUE(overlay.startsWith(QLatin1String("<div class=\"skerrow-decoration-overlay\" aria-hidden=\"true\">\n")));
    EXPECT_EQ(overlay.count(QLatin1String("<img ")), 1);  // the anchored one without a position is not drawn
    EXPECT_TRUE(overlay.contains(QLatin1String("left: 40px; top: 95px; width: 240px; height: 240px"))) << overlay.left(400).toStdString();
    // The picture carries its opacity; CSS does not square it.
    EXPECT_FALSE(overlay.contains(QLatin1String("opacity")));
    QVariantMap bad{{QStringLiteral("id"), QStringLiteral("x")}};
    EXPECT_EQ(html::buildDecorationHtmlOverlay({bad}, 1.0), QString());
    EXPECT_EQ(html::buildDecorationHtmlOverlay({}, 1.0), QString());
}

namespace {

// What a style attribute of the page may hold: declarations of plain values, nothing that
// fetches, runs or leaves the attribute.
bool plainStyle(const QString& style) {
    static const QRegularExpression declarations(QRegularExpression::anchoredPattern(
        QStringLiteral(R"((\s*[a-z-]+\s*:\s*[#%.,\w\s-]+\s*;?)*\s*)")));
    return declarations.match(style).hasMatch();
}

// Every attribute of every element: no event handler, addresses only of the allowed kinds,
// styles only of plain values, classes only of plain names.
void expectSoundAttributes(const Parsed& tree, const std::string& what) {
    static const QRegularExpression className(QRegularExpression::anchoredPattern(QStringLiteral(R"([\w+ -]*)")));
    for (const Element& e : tree.elements()) {
        for (auto it = e.attributes.begin(); it != e.attributes.end(); ++it) {
            const QString& name = it.key();
            const QString& value = it.value();
            EXPECT_FALSE(name.startsWith(QLatin1String("on"))) << what << ": " << e.tag.toStdString() << " " << name.toStdString();
            if (name == QLatin1String("href") || name == QLatin1String("src")) {
                EXPECT_TRUE(allowedUrl(value)) << what << ": " << value.left(60).toStdString();
            } else if (name == QLatin1String("style")) {
                EXPECT_TRUE(plainStyle(value)) << what << ": " << value.toStdString();
            } else if (name == QLatin1String("class")) {
                EXPECT_TRUE(className.match(value).hasMatch()) << what << ": " << value.toStdString();
            }
        }
    }
}

}  // namespace

// Hostile values where the writer builds attributes: each page parsed back by the HTML parser
// has only the attributes the writer meant, each with the value it meant, and the text shown.
TEST(HtmlSafety, HostileLinksColoursAndLanguagesStayInsideTheirAttributes) {
    struct LinkCase {
        const char* url;
        const char* href;  // nullptr: no link
    };
    const LinkCase links[] = {
        {"https://example.org/\" onmouseover=\"alert(1)", "https://example.org/\" onmouseover=\"alert(1)"},
        {"https://example.org/'><script>alert(2)</script>", "https://example.org/'><script>alert(2)</script>"},
        {"https://example.org/a?b=1&amp;c=&quot;", "https://example.org/a?b=1&amp;c=&quot;"},
        {"mailto:a@example.org?subject=<x>", "mailto:a@example.org?subject=<x>"},
        {"#top\" onclick=\"x", "#top\" onclick=\"x"},
        {"https://example.org/\x01" "x", nullptr},
        {"java\tscript:alert(3)", nullptr},
        {"data:text/html;base64,PHNjcmlwdD4=", nullptr},
    };
    for (const LinkCase& c : links) {
        ExportBlock p = block(ExportBlockType::paragraph, QStringLiteral("shown text"));
        p.content.spans = {span(ExportSpanType::link, 0, 4, {{QStringLiteral("url"), QString::fromUtf8(c.url)}})};
        const Parsed tree(paged(note(QStringLiteral("l"), {p})));
        expectSoundAttributes(tree, c.url);
        EXPECT_TRUE(tree.all(QStringLiteral("script")).empty()) << c.url;
        const std::vector<Element> anchors = tree.all(QStringLiteral("a"));
        if (!c.href) {
            EXPECT_TRUE(anchors.empty()) << c.url;
        } else {
            ASSERT_EQ(anchors.size(), 1u) << c.url;
            EXPECT_EQ(anchors[0].attributes, (QHash<QString, QString>{{QStringLiteral("href"), QString::fromUtf8(c.href)}})) << c.url;
            EXPECT_EQ(anchors[0].text, QStringLiteral("shown")) << c.url;
        }
        EXPECT_TRUE(tree.all(QStringLiteral("article")).at(0).text.contains(QLatin1String("shown text"))) << c.url;
    }

    struct ColourCase {
        const char* colour;
        const char* text;       // the style of the text colour
        const char* highlight;  // and of the highlight
    };
    const ColourCase colours[] = {
        {"#1A2b3C", "color:#1A2b3C", "background-color:#1A2b3C"},
        {"1A2b3C", "color:#1A2b3C", "background-color:#1A2b3C"},
        {"#1A2b3C;background:url(https://t.example/x)", "color:inherit", "background-color:yellow"},
        {"#1A2b3C\n", "color:#1A2b3C", "background-color:#1A2b3C"},  // the line break trimmed, not let through
        {"#1A2b3C\n;x:y", "color:inherit", "background-color:yellow"},
        {"#1A2b3C\" onmouseover=\"x", "color:inherit", "background-color:yellow"},
        {"#12345", "color:inherit", "background-color:yellow"},
        {"expression(alert(1))", "color:inherit", "background-color:yellow"},
        {"#1A2b3C}body{background:red", "color:inherit", "background-color:yellow"},
    };
    for (const ColourCase& c : colours) {
        ExportBlock p = block(ExportBlockType::paragraph, QStringLiteral("ab"));
        p.content.spans = {span(ExportSpanType::textColor, 0, 0, {{QStringLiteral("color"), QString::fromUtf8(c.colour)}}),
                           span(ExportSpanType::highlight, 1, 1, {{QStringLiteral("color"), QString::fromUtf8(c.colour)}})};
        const Parsed tree(paged(note(QStringLiteral("c"), {p})));
        expectSoundAttributes(tree, c.colour);
        QStringList spanStyles, markStyles;
        for (const Element& e : tree.all(QStringLiteral("span")))
            if (e.text == QLatin1String("a")) spanStyles << e.attributes.value(QStringLiteral("style"));
        for (const Element& e : tree.all(QStringLiteral("mark"))) markStyles << e.attributes.value(QStringLiteral("style"));
        EXPECT_EQ(spanStyles, QStringList{QString::fromUtf8(c.text)}) << c.colour;
        EXPECT_EQ(markStyles, QStringList{QString::fromUtf8(c.highlight)}) << c.colour;
    }

    struct LanguageCase {
        const char* language;
        const char* className;
    };
    const LanguageCase languages[] = {
        {"c++", "language-c++"},
        {"objective-c_2", "language-objective-c_2"},
        {"js\" onclick=\"x", "language-"},
        {"py><script>alert(1)</script>", "language-"},
        {"a b", "language-"},
        {"日本", "language-"},
    };
    for (const LanguageCase& c : languages) {
        const Parsed tree(paged(note(QStringLiteral("k"), {with(block(ExportBlockType::codeBlock, QStringLiteral("x < 1 && y")),
                                                                 {{QStringLiteral("language"), QString::fromUtf8(c.language)}})})));
        expectSoundAttributes(tree, c.language);
        EXPECT_TRUE(tree.all(QStringLiteral("script")).empty()) << c.language;
        const std::vector<Element> code = tree.all(QStringLiteral("code"));
        ASSERT_EQ(code.size(), 1u) << c.language;
        EXPECT_EQ(code[0].attributes, (QHash<QString, QString>{{QStringLiteral("class"), QString::fromUtf8(c.className)}})) << c.language;
        EXPECT_EQ(code[0].text, QStringLiteral("x < 1 && y")) << c.language;
    }
}

// A decoration anchored to a block, which the editor shows and both PDF engines draw, is on
// the page beside its block when no layout gave it a position: below the block for "after",
// above it for "before", offset as the PDF offsets it.
TEST(HtmlOverlay, ADecorationAnchoredToABlockIsDrawnBesideItsBlock) {
    ExportDocument doc = note(QStringLiteral("Deco"), {block(ExportBlockType::paragraph, QStringLiteral("First"), QStringLiteral("b0")),
                                                       block(ExportBlockType::paragraph, QStringLiteral("Body"), QStringLiteral("b1")),
                                                       block(ExportBlockType::paragraph, QStringLiteral("Last"), QStringLiteral("b2"))});
    doc.decorations = {decoration(QStringLiteral("a"), QStringLiteral("sticky_note"), QStringLiteral("after"), std::nullopt, 10, 20),
                       decoration(QStringLiteral("b"), QStringLiteral("sticky_note"), QStringLiteral("before"), std::nullopt, 10, 20)};
    for (const QString& page : {paged(doc), basic(doc)}) {
        // Twice the 120 x 120 note: centred on its unscaled box (60 px each way), then offset.
        const QString before = QStringLiteral("<div class=\"skerrow-decoration-anchor\" aria-hidden=\"true\">\n  <img src=\"data:image/png;base64,");
        const qsizetype body = page.indexOf(QLatin1String("<p>Body</p>"));
        ASSERT_GE(body, 0);
        const qsizetype above = page.lastIndexOf(before, body);
        const qsizetype below = page.indexOf(before, body);
        ASSERT_GT(above, page.indexOf(QLatin1String("<p>First</p>")));
        ASSERT_GT(below, body);
        EXPECT_LT(below, page.indexOf(QLatin1String("<p>Last</p>")));
        EXPECT_TRUE(page.mid(above, body - above).contains(QLatin1String("left: -50px; top: -80px; width: 240px; height: 240px")))
            << page.mid(above, 200).toStdString();
        EXPECT_TRUE(page.mid(below).contains(QLatin1String("left: -50px; top: -40px; width: 240px; height: 240px")));
        const Parsed tree(page);
        int pictures = 0;
        for (const Element& img : tree.all(QStringLiteral("img")))
            pictures += img.attributes.value(QStringLiteral("src")).startsWith(QLatin1String("data:image/png")) ? 1 : 0;
        EXPECT_EQ(pictures, 2);
        expectSoundAttributes(tree, "anchored");
    }
}

