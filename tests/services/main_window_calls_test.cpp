#include "services/main_window_calls.h"

#include "note_service_fixture.h"
#include "platform/window_host.h"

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
    MainWindowCalls calls_{{.openLink = [this](const QString& url) { opened_ << url; },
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

TEST_F(MainWindowCallsTest, DecryptNoteOfALockedNoteWithoutCachedPasswordFailsWithTheTwoLineMessage) {
    auto e = newNote(QStringLiteral("Secret"));
    run(repo_->setNotePassword(e->id(), QStringLiteral("np-pw"), std::nullopt));
    notes().clearAllPrimaryJsonCache();
    EXPECT_EQ(errorOfCall("decrypt_note", idArgs(e->id())),
              "笔记需要二次密码，但主窗口未缓存密码。\n请在主窗口打开此笔记并输入二次密码后，再尝试在独立窗口打开。");
    EXPECT_EQ(codeOfCall("decrypt_note", idArgs(e->id())), ErrorCode::notePasswordRequired);
    // A wrong cached password is refused by its code, in whatever language the store speaks.
    FileService::instance().cacheNpPassword(e->id(), QStringLiteral("wrong"));
    {
        ScopedLocalization zh(QStringLiteral("zh"));
        EXPECT_EQ(codeOfCall("decrypt_note", idArgs(e->id())), ErrorCode::notePasswordRequired);
    }
    FileService::instance().cacheNpPassword(e->id(), QStringLiteral("np-pw"));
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
    SignalService::instance().addListener([&](const SignalState& s) { seen.push_back(s.type); });
    EXPECT_TRUE(call("write_primary_json", args).is_null());
    EXPECT_EQ(textsOf(onDisk(id)), QStringList{"written by a window"});
    bool found = false;
    for (const IndexRecord& r : run(repo_->list()))
        if (r.id == id) {
            found = true;
            EXPECT_EQ(r.title, "After");
            EXPECT_TRUE(r.pinned);
        }
    EXPECT_TRUE(found);
    drain(20);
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
    FileService::instance().reset();
    EXPECT_EQ(errorOfCall("decrypt_note", idArgs("n")), "FileService not initialized");
    EXPECT_EQ(codeOfCall("decrypt_note", idArgs("n")), ErrorCode::locked);
}
