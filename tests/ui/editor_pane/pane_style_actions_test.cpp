// "set_tag_style" through the pane's vault port, against a real vault's tag service: the given
// properties change and the rest stay; the undo gives a tag its own former style back, and a tag
// that only inherited one inherits again.

#include "services/session/knowledge_vault_session.h"
#include "core/actions/action_executor.h"
#include "core/actions/builtin/action_services.h"
#include "core/actions/builtin/style_actions.h"
#include "core/tags/tag_service_v2.h"
#include "core/tags/tag_style.h"
#include "services/session/vault_session.h"
#include "ui/editor_pane/pane_ai.h"

#include "builtin_actions_rig.h"
#include "qstring_printer.h"
#include "test_support.h"
#include "test_vault.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

class StyleActions : public ::testing::Test {
protected:
    void SetUp() override {
        context.vault = std::make_shared<SessionKnowledgeVault>(session.shared());
        context.services = actionServicesFor(session.shared());
        executor = builtinActionExecutor();
        run(session->tags().createTag(QStringLiteral("Travel"), QStringLiteral("travel")));
        run(session->tags().createTag(QStringLiteral("Trains"), QStringLiteral("trains"), {QStringLiteral("travel")}));
        parentStyle = TagStyle::semanticStyle(SemanticColor::travel, TagIcon::material(QStringLiteral("train")));
        parentStyle.variant = PillVariant::outlined;
        run(session->tags().setStyle(QStringLiteral("travel"), parentStyle));
    }
    ActionResult exec(const char* params) {
        return run(executor->execute(QStringLiteral("set_tag_style"), json::parseObject(QString::fromUtf8(params)), context));
    }
    std::optional<QString> own(const QString& tagId) {
        const TagStyle* s = session->tags().tagStyles().find(tagId);
        return s ? std::optional<QString>(json::write(s->toJson())) : std::nullopt;
    }

    ScopedLocalization english{QStringLiteral("en")};
    QTemporaryDir dir;
    TestVaultSession session{dir.path(), kTestVaultPassword};
    WorkspaceContext context;
    std::shared_ptr<ActionExecutor> executor;
    TagStyle parentStyle;
};

TEST_F(StyleActions, Table) {
    struct Row {
        const char* params;
        bool success;
        QString message;
        std::function<void(const TagStyle&)> check;
    };
    const QList<Row> rows{
        {R"({"tag":""})", false, "Tag name is required.", {}},
        {R"({"tag":"Travel","semantic":"danger","shape":"capsule","glowIntensity":2})", true,
         "Updated #Travel style: color=danger, shape=capsule, glow=2.",
         [&](const TagStyle& s) {
             EXPECT_EQ(s.semantic, SemanticColor::danger);
             EXPECT_EQ(s.shape, PillShape::capsule);
             EXPECT_EQ(s.glowIntensity, 2.0);  // stored as given, no range test
             // What was not passed stays as it was.
             EXPECT_EQ(s.variant, PillVariant::outlined);
             EXPECT_EQ(s.icon.value, QStringLiteral("train"));
         }},
        {R"({"tag":"Travel","variant":"NEON","icon":"🔥","fontWeight":600,"fontScale":1,"opacity":0.5})", true,
         "Updated #Travel style: variant=NEON, icon=🔥.",
         [&](const TagStyle& s) {
             EXPECT_EQ(s.variant, PillVariant::soft);  // an unknown variant reads as soft
             EXPECT_EQ(s.icon.type, TagIconType::emoji);
             EXPECT_EQ(s.icon.value, QStringLiteral("🔥"));
             EXPECT_EQ(s.fontWeight, 600);
             EXPECT_EQ(s.fontScale, 1.0);
             EXPECT_EQ(s.opacity, 0.5);
         }},
        {R"({"tag":"Travel","icon":"spaceship","gradientPreset":"Ocean","variant":"gradient"})", true,
         "Updated #Travel style: variant=gradient, icon=spaceship (⚠️ unknown icon name, may not display — use an emoji "
         "instead or pick from available icons), gradient=Ocean.",
         [&](const TagStyle& s) {
             EXPECT_EQ(s.icon.type, TagIconType::material);
             ASSERT_TRUE(s.gradient);
             EXPECT_EQ(s.gradient->colors, (QStringList{"#06B6D4", "#3B82F6"}));
         }},
        {R"({"tag":"Travel","icon":"star","gradientPreset":"none"})", true, "Updated #Travel style: icon=star, gradient=none.",
         [&](const TagStyle& s) { EXPECT_FALSE(s.gradient); }},
    };
    for (const Row& row : rows) {
        const ActionResult r = exec(row.params);
        EXPECT_EQ(r.success, row.success) << row.params;
        EXPECT_EQ(r.message, row.message) << row.params;
        if (row.check) row.check(session->tags().getStyle(QStringLiteral("travel")));
    }
    // A name no tag has makes the tag.
    const ActionResult made = exec(R"({"tag":"Ferries","semantic":"info"})");
    ASSERT_TRUE(made.success) << made.message.toStdString();
    EXPECT_EQ(json::getString(*made.data, "tagId"), QStringLiteral("Ferries"));
    EXPECT_TRUE(own(QStringLiteral("Ferries")));
}

TEST_F(StyleActions, UndoGivesBackTheOwnStyleAndLetsAnInheritingTagInheritAgain) {
    const QString parentBefore = *own(QStringLiteral("travel"));
    ASSERT_FALSE(own(QStringLiteral("trains")));
    // Whatever the service derives for it (its parent's, else the guess from its name).
    const QString derived = json::write(session->tags().getStyle(QStringLiteral("trains")).toJson());

    ASSERT_TRUE(exec(R"({"tag":"Travel","semantic":"danger"})").success);
    ASSERT_TRUE(exec(R"({"tag":"Trains","shape":"square"})").success);
    EXPECT_TRUE(own(QStringLiteral("trains")));

    // The child gets no style of its own back: its look is derived again, not frozen.
    EXPECT_TRUE(run(executor->undoLastAction()));
    EXPECT_FALSE(own(QStringLiteral("trains")));

    EXPECT_TRUE(run(executor->undoLastAction()));
    EXPECT_EQ(own(QStringLiteral("travel")), parentBefore);
    EXPECT_EQ(json::write(session->tags().getStyle(QStringLiteral("trains")).toJson()), derived);
}

TEST_F(StyleActions, PreviewsInBothLanguages) {
    const ActionDefPtr d = styleActions().first();
    const auto preview = [&] { return run(d->previewBuilder(json::parseObject(R"({"tag":"Travel"})"), context)).description; };
    EXPECT_EQ(preview(), QStringLiteral("Change the style of tag \"#Travel\"."));
    ScopedLocalization chinese{QStringLiteral("zh")};
    EXPECT_EQ(preview(), QStringLiteral("修改标签「#Travel」的样式。"));
}

}  // namespace
