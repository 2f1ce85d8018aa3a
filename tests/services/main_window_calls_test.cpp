#include "services/main_window_calls.h"

#include "core/derived/derived_service.h"
#include "core/tags/tag_names.h"
#include "models/primary_note_document.h"
#include "note_service_fixture.h"
#include "platform/window_host.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_derived_index.h"
#include "services/session/vault_session.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

class MainWindowCallsTest : public NoteServiceTest {
protected:
    void SetUp() override {
        NoteServiceTest::SetUp();
        calls_.install();
    }
    void TearDown() override {
        WindowHost::instance().resetForTesting();
        NoteServiceTest::TearDown();
    }
    json::Value call(const QString& method, json::Object args = {}) {
        return run(WindowHost::instance().invokeMethod(WindowHost::kMainWindow, method, json::Value(std::move(args)), 4));
    }
    json::Object idArgs(const QString& id) {
        json::Object a;
        a["note_id"] = json::str(id);
        return a;
    }
    QString errorOfCall(const QString& method, json::Object args = {}) {
        try {
            call(method, std::move(args));
        } catch (const AppError& e) {
            return e.message();
        }
        return QStringLiteral("<no error>");
    }
    std::optional<ErrorCode> codeOfCall(const QString& method, json::Object args = {}) {
        try {
            call(method, std::move(args));
        } catch (const AppError& e) {
            return e.code();
        }
        return std::nullopt;
    }

    QStringList opened_;
    QStringList navigated_;
    // The session the main window holds: by default the one this test opened.
    MainWindowCalls::SessionSource windowSession_ = [this] { return session_ ? session_->shared() : nullptr; };
    MainWindowCalls calls_{[this] { return windowSession_(); },
                           {.openLink = [this](const QString& url, WindowHost::WindowId) { opened_ << url; },
                            .navigateToNote = [this](const QString& id) { navigated_ << id; }}};
};

}  // namespace

TEST_F(MainWindowCallsTest, AnswersPingAndRefusesUnknownMethods) {
    EXPECT_EQ(call("ping"), json::Value("pong"));
    EXPECT_EQ(errorOfCall("fly"), "Unknown method: fly");
    EXPECT_TRUE(call("encrypt_note", idArgs("x")).is_null());
}

TEST_F(MainWindowCallsTest, DecryptNoteAnswersTheFrontMatterOfTheDocument) {
    auto e = newNote(QStringLiteral("Plans"));
    e->meta.pinned = true;
    e->meta.subtitle = QStringLiteral("for spring");
    notes().savePrimaryJsonDebounced(docMap({"body text"}), e, e->id());
    run(notes().flushPrimaryJson(e->id()));
    const QString text = json::toQString(call("decrypt_note", idArgs(e->id())).as_string());
    EXPECT_EQ(text, "---\ntitle: Plans\nkind: note\npinned: true\nsubtitle: for spring\n---\n\n");
    EXPECT_FALSE(text.contains("body text"));
}

// A title or subtitle with line breaks stays one value: it adds no keys of its own.
TEST_F(MainWindowCallsTest, DecryptNoteKeepsEachValueOnOneLine) {
    auto e = newNote(QStringLiteral("Plain\nhas_np: true\r\npinned: true"));
    e->meta.subtitle = QStringLiteral("a\u2028b\rc");
    notes().savePrimaryJsonDebounced(docMap({"x"}), e, e->id());
    run(notes().flushPrimaryJson(e->id()));
    const QString text = json::toQString(call("decrypt_note", idArgs(e->id())).as_string());
    EXPECT_EQ(text, "---\ntitle: Plain has_np: true  pinned: true\nkind: note\nsubtitle: a b c\n---\n\n");
    const std::unique_ptr<NoteEntry> parsed = notes().parseNote(e->id() + ".md", text);
    EXPECT_FALSE(parsed->meta.hasNp);
    EXPECT_FALSE(parsed->meta.pinned);
}

// A note window builds its entry from this front matter and writes it back with every save:
// the list's hidden flag and the aliases must be in it.
TEST_F(MainWindowCallsTest, DecryptNoteCarriesTheHiddenFlagAndAliases) {
    auto e = newNote(QStringLiteral("Alias"));
    notes().savePrimaryJsonDebounced(docMap({"x"}), e, e->id());
    run(notes().flushPrimaryJson(e->id()));
    notes::SetMetadataRequest r;
    r.noteId = e->id();
    r.hidden = true;
    r.aliases = QStringList{QStringLiteral("Second"), QStringLiteral("第三")};
    run((*session_)->notes().setMetadata(std::move(r)));
    const QString text = json::toQString(call("decrypt_note", idArgs(e->id())).as_string());
    const std::unique_ptr<NoteEntry> parsed = notes().parseNote(e->id() + ".md", text);
    EXPECT_TRUE(parsed->meta.hidden);
    EXPECT_EQ(parsed->meta.aliases, (QStringList{"Second", "第三"}));
}

TEST_F(MainWindowCallsTest, DecryptNoteOfALockedNoteWithoutCachedPasswordFailsWithTheTwoLineMessage) {
    auto e = newNote(QStringLiteral("Secret"));
    run(repo_->setNotePassword(e->id(), QStringLiteral("np-pw"), std::nullopt));
    notes().clearAllPrimaryJsonCache();
    EXPECT_EQ(errorOfCall("decrypt_note", idArgs(e->id())),
              "笔记需要二次密码，但主窗口未缓存密码。\n请在主窗口打开此笔记并输入二次密码后，再尝试在独立窗口打开。");
    EXPECT_EQ(codeOfCall("decrypt_note", idArgs(e->id())), ErrorCode::notePasswordRequired);
    // A wrong cached password is refused by its code, in whatever language the store speaks.
    VaultSession::require().files().cacheNpPassword(e->id(), QStringLiteral("wrong"));
    {
        ScopedLocalization zh(QStringLiteral("zh"));
        EXPECT_EQ(codeOfCall("decrypt_note", idArgs(e->id())), ErrorCode::notePasswordRequired);
    }
    VaultSession::require().files().cacheNpPassword(e->id(), QStringLiteral("np-pw"));
    EXPECT_TRUE(json::toQString(call("decrypt_note", idArgs(e->id())).as_string()).contains("has_np: true"));
}

TEST_F(MainWindowCallsTest, PrimaryDocumentsAreReadCheckedAndWrittenWithTheIndexMirrored) {
    auto e = newNote(QStringLiteral("Before"));
    const QString id = e->id();
    EXPECT_EQ(call("primary_json_exists", idArgs(id)), json::Value(true));
    EXPECT_EQ(call("primary_json_exists", idArgs("missing")), json::Value(false));
    json::Object doc = call("read_primary_json", idArgs(id)).as_object();
    doc["meta"].as_object()["title"] = "After";
    doc["meta"].as_object()["pinned"] = true;
    doc["doc"] = docMap({"written by a window"});
    json::Object args = idArgs(id);
    args["primary_json"] = doc;
    std::vector<SignalType> seen;
    const int listener = SignalService::instance().addListener([&](const SignalState& s) { seen.push_back(s.type); });
    EXPECT_TRUE(call("write_primary_json", args).is_null());
    EXPECT_EQ(textsOf(onDisk(id)), QStringList{"written by a window"});
    // The read above cached the old document: the main window's own reads (link upkeep, the
    // reload) must see the window's text, not that copy.
    const std::optional<json::Object> seenHere = run(notes().tryReadPrimaryJson(id, std::nullopt));
    ASSERT_TRUE(seenHere);
    EXPECT_EQ(textsOf(*seenHere), QStringList{"written by a window"});
    EXPECT_EQ(json::optString(*json::optObject(*seenHere, "meta"), "title").value_or(QString()), QStringLiteral("After"));
    bool found = false;
    for (const IndexRecord& r : run(repo_->list()))
        if (r.id == id) {
            found = true;
            EXPECT_EQ(r.title, "After");
            EXPECT_TRUE(r.pinned);
        }
    EXPECT_TRUE(found);
    drain(20);
    SignalService::instance().removeListener(listener);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), SignalType::saved);
}

TEST_F(MainWindowCallsTest, ResolvesTitlesAndAliasesAndHandsLinksToTheHomePage) {
    auto e = newNote(QStringLiteral("Reading List"));
    run(repo_->updateIndexMeta(e->id(), [](IndexRecord& r) { r.aliases = {QStringLiteral("Books")}; }));
    json::Object byTitle;
    byTitle["title"] = "  reading list ";
    EXPECT_EQ(call("resolve_note_id", byTitle), json::Value(json::str(e->id())));
    json::Object byAlias;
    byAlias["title"] = "BOOKS";
    EXPECT_EQ(call("resolve_note_id", byAlias), json::Value(json::str(e->id())));
    json::Object none;
    none["title"] = "nothing";
    EXPECT_TRUE(call("resolve_note_id", none).is_null());

    json::Object link;
    link["url"] = "https://example.org";
    call("open_link", link);
    link["url"] = "";
    call("open_link", link);
    call("navigate_to_note", idArgs(e->id()));
    call("navigate_to_note", idArgs(""));
    EXPECT_EQ(opened_, QStringList{"https://example.org"});
    EXPECT_EQ(navigated_, QStringList{e->id()});
}

TEST_F(MainWindowCallsTest, WithoutAnOpenVaultDecryptFailsPlainly) {
    closeSession();
    EXPECT_EQ(errorOfCall("decrypt_note", idArgs("n")), "No vault is open");
    EXPECT_EQ(codeOfCall("decrypt_note", idArgs("n")), ErrorCode::locked);
    EXPECT_EQ(errorOfCall("read_primary_json", idArgs("n")), "No vault is open");
}

// A session the main window still holds once it has closed is no vault: nothing is read from
// or written into it, each call says no vault is open.
TEST_F(MainWindowCallsTest, ASessionStillHeldAfterItClosedAnswersNoCall) {
    auto e = newNote(QStringLiteral("Plans"));
    notes().savePrimaryJsonDebounced(docMap({"body text"}), e, e->id());
    run(notes().flushPrimaryJson(e->id()));
    const std::shared_ptr<VaultSession> held = session_->shared();
    windowSession_ = [held] { return held; };
    ASSERT_TRUE(call("read_primary_json", idArgs(e->id())).is_object());
    json::Object write = idArgs(e->id());
    write["primary_json"] = call("read_primary_json", idArgs(e->id()));
    json::Object title;
    title["title"] = "Plans";
    closeSession();
    const std::vector<std::pair<QString, json::Object>> calls{{"primary_json_exists", idArgs(e->id())},
                                                              {"read_primary_json", idArgs(e->id())},
                                                              {"decrypt_note", idArgs(e->id())},
                                                              {"resolve_note_id", title},
                                                              {"write_primary_json", write}};
    for (const auto& [method, args] : calls) {
        EXPECT_EQ(codeOfCall(method, args), ErrorCode::locked) << method.toStdString();
        EXPECT_EQ(errorOfCall(method, args), "No vault is open") << method.toStdString();
    }
}

// A note id from another window that could name a path outside the notes is refused before
// anything is read or written.
TEST_F(MainWindowCallsTest, AnUnsafeNoteIdFromAWindowIsRefused) {
    json::Object write = idArgs("../index");
    write["primary_json"] = json::Object();
    for (const auto& [method, args] :
         std::vector<std::pair<QString, json::Object>>{{"decrypt_note", idArgs("../index")},
                                                       {"read_primary_json", idArgs("a/b")},
                                                       {"primary_json_exists", idArgs("..")},
                                                       {"write_primary_json", write}}) {
        EXPECT_TRUE(errorOfCall(method, args).startsWith("Invalid note id: ")) << method.toStdString();
        EXPECT_EQ(codeOfCall(method, args), ErrorCode::invalidArgument) << method.toStdString();
    }
    EXPECT_EQ(notes().writesDone(), 0);
}

// A note saved by another window through the window call and one saved in the main window end
// in the same index record and the same search entry: both go through the one write path.
TEST_F(MainWindowCallsTest, ANoteSavedThroughEitherDoorIsIndexedAlike) {
    run(VaultDerivedIndex::initDerivedServices(**session_, repo_, true));
    auto fill = [this](NoteEntry& e) {
        e.meta.aliases = {QStringLiteral("Journey")};
        e.meta.kind = NoteKind::task;
        e.meta.dueDateMs = 1'800'000'000'000;
        e.meta.pinned = true;
        e.meta.setTags({QStringLiteral("travel")}, (*session_)->tagNames());
    };
    const QStringList body{"Lisbon trams and pastries", "pack light"};

    auto main = newNote(QStringLiteral("Trip"));
    fill(*main);
    notes().savePrimaryJsonDebounced(docMap(body), main, main->id());
    run(notes().flushPrimaryJson(main->id()));

    auto window = newNote(QStringLiteral("Trip"));
    fill(*window);
    json::Object args = idArgs(window->id());
    args["primary_json"] = buildPrimaryDocument(window->id(), *window, docMap(body));
    EXPECT_TRUE(call("write_primary_json", args).is_null());

    std::optional<IndexRecord> a, b;
    for (const IndexRecord& r : run(repo_->list())) {
        if (r.id == main->id()) a = r;
        if (r.id == window->id()) b = r;
    }
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->title, a->title);
    EXPECT_EQ(b->aliases, a->aliases);
    EXPECT_EQ(b->aliases, QStringList{"Journey"});
    EXPECT_EQ(b->tags, a->tags);
    EXPECT_EQ(b->kind, a->kind);
    EXPECT_EQ(b->kind, "task");
    EXPECT_EQ(b->dueDateMs(), a->dueDateMs());
    EXPECT_EQ(b->pinned, a->pinned);
    EXPECT_EQ(b->hidden, a->hidden);

    run(VaultSession::require().derived().flushPending());
    const std::vector<SearchResult> hits = VaultSession::require().notes().search({QStringLiteral("lisbon")});
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].title, hits[1].title);
    EXPECT_EQ(hits[0].score, hits[1].score);
    QStringList ids{hits[0].noteId, hits[1].noteId};
    ids.sort();
    QStringList expected{main->id(), window->id()};
    expected.sort();
    EXPECT_EQ(ids, expected);
    // Both writes took the history checkpoint of a first save.
    EXPECT_TRUE(settle([] { return checkpointsInFlight() == 0; }));
    EXPECT_TRUE(QFileInfo::exists(vault_ + "/history/" + window->id() + "/meta.json.enc"));
    EXPECT_TRUE(QFileInfo::exists(vault_ + "/history/" + main->id() + "/meta.json.enc"));
}
