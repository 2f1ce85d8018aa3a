// A task note an outside client creates keeps its due date, status and priority once it is
// opened in a pane, edited and saved: they are stored where the editor reads and writes them.

#include "pane_fixture.h"
#include "services/notes/note_service.h"
#include "services/session/vault_session.h"
#include "services/tabs/tabs_controller.h"

#include <QPlainTextEdit>
#include <QTest>

namespace skerrow::test {
namespace {

class PaneApiTaskFieldsTest : public EditorPaneTest {
protected:
    std::unique_ptr<EditorPane> openInSource(const QString& id) {
        const std::optional<IndexRecord> r = repo_->findRecord(id);
        EXPECT_TRUE(r);
        EditorPane::Inputs in;
        in.session = paneSession();
        in.host = &host;
        in.settings = [] { return AppSettings().copyWith({.previewMode = QStringLiteral("markdown")}); };
        auto pane = std::make_unique<EditorPane>(tabs::entryForRecord(vault_, *r), in);
        pane->resize(800, 600);
        pane->show();
        run(pane->load());
        drain(5);
        return pane;
    }
    void letSavesRun() {
        clock_->advance(5000);
        drain(20);
        run(notes().flushAllPrimaryJson());
        drain(20);
    }
};

TEST_F(PaneApiTaskFieldsTest, TaskFieldsOfACreatedNoteOutliveAnEditorSave) {
    const QString dueText = QStringLiteral("2027-05-06T07:08:00");
    const qint64 dueMs = QDateTime(QDate(2027, 5, 6), QTime(7, 8)).toMSecsSinceEpoch();
    struct Case {
        const char* name;
        bool batch;
    };
    for (const Case& c : {Case{"one note", false}, Case{"batch", true}}) {
        SCOPED_TRACE(c.name);
        QString id;
        if (c.batch) {
            json::Object item{{"title", "Batch task"}, {"content", "first line"}, {"kind", "task"},
                              {"dueDate", json::str(dueText)}, {"taskStatus", "in_progress"}, {"taskPriority", "urgent"}};
            const json::Object out = run(notes().apiCreateNoteBatch(json::Array{item}));
            ASSERT_EQ(out.at("successCount").as_int64(), 1);
            id = json::getString(out.at("results").as_array().at(0).as_object(), "id");
        } else {
            ApiCreateOptions options;
            options.kind = QStringLiteral("task");
            options.dueDate = dueText;
            options.taskStatus = QStringLiteral("in_progress");
            options.taskPriority = QStringLiteral("urgent");
            const json::Object out = run(notes().apiCreateNote(QStringLiteral("first line"), QStringList{},
                                                               QStringLiteral("API task"), std::move(options)));
            id = json::getString(out, "id");
        }
        ASSERT_FALSE(id.isEmpty());

        auto pane = openInSource(id);
        QPlainTextEdit* field = pane->sourceEdit();
        ASSERT_TRUE(field);
        field->setFocus();
        field->moveCursor(QTextCursor::End);
        QTest::keyClicks(field, QStringLiteral(" typed in the pane"));
        letSavesRun();
        pane.reset();
        drain(5);
        notes().clearAllPrimaryJsonCache();

        // The save went through: the typing is in the stored document.
        EXPECT_TRUE(textsOf(onDisk(id)).join(QLatin1Char('\n')).contains(QStringLiteral("typed in the pane")));
        const json::Object meta = onDisk(id).at("meta").as_object();
        ASSERT_TRUE(meta.if_contains("due_date_ms"));
        EXPECT_EQ(meta.at("due_date_ms").to_number<qint64>(), dueMs);
        const std::optional<IndexRecord> r = repo_->findRecord(id);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->dueDateMs(), std::optional<qint64>(dueMs));
        EXPECT_EQ(r->taskStatus().value_or(QString()), QStringLiteral("in_progress"));
        EXPECT_EQ(r->taskPriority().value_or(QString()), QStringLiteral("urgent"));
    }
}

}  // namespace
}  // namespace skerrow::test
