// The Agent API's tag, reminder, batch, upload and link routes and the note change members
// beside content, over real HTTP on loopback with a real vault session: each answer, then the
// stored effect read back through the store (note documents, tag files, reminder files,
// attachments), the per-note audit, and the faults: a file name that climbs folders, a tag
// batch whose inner ensure dropped the request's save, removeTags creating tags, reminders that
// never reached the notification schedule.

#include "agent_api_fixture.h"

#include "services/agent_api/routes/agent_api_routes.h"
#include "core/tags/tag_service_v2.h"
#include "core/tags/tag_style.h"
#include "main/agent_api_note_store.h"
#include "ai_service_scope.h"
#include "core/derived/derived_service.h"
#include "raw_http_client.h"
#include "services/reminders/reminder_services.h"
#include "services/reminders/reminder_store.h"
#include "services/session/note_catalogue.h"
#include "services/session/open_notes.h"

#include <gtest/gtest.h>
#include <QSemaphore>
#include <QThreadPool>

#include <QDirIterator>

namespace skerrow::test {
namespace {

const QString kToken = QString(64, QLatin1Char('6'));

json::Object parsed(const Answer& a) {
    if (a.body.isEmpty()) return {};
    return json::parseUtf8(a.body).as_object();
}

QCoro::Task<void> noRescan() { co_return; }

class AgentApiRoutesTest : public AgentApiTest {
protected:
    void SetUp() override {
        AgentApiTest::SetUp();
        run(session().reminderServices().start(vault_, repo_));
        ASSERT_NO_FATAL_FAILURE(startServer(kToken));
        controller_->registerHandlers();
        const std::weak_ptr<VaultSession> weak = session_->shared();
        routes_ = AgentApiRoutes::make(
            *controller_, agentApiNoteStore(weak, [this](QString id) { reloaded_ << id; }, noRescan),
            agentApiTagWatch(weak),
            [weak]() -> DerivedService* {
                const auto s = weak.lock();
                return s ? &s->derived() : nullptr;
            });
        routes_.registerOn(server_);
        schedule().cancelPending();
    }
    void TearDown() override {
        routes_ = AgentApiRoutes();
        schedule().cancelPending();
        session().reminderServices().stop();
        AgentApiTest::TearDown();
    }
    TagServiceV2& tags() const { return session().tags(); }
    SystemNotificationScheduler& schedule() const { return session().reminderServices().systemNotifications(); }
    ReminderStore& reminders() const { return session().reminders(); }

    QByteArray request(const QByteArray& method, const QByteArray& path, const QByteArray& body = {}) const {
        QByteArray r = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server_.port()) +
                       "\r\nAuthorization: Bearer " + kToken.toUtf8() + "\r\n";
        if (!body.isEmpty() || method == "POST")
            r += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
        return r + "\r\n" + body;
    }
    // A stream opened: its client, to read from as the answer grows.
    std::unique_ptr<Client> open(const QByteArray& method, const QByteArray& path, const QByteArray& body = {}) {
        auto client = std::make_unique<Client>(server_.port());
        client->send(request(method, path, body));
        return client;
    }
    static bool grows(Client& c, const QByteArray& text) {
        return settle([&] {
            c.buffer += c.socket.readAll();
            return c.buffer.contains(text);
        });
    }
    Answer send(const QByteArray& method, const QByteArray& path, const QByteArray& body = {}) {
        QByteArray r = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server_.port()) +
                       "\r\nAuthorization: Bearer " + kToken.toUtf8() + "\r\n";
        if (!body.isEmpty() || method == "POST" || method == "PATCH")
            r += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
        r += "\r\n" + body;
        Client client(server_.port());
        client.send(r);
        const std::optional<Answer> a = client.answer();
        EXPECT_TRUE(a) << method.constData() << ' ' << path.constData();
        return a.value_or(Answer{});
    }
    json::Object ok(const QByteArray& method, const QByteArray& path, const QByteArray& body = {},
                    int status = 200) {
        const Answer a = send(method, path, body);
        EXPECT_EQ(a.status, status) << method.constData() << ' ' << path.constData() << ' ' << body.left(300).constData()
                                    << " -> " << a.body.constData();
        return parsed(a);
    }
    QString createdId(const QByteArray& body) { return json::getString(ok("POST", "/api/v1/notes", body, 201), "id"); }
    json::Object meta(const QString& id) { return onDisk(id).at("meta").as_object(); }
    std::optional<IndexRecord> record(const QString& id) const { return session().store().findRecord(id); }
    // The newest entry with an action (a route's own).
    std::optional<AuditLogEntry> lastAudit() {
        const QList<AuditLogEntry> all = server_.audit().entries();
        for (auto it = all.crbegin(); it != all.crend(); ++it)
            if (it->action) return *it;
        return std::nullopt;
    }
    QList<StandaloneReminder> linkedTo(const QString& id) const { return reminders().listByLinkedNote(id); }
    // A fresh tag service read from the vault's files: what a save left on disk.
    std::optional<TagNode> savedTag(const QString& name) const {
        TagServiceV2 fresh;
        run(fresh.loadForVault(vault_));
        const std::optional<QString> id = fresh.findTagId(name);
        return id ? fresh.getTag(*id) : std::nullopt;
    }

    AgentApiRoutes routes_;
};

TEST_F(AgentApiRoutesTest, ChangeMembersAreStoredAndNamedInTheirOrderAndAudited) {
    const QString id = createdId(R"({"title":"Plan"})");
    const QByteArray path = "/api/v1/notes/" + id.toUtf8();
    const json::Object a = ok("PATCH", path,
                              R"({"paperColor":"#FFEEDD","lineHeight":1.5,"fontFamily":"Serif","taskPriority":"high",
                                  "taskStatus":"open","dueDate":"2027-03-04T05:06:00","coverImageId":"cover.png",
                                  "dropCap":true,"subtitle":"<b>Sub</b> line","headerPreset":"classic","kind":"task"})");
    EXPECT_EQ(a.at("updatedFields").as_array(),
              (json::Array{"kind", "headerPreset", "subtitle", "dropCap", "coverImageId", "dueDate", "taskStatus",
                           "taskPriority", "styleOverride"}));
    const json::Object detail = ok("GET", path);
    EXPECT_EQ(json::getString(detail, "headerPreset"), QStringLiteral("classic"));
    EXPECT_EQ(json::getString(detail, "subtitle"), QStringLiteral("Sub line"));
    EXPECT_TRUE(json::isTrue(detail, "dropCap"));
    EXPECT_EQ(detail.at("dueDate").as_int64(), QDateTime(QDate(2027, 3, 4), QTime(5, 6)).toMSecsSinceEpoch());
    EXPECT_EQ(json::getString(detail, "taskStatus"), QStringLiteral("open"));
    EXPECT_EQ(json::getString(detail, "taskPriority"), QStringLiteral("high"));
    EXPECT_EQ(json::getString(detail, "kind"), QStringLiteral("task"));
    const json::Object m = meta(id);
    EXPECT_EQ(json::getString(m, "cover_image_id"), QStringLiteral("cover.png"));
    const json::Object& style = m.at("style_override").as_object();
    EXPECT_EQ(json::getString(style, "font_family"), QStringLiteral("Serif"));
    EXPECT_DOUBLE_EQ(style.at("line_height").to_number<double>(), 1.5);
    EXPECT_EQ(json::getString(style, "paper_color"), QStringLiteral("#FFEEDD"));

    const std::optional<AuditLogEntry> audited = lastAudit();
    ASSERT_TRUE(audited);
    EXPECT_EQ(audited->path, QStringLiteral("/notes/") + id);
    EXPECT_EQ(audited->noteId.value_or(QString()), id);
    EXPECT_EQ(audited->action.value_or(QString()), QStringLiteral("update"));

    // A due text that is no date clears the due time and is still named.
    EXPECT_EQ(ok("PATCH", path, R"({"dueDate":"soon"})").at("updatedFields").as_array(), (json::Array{"dueDate"}));
    EXPECT_TRUE(ok("GET", path).at("dueDate").is_null());
    // An unknown kind changes nothing, the other members included.
    const Answer bad = send("PATCH", path, R"({"kind":"poem","subtitle":"other"})");
    EXPECT_EQ(bad.status, 400);
    EXPECT_EQ(json::getString(meta(id), "subtitle"), QStringLiteral("Sub line"));
}

// Each call is one row of the activity list: the route's own with its note and action where
// the route writes one, else the server's plain entry.
TEST_F(AgentApiRoutesTest, EachCallIsAuditedOnce) {
    const QString id = createdId(R"({"title":"Audited"})");
    const QByteArray notePath = "/api/v1/notes/" + id.toUtf8();
    struct Case {
        QByteArray method, path, body;
        int status;
        QString auditedPath;
        std::optional<QString> noteId, action;
    };
    const Case cases[] = {
        {"POST", "/api/v1/notes", R"({"title":"Another"})", 201, QStringLiteral("/notes"), std::nullopt,
         QStringLiteral("create")},
        {"GET", notePath, {}, 200, QStringLiteral("/notes/") + id, id, std::nullopt},
        {"PATCH", notePath, R"({"taskStatus":"done"})", 200, QStringLiteral("/notes/") + id, id,
         QStringLiteral("update")},
        {"POST", "/api/v1/tags/ensure", R"({"tags":[{"name":"audited"}]})", 200, QStringLiteral("/tags/ensure"), std::nullopt,
         QStringLiteral("ensure_tags")},
        // Refused by the route before its own entry: the server's plain one stands.
        {"GET", "/api/v1/notes/no-such-note", {}, 404, QStringLiteral("/notes/no-such-note"), std::nullopt,
         std::nullopt},
        {"DELETE", notePath, {}, 200, QStringLiteral("/notes/") + id, id, QStringLiteral("delete")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.method + ' ' + c.path).constData());
        const int before = server_.audit().size();
        ok(c.method, c.path, c.body, c.status);
        const QList<AuditLogEntry> all = server_.audit().entries();
        ASSERT_EQ(all.size(), before + 1);
        const AuditLogEntry& row = all.back();
        EXPECT_EQ(row.method, QString::fromLatin1(c.method));
        EXPECT_EQ(row.path, c.auditedPath);
        EXPECT_EQ(row.status, c.status);
        if (c.noteId) {
            EXPECT_EQ(row.noteId.value_or(QString()), *c.noteId);
        }
        EXPECT_EQ(row.action, c.action);
    }
}

TEST_F(AgentApiRoutesTest, TaskFieldsOnAnOpenNoteKeepItsUnsavedTypingAndReloadIt) {
    const QString id = createdId(R"({"title":"Open task","content":"saved line"})");
    const std::optional<IndexRecord> r = session().store().findRecord(id);
    auto entry = std::make_shared<NoteEntry>(NoteId(id), vault_,
                                             NoteMeta(r->title, false, NoteKind::journal, r->created, {}), QString());
    OpenNotes::Hold hold = session().openNotes().hold(NoteId(id), [&] { return entry; });
    ASSERT_TRUE(hold);
    notes::SaveRequest save;
    save.noteId = id;
    save.body = std::make_shared<const json::Object>(docMap({"saved line", "typed just now"}));
    save.entry = entry;
    session().notes().save(std::move(save));
    ASSERT_TRUE(notes().hasPendingPrimaryJson(id));

    const json::Object a = ok("PATCH", "/api/v1/notes/" + id.toUtf8(), R"({"taskStatus":"done","subtitle":"Sub"})");
    EXPECT_EQ(a.at("updatedFields").as_array(), (json::Array{"subtitle", "taskStatus"}));
    EXPECT_EQ(textsOf(onDisk(id)), (QStringList{QStringLiteral("saved line"), QStringLiteral("typed just now")}));
    EXPECT_EQ(json::getString(meta(id), "subtitle"), QStringLiteral("Sub"));
    EXPECT_EQ(session().store().findRecord(id)->taskStatus().value_or(QString()), QStringLiteral("done"));
    EXPECT_EQ(reloaded_, QStringList{id});

    // The batch's task fields take the same way.
    reloaded_.clear();
    ok("POST", "/api/v1/batch",
       "{\"operations\":[{\"method\":\"PATCH\",\"path\":\"/notes/" + id.toUtf8() +
           "\",\"body\":{\"append\":\"from the batch\",\"taskPriority\":\"high\"}}]}");
    EXPECT_EQ(textsOf(onDisk(id)), (QStringList{QStringLiteral("saved line"), QStringLiteral("typed just now"),
                                                QStringLiteral("from the batch")}));
    EXPECT_EQ(session().store().findRecord(id)->taskPriority().value_or(QString()), QStringLiteral("high"));
    EXPECT_FALSE(reloaded_.isEmpty());
}

TEST_F(AgentApiRoutesTest, ANoteWithItsOwnPasswordIsListedButNeitherReadNorChanged) {
    const QString id = createdId(R"({"title":"Diary","content":"private words"})");
    notes::NotePasswordRequest lock;
    lock.noteId = id;
    lock.password = QStringLiteral("own pw 1");
    run(session().notes().setNotePassword(std::move(lock)));
    const QByteArray path = "/api/v1/notes/" + id.toUtf8();
    const QList<QString> filesBefore = repo_->listAttachmentNames(id);
    for (const auto& [method, at, body] : std::vector<std::tuple<QByteArray, QByteArray, QByteArray>>{
             {"GET", path, {}},
             {"PATCH", path, R"({"append":"more","subtitle":"x"})"},
             // An upload into it was taken while reads and changes were refused.
             {"POST", path + "/resources", R"({"data":"aGk=","filename":"planted.png"})"}}) {
        const Answer a = send(method, at, body);
        EXPECT_EQ(a.status, 403) << method.constData() << ' ' << at.constData();
        EXPECT_EQ(json::getString(parsed(a), "error"), QStringLiteral("Note is locked"));
        EXPECT_FALSE(a.body.contains("private words"));
    }
    EXPECT_EQ(repo_->listAttachmentNames(id), filesBefore);
    // The batch's change of it too (it answered 500 "Note password required").
    const json::Object batch = ok("POST", "/api/v1/batch",
                                  R"({"operations":[{"method":"PATCH","path":"/notes/)" + id.toUtf8() +
                                      R"(","body":{"append":"more"}}]})");
    const json::Object& result = batch.at("results").as_array()[0].as_object();
    EXPECT_EQ(result.at("status").as_int64(), 403);
    EXPECT_EQ(json::getString(result.at("body").as_object(), "error"), QStringLiteral("Note is locked"));
    EXPECT_TRUE(ok("GET", "/api/v1/notes").at("count").as_int64() >= 1);
    // Link resolution passes it by: nothing read, nothing written.
    EXPECT_EQ(ok("POST", "/api/v1/links/resolve", "{\"noteIds\":[\"" + id.toUtf8() + "\"]}").at("resolved").as_array().size(),
              0u);
}

TEST_F(AgentApiRoutesTest, ANoteReminderIsStoredScheduledMovedAndCleared) {
    const QString id = createdId(R"({"title":"Dentist"})");
    const QByteArray path = "/api/v1/notes/" + id.toUtf8();
    ok("PATCH", path, R"({"reminder":{"at":"2027-05-01T09:00:00"}})");
    ASSERT_EQ(linkedTo(id).size(), 1);
    const StandaloneReminder first = linkedTo(id).first();
    EXPECT_EQ(first.startAtMs, QDateTime(QDate(2027, 5, 1), QTime(9, 0)).toMSecsSinceEpoch());
    EXPECT_EQ(first.title, QStringLiteral("Dentist"));
    EXPECT_EQ(first.source, ReminderSource::linkedNote);
    EXPECT_TRUE(schedule().pendingReasons().contains(QStringLiteral("standalone_created")));
    schedule().cancelPending();

    // The same reminder moves (no second one), with its repeat.
    ok("PATCH", path, R"({"reminder":{"at":"2027-05-02 10:30","recurring":"weekly","recurringDays":"1,5"}})");
    ASSERT_EQ(linkedTo(id).size(), 1);
    EXPECT_EQ(linkedTo(id).first().id, first.id);
    EXPECT_EQ(linkedTo(id).first().recurringPattern.value_or(QString()), QStringLiteral("weekly"));
    EXPECT_TRUE(schedule().pendingReasons().contains(QStringLiteral("standalone_edited")));

    // Set and cleared in one request: named twice, none left, the file gone too.
    const json::Object both = ok("PATCH", path, R"({"reminder":{"at":"2027-06-01T08:00:00"},"clearReminder":true})");
    EXPECT_EQ(both.at("updatedFields").as_array(), (json::Array{"reminder", "reminder"}));
    EXPECT_TRUE(linkedTo(id).isEmpty());
    run(reminders().loadAll());
    EXPECT_TRUE(linkedTo(id).isEmpty());
}

TEST_F(AgentApiRoutesTest, UploadsKeepSafeNamesAndTheSizeCapAndReadBack) {
    const QString id = createdId(R"({"title":"Files"})");
    const QByteArray path = "/api/v1/notes/" + id.toUtf8() + "/resources";
    auto upload = [&](const QByteArray& bytes, const QByteArray& extra) {
        return send("POST", path, "{\"data\":\"" + bytes.toBase64() + "\"" + extra + "}");
    };
    struct Case {
        QByteArray extra;
        QString name;  // empty: a UUID name, ending as nameEnd says
        QString nameEnd;
    };
    const std::vector<Case> cases = {
        {R"(,"filename":"../../.x")", QStringLiteral("x"), {}},
        {R"(,"filename":"a/b\\c.txt")", QStringLiteral("abc.txt"), {}},
        {R"(,"filename":"报告 2027.pdf")", QStringLiteral("报告 2027.pdf"), {}},
        {R"(,"filename":"/..//")", {}, {}},
        {R"(,"mime":"image/png")", {}, QStringLiteral(".png")},
        {{}, {}, QStringLiteral(".bin")},
        {R"(,"mime":"IMAGE/PNG")", {}, QStringLiteral(".bin")},
    };
    for (const Case& c : cases) {
        const Answer a = upload("hello", c.extra);
        ASSERT_EQ(a.status, 201) << c.extra.constData() << " -> " << a.body.constData();
        const json::Object o = parsed(a);
        const QString name = json::getString(o, "resourceId");
        if (!c.name.isEmpty()) {
            EXPECT_EQ(name, c.name) << c.extra.constData();
        } else {
            EXPECT_GE(name.size(), 36) << c.extra.constData();
        }
        if (!c.nameEnd.isEmpty()) {
            EXPECT_TRUE(name.endsWith(c.nameEnd)) << name.toStdString();
        }
        EXPECT_FALSE(name.startsWith(QLatin1Char('.')));
        EXPECT_EQ(json::getString(o, "url"), QStringLiteral("att://") + QString::fromLatin1(QUrl::toPercentEncoding(name)));
        EXPECT_EQ(o.at("sizeBytes").as_int64(), 5);
        EXPECT_EQ(run(repo_->readAttachment(id, name)), QByteArray("hello")) << name.toStdString();
    }
    // Nothing was written beside the note's own attachment folder.
    EXPECT_FALSE(QFileInfo::exists(QDir(vault_).filePath(QStringLiteral("notes/x.enc"))));

    // The saved path is the vault's own, never where the vault lives on this machine.
    const QString savedPath = json::getString(parsed(upload("hello", R"(,"filename":"where.txt")")), "savedPath");
    EXPECT_FALSE(QDir::isAbsolutePath(savedPath)) << savedPath.toStdString();
    EXPECT_FALSE(savedPath.contains(vault_));
    EXPECT_TRUE(QFileInfo(QDir(vault_).filePath(savedPath)).isFile()) << savedPath.toStdString();

    const QByteArray cap(int(AgentApiNoteRoutes::maxResourceBytes), 'z');
    const Answer full = upload(cap, R"(,"filename":"full.bin")");
    EXPECT_EQ(full.status, 201) << full.body.left(200).constData();
    const Answer over = upload(cap + 'z', R"(,"filename":"over.bin")");
    EXPECT_EQ(over.status, 413);
    EXPECT_EQ(json::getString(parsed(over), "error"), QStringLiteral("Resource too large (max 10MB)"));
    EXPECT_FALSE(repo_->listAttachmentNames(id).contains(QStringLiteral("over.bin")));

    const std::vector<std::tuple<QByteArray, QByteArray, int, const char*>> refusals = {
        {path, "{}", 400, "data (base64) is required"},
        {path, R"({"data":"%%%not base64"})", 400, "Invalid base64 data"},
        {"/api/v1/notes/nosuchnote/resources", R"({"data":"aGk="})", 404, "Note not found"},
    };
    for (const auto& [p, body, status, error] : refusals) {
        const Answer a = send("POST", p, body);
        EXPECT_EQ(a.status, status) << body.constData();
        EXPECT_EQ(json::getString(parsed(a), "error"), QString::fromUtf8(error));
    }
}

// Create on, Modify off: an upload named like a file the note holds replaced it (the note's
// picture gone, no copy kept). It now gets a free name; with Modify on it replaces.
TEST_F(AgentApiRoutesTest, AnUploadReplacesAFileTheNoteHoldsOnlyWithModifyPermission) {
    const QString id = createdId(R"({"title":"Pictures"})");
    const QByteArray path = "/api/v1/notes/" + id.toUtf8() + "/resources";
    auto upload = [&](const QByteArray& bytes, const QString& name) {
        const Answer a = send("POST", path,
                              "{\"data\":\"" + bytes.toBase64() + "\",\"filename\":\"" + name.toUtf8() + "\"}");
        EXPECT_EQ(a.status, 201) << a.body.constData();
        return json::getString(parsed(a), "resourceId");
    };
    ASSERT_EQ(upload("original", QStringLiteral("photo.png")), QStringLiteral("photo.png"));
    const QString longName = QString(124, QLatin1Char('l')) + QStringLiteral(".png");
    ASSERT_EQ(upload("long", longName), longName);
    settings_.aiAgentApiAllowModify = false;
    struct Case {
        QString given, stored;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("photo.png"), QStringLiteral("photo-1.png")},
        {QStringLiteral("photo.png"), QStringLiteral("photo-2.png")},
        {QStringLiteral("PHOTO.png"), QStringLiteral("PHOTO-3.png")},  // one file where case does not count
        {QStringLiteral("photo-1.png"), QStringLiteral("photo-1-1.png")},
        {longName, QString(122, QLatin1Char('l')) + QStringLiteral("-1.png")},
        {QStringLiteral("fresh.png"), QStringLiteral("fresh.png")},
    };
    for (const Case& c : cases) {
        const QString stored = upload("copy of " + c.given.toUtf8(), c.given);
        EXPECT_EQ(stored, c.stored) << c.given.toStdString();
        EXPECT_LE(stored.size(), 128);
        EXPECT_EQ(run(repo_->readAttachment(id, stored)), "copy of " + c.given.toUtf8());
    }
    EXPECT_EQ(run(repo_->readAttachment(id, QStringLiteral("photo.png"))), QByteArray("original"));
    EXPECT_EQ(run(repo_->readAttachment(id, longName)), QByteArray("long"));

    // Two at once of one name: two files, neither lost.
    Client first(server_.port()), second(server_.port());
    for (Client* c : {&first, &second}) {
        const QByteArray body = R"({"data":")" + QByteArray("same time").toBase64() + R"(","filename":"twin.png"})";
        c->send(request("POST", path, body));
    }
    const QString a = json::getString(parsed(first.answer().value_or(Answer{})), "resourceId");
    const QString b = json::getString(parsed(second.answer().value_or(Answer{})), "resourceId");
    EXPECT_EQ(QSet<QString>({a, b}), QSet<QString>({QStringLiteral("twin.png"), QStringLiteral("twin-1.png")}));

    settings_.aiAgentApiAllowModify = true;
    EXPECT_EQ(upload("replaced", QStringLiteral("photo.png")), QStringLiteral("photo.png"));
    EXPECT_EQ(run(repo_->readAttachment(id, QStringLiteral("photo.png"))), QByteArray("replaced"));
}

TEST_F(AgentApiRoutesTest, EnsureFindsOrCreatesTagsWithParentsStylesAndWarnings) {
    const json::Object r = ok("POST", "/api/v1/tags/ensure", R"({"tags":[
        {"name":"Projects"},
        {"name":"Alpha","parents":["Projects"],"color":"Blue","description":"first","sortOrder":3.7},
        {"name":"   "},
        {},
        {"name":"Alpha","color":"#ABC123"},
        {"name":"Loop","parents":["Loop"]},
        {"name":"Plain","color":"nosuchcolour"},
        {"name":"Ghosty","variant":"ghost"}]})");
    const json::Array& results = r.at("results").as_array();
    ASSERT_EQ(results.size(), 6u) << json::write(r).toStdString();
    QStringList actions;
    for (const json::Value& v : results) actions << json::getString(v.as_object(), "action");
    EXPECT_EQ(actions, (QStringList{"created", "created", "existing", "created", "created", "created"}));
    EXPECT_EQ(json::getString(results[1].as_object(), "id"), json::getString(results[2].as_object(), "id"));
    EXPECT_EQ(r.at("created").as_int64(), 5);
    EXPECT_EQ(r.at("existing").as_int64(), 1);
    ASSERT_EQ(r.at("warnings").as_array().size(), 1u);
    EXPECT_TRUE(json::toQString(r.at("warnings").as_array()[0].as_string()).startsWith(QStringLiteral("Skipped parent \"Loop\" for \"Loop\": ")));

    const QString alpha = *tags().findTagId(QStringLiteral("Alpha"));
    const QString projects = *tags().findTagId(QStringLiteral("Projects"));
    EXPECT_EQ(tags().getTag(alpha)->parents, QStringList{projects});
    EXPECT_EQ(tags().getTag(alpha)->description.value_or(QString()), QStringLiteral("first"));
    EXPECT_EQ(tags().getTag(alpha)->sortOrder.value_or(0), 3);
    EXPECT_EQ(tags().getStyle(alpha).colorHex.value_or(QString()), QStringLiteral("#ABC123"));  // the later spec
    EXPECT_FALSE(tags().getStyle(*tags().findTagId(QStringLiteral("Plain"))).colorHex);
    EXPECT_EQ(tags().getStyle(*tags().findTagId(QStringLiteral("Ghosty"))).variant, PillVariant::ghost);
    // The batch of the ensure ended with its save: the files hold the tags and the hierarchy.
    const std::optional<TagNode> saved = savedTag(QStringLiteral("Alpha"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->parents, QStringList{projects});

    // The list: the forest with its roots.
    const json::Object list = ok("GET", "/api/v1/tags");
    EXPECT_EQ(list.at("count").as_int64(), std::int64_t(list.at("tags").as_array().size()));
    for (const json::Value& t : list.at("tags").as_array()) {
        const json::Object& o = t.as_object();
        if (json::getString(o, "id") != projects) continue;
        ASSERT_EQ(o.at("children").as_array().size(), 1u);
        EXPECT_EQ(json::getString(o.at("children").as_array()[0].as_object(), "name"), QStringLiteral("Alpha"));
    }
    bool projectsIsRoot = false, alphaIsRoot = false;
    for (const json::Value& t : list.at("roots").as_array()) {
        projectsIsRoot |= json::getString(t.as_object(), "id") == projects;
        alphaIsRoot |= json::getString(t.as_object(), "id") == alpha;
    }
    EXPECT_TRUE(projectsIsRoot);
    EXPECT_FALSE(alphaIsRoot);
    EXPECT_EQ(send("POST", "/api/v1/tags/ensure", R"({"tags":[7]})").status, 500);
}

TEST_F(AgentApiRoutesTest, TagUpdateAndDeleteKeepTheHierarchy) {
    ok("POST", "/api/v1/tags/ensure",
       R"({"tags":[{"name":"A"},{"name":"B"},{"name":"Mid","parents":["A","B"]},{"name":"Leaf","parents":["Mid"]}]})");
    const QString a = *tags().findTagId("A"), b = *tags().findTagId("B");
    const QString mid = *tags().findTagId("Mid"), leaf = *tags().findTagId("Leaf");
    const QByteArray midPath = "/api/v1/tags/" + mid.toUtf8();
    const QStringList midParents = tags().getTag(mid)->parents;
    ASSERT_EQ(midParents.size(), 2);
    EXPECT_TRUE(midParents.contains(a) && midParents.contains(b));

    ok("PATCH", midPath, R"({"color":"blue","sortOrder":5,"description":"d"})");
    EXPECT_EQ(tags().getStyle(mid).colorHex.value_or(QString()), QStringLiteral("blue"));  // stored as given
    EXPECT_EQ(tags().getTag(mid)->sortOrder.value_or(0), 5);
    ok("PATCH", midPath, R"({"sortOrder":null})");
    EXPECT_FALSE(tags().getTag(mid)->sortOrder);
    ok("PATCH", midPath, R"({"sortOrder":"7"})");
    EXPECT_FALSE(tags().getTag(mid)->sortOrder);
    ok("PATCH", midPath, R"({"name":"Middle <i>x</i>"})");
    EXPECT_EQ(tags().getTag(mid)->name, QStringLiteral("Middle x"));
    EXPECT_EQ(send("PATCH", "/api/v1/tags/nosuchtag", "{}").status, 404);

    const json::Object deleted = ok("DELETE", midPath);
    EXPECT_EQ(deleted.at("childrenReparented").as_int64(), 1);
    // Added in the deleted tag's order, each becoming the first: the last one leads.
    EXPECT_EQ(tags().getTag(leaf)->parents, (QStringList{midParents[1], midParents[0]}));
    EXPECT_FALSE(tags().getTag(mid)->isLive());
    EXPECT_EQ(send("DELETE", "/api/v1/tags/nosuchtag").status, 404);
    settings_.aiAgentApiAllowDelete = false;
    EXPECT_EQ(send("DELETE", "/api/v1/tags/" + leaf.toUtf8()).status, 403);
    EXPECT_TRUE(tags().getTag(leaf)->isLive());
}

TEST_F(AgentApiRoutesTest, RemovingUnknownTagNamesCreatesNoTag) {
    const QString id = createdId(R"({"title":"T","tags":["kept"]})");
    ok("PATCH", "/api/v1/notes/" + id.toUtf8(), R"({"removeTags":["never-made"]})");
    EXPECT_FALSE(tags().findTagId(QStringLiteral("never-made")));
    EXPECT_FALSE(savedTag(QStringLiteral("never-made")));
}

TEST_F(AgentApiRoutesTest, BatchStatusesStopOnErrorLimitsAndOneTagSave) {
    struct Case {
        const char* body;
        QList<json::Value> statuses;
    };
    const std::vector<Case> cases = {
        {R"({"operations":[]})", {}},
        {R"({"stopOnError":true,"operations":[
            {"id":"a","method":"POST","path":"/notes","body":{"title":"One"}},
            {"id":"b","method":"DELETE","path":"/notes/x"},
            {"id":"c","method":"POST","path":"/notes","body":{"title":"Two"}},
            {"id":"d","method":"POST","path":"/reminders","body":{"startAt":"2027-01-05"}}]})",
         {201, 400, "skipped", "skipped"}},
        {R"({"operations":[
            {"id":"a","method":"post","path":"/notes","body":{"title":7}},
            {"id":"b","method":"POST","path":"/notes"}]})",
         {500, 201}},
        {R"({"operations":[
            {"method":"POST","path":"/reminders","body":{}},
            {"method":"PATCH","path":"/notes/..%2Fx","body":{"append":"x"}}]})",
         {400, 404}},
    };
    for (const Case& c : cases) {
        const json::Object r = ok("POST", "/api/v1/batch", c.body);
        const json::Array& results = r.at("results").as_array();
        ASSERT_EQ(results.size(), std::size_t(c.statuses.size())) << c.body;
        for (int i = 0; i < c.statuses.size(); ++i)
            EXPECT_EQ(results[std::size_t(i)].as_object().at("status"), c.statuses[i]) << c.body << " #" << i;
    }
    const json::Object unsupported = ok("POST", "/api/v1/batch",
                                        R"({"operations":[{"id":"z","method":"delete","path":"/notes/abc"}]})");
    const json::Object& only = unsupported.at("results").as_array()[0].as_object();
    EXPECT_EQ(json::getString(only, "id"), QStringLiteral("z"));
    EXPECT_EQ(json::getString(only.at("body").as_object(), "error"),
              QStringLiteral("Unsupported batch operation: DELETE /notes/abc"));

    // 200 operations are taken; 201 are refused before any work.
    QByteArray many = R"({"operations":[)";
    for (int i = 0; i < 201; ++i) many += QByteArray(i ? "," : "") + R"({"method":"GET","path":"/nothing"})";
    const int before = int(session().store().records().size());
    const Answer refused = send("POST", "/api/v1/batch", many + "]}");
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(parsed(refused).at("maxOperations").as_int64(), 200);
    EXPECT_EQ(parsed(refused).at("requested").as_int64(), 201);
    many.truncate(many.lastIndexOf(",{"));
    EXPECT_EQ(ok("POST", "/api/v1/batch", many + "]}").at("results").as_array().size(), 200u);
    EXPECT_EQ(int(session().store().records().size()), before);

    // A tags/ensure between two creations: every tag of the three lands in the files.
    ok("POST", "/api/v1/batch", R"({"operations":[
        {"method":"POST","path":"/notes","body":{"title":"N1","tags":["first-tag"]}},
        {"method":"POST","path":"/tags/ensure","body":{"tags":[{"name":"Child","parents":["Parent"]}]}},
        {"method":"POST","path":"/notes","body":{"title":"N2","tags":["last-tag"]}}]})");
    for (const char* name : {"first-tag", "Child", "Parent", "last-tag"})
        EXPECT_TRUE(savedTag(QString::fromUtf8(name))) << name;
    EXPECT_EQ(savedTag(QStringLiteral("Child"))->parents, QStringList{*tags().findTagId(QStringLiteral("Parent"))});
    EXPECT_EQ(routes_.tags->batch()->depth(), 0);

    // The pure path refused as a whole when creating is not allowed.
    settings_.aiAgentApiAllowCreate = false;
    const int now = int(session().store().records().size());
    EXPECT_EQ(send("POST", "/api/v1/batch", R"({"operations":[{"method":"POST","path":"/notes"}]})").status, 403);
    EXPECT_EQ(int(session().store().records().size()), now);
}

namespace {

QByteArray names(const char* prefix, int count) {
    QByteArray out = "[";
    for (int i = 0; i < count; ++i) out += QByteArray(i ? "," : "") + '"' + prefix + QByteArray::number(i) + '"';
    return out + "]";
}

QByteArray numbers(int count) {
    QByteArray out = "[";
    for (int i = 0; i < count; ++i) out += QByteArray(i ? "," : "") + QByteArray::number(i);
    return out + "]";
}

}  // namespace

// One request once took the machine's memory (10,000 tags on a note; 20,000 alert offsets armed
// at every unlock): each list is capped, refused whole with 400 naming the member and its limit.
TEST_F(AgentApiRoutesTest, ListsOverTheirCapsAreRefusedWholeAndChangeNothing) {
    const QString id = createdId(R"({"title":"Capped","tags":["kept"]})");
    const QByteArray path = "/api/v1/notes/" + id.toUtf8();
    const QByteArray reminder = "/api/v1/reminders/" + json::getString(ok("POST", "/api/v1/reminders",
                                                                          R"({"startAt":"2027-02-03"})", 201),
                                                                       "id")
                                                           .toUtf8();
    QByteArray ensured = "[";
    for (int i = 0; i < 201; ++i) ensured += QByteArray(i ? "," : "") + R"({"name":"ensured)" + QByteArray::number(i) + "\"}";
    ensured += "]";
    struct Case {
        QByteArray method, path, body;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"POST", "/api/v1/notes", R"({"title":"Many","tags":)" + names("many", 10'000) + "}",
         "Too many tags: 10000 (max 200)"},
        {"POST", "/api/v1/notes", R"({"tags":)" + names("many", 201) + "}", "Too many tags: 201 (max 200)"},
        {"PATCH", path, R"({"tags":)" + names("many", 201) + "}", "Too many tags: 201 (max 200)"},
        {"PATCH", path, R"({"addTags":)" + names("many", 201) + "}", "Too many addTags: 201 (max 200)"},
        {"PATCH", path, R"({"removeTags":)" + names("kept", 201) + "}", "Too many removeTags: 201 (max 200)"},
        // The note holds one: 200 more would make 201.
        {"PATCH", path, R"({"addTags":)" + names("many", 200) + "}", "Too many tags: 201 (max 200)"},
        {"POST", "/api/v1/tags/ensure", R"({"tags":)" + ensured + "}", "Too many tags: 201 (max 200)"},
        {"POST", "/api/v1/tags/ensure", R"({"tags":[{"name":"ok"},{"name":"child","parents":)" + names("p", 17) + "}]}",
         "Too many parents: 17 (max 16)"},
        {"PATCH", "/api/v1/tags/kept", R"({"addParents":)" + names("p", 17) + "}", "Too many addParents: 17 (max 16)"},
        {"POST", "/api/v1/reminders", R"({"startAt":"2020-01-01","alertsBefore":)" + numbers(20'000) + "}",
         "Too many alertsBefore: 20000 (max 16)"},
        {"POST", "/api/v1/reminders", R"({"startAt":"2027-01-01","alertsBefore":)" + numbers(17) + "}",
         "Too many alertsBefore: 17 (max 16)"},
        {"POST", "/api/v1/reminders", R"({"startAt":"2027-01-01","alertsBefore":[1e30]})",
         "alertsBefore must be a list of whole minutes"},
        {"PATCH", reminder, R"({"alertsBefore":)" + numbers(17) + "}", "Too many alertsBefore: 17 (max 16)"},
    };
    const int notesBefore = int(session().store().records().size());
    const int tagsBefore = int(tags().allTags().size());
    const int remindersBefore = reminders().count();
    for (const Case& c : cases) {
        const Answer a = send(c.method, c.path, c.body);
        EXPECT_EQ(a.status, 400) << c.error << " -> " << a.body.left(200).constData();
        EXPECT_EQ(json::getString(parsed(a), "error"), QString::fromUtf8(c.error));
    }
    EXPECT_EQ(int(session().store().records().size()), notesBefore);
    EXPECT_EQ(int(tags().allTags().size()), tagsBefore);
    EXPECT_EQ(reminders().count(), remindersBefore);
    EXPECT_EQ(reminders().get(QString::fromUtf8(reminder.mid(18)))->alertsBefore, QList<int>{0});
    EXPECT_EQ(record(id)->tags.size(), 1);

    // Inside a batch the same caps answer the operation, and the rest goes on.
    const json::Object batch = ok("POST", "/api/v1/batch",
                                  R"({"operations":[{"method":"POST","path":"/notes","body":{"tags":)" +
                                      names("many", 201) + R"(}},{"method":"POST","path":"/notes","body":{"title":"Next"}}]})");
    const json::Array& results = batch.at("results").as_array();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].as_object().at("status").as_int64(), 400);
    EXPECT_EQ(json::getString(results[0].as_object().at("body").as_object(), "error"),
              QStringLiteral("Too many tags: 201 (max 200)"));
    EXPECT_EQ(results[1].as_object().at("status").as_int64(), 201);

    // At the caps: all taken and stored, the new tags saved.
    const QString full = createdId(R"({"title":"Full","tags":)" + names("full", 200) + "}");
    EXPECT_EQ(record(full)->tags.size(), 200);
    EXPECT_TRUE(savedTag(QStringLiteral("full0")));
    EXPECT_TRUE(savedTag(QStringLiteral("full199")));
    EXPECT_EQ(routes_.tags->batch()->depth(), 0);
    const json::Object sixteen =
        ok("POST", "/api/v1/reminders", R"({"startAt":"2027-01-01","alertsBefore":)" + numbers(16) + "}", 201);
    EXPECT_EQ(reminders().get(json::getString(sixteen, "id"))->alertsBefore.size(), 16);
}

// A body that does not read is the client's error (it answered 500): 400 for what cannot be
// read as a JSON object, 413 for a chunked body past the limit, and nothing changes.
TEST_F(AgentApiRoutesTest, BodiesThatDoNotReadAreRefusedAsTheClientsErrors) {
    const QString id = createdId(R"({"title":"Body"})");
    const QByteArray deep = QByteArray(100'000, '[') + QByteArray(100'000, ']');
    const QByteArray deepObject = R"({"title":)" + deep + "}";
    struct Body {
        const char* name;
        QByteArray bytes;
        const char* error;
    };
    const std::vector<Body> bodies = {
        {"too deep", deepObject, nullptr},
        {"not UTF-8", "{\"title\":\"\xC3\x28\"}", "Request body is not valid UTF-8"},
        {"an array", "[{\"title\":\"x\"}]", "Request body must be a JSON object"},
        {"not JSON", "{\"title\":", nullptr},
    };
    const std::vector<std::pair<QByteArray, QByteArray>> routes = {
        {"POST", "/api/v1/notes"},        {"PATCH", "/api/v1/notes/" + id.toUtf8()},
        {"POST", "/api/v1/tags/ensure"},  {"POST", "/api/v1/reminders"},
        {"POST", "/api/v1/batch"},        {"POST", "/api/v1/links/resolve"},
        {"POST", "/api/v1/notes/" + id.toUtf8() + "/resources"},
    };
    const int notesBefore = int(session().store().records().size());
    for (const auto& [method, path] : routes)
        for (const Body& b : bodies) {
            const Answer a = send(method, path, b.bytes);
            EXPECT_EQ(a.status, 400) << method.constData() << ' ' << path.constData() << ' ' << b.name;
            const QString error = json::getString(parsed(a), "error");
            if (b.error) {
                EXPECT_EQ(error, QString::fromUtf8(b.error)) << b.name;
            } else {
                EXPECT_FALSE(error.isEmpty()) << b.name;
            }
        }
    // Chunked, so nothing is declared: refused once the bytes pass 8 MiB, the connection closed.
    const QByteArray chunk(1 << 20, ' ');
    QByteArray chunks;
    for (int i = 0; i < 9; ++i) chunks += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    chunks += "0\r\n\r\n";
    for (const QByteArray& target : {QByteArray("/api/v1/notes"), QByteArray("/api/v1/tags/ensure")}) {
        Client client(server_.port());
        client.send("POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server_.port()) +
                    "\r\nAuthorization: Bearer " + kToken.toUtf8() +
                    "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks);
        const std::optional<Answer> a = client.answer();
        ASSERT_TRUE(a) << target.constData();
        EXPECT_EQ(a->status, 413) << target.constData();
        EXPECT_EQ(json::getString(parsed(*a), "error"), QStringLiteral("Request body exceeds limit (8192KB)"));
    }
    EXPECT_EQ(int(session().store().records().size()), notesBefore);
    EXPECT_EQ(record(id)->title, QStringLiteral("Body"));
}

namespace {

// Holds every thread of the pool until opened: work handed to a worker waits meanwhile.
class PoolGate {
public:
    PoolGate() : threads_(QThreadPool::globalInstance()->maxThreadCount()), state_(std::make_shared<State>()) {
        for (int i = 0; i < threads_; ++i)
            QThreadPool::globalInstance()->start([state = state_] {
                state->started.release();
                state->gate.acquire();
            });
        state_->started.acquire(threads_);
    }
    ~PoolGate() { open(); }
    void open() {
        if (open_) return;
        open_ = true;
        state_->gate.release(threads_);
    }

private:
    struct State {
        QSemaphore started;
        QSemaphore gate;
    };
    const int threads_;
    std::shared_ptr<State> state_;
    bool open_ = false;
};

QByteArray creations(int count, const char* extra = "") {
    QByteArray ops;
    for (int i = 0; i < count; ++i)
        ops += QByteArray(i ? "," : "") + R"({"id":"c)" + QByteArray::number(i) +
               R"(","method":"POST","path":"/notes","body":{"title":"Load )" + QByteArray::number(i) +
               R"(","content":"line )" + QByteArray::number(i) + "\"" + extra + "}}";
    return R"({"operations":[)" + ops + "]}";
}

}  // namespace

// Under load a batch of 200 creations answered 504 after 62 s with nothing to show: the creations
// now go through the bulk path, the window answers the status route while they are under way,
// and a batch past its time answers with what it did, the rest marked skipped.
TEST_F(AgentApiRoutesTest, ABatchCompletesOrAnswersWhatItDidAndTheStatusRouteAnswersMeanwhile) {
    const int before = int(session().store().records().size());
    Client batch(server_.port());
    {
        PoolGate gate;  // the batch's conversions and writes wait on the workers
        batch.send(request("POST", "/api/v1/batch", creations(200)));
        Client status(server_.port());
        status.send("GET /api/v1/status HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server_.port()) + "\r\n\r\n");
        const std::optional<Answer> s = status.answer();
        ASSERT_TRUE(s);
        EXPECT_EQ(s->status, 200);
        batch.buffer += batch.socket.readAll();
        EXPECT_TRUE(batch.buffer.isEmpty());  // still under way
    }
    const std::optional<Answer> done = batch.answer();
    ASSERT_TRUE(done);
    ASSERT_EQ(done->status, 200) << done->body.left(300).constData();
    const json::Object all = parsed(*done);
    const json::Array& results = all.at("results").as_array();
    ASSERT_EQ(results.size(), 200u);
    for (std::size_t i = 0; i < results.size(); ++i) {
        const json::Object& r = results[i].as_object();
        EXPECT_EQ(json::getString(r, "id"), QStringLiteral("c%1").arg(i));
        EXPECT_EQ(r.at("status").as_int64(), 201) << i;
    }
    EXPECT_FALSE(all.contains("timedOut"));
    EXPECT_EQ(int(session().store().records().size()), before + 200);
    const QString last = json::getString(results[199].as_object().at("body").as_object(), "id");
    EXPECT_EQ(record(last)->title, QStringLiteral("Load 199"));
    // A pin reaches the record the list reads, as with one creation.
    const json::Object pinnedBatch =
        ok("POST", "/api/v1/batch", R"({"operations":[{"method":"POST","path":"/notes","body":{"title":"Pinned","pinned":true}},
                                                       {"method":"POST","path":"/notes","body":{"title":"Plain"}}]})");
    const json::Array& pins = pinnedBatch.at("results").as_array();
    EXPECT_TRUE(record(json::getString(pins[0].as_object().at("body").as_object(), "id"))->pinned);
    EXPECT_FALSE(record(json::getString(pins[1].as_object().at("body").as_object(), "id"))->pinned);
    EXPECT_EQ(textsOf(onDisk(last)), QStringList{QStringLiteral("line 199")});

    // Out of time after the first group or operation: what was done, then the rest skipped.
    routes_.batch->setTimeBudgetMs(0);
    struct Case {
        QByteArray body;
        std::size_t done;
    };
    const std::vector<Case> cases = {
        {creations(60), std::size_t(AgentApiBatchRoute::createGroup)},
        {R"({"operations":[{"method":"POST","path":"/reminders","body":{"startAt":"2027-01-05"}},
                           {"method":"POST","path":"/notes","body":{"title":"never"}}]})", 1},
    };
    for (const Case& c : cases) {
        const int count = int(session().store().records().size());
        const json::Object cut = ok("POST", "/api/v1/batch", c.body);
        const json::Array& rs = cut.at("results").as_array();
        EXPECT_TRUE(json::isTrue(cut, "timedOut"));
        for (std::size_t i = 0; i < rs.size(); ++i) {
            const json::Object& r = rs[i].as_object();
            if (i < c.done) {
                EXPECT_EQ(r.at("status").as_int64(), 201) << i;
            } else {
                EXPECT_EQ(r.at("status"), "skipped") << i;
                EXPECT_EQ(json::getString(r.at("body").as_object(), "error"), QStringLiteral("Batch time limit reached"));
            }
        }
        const int notesMade = c.done == 1 ? 0 : int(c.done);
        EXPECT_EQ(int(session().store().records().size()), count + notesMade);
    }
}

TEST_F(AgentApiRoutesTest, BatchChangesContentFirstWinsAndRefusesReplacingAnOpenNote) {
    const QString id = createdId(R"({"title":"Open","content":"old"})");
    const QByteArray body = "{\"operations\":[{\"method\":\"PATCH\",\"path\":\"/notes/" + id.toUtf8() +
                            "\",\"body\":{\"content\":\"new\",\"append\":\"more\",\"taskStatus\":\"done\"}}]}";
    ok("POST", "/api/v1/batch", body);
    EXPECT_EQ(textsOf(onDisk(id)), QStringList{QStringLiteral("new")});
    EXPECT_EQ(json::getString(ok("GET", "/api/v1/notes/" + id.toUtf8()), "taskStatus"), QStringLiteral("done"));

    const std::optional<IndexRecord> r = session().store().findRecord(id);
    auto entry = std::make_shared<NoteEntry>(NoteId(id), vault_,
                                             NoteMeta(r->title, false, NoteKind::journal, r->created, {}), QString());
    OpenNotes::Hold hold = session().openNotes().hold(NoteId(id), [&] { return entry; });
    ASSERT_TRUE(hold);
    const json::Object answer = ok("POST", "/api/v1/batch", body);
    EXPECT_EQ(answer.at("results").as_array()[0].as_object().at("status").as_int64(), 409);
    EXPECT_EQ(textsOf(onDisk(id)), QStringList{QStringLiteral("new")});
}

TEST_F(AgentApiRoutesTest, LinksResolveByTitleDryRunWritesNothing) {
    const QString source = createdId(R"({"title":"Source","content":"see [[Target]] and [[Nowhere]]"})");
    const QString plain = createdId(R"({"title":"Plain","content":"no links"})");
    const QString target = createdId(R"({"title":"  target "})");
    const QByteArray before = json::writeUtf8(onDisk(source));

    const QByteArray ids = "{\"noteIds\":[\"" + source.toUtf8() + "\",\"" + plain.toUtf8() + "\"]";
    const json::Object dry = ok("POST", "/api/v1/links/resolve", ids + ",\"dryRun\":true}");
    EXPECT_EQ(dry.at("totalResolved").as_int64(), 1);
    EXPECT_EQ(dry.at("totalUnresolved").as_int64(), 1);
    ASSERT_EQ(dry.at("resolved").as_array().size(), 1u);  // the note without links has no entry
    const json::Array& links = dry.at("resolved").as_array()[0].as_object().at("links").as_array();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(json::getString(links[0].as_object(), "status"), QStringLiteral("resolved"));
    EXPECT_EQ(json::getString(links[0].as_object(), "targetNoteId"), target);
    EXPECT_TRUE(links[1].as_object().at("targetNoteId").is_null());
    EXPECT_EQ(json::writeUtf8(onDisk(source)), before);

    ok("POST", "/api/v1/links/resolve", ids + "}");
    EXPECT_TRUE(json::writeUtf8(onDisk(source)).contains(target.toUtf8()));
    const json::Object again = ok("POST", "/api/v1/links/resolve", ids + "}");
    EXPECT_EQ(json::getString(again.at("resolved").as_array()[0].as_object().at("links").as_array()[0].as_object(),
                              "status"),
              QStringLiteral("already_resolved"));
    EXPECT_EQ(again.at("totalResolved").as_int64(), 0);

    const json::Object none = ok("POST", "/api/v1/links/resolve", "{\"noteIds\":[\"" + plain.toUtf8() + "\"]}");
    EXPECT_EQ(none.at("resolved").as_array().size(), 0u);
    EXPECT_EQ(send("POST", "/api/v1/links/resolve", R"({"noteIds":[1]})").status, 500);
}

TEST_F(AgentApiRoutesTest, RemindersAreCreatedChangedDeletedAndScheduled) {
    struct Create {
        QByteArray body;
        int status;
        const char* error;
    };
    const std::vector<Create> refusals = {
        {"{}", 400, "startAt is required"},
        {R"({"startAt":null})", 400, "startAt is required"},
        {R"({"startAt":"someday"})", 400, "Invalid startAt format"},
        {R"({"startAt":"2027-01-01","isAllDay":"yes"})", 500, nullptr},
    };
    for (const Create& c : refusals) {
        const Answer a = send("POST", "/api/v1/reminders", c.body);
        EXPECT_EQ(a.status, c.status) << c.body.constData();
        if (c.error) {
            EXPECT_EQ(json::getString(parsed(a), "error"), QString::fromUtf8(c.error));
        }
    }
    EXPECT_EQ(reminders().count(), 0);
    EXPECT_FALSE(schedule().rebuildPending());

    const json::Object made = ok("POST", "/api/v1/reminders",
                                 R"({"startAt":"2027-02-03","title":"<b>Call</b>","linkedNoteId":"ghost"})", 201);
    EXPECT_EQ(json::getString(made, "title"), QStringLiteral("Call"));
    const QString id = json::getString(made, "id");
    std::optional<StandaloneReminder> r = reminders().get(id);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->startAtMs, QDate(2027, 2, 3).startOfDay().toMSecsSinceEpoch());
    EXPECT_EQ(r->alertsBefore, QList<int>{0});
    EXPECT_FALSE(r->linkedNoteTitleSnapshot);
    EXPECT_EQ(r->source, ReminderSource::linkedNote);
    EXPECT_TRUE(schedule().pendingReasons().contains(QStringLiteral("standalone_created")));
    const json::Object noAlerts =
        ok("POST", "/api/v1/reminders", R"({"startAt":"2027-02-04T10:00:00Z","alertsBefore":[]})", 201);
    EXPECT_TRUE(reminders().get(json::getString(noAlerts, "id"))->alertsBefore.isEmpty());

    const QByteArray path = "/api/v1/reminders/" + id.toUtf8();
    ok("PATCH", path, R"({"status":"completed","endAt":"2027-02-03T12:00:00","description":"d"})");
    ok("PATCH", path, R"({"status":"active","endAt":"never","description":null})");
    r = reminders().get(id);
    EXPECT_EQ(r->status, ReminderStatus::active);
    EXPECT_TRUE(r->completedAtMs);
    EXPECT_FALSE(r->endAtMs);
    EXPECT_EQ(r->description.value_or(QString()), QStringLiteral("d"));
    EXPECT_EQ(send("PATCH", path, R"({"isAllDay":"yes"})").status, 500);
    EXPECT_FALSE(reminders().get(id)->isAllDay);

    const json::Object list = ok("GET", "/api/v1/reminders");
    EXPECT_EQ(list.at("count").as_int64(), 2);
    const json::Object& shown = list.at("reminders").as_array()[0].as_object();
    EXPECT_EQ(json::getString(shown, "startAt"), QStringLiteral("2027-02-03T00:00:00.000"));
    EXPECT_FALSE(shown.contains("endAt"));

    ok("DELETE", path);
    EXPECT_FALSE(reminders().get(id));
    run(reminders().loadAll());
    EXPECT_FALSE(reminders().get(id));
    EXPECT_EQ(send("DELETE", path).status, 404);
    EXPECT_EQ(send("PATCH", path, "{}").status, 404);

    // No store bound: the list is empty, writes are refused.
    session().reminderServices().stop();
    EXPECT_EQ(ok("GET", "/api/v1/reminders").at("count").as_int64(), 0);
    EXPECT_EQ(send("POST", "/api/v1/reminders", R"({"startAt":"2027-01-01"})").status, 503);
}

TEST_F(AgentApiRoutesTest, EventStreamsFilterBeatAndEndWithTheVault) {
    settings_.aiAgentApiAllowRead = false;
    const Answer refused = send("GET", "/api/v1/events");
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(parsed(refused), (json::Object{{"error", "Read permission denied"}, {"status", 403}}));
    settings_.aiAgentApiAllowRead = true;

    std::unique_ptr<Client> all = open("GET", "/api/v1/events");
    ASSERT_TRUE(grows(*all, "event: connected\ndata: {"));
    EXPECT_TRUE(all->buffer.contains(R"("filters":null)"));
    EXPECT_TRUE(all->buffer.contains("text/event-stream"));
    // One "Connection" line (the stream's own came beside the server's).
    const QByteArray head = all->buffer.left(all->buffer.indexOf("\r\n\r\n")).toLower();
    EXPECT_EQ(head.count("\r\nconnection:"), 1) << head.constData();
    EXPECT_TRUE(head.contains("\r\nconnection: keep-alive")) << head.constData();
    std::unique_ptr<Client> some = open("GET", "/api/v1/events?filter=note_updated,%20tags_changed");
    ASSERT_TRUE(settle([&] { return routes_.events->openStreams() == 2; }));

    // The vault's own event objects: what the derived index and the tag service announce.
    DerivedIndexEvents& index = session().derived().updates();
    index.post(DerivedIndexEvent::rebuildStarted);
    index.post(DerivedIndexEvent::rebuildCompleted(3));
    index.post(DerivedIndexEvent::noteRemoved(QStringLiteral("gone-note")));
    tags().notifyTagsChanged(TagsChangedEvent{QStringLiteral("tagged-note"), QStringLiteral("h1"), QStringLiteral("h2"),
                                              clock_->nowMs()});
    ASSERT_TRUE(grows(*all, "event: tags_changed\ndata: {")) << all->buffer.constData();
    ASSERT_TRUE(grows(*some, "event: tags_changed\ndata: {")) << some->buffer.constData();
    EXPECT_TRUE(all->buffer.contains("event: rebuild_started\ndata: {"));
    EXPECT_LT(all->buffer.indexOf("rebuild_started"), all->buffer.indexOf("rebuild_completed"));
    EXPECT_TRUE(all->buffer.contains(R"("count":3)"));
    EXPECT_TRUE(all->buffer.contains(R"("noteId":"gone-note")"));
    EXPECT_TRUE(some->buffer.contains(R"("oldHash":"h1","newHash":"h2")"));
    // Heartbeats come on the clock, to filtered streams too.
    clock_->advance(AgentApiEventStream::heartbeatMs);
    ASSERT_TRUE(grows(*some, ": heartbeat\n\n"));
    ASSERT_TRUE(grows(*all, ": heartbeat\n\n"));
    EXPECT_FALSE(some->buffer.contains("event: connected"));
    EXPECT_FALSE(some->buffer.contains("rebuild"));
    EXPECT_FALSE(some->buffer.contains("gone-note"));

    // Eight at most; a client that goes frees its place and is audited.
    std::vector<std::unique_ptr<Client>> more;
    for (int i = 0; i < 6; ++i) more.push_back(open("GET", "/api/v1/events"));
    ASSERT_TRUE(settle([&] { return routes_.events->openStreams() == 8; }));
    const Answer ninth = send("GET", "/api/v1/events");
    EXPECT_EQ(ninth.status, 503);
    EXPECT_EQ(json::getString(parsed(ninth), "error"), QStringLiteral("Too many event streams"));
    some->socket.disconnectFromHost();
    ASSERT_TRUE(settle([&] { return routes_.events->openStreams() == 7; }));
    EXPECT_EQ(lastAudit()->action.value_or(QString()), QStringLiteral("sse_stream"));

    // The vault closing ends every stream and its heartbeat.
    routes_.dispose();
    EXPECT_EQ(routes_.events->openStreams(), 0);
    ASSERT_TRUE(grows(*all, "0\r\n\r\n"));
    const qsizetype before = all->buffer.size();
    clock_->advance(AgentApiEventStream::heartbeatMs * 2);
    drain();
    all->buffer += all->socket.readAll();
    EXPECT_EQ(all->buffer.size(), before);
}

QByteArray openAiPiece(const QString& content) {
    return "data: " + json::writeUtf8(json::Object{{"choices", json::Array{json::Object{{"index", 0}, {"delta", json::Object{{"content", json::str(content)}}}}}}}) +
           "\n\n";
}

TEST_F(AgentApiRoutesTest, AiChatStreamsAnswersJsonAndPassesProviderErrors) {
    EXPECT_EQ(send("POST", "/api/v1/ai/chat", R"({"userPrompt":"hi"})").status, 503);  // no provider yet
    AiStandIn standIn;
    AiServiceScope scope(standIn);
    const Answer empty = send("POST", "/api/v1/ai/chat", R"({"userPrompt":""})");
    EXPECT_EQ(empty.status, 400);
    EXPECT_EQ(json::getString(parsed(empty), "error"), QStringLiteral("userPrompt is required"));

    standIn.queue(AiStandIn::chunked(200, {openAiPiece("Hel") + openAiPiece("lo"), "data: [DONE]\n\n"},
                                     QJsonObject{{"Content-Type", "text/event-stream"}}));
    std::unique_ptr<Client> streamed =
        open("POST", "/api/v1/ai/chat",
             R"({"userPrompt":"greet","systemPrompt":"be brief","history":[{"role":"user","content":"earlier"}]})");
    ASSERT_TRUE(grows(*streamed, "event: done\ndata: {\"finished\":true}\n\n"));
    EXPECT_TRUE(streamed->buffer.contains(R"(event: token)"));
    QString text;
    for (const QByteArray& line : streamed->buffer.split('\n'))
        if (line.startsWith("data: {\"content\"")) text += json::getString(json::parseUtf8(line.mid(6)).as_object(), "content");
    EXPECT_EQ(text, QStringLiteral("Hello"));
    ASSERT_FALSE(standIn.requests().isEmpty());
    EXPECT_EQ(standIn.requests().last().systemPrompt(), QStringLiteral("be brief"));
    EXPECT_EQ(lastAudit()->action.value_or(QString()), QStringLiteral("ai_chat_stream"));

    standIn.queue(AiStandIn::answer(
        200, R"({"model":"m-1","choices":[{"message":{"role":"assistant","content":"Hi there"}}],"usage":{"prompt_tokens":3,"completion_tokens":2}})"));
    const json::Object whole = ok("POST", "/api/v1/ai/chat", R"({"userPrompt":"greet","stream":false})");
    EXPECT_EQ(json::getString(whole, "content"), QStringLiteral("Hi there"));
    EXPECT_EQ(whole.at("usage").as_object().at("outputTokens").as_int64(), 2);

    standIn.queue(AiStandIn::answer(401, R"({"error":{"message":"Incorrect API key"}})"));
    const Answer denied = send("POST", "/api/v1/ai/chat", R"({"userPrompt":"greet","stream":false})");
    EXPECT_EQ(denied.status, 401);
    EXPECT_FALSE(json::getString(parsed(denied), "error").isEmpty());

    // Cut off mid-answer: the pieces so far, then an error event, and the stream ends.
    standIn.queue(AiStandIn::chunked(200, {openAiPiece("half")}, QJsonObject{{"Content-Type", "text/event-stream"}}));
    std::unique_ptr<Client> cut = open("POST", "/api/v1/ai/chat", R"({"userPrompt":"greet"})");
    ASSERT_TRUE(grows(*cut, "event: error\ndata: {"));
    EXPECT_TRUE(cut->buffer.contains("half"));
    EXPECT_FALSE(cut->buffer.contains("event: done"));
    ASSERT_TRUE(grows(*cut, "0\r\n\r\n"));
}

// Every route and method with each permission turned off in turn: the one it needs refuses with
// 403 and changes nothing; the others let it through, so a route checking the wrong one fails.
TEST_F(AgentApiRoutesTest, EachRouteChecksItsOwnPermissionAndARefusalChangesNothing) {
    enum class Need { read, create, modify, remove };
    struct Targets {
        QByteArray note, tag, reminder;
    };
    struct Case {
        const char* name;
        Need need;
        std::function<std::pair<QByteArray, QByteArray>(const Targets&)> request;  // path, body
        QByteArray method;
        bool batch = false;  // the refusal is the first operation's status
        bool stream = false;  // let through, it would not end: only the refusal is sent
    };
    const QByteArray api = "/api/v1";
    const auto at = [api](QByteArray path, QByteArray body = {}) {
        return [api, path, body](const Targets&) { return std::pair{api + path, body}; };
    };
    const auto on = [api](QByteArray Targets::*member, QByteArray before, QByteArray after, QByteArray body = {}) {
        return [api, member, before, after, body](const Targets& t) { return std::pair{api + before + t.*member + after, body}; };
    };
    const auto batchOf = [api](QByteArray method, QByteArray before, QByteArray Targets::*member, QByteArray body) {
        return [api, method, before, member, body](const Targets& t) {
            return std::pair{api + "/batch", "{\"operations\":[{\"method\":\"" + method + "\",\"path\":\"" + before +
                                                 (member ? t.*member : QByteArray()) + "\",\"body\":" + body + "}]}"};
        };
    };
    const std::vector<Case> cases = {
        {"list notes", Need::read, at("/notes"), "GET"},
        {"read a note", Need::read, on(&Targets::note, "/notes/", ""), "GET"},
        {"backlinks", Need::read, on(&Targets::note, "/notes/", "/backlinks"), "GET"},
        {"search", Need::read, at("/search?q=Target"), "GET"},
        {"list tags", Need::read, at("/tags"), "GET"},
        {"list reminders", Need::read, at("/reminders"), "GET"},
        {"events", Need::read, at("/events"), "GET", false, true},
        {"create a note", Need::create, at("/notes", R"({"title":"Made"})"), "POST"},
        {"upload", Need::create, on(&Targets::note, "/notes/", "/resources", R"({"data":"eHl6","filename":"new.txt"})"), "POST"},
        {"ensure a tag", Need::create, at("/tags/ensure", R"({"tags":[{"name":"Fresh"}]})"), "POST"},
        {"create a reminder", Need::create, at("/reminders", R"({"startAt":"2027-03-01","title":"Made"})"), "POST"},
        {"change a note", Need::modify, on(&Targets::note, "/notes/", "", R"({"append":"more"})"), "PATCH"},
        {"resolve links", Need::modify, at("/links/resolve", R"({})"), "POST"},
        {"change a tag", Need::modify, on(&Targets::tag, "/tags/", "", R"({"color":"blue"})"), "PATCH"},
        {"change a reminder", Need::modify, on(&Targets::reminder, "/reminders/", "", R"({"title":"Changed"})"), "PATCH"},
        {"delete a note", Need::remove, on(&Targets::note, "/notes/", ""), "DELETE"},
        {"delete a tag", Need::remove, on(&Targets::tag, "/tags/", ""), "DELETE"},
        {"delete a reminder", Need::remove, on(&Targets::reminder, "/reminders/", ""), "DELETE"},
        {"batch: create a note", Need::create, batchOf("POST", "/notes", nullptr, R"({"title":"Made"})"), "POST", true},
        {"batch: change a note", Need::modify, batchOf("PATCH", "/notes/", &Targets::note, R"({"append":"more"})"), "POST", true},
        {"batch: ensure a tag", Need::create, batchOf("POST", "/tags/ensure", nullptr, R"({"tags":[{"name":"Fresh"}]})"), "POST", true},
        {"batch: create a reminder", Need::create, batchOf("POST", "/reminders", nullptr, R"({"startAt":"2027-03-01"})"), "POST", true},
    };
    const std::pair<Need, bool AppSettings::*> switches[] = {
        {Need::read, &AppSettings::aiAgentApiAllowRead},
        {Need::create, &AppSettings::aiAgentApiAllowCreate},
        {Need::modify, &AppSettings::aiAgentApiAllowModify},
        {Need::remove, &AppSettings::aiAgentApiAllowDelete},
    };
    // What a route could change: the notes, their documents and files, the tags, the reminders.
    const auto state = [&] {
        QStringList out;
        for (const IndexRecord& r : session().store().records())
            out << r.id + u'|' + r.title + u'|' + (r.trashed ? u'T' : u'-') + u'|' + r.tags.join(u',') + u'|' +
                       json::write(onDisk(r.id));
        for (const TagNode& t : tags().allTags())
            out << t.tagId + u'|' + t.name + u'|' + t.parents.join(u',') + u'|' + tags().getStyle(t.tagId).colorHex.value_or(QString());
        for (const StandaloneReminder& r : reminders().listAll()) out << r.id + u'|' + r.title;
        QDirIterator files(vault_ + QStringLiteral("/notes/attachments"), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) out << files.next();
        out.sort();
        return out;
    };
    int round = 0;
    for (const Case& c : cases) {
        for (const auto& [off, allowed] : switches) {
            static const char* const kNames[] = {"read", "create", "modify", "delete"};
            SCOPED_TRACE(std::string(c.name) + ", " + kNames[int(off)] + " off");
            const bool refused = off == c.need;
            if (c.stream && !refused) continue;
            // Fresh targets each time: a request let through may have changed or removed them.
            // A minute between rounds keeps the requests under the per-minute write limit.
            clock_->advance(61'000);
            const QByteArray suffix = QByteArray::number(++round);
            Targets t;
            t.note = createdId("{\"title\":\"Target" + suffix + "\",\"content\":\"see [[Other" + suffix + "]]\"}").toUtf8();
            createdId("{\"title\":\"Other" + suffix + "\"}");
            ok("POST", "/api/v1/tags/ensure", "{\"tags\":[{\"name\":\"Tag" + suffix + "\"}]}");
            t.tag = tags().findTagId(QStringLiteral("Tag") + QString::fromLatin1(suffix)).value_or(QString()).toUtf8();
            t.reminder = json::getString(ok("POST", "/api/v1/reminders", R"({"startAt":"2027-03-01","title":"Kept"})", 201), "id").toUtf8();
            ASSERT_FALSE(t.tag.isEmpty());
            ASSERT_FALSE(t.reminder.isEmpty());
            const QStringList before = state();

            const AppSettings saved = settings_;
            settings_.*allowed = false;
            const auto [path, body] = c.request(t);
            const Answer a = send(c.method, path, body);
            settings_ = saved;
            int status = a.status;
            if (c.batch && a.status == 200) {
                const json::Object answer = parsed(a);
                const json::Array& results = answer.at("results").as_array();
                ASSERT_EQ(results.size(), 1u) << a.body.constData();
                status = int(results[0].as_object().at("status").as_int64());
            }
            if (refused) {
                EXPECT_EQ(status, 403) << a.body.constData();
                EXPECT_EQ(state(), before);
            } else {
                EXPECT_NE(status, 403) << a.body.constData();
            }
        }
    }
}

}  // namespace
}  // namespace skerrow::test
