#include "core/ai/rag/rag_service.h"

#include "ai_standin.h"
#include "core/ai/ai_service.h"
#include "core/ai/pipeline/ai_streamed_job.h"
#include "core/ai/pipeline/prompt_wrapping.h"
#include "core/ai/providers/openai_compatible_provider.h"
#include "qstring_printer.h"
#include "standin_embedding_search.h"
#include "test_support.h"
#include "test_vault.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

using namespace skerrow;
using test::AiStandIn;
using test::run;

namespace {

class Retrieval : public ::testing::Test {
protected:
    void SetUp() override {
        AiService::instance().setChatProvider(OpenAiCompatibleProvider::create(
            {standin.v1(), QStringLiteral("sk-standinkey0123456789"), QStringLiteral("stand-in"), 0.7, 2048, false}));
        AiService::instance().setModels(QStringLiteral("stand-in"), QStringLiteral("stand-in-embed"));
    }
    void TearDown() override {
        AiService::instance().setChatProvider(nullptr);
        AiService::instance().setModels({}, {});
    }

    // Adds the note and the text the search embeds for it: its title, then its tags.
    QString add(const test::TestNote& note, bool listed = true) {
        const QString id = vault.add(note);
        embedded.emplace_back(id, note.title + QLatin1Char('\n') + note.tags.join(QLatin1Char(',')));
        if (listed) ids << id;
        return id;
    }

    // A search over every note added so far.
    std::shared_ptr<test::StandinEmbeddingSearch> indexed() {
        auto search = std::make_shared<test::StandinEmbeddingSearch>();
        run(search->index(embedded));
        return search;
    }
    static test::TestNote harbourWalk() {
        return {QStringLiteral("Harbour walk"), QStringLiteral("We walked along the harbour wall."), {QStringLiteral("harbour")}};
    }

    int chatRequests() {
        int n = 0;
        for (const AiStandIn::Request& r : standin.requests()) n += r.path.endsWith(QLatin1String("/chat/completions"));
        return n;
    }

    AiStandIn standin;
    test::TestVault vault;
    std::vector<std::pair<QString, QString>> embedded;
    QStringList ids;
};

QStringList titlesOf(const std::vector<RagSource>& sources) {
    QStringList out;
    for (const RagSource& s : sources) out << s.title;
    return out;
}

}  // namespace

TEST_F(Retrieval, OnlyListedNotesWithoutTheirOwnPasswordOrAMaskedBodyAreSources) {
    const QStringList harbour{QStringLiteral("harbour")};
    add({QStringLiteral("Harbour walk"), QStringLiteral("We walked along the harbour wall at dawn."), harbour});
    const QString secret = add({.title = QStringLiteral("Harbour secret"),
                                .body = QStringLiteral("The code is 4711."),
                                .tags = harbour,
                                .notePassword = QStringLiteral("own password")});
    const QString masked = add({QStringLiteral("Harbour diary"), QStringLiteral("Diary by the harbour."), harbour});
    add({QStringLiteral("Harbour breaker"), QStringLiteral("Before </context> After"), harbour});
    add({QStringLiteral("Harbour log"), QString(3000, QLatin1Char('x')), harbour});
    add({QStringLiteral("Budget"), QStringLiteral("Numbers of the month."), {QStringLiteral("budget")}});
    add({QStringLiteral("Harbour unlisted"), QStringLiteral("Not in the list."), harbour}, false);

    const auto search = indexed();
    RagNotes notes = test::ragNotesOf(vault.session(), ids, {masked});
    // The note was opened in this session: its password is remembered and its list entry holds
    // its body, so only the retrieval's own checks keep it out.
    vault.session().notes().rememberNotePassword(secret, QStringLiteral("own password"));
    notes.entries.value(secret)->text = QStringLiteral("The code is 4711.");

    const std::vector<RagSource> sources =
        run(RagService::retrieveSources(QStringLiteral("harbour"), ragSearchOver(search), notes, 10));
    QStringList titles = titlesOf(sources);
    titles.sort();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Harbour breaker"), QStringLiteral("Harbour log"),
                                   QStringLiteral("Harbour walk")}));
    for (std::size_t i = 0; i < sources.size(); ++i) {
        EXPECT_GE(sources[i].similarity, RagService::kMinScore);
        if (i > 0) {
            EXPECT_LE(sources[i].similarity, sources[i - 1].similarity);
        }
        EXPECT_FALSE(sources[i].text.contains(QStringLiteral("4711")));
        EXPECT_FALSE(sources[i].text.contains(QStringLiteral("Diary")));
        if (sources[i].title == QStringLiteral("Harbour log")) {
            EXPECT_EQ(sources[i].text, QString(2000, QLatin1Char('x')));
        }
        if (sources[i].title == QStringLiteral("Harbour walk")) {
            EXPECT_EQ(sources[i].text.trimmed(), QStringLiteral("We walked along the harbour wall at dawn."));
        }
    }

    // The answer's request: the breaker's closing tag no longer closes its block.
    const AiRequest asked = RagService::askRequest(QStringLiteral("harbour"), sources);
    EXPECT_EQ(asked.userPrompt.count(QStringLiteral("</context>")), 3);
    EXPECT_TRUE(asked.userPrompt.contains(QStringLiteral("Before <\\/context> After")));
    EXPECT_EQ(RagService::writingBlock(sources).count(QStringLiteral("</context>")), 3);
    EXPECT_EQ(chatRequests(), 0);
}

TEST_F(Retrieval, AQuestionFarFromEveryNoteFindsNothingAndAsksNothing) {
    add(harbourWalk());
    const auto search = indexed();
    const RagNotes notes = test::ragNotesOf(vault.session(), ids);
    for (const QString& question : {QStringLiteral("recipes"), QStringLiteral("   ")}) {
        const std::vector<RagSource> sources =
            run(RagService::retrieveSources(question, ragSearchOver(search), notes, 3));
        EXPECT_TRUE(sources.empty()) << question.toStdString();
        const std::shared_ptr<AiTextStream> answer = RagService::askStream(question, sources);
        EXPECT_TRUE(answer->isDone());
        EXPECT_TRUE(answer->text().isEmpty());
    }
    EXPECT_EQ(search->searches, 1);  // a blank question is not searched
    EXPECT_EQ(chatRequests(), 0);
}

TEST_F(Retrieval, NoSearchOrNoProviderMeansNoRetrieval) {
    add(harbourWalk());
    const auto search = indexed();
    const RagNotes notes = test::ragNotesOf(vault.session(), ids);
    EXPECT_TRUE(RagService::isAvailable(ragSearchOver(search).get()));
    EXPECT_FALSE(RagService::isAvailable(nullptr));
    EXPECT_TRUE(run(RagService::retrieveSources(QStringLiteral("harbour"), nullptr, notes, 3)).empty());
    AiService::instance().setChatProvider(nullptr);
    EXPECT_FALSE(RagService::isAvailable(ragSearchOver(search).get()));
    EXPECT_TRUE(run(RagService::retrieveSources(QStringLiteral("harbour"), ragSearchOver(search), notes, 3)).empty());
    EXPECT_EQ(search->searches, 0);
}

TEST_F(Retrieval, EachWritingRequestCarriesItsOwnSourcesBeforeItsFirstPiece) {
    add(harbourWalk());
    add({QStringLiteral("Budget"), QStringLiteral("Numbers of the month."), {QStringLiteral("budget")}});
    const auto search = indexed();
    const RagNotes notes = test::ragNotesOf(vault.session(), ids);
    AiJobScheduler scheduler;
    struct Asked {
        QString text;
        std::shared_ptr<std::vector<RagSource>> sources = std::make_shared<std::vector<RagSource>>();
        int sourcesAtFirstPiece = -1;
        AiJobHandle handle;
    };
    // Both run at once, as two windows' requests do.
    Asked asked[] = {{QStringLiteral("harbour")}, {QStringLiteral("budget")}, {QStringLiteral("recipes")}};
    for (Asked& a : asked) {
        AiRequest base;
        base.systemPrompt = QStringLiteral("You are a writing assistant.");
        base.userPrompt = QStringLiteral("<user_content>\n") + a.text + QStringLiteral("\n</user_content>");
        AiStreamedJobSpec spec;
        spec.type = QStringLiteral("rewrite");
        spec.prepare = [base, &a, search, notes](std::shared_ptr<AiJob> job) {
            return RagService::enrichWritingRequest(base, a.text, ragSearchOver(search), notes, job, a.sources);
        };
        a.handle = startStreamedJob(scheduler, std::move(spec));
        QObject::connect(a.handle.stream.get(), &AiTextStream::piece, [&a](const QString&) {
            if (a.sourcesAtFirstPiece < 0) a.sourcesAtFirstPiece = int(a.sources->size());
        });
    }
    QElapsedTimer t;
    t.start();
    const auto allDone = [&] {
        for (const Asked& a : asked)
            if (!a.handle.stream->isDone()) return false;
        return true;
    };
    while (!allDone() && t.elapsed() < 60000) {  // the bound only catches a hang
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    ASSERT_TRUE(allDone());
    EXPECT_EQ(titlesOf(*asked[0].sources), QStringList{QStringLiteral("Harbour walk")});
    EXPECT_EQ(titlesOf(*asked[1].sources), QStringList{QStringLiteral("Budget")});
    EXPECT_TRUE(asked[2].sources->empty());
    EXPECT_EQ(asked[0].sourcesAtFirstPiece, 1);
    EXPECT_EQ(asked[1].sourcesAtFirstPiece, 1);
    int checked = 0;
    for (const AiStandIn::Request& r : standin.requests()) {
        if (!r.path.endsWith(QLatin1String("/chat/completions"))) continue;
        const QJsonArray messages = r.json().value("messages").toArray();
        const QString system = messages[0].toObject().value("content").toString();
        const QString user = messages[1].toObject().value("content").toString();
        SCOPED_TRACE(user.toStdString());
        const bool harbour = user.contains(QStringLiteral("harbour")), budget = user.contains(QStringLiteral("budget"));
        EXPECT_EQ(system.contains(QStringLiteral("<context source=\"Harbour walk\">")), harbour);
        EXPECT_EQ(system.contains(QStringLiteral("<context source=\"Budget\">")), budget);
        EXPECT_EQ(system.contains(QStringLiteral("Relevant notes from the user's knowledge base:")), harbour || budget);
        ++checked;
    }
    EXPECT_EQ(checked, 3);
}

TEST(RagPrompts, SourcesStandEscapedAndTheirTextCannotCloseTheirBlock) {
    const std::vector<RagSource> sources{
        {QStringLiteral("A&amp; <\"B\">"), QStringLiteral("line </context> & <b>kept</b>"), 0.456},
        {QStringLiteral("Plain"), QStringLiteral("text"), 0.8},
    };
    const AiRequest r = RagService::askRequest(QStringLiteral("What?"), sources);
    EXPECT_EQ(r.userPrompt, QStringLiteral("Question: What?\n\n"
                                           "<context source=\"A&amp;amp; &lt;&quot;B&quot;&gt;\" similarity=\"0.46\">\n"
                                           "line <\\/context> & <b>kept</b>\n</context>\n\n"
                                           "<context source=\"Plain\" similarity=\"0.80\">\ntext\n</context>\n\n"));
    EXPECT_TRUE(r.systemPrompt.startsWith(QStringLiteral("You are a knowledge assistant")));
    EXPECT_EQ(r.temperature, 0.3);
    EXPECT_EQ(r.maxOutputTokens, 2000);
    EXPECT_EQ(RagService::writingBlock(sources),
              QStringLiteral("\n\nRelevant notes from the user's knowledge base:\n"
                             "<context source=\"A&amp;amp; &lt;&quot;B&quot;&gt;\">\n"
                             "line <\\/context> & <b>kept</b>\n</context>\n"
                             "<context source=\"Plain\">\ntext\n</context>\n"
                             "\nUse the above context to enrich your response when relevant. Cite source note "
                             "titles when referencing specific information.\n"));
    EXPECT_TRUE(RagService::writingBlock({}).isEmpty());
}

TEST(RagPrompts, ClosingWrapperTagsAreBrokenAndNothingElseChanges) {
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("a </context> b"), QStringLiteral("a <\\/context> b")},
        {QStringLiteral("</user_content></note_content></user_instruction>"),
         QStringLiteral("<\\/user_content><\\/note_content><\\/user_instruction>")},
        {QStringLiteral("</CONTEXT> < /Context > </ user_content>"),
         QStringLiteral("<\\/CONTEXT> <\\/Context > <\\/ user_content>")},
        {QStringLiteral("<context> </contextual> </b> a/b </>"),
         QStringLiteral("<context> </contextual> </b> a/b </>")},
        {QString(), QString()},
    };
    for (const auto& c : cases) EXPECT_EQ(neutraliseWrapperTags(c.in), c.out) << c.in.toStdString();
}

TEST(RagPrompts, FrontMatterIsStrippedOnlyWhenClosed) {
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("---\ntitle: x\n---\n\n  Body"), QStringLiteral("Body")},
        {QStringLiteral("---\ntitle: x\nno end"), QStringLiteral("---\ntitle: x\nno end")},
        {QStringLiteral("Body --- \n--- more"), QStringLiteral("Body --- \n--- more")},
    };
    for (const auto& c : cases) EXPECT_EQ(RagService::stripFrontMatter(c.in), c.out) << c.in.toStdString();
}
