// The decoration family through the pane's vault port, against a real vault: each row's call
// gives one message and the stored list after it, read back through the store; undo reverses
// exactly the call's own change, with a user's change made in between; stored elements the
// actions cannot read are written back as they were.

#include "services/session/knowledge_vault_session.h"
#include "core/actions/action_executor.h"
#include "core/actions/builtin/action_services.h"
#include "core/actions/builtin/builtin_actions.h"
#include "core/actions/builtin/decoration_actions.h"
#include "core/ai/decoration/decoration_suggester.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "ui/editor_pane/pane_ai.h"

#include "ai_service_scope.h"
#include "ai_standin.h"
#include "builtin_actions_rig.h"
#include "qstring_printer.h"
#include "test_support.h"
#include "test_vault.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

const char* kFree = R"({"rel":"free","dx":10,"dy":20})";

class DecorationActions : public ::testing::Test {
protected:
    void SetUp() override {
        notes::CreateRequest request;
        request.title = QStringLiteral("Harbour");
        request.markdown = QStringLiteral("Boats.");
        note = run(session->notes().create(request)).noteId;
        context.vault = std::make_shared<SessionKnowledgeVault>(session.shared());
        context.services = actionServicesFor(session.shared());
        executor = builtinActionExecutor();
    }
    ActionResult exec(const char* name, const QString& params, WorkspaceContext c) {
        return run(executor->execute(QString::fromLatin1(name), json::parseObject(params), std::move(c)));
    }
    ActionResult exec(const char* name, const QString& params) { return exec(name, params, context); }
    QString add(const char* resource, const char* anchor = kFree, const char* more = "") {
        const QString kind = QString::fromLatin1(resource).startsWith(QLatin1String("sticky-note"))
                                 ? QStringLiteral("sticky_note")
                                 : QStringLiteral("sticker");
        return QStringLiteral(R"({"noteId":"%1","kind":"%2","resourceId":"%3","anchor":%4%5})")
            .arg(note, kind, QString::fromLatin1(resource), QString::fromLatin1(anchor), QString::fromLatin1(more));
    }
    QString addedId(const QString& params) {
        const ActionResult r = exec("decoration.add", params);
        EXPECT_TRUE(r.success) << r.message.toStdString();
        return r.data ? json::getString(*r.data, "decorationId") : QString();
    }
    QString onOne(const QString& id, const char* rest = "") const {
        return QStringLiteral(R"({"noteId":"%1","decorationId":"%2"%3})").arg(note, id, QString::fromUtf8(rest));
    }
    json::Object document() {
        notes::ReadRequest read;
        read.noteId = note;
        const std::optional<json::Object> doc = run(session->notes().read(read));
        EXPECT_TRUE(doc);
        return doc.value_or(json::Object());
    }
    // The list as stored, every element as it is.
    json::Array stored() {
        const json::Object doc = document();
        const json::Object* meta = json::optObject(doc, "meta");
        const json::Array* list = meta ? json::optArray(*meta, "decorations") : nullptr;
        return list ? *list : json::Array();
    }
    QStringList storedIds() {
        QStringList out;
        for (const json::Value& v : stored())
            out << (v.is_object() ? json::stringOr(v.as_object(), "id", QStringLiteral("?")) : QStringLiteral("?"));
        return out;
    }
    json::Object storedOf(const QString& id) {
        for (const json::Value& v : stored())
            if (v.is_object() && json::stringOr(v.as_object(), "id", QString()) == id) return v.as_object();
        ADD_FAILURE() << "no decoration " << id.toStdString();
        return {};
    }
    // The user's own change: the whole list written through the catalogue as the editor does.
    void userWrites(json::Array list) {
        json::Object doc = document();
        json::Object& meta = doc["meta"].as_object();
        meta["decorations"] = std::move(list);
        notes::WriteDocumentRequest write;
        write.noteId = note;
        write.document = std::move(doc);
        ASSERT_TRUE(run(session->notes().writeDocument(write)));
    }

    ScopedLocalization english{QStringLiteral("en")};
    QTemporaryDir dir;
    TestVaultSession session{dir.path(), kTestVaultPassword};
    QString note;
    WorkspaceContext context;
    std::shared_ptr<ActionExecutor> executor;
};

TEST_F(DecorationActions, RefusalsInTheirOrderWriteNothing) {
    const QString id = addedId(add("sticker-star"));
    const json::Array before = stored();
    struct Row {
        const char* name;
        QString params;
        QString message;
    };
    const auto withNote = [this](const QString& body) { return QStringLiteral(R"({"noteId":"%1",%2})").arg(note, body); };
    const QList<Row> rows{
        {"decoration.list", QStringLiteral(R"({"noteId":"  "})"), "noteId is required (and no current note in context)."},
        // The note id comes before any other check.
        {"decoration.add", QStringLiteral(R"({"kind":"nope","resourceId":"x","anchor":{}})"),
         "noteId is required (and no current note in context)."},
        // A value of the wrong type is the executor's refusal, before the action's own checks.
        {"decoration.add", withNote(QStringLiteral(R"("kind":5,"resourceId":"x","anchor":{})")), "Invalid parameter \"kind\": expected text."},
        {"decoration.add", withNote(QStringLiteral(R"("kind":"Sticker","resourceId":"x","anchor":{})")),
         "Invalid kind \"Sticker\". Must be one of: sticker, tape, stamp, sticky_note."},
        {"decoration.add", withNote(QStringLiteral(R"("kind":"tape","resourceId":7,"anchor":{})")), "Invalid parameter \"resourceId\": expected text."},
        {"decoration.add", withNote(QStringLiteral(R"("kind":"tape","resourceId":"","anchor":{})")), "resourceId must be non-empty."},
        {"decoration.add", withNote(QStringLiteral(R"("kind":"tape","resourceId":"x y","anchor":{})")),
         "resourceId contains illegal characters (allowed: a-z A-Z 0-9 . _ -)."},
        {"decoration.add", withNote(QStringLiteral(R"("kind":"tape","resourceId":"%1","anchor":{})").arg(QString(201, QLatin1Char('a')))),
         "resourceId exceeds max length (200)."},
        {"decoration.add", withNote(QStringLiteral(R"("kind":"tape","resourceId":"t","anchor":[])")), "Invalid parameter \"anchor\": expected an object."},
        {"decoration.add", withNote(QStringLiteral(R"("kind":"tape","resourceId":"t","anchor":{"rel":"Free"})")),
         "anchor.rel must be one of: before, after, overlay, free."},
        {"decoration.add", withNote(QStringLiteral(R"("kind":"tape","resourceId":"t","anchor":{"rel":"after","blockId":3})")),
         "anchor.blockId must be a string."},
        {"decoration.add", withNote(QStringLiteral(R"("kind":"tape","resourceId":"t","anchor":{"rel":"after","blockId":""})")),
         "anchor.blockId length must be in (0, 200]."},
        {"decoration.add", withNote(QStringLiteral(R"("kind":"tape","resourceId":"t","anchor":{"rel":"after","block_id":"a/b"})")),
         "anchor.blockId contains illegal characters."},
        {"decoration.add", withNote(QStringLiteral(R"("kind":"tape","resourceId":"t","anchor":{"rel":"free","blockId":"b1"})")),
         "anchor.rel=\"free\" must not have a blockId."},
        {"decoration.add", withNote(QStringLiteral(R"("kind":"tape","resourceId":"t","anchor":{"rel":"after"})")),
         "anchor.rel=\"after\" requires a blockId."},
        {"decoration.add", withNote(QStringLiteral(R"("kind":"tape","resourceId":"t","anchor":{"rel":"free","dx":1000000.5,"dy":1e9})")),
         "anchor.dx must be a finite number within ±1000000.0."},
        {"decoration.add", withNote(QStringLiteral(R"("kind":"tape","resourceId":"t","anchor":{"rel":"free","dy":-1000001})")),
         "anchor.dy must be a finite number within ±1000000.0."},
        {"decoration.add", withNote(QStringLiteral(R"("kind":"tape","resourceId":"t","anchor":{"rel":"free"},"transform":2)")),
         "Invalid parameter \"transform\": expected an object."},
        {"decoration.add", withNote(QStringLiteral(R"("kind":"tape","resourceId":"t","anchor":{"rel":"free"},"transform":{"scale":"big"})")),
         "transform.scale must be a finite number."},
        {"decoration.add", withNote(QStringLiteral(R"("kind":"tape","resourceId":"t","anchor":{"rel":"free"},"transform":{"opacity":true})")),
         "transform.opacity must be a finite number."},
        {"decoration.add", withNote(QStringLiteral(R"("kind":"tape","resourceId":"t","anchor":{"rel":"free"},"transform":{"z_index":"2"})")),
         "transform.zIndex must be an integer."},
        {"decoration.add", withNote(QStringLiteral(R"("kind":"tape","resourceId":"t","anchor":{"rel":"free"},"extras":"x")")),
         "Invalid parameter \"extras\": expected an object."},
        {"decoration.add", withNote(QStringLiteral(R"("kind":"tape","resourceId":"t","anchor":{"rel":"free"},"extras":{"a b":1})")),
         "extras key \"a b\" contains illegal characters."},
        {"decoration.add",
         withNote(QStringLiteral(R"("kind":"tape","resourceId":"t","anchor":{"rel":"free"},"extras":{"t":"%1"})")
                      .arg(QString(4090, QLatin1Char('x')))),
         "extras serialized size (4098 bytes) exceeds max (4096)."},
        {"decoration.add", QStringLiteral(R"({"noteId":"no-such","kind":"tape","resourceId":"t","anchor":{"rel":"free"}})"),
         "Note not found: no-such"},
        {"decoration.remove", withNote(QStringLiteral(R"("decorationId":"")")), "decorationId is required."},
        {"decoration.remove", withNote(QStringLiteral(R"("decorationId":"deco-gone")")), "Decoration not found: deco-gone"},
        {"decoration.move", onOne(id, R"(,"newAnchor":{"rel":"overlay"})"), "anchor.rel=\"overlay\" requires a blockId."},
        {"decoration.move", onOne(QStringLiteral("deco-gone"), R"(,"newAnchor":{"rel":"free"})"),
         "Decoration not found: deco-gone"},
        {"decoration.update", onOne(id, R"(,"patch":[])"), "Invalid parameter \"patch\": expected an object."},
        {"decoration.update", onOne(id, R"(,"patch":{"kind":"tape"})"),
         "patch key \"kind\" is not allowed. id/kind/resourceId are immutable. Allowed: anchor, transform, extras, "
         "clearExtras."},
        {"decoration.update", onOne(id, R"(,"patch":{"transform":{"rotation":"x"}})"),
         "transform.rotation must be a finite number."},
        {"decoration.list", QStringLiteral(R"({"noteId":"no-such"})"), "Note not found: no-such"},
    };
    const qsizetype depth = executor->undoDepth();
    for (const Row& row : rows) {
        const ActionResult r = exec(row.name, row.params);
        EXPECT_FALSE(r.success) << row.name << " " << row.params.toStdString();
        EXPECT_EQ(r.message, row.message) << row.name << " " << row.params.toStdString();
    }
    EXPECT_EQ(executor->undoDepth(), depth);
    EXPECT_EQ(stored(), before);
    const ActionResult none = exec("decoration.list", QStringLiteral(R"({"noteId":"x"})"), WorkspaceContext{});
    EXPECT_FALSE(none.success);
}

TEST_F(DecorationActions, AddStoresWhatTheCallGaveClampedAndWithDefaults) {
    struct Row {
        QString params;
        std::function<void(const json::Object&)> check;
    };
    const QList<Row> rows{
        {add("sticker-star", R"({"rel":"free"})"),
         [](const json::Object& d) {
             const json::Object& a = d.at("anchor").as_object();
             EXPECT_TRUE(a.at("block_id").is_null());
             EXPECT_EQ(json::getDouble(a, "dx"), 0.0);
             EXPECT_EQ(json::getString(d, "kind"), QStringLiteral("sticker"));
             EXPECT_FALSE(json::getBool(d, "locked"));
             // The catalogue's defaults and pack.
             EXPECT_EQ(json::getString(d.at("extras").as_object(), "tint_color"), QStringLiteral("#FFB300"));
             EXPECT_EQ(json::getString(d.at("extras").as_object(), "pack_id"), QStringLiteral("builtin.stickers"));
             EXPECT_TRUE(json::getString(d, "id").startsWith(QLatin1String("deco-")));
         }},
        // "block_id" is read when "blockId" is not given; dx at the bound passes, a text dx is 0.
        {add("sticker-star", R"({"rel":"after","block_id":"b-1","dx":1000000.0,"dy":"9"})"),
         [](const json::Object& d) {
             const json::Object& a = d.at("anchor").as_object();
             EXPECT_EQ(json::getString(a, "block_id"), QStringLiteral("b-1"));
             EXPECT_EQ(json::getString(a, "rel"), QStringLiteral("after"));
             EXPECT_EQ(json::getDouble(a, "dx"), 1000000.0);
             EXPECT_EQ(json::getDouble(a, "dy"), 0.0);
         }},
        {add("sticker-star", kFree, R"(,"transform":{"scale":50,"opacity":0,"zIndex":2.7,"rotation":0.5})"),
         [](const json::Object& d) {
             const json::Object& t = d.at("transform").as_object();
             EXPECT_EQ(json::getDouble(t, "scale"), 10.0);
             EXPECT_EQ(json::getDouble(t, "opacity"), 0.15);
             EXPECT_EQ(json::getInt(t, "z_index"), 2);
             EXPECT_EQ(json::getDouble(t, "rotation"), 0.5);
         }},
        {add("sticky-note-pink"),
         [](const json::Object& d) {
             const json::Object& e = d.at("extras").as_object();
             EXPECT_EQ(json::getString(d, "kind"), QStringLiteral("sticky_note"));
             EXPECT_EQ(json::getString(e, "bg_color"), QStringLiteral("#F8BBD0"));
             EXPECT_EQ(json::getString(e, "text_color"), QStringLiteral("#212121"));
             EXPECT_EQ(json::getString(e, "text"), QString());
             EXPECT_TRUE(e.contains("pack_id"));
         }},
        {add("sticky-note-orange", kFree, R"(,"extras":{"text":"Buy rope"})"),
         [](const json::Object& d) {
             const json::Object& e = d.at("extras").as_object();
             EXPECT_EQ(json::getString(e, "bg_color"), QStringLiteral("#FFEB3B"));
             EXPECT_EQ(json::getString(e, "text"), QStringLiteral("Buy rope"));
         }},
        // Not in the catalogue: stored as given (shown as a placeholder), with no extras at all.
        {add("att-123"), [](const json::Object& d) { EXPECT_FALSE(d.contains("extras")); }},
    };
    for (const Row& row : rows) {
        const QString id = addedId(row.params);
        if (id.isEmpty()) continue;
        SCOPED_TRACE(row.params.toStdString());
        row.check(storedOf(id));
    }
    EXPECT_EQ(stored().size(), std::size_t(rows.size()));
    const ActionResult listed = exec("decoration.list", QStringLiteral(R"({"noteId":"%1"})").arg(note));
    EXPECT_EQ(listed.message, QStringLiteral("Listed 6 decoration(s)."));
    EXPECT_EQ(json::getInt(*listed.data, "count"), 6);
}

TEST_F(DecorationActions, ChangesActOnTheFirstOfAnIdAndReportWhatApplied) {
    const QString a = addedId(add("sticker-star"));
    const QString b = addedId(add("sticker-heart"));
    // A second element with a's id, as an older copy might leave.
    json::Array list = stored();
    json::Object twin = list[0].as_object();
    twin["resource_id"] = "sticker-fire";
    list.push_back(twin);
    userWrites(list);

    const ActionResult moved = exec("decoration.move", onOne(a, R"(,"newAnchor":{"rel":"before","blockId":"b2","dy":4})"));
    EXPECT_EQ(moved.message, QStringLiteral("Decoration moved."));
    json::Array now = stored();
    EXPECT_EQ(json::getString(now[0].as_object().at("anchor").as_object(), "block_id"), QStringLiteral("b2"));
    EXPECT_EQ(json::getString(now[0].as_object(), "resource_id"), QStringLiteral("sticker-star"));
    EXPECT_EQ(now[2], json::Value(twin));

    struct Row {
        const char* patch;
        QString message;
        bool undoable;
    };
    const QList<Row> rows{
        {R"({"transform":{"scale":2},"extras":{"tint_color":"#000000"}})", "Decoration updated (transform, extras).", true},
        {R"({"clearExtras":true,"extras":{"a":1}})", "Decoration updated (extras (cleared)).", true},
        // Nothing asked, nothing changed: success, and nothing to undo.
        {R"({})", "Decoration updated ().", false},
        {R"({"clearExtras":true})", "Decoration updated (extras (cleared)).", false},
    };
    for (const Row& row : rows) {
        const qsizetype depth = executor->undoDepth();
        const ActionResult r = exec("decoration.update", onOne(a, (QByteArray(",\"patch\":") + row.patch).constData()));
        EXPECT_TRUE(r.success) << row.patch;
        EXPECT_EQ(r.message, row.message) << row.patch;
        EXPECT_EQ(executor->undoDepth(), depth + (row.undoable ? 1 : 0)) << row.patch;
    }
    now = stored();
    EXPECT_EQ(json::getDouble(now[0].as_object().at("transform").as_object(), "scale"), 2.0);
    EXPECT_FALSE(now[0].as_object().contains("extras"));
    EXPECT_EQ(now[2], json::Value(twin));

    EXPECT_EQ(exec("decoration.remove", onOne(a)).message, QStringLiteral("Decoration removed."));
    EXPECT_EQ(storedIds(), (QStringList{b, a}));
    ASSERT_TRUE(exec("decoration.remove", onOne(a)).success);
    ASSERT_TRUE(exec("decoration.remove", onOne(b)).success);
    // The last one gone takes the key with it.
    EXPECT_FALSE(document().at("meta").as_object().contains("decorations"));
}

TEST_F(DecorationActions, ElementsThatDoNotReadAreKeptThroughEveryChange) {
    const QString a = addedId(add("sticker-star"));
    json::Array list = stored();
    const json::Value broken = json::parse(QStringLiteral(R"({"id":"deco-old","kind":"hologram","resource_id":"x"})"));
    list.insert(list.begin(), broken);
    list.push_back(json::Value(42));
    userWrites(list);
    ASSERT_EQ(stored().size(), 3u);

    const ActionResult listed = exec("decoration.list", QStringLiteral(R"({"noteId":"%1"})").arg(note));
    EXPECT_EQ(listed.message, QStringLiteral("Listed 1 decoration(s)."));
    const QString b = addedId(add("sticker-heart"));
    ASSERT_TRUE(exec("decoration.update", onOne(a, R"(,"patch":{"transform":{"rotation":1}})")).success);
    ASSERT_TRUE(exec("decoration.remove", onOne(a)).success);
    ASSERT_TRUE(run(executor->undoLastAction()));
    // The note's write keeps them after the readable ones, as they were.
    json::Array now = stored();
    ASSERT_EQ(now.size(), 4u);
    EXPECT_EQ(json::getString(now[0].as_object(), "id"), a);
    EXPECT_EQ(json::getString(now[1].as_object(), "id"), b);
    EXPECT_EQ(now[2], broken);
    EXPECT_EQ(now[3], json::Value(42));
    // Every readable one gone: the unreadable stay, so the key does.
    ASSERT_TRUE(exec("decoration.remove", onOne(a)).success);
    ASSERT_TRUE(exec("decoration.remove", onOne(b)).success);
    EXPECT_EQ(stored(), (json::Array{broken, json::Value(42)}));
}

TEST_F(DecorationActions, UndoReversesOnlyTheCallsOwnChange) {
    const QString a = addedId(add("sticker-star"));
    const QString b = addedId(add("sticker-heart"));
    // An add's undo takes out that decoration only; one the user added since stays.
    const QString c = addedId(add("stamp-done"));
    json::Array list = stored();
    json::Object mine = list[0].as_object();
    mine["id"] = "deco-mine";
    list.push_back(mine);
    userWrites(list);
    ASSERT_TRUE(run(executor->undoLastAction()));
    EXPECT_EQ(storedIds(), (QStringList{a, b, QStringLiteral("deco-mine")}));

    // A remove's undo puts the same element back at its former place.
    const json::Object removed = storedOf(a);
    ASSERT_TRUE(exec("decoration.remove", onOne(a)).success);
    ASSERT_TRUE(exec("decoration.remove", onOne(QStringLiteral("deco-mine"))).success);
    ASSERT_TRUE(run(executor->undoLastAction()));
    ASSERT_TRUE(run(executor->undoLastAction()));
    EXPECT_EQ(storedIds(), (QStringList{a, b, QStringLiteral("deco-mine")}));
    EXPECT_EQ(storedOf(a), removed);

    // A move's undo puts back the former anchor; b, which the user moved since, keeps the user's.
    const json::Object aBefore = storedOf(a);
    ASSERT_TRUE(exec("decoration.move", onOne(a, R"(,"newAnchor":{"rel":"free","dx":300})")).success);
    ASSERT_TRUE(exec("decoration.move", onOne(b, R"(,"newAnchor":{"rel":"free","dx":400})")).success);
    list = stored();
    list[1].as_object()["anchor"].as_object()["dx"] = 999.0;
    userWrites(list);
    ASSERT_TRUE(run(executor->undoLastAction()));
    EXPECT_EQ(json::getDouble(storedOf(b).at("anchor").as_object(), "dx"), 999.0);
    ASSERT_TRUE(run(executor->undoLastAction()));
    EXPECT_EQ(storedOf(a), aBefore);
    EXPECT_EQ(executor->undoDepth(), 2);  // the first two adds
    (void)c;
}

TEST_F(DecorationActions, TheOpenNoteHearsTheListWrittenAnotherDoesNotCall) {
    QList<QPair<QString, json::Array>> heard;
    WorkspaceContext open = context;
    open.currentNoteId = note;
    open.callbacks.applyDecorations = [&heard](const QString& id, const json::Array& list) { heard.append({id, list}); };
    // No note id given: the current note's.
    const ActionResult added = exec("decoration.add", QStringLiteral(R"({"kind":"tape","resourceId":"tape-blue-solid","anchor":{"rel":"free"}})"), open);
    ASSERT_TRUE(added.success) << added.message.toStdString();
    ASSERT_EQ(heard.size(), 1);
    EXPECT_EQ(heard[0].first, note);
    EXPECT_EQ(heard[0].second, stored());
    // A list only reads; the undo reaches the editor open at the call.
    ASSERT_TRUE(exec("decoration.list", QStringLiteral("{}"), open).success);
    EXPECT_EQ(heard.size(), 1);
    ASSERT_TRUE(run(executor->undoLastAction()));
    ASSERT_EQ(heard.size(), 2);
    EXPECT_TRUE(heard[1].second.empty());
}

TEST_F(DecorationActions, DefinitionsAndRisk) {
    QStringList names;
    for (const ActionDefPtr& d : decorationActions()) names << d->name;
    EXPECT_EQ(names, (QStringList{"decoration.list", "decoration.add", "decoration.remove", "decoration.update",
                                  "decoration.move", "decoration.suggest", "decoration.generate"}));
    QStringList registered;
    for (const ActionDefPtr& d : builtinActions()) registered << d->name;
    EXPECT_EQ(registered.mid(registered.size() - 7), names);
    const ActionDefPtr add = decorationActions()[1];
    ASSERT_TRUE(add->riskEvaluator);
    json::Array many;
    for (int i = 0; i < 21; ++i) many.push_back(i);
    EXPECT_EQ(add->riskEvaluator(json::Object{{"decorationIds", many}}, context), ActionSafety::dangerous);
    many.pop_back();
    EXPECT_EQ(add->riskEvaluator(json::Object{{"decorationIds", many}}, context), ActionSafety::confirmation);
    EXPECT_EQ(decorationActions()[0]->safety, ActionSafety::safe);
    EXPECT_FALSE(decorationActions()[0]->undoHandler);
    const QString resource = add->params[2].description;
    EXPECT_EQ(resource.count(QLatin1Char('\n')), 5);
    EXPECT_TRUE(add->params[2].descriptionZh.value_or(QString()).startsWith(QStringLiteral("资源 ID。")));
}

QStringList suggestedIds(const ActionResult& r) {
    QStringList out;
    if (!r.data) return out;
    for (const json::Value& v : r.data->at("suggestions").as_array()) out << json::getString(v.as_object(), "resourceId");
    return out;
}

TEST_F(DecorationActions, SuggestClampsItsCountAndAnswersCatalogueIdsOnly) {
    const QStringList catalogue = DecorationSuggester::catalogueIds();
    const QList<std::pair<const char*, int>> rows{{"", 3}, {R"(,"maxN":0)", 1}, {R"(,"maxN":99)", 10}, {R"(,"maxN":4.0)", 4}};
    for (const auto& [extra, count] : rows) {
        const ActionResult r = exec("decoration.suggest", QStringLiteral(R"({"noteId":"%1"%2})").arg(note, QString::fromLatin1(extra)));
        ASSERT_TRUE(r.success) << extra << " " << r.message.toStdString();
        EXPECT_EQ(r.message, QStringLiteral("Suggested %1 decoration(s).").arg(count)) << extra;
        for (const QString& id : suggestedIds(r)) EXPECT_TRUE(catalogue.contains(id)) << id.toStdString();
    }
    EXPECT_EQ(exec("decoration.suggest", QStringLiteral(R"({"noteId":"gone"})")).message, QStringLiteral("Note not found: gone"));

    // With the AI: its picks in its order, an id the catalogue lacks left out; the note's text
    // and title are what it was asked about.
    test::AiStandIn standIn;
    test::AiServiceScope ai(standIn);
    standIn.queue(test::AiStandIn::on(
        test::AiStandIn::pieces({QStringLiteral(
            R"({"suggestions":[{"resourceId":"stamp-paid","reason":"money"},{"resourceId":"heart","reason":"x"},)"
            R"({"resourceId":"sticker-heart","reason":"love"}]})")}),
        QStringLiteral("/chat/completions")));
    const ActionResult picked = exec("decoration.suggest", QStringLiteral(R"({"noteId":"%1","maxN":2})").arg(note));
    ASSERT_TRUE(picked.success) << picked.message.toStdString();
    EXPECT_EQ(suggestedIds(picked), (QStringList{"stamp-paid", "sticker-heart"}));
    ASSERT_EQ(standIn.requests().size(), 1);
    const QString asked = standIn.requests()[0].userPrompt();
    EXPECT_TRUE(asked.contains(QLatin1String("Boats."))) << asked.toStdString();
    EXPECT_TRUE(asked.contains(QLatin1String("Harbour"))) << asked.toStdString();

    // A note under its own password, entered: the local score answers and nothing is sent.
    notes::NotePasswordRequest np;
    np.noteId = note;
    np.password = QStringLiteral("np");
    run(session->notes().setNotePassword(np));
    session->notes().rememberNotePassword(note, QStringLiteral("np"));
    const ActionResult kept = exec("decoration.suggest", QStringLiteral(R"({"noteId":"%1"})").arg(note));
    ASSERT_TRUE(kept.success) << kept.message.toStdString();
    EXPECT_EQ(suggestedIds(kept).size(), 3);
    EXPECT_EQ(standIn.requests().size(), 1);
}

TEST_F(DecorationActions, GenerateRefusesBeforeAnyRequest) {
    const QString call = QStringLiteral(R"({"prompt":"orange cat"})");
    EXPECT_EQ(exec("decoration.generate", call).message, QStringLiteral("AI service is not configured."));
    test::AiStandIn standIn;
    test::AiServiceScope ai(standIn);
    const QList<std::pair<QString, QString>> rows{
        {QStringLiteral(R"({"prompt":"   "})"), "prompt is required."},
        {QStringLiteral(R"({"prompt":"orange cat","count":5})"), "count must be one of 4, 7, 10."},
        {QStringLiteral(R"({"prompt":"orange cat","count":"7"})"), "Invalid parameter \"count\": expected a whole number."},
    };
    for (const auto& [params, message] : rows) EXPECT_EQ(exec("decoration.generate", params).message, message) << params.toStdString();
    EXPECT_TRUE(standIn.requests().isEmpty());
    // The chat provider alone is no image service: the generator's own token comes back.
    const ActionResult r = exec("decoration.generate", call);
    EXPECT_FALSE(r.success);
    ASSERT_TRUE(r.data);
    const QString token = json::getString(*r.data, "errorToken");
    EXPECT_FALSE(token.isEmpty());
    EXPECT_EQ(r.message, QStringLiteral("Generation failed: %1.").arg(token));
    EXPECT_EQ(json::getInt(*r.data, "requestedCount"), 4);
    EXPECT_EQ(json::getInt(*r.data, "successCount"), 0);
}

TEST_F(DecorationActions, GeneratePreviewInBothLanguages) {
    const ActionDefPtr generate = decorationActions().back();
    const auto preview = [&](const char* params) {
        return run(generate->previewBuilder(json::parseObject(QString::fromUtf8(params)), context)).description;
    };
    EXPECT_EQ(preview(R"({"prompt":"  orange cat "})"),
              QStringLiteral("Generate 4 transparent PNG stickers for \"orange cat\" and store them in My Library."));
    ScopedLocalization chinese{QStringLiteral("zh")};
    EXPECT_EQ(preview(R"({"prompt":"橘猫","count":7})"), QStringLiteral("为「橘猫」生成 7 张透明背景贴纸并存入\"我的库\"。"));
}

}  // namespace
