#include "ui/sidebar/panel/note_list_body.h"
#include "ui/sidebar/panel/note_list_panel.h"

#include "core/ai/topics/ai_topic_service.h"
#include "platform/app_paths.h"
#include "qstring_printer.h"
#include "quiet_dialogs.h"
#include "services/explorer/note_list_engine.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "settle.h"
#include "test_support.h"
#include "test_vault.h"
#include "utils/json.h"
#include "widgets/dialogs/dialog_service.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::sidebar;
using test::TestVault;

namespace {

// Answers the "Create Topic" question from a script.
class ScriptedDialogs final : public test::QuietDialogs {
public:
    QStringList texts;  // the next answers; none left: cancelled
    QCoro::Task<std::optional<QString>> askText(QWidget*, TextRequest) override {
        if (texts.isEmpty()) co_return std::nullopt;
        co_return texts.takeFirst();
    }
};

struct Fixture {
    test::TempDir settingsDir;
    TestVault vault;
    explorer::NoteListEngine engine;
    std::unique_ptr<NoteListPanel> outer;
    NoteListBody* body = nullptr;
    ScriptedDialogs dialogs;
    QList<QStringList> created;  // tags of each note the body asked for
    QString planId;

    Fixture() {
        AppPaths::setAppDataDirOverride(settingsDir.path());
        DialogService::install(&dialogs);
        planId = vault.add({.title = "Plan", .tags = {"Work"}});
        vault.add({.title = "Desk", .tags = {"Work"}});
        engine.attach(vault.sessionShared());
        test::run(engine.scan());
        outer = std::make_unique<NoteListPanel>(engine);
        body = outer->body();
        NoteListBody::Hooks hooks;
        hooks.openNote = [](QString) -> QCoro::Task<void> { co_return; };
        hooks.currentNote = [] { return NoteId(); };
        hooks.newNoteWithTags = [this](QStringList tags) -> QCoro::Task<void> {
            created << tags;
            co_return;
        };
        body->setHooks(hooks);
        outer->resize(520, 800);
        outer->show();
    }
    ~Fixture() {
        test::drain();
        outer.reset();
        engine.detach();
        vault.close();
        DialogService::install(nullptr);
        AppPaths::setAppDataDirOverride({});
    }
};

// "New Topic..." made nothing once; it makes a note carrying the trimmed name and shows that topic.
TEST(TopicBody, NewTopicMakesANoteWithTheTagAndSelectsIt) {
    Fixture f;
    f.dialogs.texts = {QStringLiteral("  Garden  "), QStringLiteral("   ")};
    test::run(f.body->createTopic());
    ASSERT_EQ(f.created.size(), 1);
    EXPECT_EQ(f.created.front(), QStringList{QStringLiteral("Garden")});
    EXPECT_EQ(f.body->selectedTopics(), QStringList{QStringLiteral("Garden")});
    test::run(f.body->createTopic());  // a blank name makes nothing
    test::run(f.body->createTopic());  // cancelled
    EXPECT_EQ(f.created.size(), 1);
    EXPECT_EQ(f.body->selectedTopics(), QStringList{QStringLiteral("Garden")});
}

// A role chosen on the board was only kept for a later save; it is in the stored note at once,
// announced by one "note changed", and the list's entry agrees.
TEST(TopicBody, AChosenRoleIsStoredAtOnceWithOneNoteChanged) {
    Fixture f;
    VaultSession& session = f.vault.session();
    int heard = 0;
    const int listening = session.subscribeNoteChanged([&](const NoteChange& c) {
        if (c.noteId == f.planId) ++heard;
    });
    test::run(f.body->setTopicRole(f.planId, topics::TopicRole::diary));
    session.unsubscribeNoteChanged(listening);
    EXPECT_EQ(heard, 1);
    const std::optional<json::Object> stored = test::run(session.notes().read({.noteId = f.planId}));
    ASSERT_TRUE(stored);
    const QString text = json::write(*stored);
    EXPECT_TRUE(text.contains(QStringLiteral("\"ai_topic\""))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\"diary\""))) << text.toStdString();
    const explorer::Entry entry = f.engine.find(f.planId);
    ASSERT_TRUE(entry);
    ASSERT_TRUE(entry->meta.aiTopic);
    EXPECT_EQ(topics::topicRoleName(session.topics().classify(*entry).role), QStringLiteral("diary"));
}

}  // namespace
