// The result limits of "search_notes" and "find_related_notes" through the executor on a real
// vault: the executor lets a whole number written as a real (2.0, 1e30) through, and the actions
// count it as that number within their range, never as "not given".

#include "services/session/knowledge_vault_session.h"
#include "core/actions/builtin/action_services.h"
#include "core/derived/derived_service.h"
#include "services/session/note_catalogue.h"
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

// The related notes the index would give: as many as asked for, the limit recorded.
QCoro::Task<std::optional<std::vector<RelatedNote>>> relatedUpTo(int* asked, QString, int limit) {
    *asked = limit;
    std::vector<RelatedNote> out;
    for (int i = 0; i < limit; ++i) out.push_back(RelatedNote{QStringLiteral("n%1").arg(i), 0.9});
    co_return out;
}

// The vault's door whose related notes are as many as asked for.
class RelatingVault final : public SessionKnowledgeVault {
public:
    RelatingVault(std::shared_ptr<VaultSession> session, int* asked) : SessionKnowledgeVault(std::move(session)), asked_(asked) {}
    QCoro::Task<std::optional<std::vector<RelatedNote>>> relatedNotes(QString noteId, int limit) override {
        return relatedUpTo(asked_, std::move(noteId), limit);
    }

private:
    int* asked_;
};

TEST(LimitActions, AWholeNumberWrittenAsARealCountsWithinTheRange) {
    ScopedLocalization english{QStringLiteral("en")};
    QTemporaryDir dir;
    TestVaultSession session{dir.path(), kTestVaultPassword};
    for (int i = 0; i < 12; ++i) {
        notes::CreateRequest request;
        request.title = QStringLiteral("Harbour %1").arg(i);
        request.markdown = QStringLiteral("Boats in the harbour.");
        run(session->notes().create(request));
    }
    run(session->derived().flushPending());
    const auto executor = builtinActionExecutor();
    int asked = 0;
    WorkspaceContext context;
    context.vault = std::make_shared<RelatingVault>(session.shared(), &asked);
    context.services = actionServicesFor(session.shared());
    context.currentNoteId = QStringLiteral("n-open");

    struct Row {
        const char* name;
        const char* params;
        int count;  // results, and for related notes the limit asked of the index
    };
    const QList<Row> rows{
        {"search_notes", R"({"query":"harbour"})", 10},
        {"search_notes", R"({"query":"harbour","limit":2})", 2},
        {"search_notes", R"({"query":"harbour","limit":2.0})", 2},
        {"search_notes", R"({"query":"harbour","limit":0})", 1},
        {"search_notes", R"({"query":"harbour","limit":1e30})", 12},
        {"find_related_notes", "{}", 5},
        {"find_related_notes", R"({"limit":3.0})", 3},
        {"find_related_notes", R"({"limit":-4})", 1},
        {"find_related_notes", R"({"limit":1e30})", 50},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " " + row.params);
        asked = 0;
        const ActionResult r = run(executor->execute(QString::fromLatin1(row.name),
                                                     json::parseObject(QString::fromLatin1(row.params)), context));
        ASSERT_TRUE(r.success) << r.message.toStdString();
        ASSERT_TRUE(r.data);
        EXPECT_EQ(r.data->at("count").as_int64(), row.count);
        EXPECT_EQ(int(r.data->at("notes").as_array().size()), row.count);
        if (QLatin1String(row.name) == QLatin1String("find_related_notes")) {
            EXPECT_EQ(asked, row.count);
        }
    }
}

}  // namespace
