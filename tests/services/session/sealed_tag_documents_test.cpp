// What the tag assistant keeps of notes (suggestions with their evidence, the inference cache)
// on a real vault session with AI on (the AI stand-in): after a session every file of the vault
// folder is read and none holds a word of the notes; plain files an older version left are
// sealed and removed; a sealed file that does not open is kept aside, never replaced.

#include "ai_service_scope.h"
#include "config/s.h"
#include "core/tags/tag_service_v2.h"
#include "l10n/app_localizations.h"
#include "qstring_printer.h"
#include "services/session/note_catalogue.h"
#include "test_support.h"
#include "utils/json.h"
#include "vault_session_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace skerrow;
using test::AiStandIn;
using test::run;

namespace {

const QString kPassword = QStringLiteral("vault password 1");
// Words only the notes hold (and the assistant's proposals made of them); the vault's one tag,
// "Kingfisher", is the user's and stays in the tag graph.
const QList<QByteArray> kNoteWords = {"heronwatch", "saltmarsh", "dawn"};

// Every file under the folder that holds one of the words (any case), with the word.
QStringList filesHoldingNoteWords(const QString& folder) {
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            found << path + QStringLiteral(" (unreadable)");
            continue;
        }
        const QByteArray bytes = f.readAll().toLower();
        for (const QByteArray& word : kNoteWords)
            if (bytes.contains(word)) found << QDir(folder).relativeFilePath(path) + QStringLiteral(": ") + word;
    }
    return found;
}

class SealedTagDocumentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        S::setCurrent(std::make_unique<AppLocalizationsEn>());
        // The assistant's answer, as an OpenAI-compatible service gives it.
        const QByteArray reply =
            R"({"choices":[{"message":{"role":"assistant","content":"[{\"name\":\"heronwatch\",\"confidence\":0.9},{\"name\":\"saltmarsh birds\",\"confidence\":0.8}]"}}]})";
        standIn.keep(AiStandIn::answer(200, reply, QJsonObject{{"Content-Type", "application/json"}}));
    }
    void TearDown() override { S::setCurrent(nullptr); }

    // A session that makes notes, asks the assistant about each and counts the vault's tags.
    void sessionWithTheAssistant() {
        test::TestVaultSession session(dir.path(), kPassword);
        TagServiceV2& tags = session->tags();
        tags.bindLoadedGraph({TagNode::make(QStringLiteral("Kingfisher"), QStringLiteral("kingfisher"))});
        const QString body = QStringLiteral("The heronwatch ledger: a kingfisher over the saltmarsh at dawn, "
                                            "then the kingfisher again by the heronwatch hide.");
        NoteTagSets sets;
        for (int i = 0; i < 3; ++i) {
            const QString title = QStringLiteral("Heronwatch day %1").arg(i);
            const QString id = run(session->notes().create({title, body, {}, {}})).noteId;
            const QList<TagRecommendation> recs = run(tags.getRecommendations(body, {}, id, title));
            ASSERT_FALSE(recs.isEmpty());
            sets.push_back({id, {QStringLiteral("kingfisher"), QStringLiteral("saltmarsh-notes")}});
        }
        tags.inferHierarchyFromNotes(sets);
        suggested = tags.suggestionStore().noteCount();
        ASSERT_GT(suggested, 0);
        run(tags.flushSaves());
        run(tags.flushWrites());
        session.close();
    }
    QString file(const QString& name) const { return QDir(dir.path()).filePath(name); }

    AiStandIn standIn;
    test::AiServiceScope ai{standIn};
    test::TempDir dir;
    int suggested = 0;
};

TEST_F(SealedTagDocumentsTest, NoWordOfANoteLiesInClearAfterASessionWithAiOn) {
    ASSERT_NO_FATAL_FAILURE(sessionWithTheAssistant());
    ASSERT_GT(standIn.count(), 0);  // the AI was asked
    EXPECT_EQ(filesHoldingNoteWords(dir.path()), QStringList());
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("tag_suggestions.json"))));
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("tag_inference_cache.json"))));
    EXPECT_TRUE(QFileInfo(file(QStringLiteral("derived/tag_suggestions.enc.json"))).isFile());
    EXPECT_TRUE(QFileInfo(file(QStringLiteral("derived/tag_inference_cache.enc.json"))).isFile());

    // The next session reads them back whole.
    test::TestVaultSession again(dir.path(), kPassword);
    EXPECT_EQ(again->tags().suggestionStore().noteCount(), suggested);
    EXPECT_FALSE(again->tags().isDegraded(TagServiceV2::kSuggestionsKey));
    EXPECT_TRUE(again->tags().graph().exportInferenceCache().at("tag_counts").as_object().contains("kingfisher"));
}

TEST_F(SealedTagDocumentsTest, PlainFilesOfAnOlderVersionAreSealedThenRemoved) {
    ASSERT_NO_FATAL_FAILURE(sessionWithTheAssistant());
    // What an older version wrote: the same documents in clear beside the notes, one of them
    // also left beside its sealed file.
    QByteArray suggestions, cache;
    {
        test::TestVaultSession s(dir.path(), kPassword);
        suggestions = json::writeUtf8(s->tags().suggestionStore().toJson());
        cache = json::writeUtf8(s->tags().graph().exportInferenceCache());
        s.close();
    }
    ASSERT_TRUE(suggestions.toLower().contains("heronwatch"));
    ASSERT_TRUE(QFile::remove(file(QStringLiteral("derived/tag_suggestions.enc.json"))));
    test::writeFile(file(QStringLiteral("tag_suggestions.json")), suggestions);
    test::writeFile(file(QStringLiteral("tag_inference_cache.json")), cache);
    ASSERT_FALSE(filesHoldingNoteWords(dir.path()).isEmpty());

    {
        test::TestVaultSession s(dir.path(), kPassword);
        EXPECT_EQ(s->tags().suggestionStore().noteCount(), suggested);
        run(s->tags().flushWrites());
        s.close();
    }
    EXPECT_EQ(filesHoldingNoteWords(dir.path()), QStringList());
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("tag_suggestions.json"))));
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("tag_inference_cache.json"))));
    test::TestVaultSession after(dir.path(), kPassword);
    EXPECT_EQ(after->tags().suggestionStore().noteCount(), suggested);
}

TEST_F(SealedTagDocumentsTest, ASealedFileThatDoesNotOpenIsKeptAsideAndNeverReplaced) {
    ASSERT_NO_FATAL_FAILURE(sessionWithTheAssistant());
    const QString sealed = file(QStringLiteral("derived/tag_suggestions.enc.json"));
    QFile f(sealed);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    bytes[bytes.size() / 2] = bytes[bytes.size() / 2] == 'A' ? 'B' : 'A';  // one changed byte
    f.seek(0);
    f.write(bytes);
    f.close();

    test::TestVaultSession s(dir.path(), kPassword);
    TagServiceV2& tags = s->tags();
    EXPECT_TRUE(tags.isDegraded(TagServiceV2::kSuggestionsKey));
    EXPECT_EQ(tags.suggestionStore().noteCount(), 0);
    EXPECT_EQ(test::readFile(sealed + QStringLiteral(".damaged")), bytes);
    // A new suggestion is not saved over what could not be read.
    const QString id = run(s->notes().create({QStringLiteral("Other"), QStringLiteral("kingfisher"), {}, {}})).noteId;
    run(tags.getRecommendations(QStringLiteral("kingfisher kingfisher at the pond"), {}, id, QStringLiteral("Other")));
    run(tags.flushSaves());
    run(tags.flushWrites());
    EXPECT_EQ(test::readFile(sealed), bytes);
}

}  // namespace
