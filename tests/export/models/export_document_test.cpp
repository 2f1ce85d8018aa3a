// The export model's typed accessors, span reading, front matter and resource order.

#include "export/models/export_document.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <gtest/gtest.h>

namespace skerrow {
namespace {

ExportBlock block(ExportBlockType type, QVariantMap data) {
    ExportBlock b;
    b.id = QStringLiteral("b1");
    b.type = type;
    b.data = std::move(data);
    return b;
}

TEST(ExportDocumentTest, AccessorDefaultsWhenKeysAreMissing) {
    const ExportBlock b = block(ExportBlockType::heading, {});
    EXPECT_EQ(b.headingLevel(), 1);
    EXPECT_EQ(b.tableRowCount(), 0);
    EXPECT_EQ(b.tableColCount(), 0);
    EXPECT_FALSE(b.isChecked());
    EXPECT_FALSE(b.isExpanded());
    EXPECT_FALSE(b.isOrderedList());
    EXPECT_EQ(b.codeLanguage(), std::nullopt);
    EXPECT_EQ(b.imageWidth(), std::nullopt);
    EXPECT_EQ(b.columnWidths(), std::nullopt);
    EXPECT_EQ(b.tableCells(), std::nullopt);
    EXPECT_EQ(b.collapsibleTitle(), std::nullopt);
    ExportDocument d;
    EXPECT_FALSE(d.isNotEmpty());
    d.blocks.append(b);
    EXPECT_TRUE(d.isNotEmpty());
}

TEST(ExportDocumentTest, ImageWidthConversions) {
    struct Case {
        QVariant value;
        std::optional<int> expected;
    };
    const Case cases[] = {
        {QVariant(300), 300},
        {QVariant(300.7), 300},
        {QVariant(-12.9), -12},
        {QVariant(QStringLiteral("250")), 250},
        {QVariant(QStringLiteral("  +42 ")), 42},
        {QVariant(QStringLiteral("-7")), -7},
        {QVariant(QStringLiteral("0x1F")), 31},
        {QVariant(QStringLiteral("250px")), std::nullopt},
        {QVariant(QStringLiteral("")), std::nullopt},
        {QVariant(QStringLiteral("0x")), std::nullopt},
        {QVariant(QStringLiteral("1e3")), std::nullopt},
        {QVariant(true), std::nullopt},
        {QVariant(QVariantList{1}), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(block(ExportBlockType::image, {{QStringLiteral("width"), c.value}}).imageWidth(), c.expected)
            << c.value.toString().toStdString();
}

TEST(ExportDocumentTest, FlagsAreTheBooleanTrueOnly) {
    EXPECT_TRUE(block(ExportBlockType::todoItem, {{QStringLiteral("checked"), true}}).isChecked());
    EXPECT_FALSE(block(ExportBlockType::todoItem, {{QStringLiteral("checked"), QStringLiteral("true")}}).isChecked());
    EXPECT_FALSE(block(ExportBlockType::todoItem, {{QStringLiteral("checked"), 1}}).isChecked());
    EXPECT_TRUE(block(ExportBlockType::collapsible, {{QStringLiteral("expanded"), true}}).isExpanded());
    EXPECT_TRUE(
        block(ExportBlockType::listItem, {{QStringLiteral("listType"), QStringLiteral("ordered")}}).isOrderedList());
    EXPECT_FALSE(
        block(ExportBlockType::listItem, {{QStringLiteral("listType"), QStringLiteral("unordered")}}).isOrderedList());
}

TEST(ExportDocumentTest, WrongValueTypesRaiseToTheCaller) {
    EXPECT_THROW(block(ExportBlockType::heading, {{QStringLiteral("level"), QStringLiteral("2")}}).headingLevel(),
                 ExportDataTypeError);
    EXPECT_THROW(block(ExportBlockType::heading, {{QStringLiteral("level"), 2.5}}).headingLevel(), ExportDataTypeError);
    EXPECT_THROW(block(ExportBlockType::codeBlock, {{QStringLiteral("language"), 3}}).codeLanguage(),
                 ExportDataTypeError);
    EXPECT_THROW(
        block(ExportBlockType::table, {{QStringLiteral("columnWidths"), QVariantList{1.0, QStringLiteral("x")}}})
            .columnWidths(),
        ExportDataTypeError);
    // A whole float is an integer: stored JSON numbers carry no integer type.
    EXPECT_EQ(block(ExportBlockType::heading, {{QStringLiteral("level"), 3.0}}).headingLevel(), 3);
    EXPECT_EQ(block(ExportBlockType::table, {{QStringLiteral("columnWidths"), QVariantList{1, 2.5}}}).columnWidths(),
              (QList<double>{1.0, 2.5}));
    EXPECT_EQ(block(ExportBlockType::table, {{QStringLiteral("columnWidths"), QStringLiteral("1,2")}}).columnWidths(),
              std::nullopt);
}

TEST(ExportDocumentTest, SpanColoursAreNormalised) {
    struct Case {
        QVariant color;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {QStringLiteral("00ff00"), QStringLiteral("#00ff00")},
        {QStringLiteral("#abc"), QStringLiteral("#abc")},
        {QStringLiteral("red"), QStringLiteral("#red")},
        {QStringLiteral(""), std::nullopt},
        {QVariant(), std::nullopt},
    };
    for (const Case& c : cases) {
        ExportSpan s{ExportSpanType::textColor, 0, 1, QVariantMap{{QStringLiteral("color"), c.color}}};
        EXPECT_EQ(s.textColor(), c.expected);
        EXPECT_EQ(s.highlightColor(), c.expected);
    }
    EXPECT_EQ(ExportSpan{}.textColor(), std::nullopt);
    EXPECT_EQ(ExportSpan{}.url(), std::nullopt);
    ExportSpan scale{ExportSpanType::fontSize, 0, 0, QVariantMap{{QStringLiteral("scale"), 1.5}}};
    EXPECT_EQ(scale.fontScale(), 1.5);
}

TEST(ExportDocumentTest, StoredSpanMapsAndSpanObjectsAreRead) {
    const ExportSpan object{ExportSpanType::link, 2, 4, QVariantMap{{QStringLiteral("url"), QStringLiteral("u")}}};
    const QVariantList stored{
        QVariant::fromValue(object),
        QVariantMap{{QStringLiteral("type"), QStringLiteral("mathInline")},
                    {QStringLiteral("start"), 1},
                    {QStringLiteral("end"), 3},
                    {QStringLiteral("data"), QVariantMap{{QStringLiteral("latex"), QStringLiteral("x^2")}}}},
        QVariantMap{{QStringLiteral("type"), QStringLiteral("bolt")}, {QStringLiteral("start"), 5}},
        QVariantMap{},
        QStringLiteral("not a span"),
    };
    const QList<ExportSpan> spans = parseSpans(stored);
    ASSERT_EQ(spans.size(), 4);
    EXPECT_EQ(spans[0], object);
    EXPECT_EQ(spans[0].url(), QStringLiteral("u"));
    EXPECT_EQ(spans[1].type, ExportSpanType::mathInline);
    EXPECT_EQ(spans[1].latex(), QStringLiteral("x^2"));
    EXPECT_EQ(spans[2].type, ExportSpanType::bold);  // misspelt name
    EXPECT_EQ(spans[2].start, 5);
    EXPECT_EQ(spans[3].type, ExportSpanType::bold);  // no type, no range: the first character
    EXPECT_EQ(spans[3].start, 0);
    EXPECT_EQ(spans[3].end, 0);
    EXPECT_TRUE(parseSpans(QStringLiteral("x")).isEmpty());
    // The map form round-trips.
    EXPECT_EQ(parseSpans(QVariantList{spanToMap(object)}).value(0), object);
}

TEST(ExportDocumentTest, TableCellsReadRowsAndCellsOfAnyShape) {
    const QVariantList cells{
        QVariantList{QVariantMap{{QStringLiteral("text"), QStringLiteral("A1")},
                                 {QStringLiteral("spans"), QVariantList{spanToMap({ExportSpanType::italic, 0, 1, {}})}},
                                 {QStringLiteral("align"), QStringLiteral("center")},
                                 {QStringLiteral("resource_id"), QStringLiteral("img.png")}},
                     QStringLiteral("not a map")},
        QStringLiteral("not a row"),
    };
    const auto rows = block(ExportBlockType::table, {{QStringLiteral("cells"), cells}}).tableCells();
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2);
    ASSERT_EQ(rows->at(0).size(), 2);
    EXPECT_EQ(rows->at(0)[0].content.text, QStringLiteral("A1"));
    EXPECT_EQ(rows->at(0)[0].content.spans.value(0).type, ExportSpanType::italic);
    EXPECT_EQ(rows->at(0)[0].align, QStringLiteral("center"));
    EXPECT_EQ(rows->at(0)[0].resourceId, QStringLiteral("img.png"));
    EXPECT_EQ(rows->at(0)[1], ExportTableCell{});
    EXPECT_TRUE(rows->at(1).isEmpty());
    const auto title = block(ExportBlockType::collapsible,
                             {{QStringLiteral("title"), QVariantMap{{QStringLiteral("text"), QStringLiteral("T")}}}})
                           .collapsibleTitle();
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text, QStringLiteral("T"));
}

TEST(ExportDocumentTest, TextFormsForLogs) {
    ExportDocument d;
    d.noteId = QStringLiteral("n1");
    d.blocks.append(block(ExportBlockType::heading, {}));
    d.resources.insert(ResolvedResource::make(QStringLiteral("a.png"), "x", QStringLiteral("image/png")));
    EXPECT_EQ(d.toString(), QStringLiteral("ExportDocument(noteId=n1, blocks=1, resources=1)"));
    EXPECT_EQ(d.blocks[0].toString(), QStringLiteral("ExportBlock(ExportBlockType.heading, id=b1, level=0)"));
    EXPECT_EQ((ExportTextRun{QStringLiteral("hi"), {ExportSpan{}}}).toString(),
              QStringLiteral("ExportTextRun(\"hi\", 1 spans)"));
    EXPECT_EQ((ExportSpan{ExportSpanType::wikilink, 3, 7, {}}).toString(),
              QStringLiteral("ExportSpan(ExportSpanType.wikilink, 3-7)"));
    EXPECT_EQ(textForm(ExportBlockType::inkCanvas), QStringLiteral("ExportBlockType.inkCanvas"));
    EXPECT_EQ(exportBlockTypeFromName(QStringLiteral("refBlock")), ExportBlockType::refBlock);
    EXPECT_EQ(exportBlockTypeFromName(QStringLiteral("nope")), std::nullopt);
}

TEST(ExportDocumentTest, ResourcesKeepInsertionOrder) {
    ExportResources r;
    r.insert(ResolvedResource::make(QStringLiteral("z"), "1", QStringLiteral("image/png")));
    r.insert(ResolvedResource::make(QStringLiteral("a"), "2", QStringLiteral("image/png")));
    r.insert(ResolvedResource::make(QStringLiteral("z"), "3", QStringLiteral("image/png")));
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r.items()[0].id, QStringLiteral("z"));
    EXPECT_EQ(r.items()[0].bytes, QByteArray("3"));
    EXPECT_EQ(r.items()[1].id, QStringLiteral("a"));
    EXPECT_EQ(r.find(QStringLiteral("missing")), nullptr);
}

ExportMetadata meta(QString title) {
    ExportMetadata m;
    m.title = std::move(title);
    m.created = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::LocalTime);
    m.updated = QDateTime(QDate(2024, 3, 6), QTime(8, 0, 0, 123), Qt::LocalTime);
    return m;
}

TEST(ExportDocumentTest, FrontMatterOfAPlainNote) {
    ExportMetadata m = meta(QStringLiteral("Plan: Q3"));
    m.kind = QStringLiteral("note");
    EXPECT_EQ(m.toFrontmatter(), QStringLiteral("---\n"
                                                "title: \"Plan: Q3\"\n"
                                                "created: 2024-03-05T14:07:09.000\n"
                                                "updated: 2024-03-06T08:00:00.123\n"
                                                "kind: note\n"
                                                "---\n"));
}

TEST(ExportDocumentTest, FrontMatterWithEveryField) {
    ExportMetadata m = meta(QString());
    m.tags = {QStringLiteral("work"), QStringLiteral("a#b")};
    m.aliases = {QStringLiteral("p")};
    m.pinned = true;
    m.kind = QStringLiteral("task");
    m.headerPresetId = QStringLiteral("magazine");
    m.coverImageId = QStringLiteral("cover.png");
    m.subtitle = QStringLiteral("Sub");
    m.authorLine = QStringLiteral("By \"me\"");
    m.abstractText = QStringLiteral("Short");
    m.dropCapEnabled = true;
    EXPECT_EQ(m.toFrontmatter(), QStringLiteral("---\n"
                                                "title: \"\"\n"
                                                "tags:\n"
                                                "  - work\n"
                                                "  - \"a#b\"\n"
                                                "aliases:\n"
                                                "  - p\n"
                                                "created: 2024-03-05T14:07:09.000\n"
                                                "updated: 2024-03-06T08:00:00.123\n"
                                                "pinned: true\n"
                                                "kind: task\n"
                                                "header_preset: magazine\n"
                                                "cover_image: cover.png\n"
                                                "subtitle: Sub\n"
                                                "author: \"By \\\"me\\\"\"\n"
                                                "abstract: Short\n"
                                                "drop_cap: true\n"
                                                "---\n"));
    m.headerPresetId = QStringLiteral("defaultStyle");
    m.coverImageId = QString();
    EXPECT_FALSE(m.toFrontmatter().contains(QLatin1String("header_preset")));
    EXPECT_FALSE(m.toFrontmatter().contains(QLatin1String("cover_image")));
}

// The title as YAML's double-quoted style reads it, strictly: every escape YAML defines and no
// other, no bare control character or line break; none for text that is not such a scalar.
std::optional<QString> readDoubleQuoted(const QString& scalar) {
    if (scalar.size() < 2 || scalar.front() != u'"' || scalar.back() != u'"') return std::nullopt;
    QString out;
    for (qsizetype i = 1; i + 1 < scalar.size(); ++i) {
        const QChar c = scalar[i];
        if (c == u'"' || c.unicode() < 0x20) return std::nullopt;
        if (c != u'\\') {
            out += c;
            continue;
        }
        if (++i >= scalar.size() - 1) return std::nullopt;  // a backslash before the closing quote
        const QChar e = scalar[i];
        static const QHash<QChar, QString> simple = {{u'0', QString(QChar(0))}, {u'a', "\a"}, {u'b', "\b"}, {u't', "\t"},
                                                     {u'n', "\n"}, {u'v', "\v"}, {u'f', "\f"}, {u'r', "\r"}, {u'e', "\x1b"},
                                                     {u' ', " "}, {u'"', "\""}, {u'/', "/"}, {u'\\', "\\"}};
        if (simple.contains(e)) {
            out += simple.value(e);
            continue;
        }
        const int digits = e == u'x' ? 2 : e == u'u' ? 4 : e == u'U' ? 8 : 0;
        if (digits == 0 || i + digits >= scalar.size()) return std::nullopt;
        bool ok = false;
        const uint code = scalar.mid(i + 1, digits).toUInt(&ok, 16);
        if (!ok) return std::nullopt;
        out += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
        i += digits;
    }
    return out;
}

// The front matter's title and first tag as a YAML reader reads them: the YAML library of
// python3 when there is one, else the strict reading of the double-quoted style above.
std::optional<std::pair<QString, QString>> readBack(const QString& frontMatter) {
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, json, yaml\n"
                                 "d = yaml.safe_load(sys.stdin.read().split('---\\n')[1])\n"
                                 "print(json.dumps([d['title'], d['tags'][0]]))\n")});
    if (python.waitForStarted()) {
        python.write(frontMatter.toUtf8());
        python.closeWriteChannel();
        python.waitForFinished();
        if (python.exitCode() == 0) {
            const QJsonArray pair = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
            if (pair.size() != 2 || !pair[0].isString() || !pair[1].isString()) return std::nullopt;
            return std::pair{pair[0].toString(), pair[1].toString()};
        }
        if (!python.readAllStandardError().contains("No module named")) return std::nullopt;  // the reader refused it
    }
    QString title, tag;
    for (const QString& line : frontMatter.split(u'\n')) {
        QString value;
        if (line.startsWith(QLatin1String("title: "))) value = line.mid(7);
        else if (line.startsWith(QLatin1String("  - ")) && tag.isNull()) value = line.mid(4);
        else continue;
        const std::optional<QString> read = value.startsWith(u'"') ? readDoubleQuoted(value) : std::optional<QString>(value);
        if (!read) return std::nullopt;
        (line.startsWith(QLatin1String("title")) ? title : tag) = *read;
    }
    return std::pair{title, tag};
}

TEST(ExportDocumentTest, FrontMatterValuesReadBackAsTheyWereByAYamlReader) {
    const QString cases[] = {
        QStringLiteral("Plain"),
        QStringLiteral("Notes C:\\new plan"),
        QStringLiteral("Path C:\\Users\\x"),
        QStringLiteral("Plan: Q3 #2"),
        QStringLiteral("say \"hi\" \\\" twice"),
        QStringLiteral("two\nlines\tand a tab"),
        QStringLiteral("- looks like a list"),
        QStringLiteral("[flow], {map}"),
        QStringLiteral("&anchor *alias !tag |pipe >fold"),
        QStringLiteral("'single' quotes"),
        QStringLiteral("true"),
        QStringLiteral("null"),
        QStringLiteral("007"),
        QStringLiteral("1e3"),
        QStringLiteral("~"),
        QStringLiteral(" leading and trailing "),
        QStringLiteral("%directive @at `tick"),
        QStringLiteral("中文标题：冒号"),
        QStringLiteral("bell\x07 and nul") + QChar(0) + QStringLiteral(" end"),
        QStringLiteral("separator") + QChar(0x2028) + QStringLiteral("next") + QChar(0x85),
        QStringLiteral("emoji 📝"),
    };
    for (const QString& value : cases) {
        ExportMetadata m = meta(value);
        m.tags = {value};
        const QString frontMatter = m.toFrontmatter();
        const std::optional<std::pair<QString, QString>> read = readBack(frontMatter);
        ASSERT_TRUE(read) << frontMatter.toStdString();
        EXPECT_EQ(read->first, value) << frontMatter.toStdString();
        EXPECT_EQ(read->second, value) << frontMatter.toStdString();
    }
    // Words a reader could take for something else stay plain only when they are plain text.
    EXPECT_EQ(escapeFrontmatter(QStringLiteral("Plain words 2024")), QStringLiteral("Plain words 2024"));
    EXPECT_EQ(escapeFrontmatter(QStringLiteral("yes")), QStringLiteral("\"yes\""));
}

}  // namespace
}  // namespace skerrow
