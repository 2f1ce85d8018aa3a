// The Agent API's note routes over real HTTP on loopback, with the real token, a real vault
// session and the catalogue's writes: each route's answers (ok, bad JSON, wrong token, unknown
// id, oversized body), then the stored effect read back from the vault: a note made from
// Markdown, tags changed without inventing any, ids that decode to paths refused, and an
// append to a note open with unsaved typing keeping both texts.

#include "agent_api_fixture.h"

#include "core/tags/tag_service_v2.h"
#include "main/agent_api_note_store.h"
#include "raw_http_client.h"
#include "services/session/note_catalogue.h"
#include "services/session/open_notes.h"

#include <gtest/gtest.h>

namespace skerrow::test {
namespace {

const QString kToken = QString(64, QLatin1Char('4'));

json::Object parsed(const Answer& a) {
    if (a.body.isEmpty()) return {};
    return json::parseUtf8(a.body).as_object();
}

QStringList storedTexts(const json::Object& doc) {
    QStringList out;
    const json::Object& body = doc.at("doc").as_object();
    const json::Object& blocks = body.at("blocks").as_object();
    for (const auto& id : body.at("root").as_array()) {
        const json::Object& block = blocks.at(id.as_string()).as_object();
        if (const json::Object* content = json::optObject(block, "content"))
            out << json::stringOr(*content, "text", QString());
    }
    return out;
}

QCoro::Task<void> countRescan(int* rescans) {
    ++*rescans;
    co_return;
}

class AgentApiNoteRoutesTest : public AgentApiTest {
protected:
    void SetUp() override {
        AgentApiTest::SetUp();
        startApi();
    }
    void startApi() {
        ASSERT_NO_FATAL_FAILURE(startServer(kToken));
        controller_->setNoteStore(agentApiNoteStore(
            session_->shared(), [this](QString id) { reloaded_ << id; }, [this] { return countRescan(&rescans_); }));
        controller_->registerHandlers();
    }

    // declared: a Content-Length other than the body's (a body too large is refused before it is sent).
    Answer send(const QByteArray& method, const QByteArray& path, const QByteArray& body = {},
                const QString& token = kToken, std::optional<qint64> declared = {}) {
        QByteArray r = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server_.port()) +
                       "\r\nAuthorization: Bearer " + token.toUtf8() + "\r\n";
        if (!body.isEmpty() || declared || method == "POST" || method == "PATCH")
            r += "Content-Type: application/json\r\nContent-Length: " +
                 QByteArray::number(declared.value_or(body.size())) + "\r\n";
        r += "\r\n" + body;
        Client client(server_.port());
        client.send(r);
        const std::optional<Answer> a = client.answer();
        EXPECT_TRUE(a) << method.constData() << ' ' << path.constData();
        return a.value_or(Answer{});
    }
    QString createdId(const QByteArray& body) {
        const Answer a = send("POST", "/api/v1/notes", body);
        EXPECT_EQ(a.status, 201) << a.body.constData();
        return json::getString(parsed(a), "id");
    }
    std::optional<IndexRecord> record(const QString& id) const { return session().store().findRecord(id); }

    int rescans_ = 0;  // the window's note list read again
};

TEST_F(AgentApiNoteRoutesTest, EachRouteAnswersOkBadJsonWrongTokenUnknownIdAndOversizedBody) {
    const QString id = createdId(R"({"title":"Heron","content":"first words"})");
    ASSERT_FALSE(id.isEmpty());
    const QByteArray path = "/api/v1/notes/" + id.toUtf8();
    const qint64 oversized = AgentApiServer::maxRequestSize + 1;
    struct Case {
        QByteArray method, path, body;
        QString token;
        int status;
        const char* error;  // nullptr: no error member
        std::optional<qint64> declared;
    };
    const QString wrong = QString(64, QLatin1Char('9'));
    const std::vector<Case> cases = {
        {"GET", "/api/v1/notes", {}, kToken, 200, nullptr},
        {"GET", "/api/v1/notes", {}, wrong, 401, "Unauthorized"},
        {"GET", path, {}, kToken, 200, nullptr},
        {"GET", path, {}, wrong, 401, "Unauthorized"},
        {"GET", "/api/v1/notes/nosuchnote", {}, kToken, 404, "Not found"},
        {"POST", "/api/v1/notes", "{\"title\":", kToken, 400, nullptr},
        {"POST", "/api/v1/notes", "[1,2]", kToken, 400, "Request body must be a JSON object"},
        {"POST", "/api/v1/notes", R"({"title":7})", kToken, 500, nullptr},
        {"POST", "/api/v1/notes", "{}", wrong, 401, "Unauthorized"},
        {"POST", "/api/v1/notes", {}, kToken, 413, nullptr, oversized},
        {"PATCH", path, "{\"append\":", kToken, 400, nullptr},
        {"PATCH", path, R"({"title":"x"})", wrong, 401, "Unauthorized"},
        {"PATCH", "/api/v1/notes/nosuchnote", R"({"title":"x"})", kToken, 404, "Not found"},
        {"PATCH", path, {}, kToken, 413, nullptr, oversized},
        {"PATCH", path, R"({"content":"a","append":"b"})", kToken, 400,
         "content, append, prepend are mutually exclusive"},
        {"PATCH", path, R"({"content":null,"prepend":null})", kToken, 400,
         "content, append, prepend are mutually exclusive"},
        {"PATCH", path, R"({"tags":["a"],"removeTags":["b"]})", kToken, 400,
         "tags and addTags/removeTags are mutually exclusive"},
        {"DELETE", path, {}, wrong, 401, "Unauthorized"},
        {"DELETE", "/api/v1/notes/nosuchnote", {}, kToken, 404, "Not found"},
    };
    for (const Case& c : cases) {
        const Answer a = send(c.method, c.path, c.body, c.token, c.declared);
        const std::string what =
            c.method.toStdString() + ' ' + c.path.left(60).toStdString() + ' ' + c.body.left(40).toStdString();
        EXPECT_EQ(a.status, c.status) << what << " -> " << a.body.left(200).constData();
        if (c.error) {
            EXPECT_EQ(json::getString(parsed(a), "error"), QString::fromUtf8(c.error)) << what;
        } else if (a.status >= 400) {
            EXPECT_TRUE(parsed(a).contains("error")) << what;
        }
    }
    // Nothing refused above reached the note: its text and title are as created.
    EXPECT_EQ(storedTexts(onDisk(id)), QStringList{QStringLiteral("first words")});
    EXPECT_EQ(record(id)->title, QStringLiteral("Heron"));

    // The refused delete permission: nothing trashed.
    settings_.aiAgentApiAllowDelete = false;
    const Answer refused = send("DELETE", path);
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(json::getString(parsed(refused), "error"), QStringLiteral("Delete permission denied"));
    settings_.aiAgentApiAllowDelete = true;
    const Answer trashed = send("DELETE", path);
    EXPECT_EQ(trashed.status, 200) << trashed.body.constData();
    EXPECT_TRUE(record(id)->trashed);
    EXPECT_EQ(send("GET", path).status, 404);
}

TEST_F(AgentApiNoteRoutesTest, ANoteMadeFromMarkdownIsListedReadAndStoredWithItsTags) {
    const QString id = createdId(
        R"({"title":"Field <b>log</b>","content":"# Birds\n\nA heron at dawn.","tags":["birds","<i></i>","Wading"],"pinned":true})");
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(rescans_, 1);  // the window's list shows the new note at once

    const json::Object list = parsed(send("GET", "/api/v1/notes"));
    const json::Array& notes = list.at("notes").as_array();
    EXPECT_EQ(list.at("count").as_int64(), std::int64_t(notes.size()));
    const json::Object* mine = nullptr;
    for (const json::Value& n : notes)
        if (json::getString(n.as_object(), "id") == id) mine = &n.as_object();
    ASSERT_TRUE(mine);
    EXPECT_TRUE(json::isTrue(*mine, "pinned"));
    QStringList names;
    for (const json::Value& t : mine->at("tags").as_array()) names << json::getString(t.as_object(), "name");
    EXPECT_EQ(names, (QStringList{QStringLiteral("birds"), QStringLiteral("Wading")}));  // the empty name skipped

    const json::Object detail = parsed(send("GET", "/api/v1/notes/" + id.toUtf8()));
    EXPECT_EQ(detail.at("blocks").as_array().size(), 2u);
    EXPECT_TRUE(json::getString(detail, "markdown").contains(QStringLiteral("A heron at dawn.")));
    EXPECT_FALSE(json::isTrue(detail, "isEditing"));

    // The vault holds it: record and document.
    const std::optional<IndexRecord> r = record(id);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->title.contains(QStringLiteral("<b>")));
    EXPECT_TRUE(r->pinned);
    EXPECT_EQ(storedTexts(onDisk(id)), (QStringList{QStringLiteral("Birds"), QStringLiteral("A heron at dawn.")}));
}

TEST_F(AgentApiNoteRoutesTest, TagChangesRemoveOnlyKnownNamesAndCreateNone) {
    const QString id = createdId(R"({"title":"T","tags":["alpha","beta"]})");
    const QByteArray path = "/api/v1/notes/" + id.toUtf8();
    const Answer a = send("PATCH", path, R"({"addTags":["gamma"],"removeTags":["beta","nosuchtag"]})");
    ASSERT_EQ(a.status, 200) << a.body.constData();
    EXPECT_EQ(parsed(a).at("updatedFields").as_array(), (json::Array{"tags"}));
    EXPECT_FALSE(session().tags().findTagId(QStringLiteral("nosuchtag")));
    QStringList names;
    const QStringList tagIds = record(id)->tags;
    for (const QString& tagId : tagIds) names << session().tags().getTag(tagId)->name;
    EXPECT_EQ(names, (QStringList{QStringLiteral("alpha"), QStringLiteral("gamma")}));

    const Answer replaced = send("PATCH", path, R"({"tags":["delta"],"title":"Renamed","pinned":true})");
    ASSERT_EQ(replaced.status, 200) << replaced.body.constData();
    EXPECT_EQ(parsed(replaced).at("updatedFields").as_array(), (json::Array{"tags", "title", "pinned"}));
    EXPECT_EQ(record(id)->title, QStringLiteral("Renamed"));
    EXPECT_TRUE(record(id)->pinned);
    EXPECT_EQ(session().tags().getTag(record(id)->tags.value(0))->name, QStringLiteral("delta"));

    // An empty append changes nothing.
    const Answer nothing = send("PATCH", path, R"({"append":""})");
    EXPECT_EQ(parsed(nothing).at("updatedFields").as_array(), json::Array());
}

TEST_F(AgentApiNoteRoutesTest, IdsThatDecodeToPathsAreNotFoundAndTouchNothing) {
    const QString id = createdId(R"({"title":"Keep"})");
    const int before = int(session().store().records().size());
    const std::vector<QByteArray> bads = {QByteArray("..%2F..%2Fx"), QByteArray("..%2F") + id.toUtf8(),
                                          QByteArray("a%5Cb"), QByteArray("x%20y"), QByteArray(129, 'a')};
    const std::vector<QByteArray> methods = {"GET", "PATCH", "DELETE"};
    for (const QByteArray& bad : bads) {
        for (const QByteArray& method : methods) {
            const Answer a = send(method, "/api/v1/notes/" + bad, method == "PATCH" ? R"({"title":"x"})" : "");
            EXPECT_EQ(a.status, 404) << method.constData() << ' ' << bad.left(40).constData();
            EXPECT_EQ(json::getString(parsed(a), "error"), QStringLiteral("Not found"));
        }
    }
    EXPECT_EQ(int(session().store().records().size()), before);
    EXPECT_FALSE(record(id)->trashed);
    EXPECT_EQ(record(id)->title, QStringLiteral("Keep"));
}

TEST_F(AgentApiNoteRoutesTest, AnAppendToAnOpenNoteKeepsTheUnsavedTypingAndReloadsTheEditor) {
    const QString id = createdId(R"({"title":"Open","content":"saved line"})");
    const std::optional<IndexRecord> r = record(id);
    ASSERT_TRUE(r);
    auto entry = std::make_shared<NoteEntry>(NoteId(id), vault_,
                                             NoteMeta(r->title, false, NoteKind::journal, r->created, {}), QString());
    OpenNotes::Hold hold = session().openNotes().hold(NoteId(id), [&] { return entry; });
    ASSERT_TRUE(hold);
    // Typed in the editor: its save waits for the pause.
    notes::SaveRequest save;
    save.noteId = id;
    save.body = std::make_shared<const json::Object>(docMap({"saved line", "typed just now"}));
    save.entry = entry;
    session().notes().save(std::move(save));
    ASSERT_TRUE(notes().hasPendingPrimaryJson(id));

    const QByteArray path = "/api/v1/notes/" + id.toUtf8();
    const Answer a = send("PATCH", path, R"({"append":"from the agent"})");
    ASSERT_EQ(a.status, 200) << a.body.constData();
    EXPECT_EQ(parsed(a).at("updatedFields").as_array(), (json::Array{"append"}));
    EXPECT_EQ(storedTexts(onDisk(id)), (QStringList{QStringLiteral("saved line"), QStringLiteral("typed just now"),
                                                    QStringLiteral("from the agent")}));
    EXPECT_EQ(reloaded_, QStringList{id});

    // A full replace or a trash of the open note is refused, and changes nothing.
    const std::vector<std::pair<QByteArray, QByteArray>> refusals = {{"PATCH", R"({"content":"gone"})"},
                                                                     {"DELETE", {}}};
    for (const auto& [method, body] : refusals) {
        const Answer refused = send(method, path, body);
        EXPECT_EQ(refused.status, 409) << method.constData();
        const json::Object o = parsed(refused);
        EXPECT_EQ(json::getString(o, "error"), QStringLiteral("note_is_editing"));
        EXPECT_EQ(json::getString(o, "noteId"), id);
    }
    EXPECT_EQ(storedTexts(onDisk(id)).size(), 3);
    EXPECT_FALSE(record(id)->trashed);
}

TEST_F(AgentApiNoteRoutesTest, SearchFindsTitleAndTextBestFirstAndAnswersEmptyBeforeTheIndex) {
    createdId(R"({"title":"Alpha","content":"plain words"})");
    createdId(R"({"title":"Other","content":"an alpha in the text"})");
    // Not loaded at this session's start: nothing found, the query said back.
    const json::Object early = parsed(send("GET", "/api/v1/search?q=alpha"));
    EXPECT_EQ(early.at("count").as_int64(), 0);
    EXPECT_EQ(json::getString(early, "query"), QStringLiteral("alpha"));

    // A session whose derived index is loaded at its start.
    controller_.reset();
    closeSession();
    session_ = std::make_unique<TestVaultSession>(vault_, kVaultPassword);
    repo_ = (*session_)->storeShared();
    startApi();
    const Answer a = send("GET", "/api/v1/search?q=alpha");
    ASSERT_EQ(a.status, 200) << a.body.constData();
    const json::Object o = parsed(a);
    const json::Array& results = o.at("results").as_array();
    ASSERT_EQ(results.size(), 2u) << a.body.constData();
    EXPECT_EQ(json::getString(results[0].as_object(), "title"), QStringLiteral("Alpha"));  // the title match first
    EXPECT_TRUE(json::getString(results[1].as_object(), "snippet").contains(QStringLiteral("alpha in the text")));
    EXPECT_EQ(o.at("count").as_int64(), 2);

    const json::Object spaced = parsed(send("GET", "/api/v1/search?q=alpha+in%20the"));
    EXPECT_EQ(json::getString(spaced, "query"), QStringLiteral("alpha in the"));
    EXPECT_EQ(spaced.at("count").as_int64(), 1);
    EXPECT_EQ(parsed(send("GET", "/api/v1/search")).at("count").as_int64(), 0);

    // A link written over REST resolves by title (case and outer blanks ignored) and is a backlink.
    const QString alpha = json::getString(results[0].as_object(), "id");
    const QString source = createdId(R"({"title":"Source","content":"see [[ alpha ]] here"})");
    QString linked;
    const json::Object sourceDoc = onDisk(source);
    ASSERT_TRUE(json::optObject(sourceDoc, "doc")) << json::write(sourceDoc).toStdString();
    const json::Object& blocks = sourceDoc.at("doc").as_object().at("blocks").as_object();
    for (const auto& b : blocks) {
        const json::Object* content = json::optObject(b.value().as_object(), "content");
        const json::Array* spans = content ? json::optArray(*content, "spans") : nullptr;
        if (!spans) continue;
        for (const json::Value& span : *spans)
            if (const json::Object* data = json::optObject(span.as_object(), "data"))
                linked = json::stringOr(*data, "targetNoteId", linked);
    }
    EXPECT_EQ(linked, alpha);
    json::Object back;
    // The index takes a written note in after its pause, on the test clock.
    ASSERT_TRUE(settle([&] {
        clock_->advance(2000);
        const Answer answer = send("GET", "/api/v1/notes/" + alpha.toUtf8() + "/backlinks");
        back = parsed(answer);
        const json::Value* count = back.if_contains("count");
        return answer.status == 200 && count && count->as_int64() == 1;
    })) << json::write(back).toStdString();
    EXPECT_EQ(json::getString(back.at("backlinks").as_array()[0].as_object(), "noteId"), source);
    EXPECT_EQ(json::getString(back.at("backlinks").as_array()[0].as_object(), "noteTitle"), QStringLiteral("Source"));
    EXPECT_EQ(send("GET", "/api/v1/notes/..%2Fx/backlinks").status, 404);

    const Answer semantic = send("GET", "/api/v1/search/semantic?q=alpha");
    EXPECT_EQ(semantic.status, 503);
    EXPECT_EQ(json::getString(parsed(semantic), "error"), QStringLiteral("Semantic search requires RagService"));
    settings_.aiAgentApiAllowRead = false;
    EXPECT_EQ(send("GET", "/api/v1/search?q=alpha").status, 403);
}

}  // namespace
}  // namespace skerrow::test
