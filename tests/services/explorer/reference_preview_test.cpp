#include "services/explorer/reference_preview.h"

#include "config/s.h"
#include "qstring_printer.h"
#include "test_support.h"
#include "utils/errors.h"

#include <QHash>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::explorer;
using skerrow::test::run;

namespace {

json::Object document(std::initializer_list<std::pair<const char*, QString>> blocks) {
    json::Object doc;
    json::Array root;
    json::Object map;
    int i = 0;
    for (const auto& [type, text] : blocks) {
        const QString id = QStringLiteral("b%1").arg(i++);
        json::Object content;
        content[std::string(type) == "code" ? "code" : "text"] = json::str(text);
        json::Object b;
        b["type"] = type;
        b["content"] = std::move(content);
        map[id.toStdString()] = std::move(b);
        root.push_back(json::str(id));
    }
    doc["root"] = std::move(root);
    doc["blocks"] = std::move(map);
    json::Object primary;
    primary["doc"] = std::move(doc);
    return primary;
}

struct FakeVault {
    QHash<QString, Entry> entries;
    QHash<QString, json::Object> docs;
    QHash<QString, QString> plain;
    QHash<QString, QString> passwords;  // cached note passwords
    QHash<QString, QString> locks;      // note -> its note password

    ReferencePreview preview() {
        ReferencePreview::Sources s;
        s.resolve = [this](const QString& name) -> std::optional<QString> {
            for (const Entry& e : entries)
                if (e->meta.title.toLower() == name.trimmed().toLower()) return e->id();
            return std::nullopt;
        };
        s.entry = [this](const QString& id) { return entries.value(id); };
        s.readPrimaryJson = [this](QString id, std::optional<QString> pw) -> QCoro::Task<std::optional<json::Object>> {
            return read(id, pw);
        };
        s.readPlain = [this](QString id) { return readText(id); };
        s.cachedNotePassword = [this](const QString& id) -> std::optional<QString> {
            if (passwords.contains(id)) return passwords.value(id);
            return std::nullopt;
        };
        return ReferencePreview(s);
    }
    QCoro::Task<std::optional<json::Object>> read(QString id, std::optional<QString> pw) {
        if (locks.contains(id) && pw != locks.value(id)) throw StateError(QStringLiteral("NP_BAD_PASSWORD"));
        if (!docs.contains(id)) co_return std::nullopt;
        co_return docs.value(id);
    }
    QCoro::Task<QString> readText(QString id) {
        if (!plain.contains(id)) throw IoError(QStringLiteral("gone"));
        co_return plain.value(id);
    }
    void add(const QString& id, const QString& title, QStringList tags = {}, bool np = false) {
        NoteMetaOptions o;
        o.hasNp = np;
        entries.insert(id, std::make_shared<NoteEntry>(QStringLiteral("/v/notes/") + id + QStringLiteral(".md.enc"),
                                                       NoteMeta(title, false, NoteKind::note, 1, tags, o), kMaskedBody,
                                                       std::nullopt, true));
    }
};

}  // namespace

TEST(ReferencePreviewTest, ResolvesNamesAnchorsAndFallsBackThroughTheSources) {
    ScopedLocalization en(QStringLiteral("en"));
    FakeVault v;
    v.add("a", "Plan");
    v.docs.insert("a", document({{"paragraph", "intro"}, {"heading", " Goals "}, {"paragraph", "win"}}));
    v.add("old", "Old");
    v.plain.insert("old", QStringLiteral("---\ntitle: x\n---\nbody\n## Goals\nreach"));
    const ReferencePreview p = v.preview();
    EXPECT_EQ(run(p.query("Nobody")), std::nullopt);
    EXPECT_EQ(run(p.query("Plan")), QStringLiteral("intro\n Goals \nwin"));
    EXPECT_EQ(run(p.query("Plan#goals")), QStringLiteral(" Goals \nwin"));
    EXPECT_EQ(run(p.query("Plan#^goals")), QStringLiteral(" Goals \nwin"));
    // No document: the plain text, front matter dropped, from the heading line on.
    EXPECT_EQ(run(p.query("Old")), QStringLiteral("body\n## Goals\nreach"));
    EXPECT_EQ(run(p.query("Old#Goals")), QStringLiteral("## Goals\nreach"));
    // A reference starting with "#" is a name as a whole.
    EXPECT_EQ(run(p.query("#Plan")), std::nullopt);
}

TEST(ReferencePreviewTest, ProtectedNotesNeedTheirCachedPassword) {
    ScopedLocalization en(QStringLiteral("en"));
    FakeVault v;
    v.add("s", "Secret", {}, true);
    v.locks.insert("s", "pw");
    v.docs.insert("s", document({{"paragraph", "hidden words"}}));
    const ReferencePreview p = v.preview();
    EXPECT_EQ(run(p.query("Secret")), QStringLiteral("🔒 Note is encrypted, unlock to view"));
    v.passwords.insert("s", "wrong");
    EXPECT_EQ(run(p.query("Secret")), QStringLiteral("🔒 Note is encrypted, unlock to view"));
    v.passwords.insert("s", "pw");
    EXPECT_EQ(run(p.query("Secret")), QStringLiteral("hidden words"));
}

TEST(ReferencePreviewTest, LongTextIsCutAndTagsPrefixed) {
    FakeVault v;
    v.add("t", "Tagged", {"a", "b", "c", "d", "e", "f", "g"});
    v.plain.insert("t", QString(501, QLatin1Char('x')));
    const std::optional<QString> text = run(v.preview().query("Tagged"));
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, QStringLiteral("`#a` `#b` `#c` `#d` `#e`\n\n") + QString(500, QLatin1Char('x')) + QStringLiteral("..."));
}

TEST(ReferencePreviewTest, CreationDateGuess) {
    const QDateTime changed(QDate(2024, 2, 2), QTime(10, 0));
    const QDateTime modified(QDate(2024, 1, 1), QTime(9, 0));
    struct Case {
        const char* name;
        QDateTime expected;
    };
    const Case cases[] = {
        {"2023-07-04 trip.md", QDateTime(QDate(2023, 7, 4), QTime(0, 0))},
        {"log 20220315.md", QDateTime(QDate(2022, 3, 15), QTime(0, 0))},
        {"notes.md", modified},
        {"2023-13-45.md", modified},  // no such date
    };
    for (const Case& c : cases) EXPECT_EQ(inferCreatedFromFileName(c.name, changed, modified), c.expected) << c.name;
}
