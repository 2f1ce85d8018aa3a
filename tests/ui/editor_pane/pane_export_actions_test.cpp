// The export family against a real vault and the headless export into a private Downloads
// folder: each row's parameters, context and hook give one result; a file reported outside the
// folder (through a link too) is refused; previews in both languages.

#include "services/session/knowledge_vault_session.h"
#include "core/actions/builtin/action_services.h"
#include "core/actions/builtin/export_actions.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/tabs/export_hooks.h"
#include "ui/editor_pane/pane_ai.h"
#include "utils/owned_coroutine.h"

#include "qstring_printer.h"
#include "test_support.h"
#include "test_vault.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

ActionDefPtr action(const QString& name) {
    for (const ActionDefPtr& d : exportActions())
        if (d->name == name) return d;
    return nullptr;
}

using ExportHook = std::function<QCoro::Task<std::optional<QString>>(const QString&, const QString&)>;

class ExportActions : public ::testing::Test {
protected:
    void SetUp() override {
        notes::CreateRequest request;
        request.title = QStringLiteral("Tide tables");
        request.markdown = QStringLiteral("High water at six.");
        note = run(session->notes().create(request)).noteId;
        request.title = QStringLiteral("Secret");
        secret = run(session->notes().create(request)).noteId;
        notes::NotePasswordRequest np;
        np.noteId = secret;
        np.password = QStringLiteral("np");
        run(session->notes().setNotePassword(np));
        auto services = std::make_shared<ActionServices>(*actionServicesFor(session.shared()));
        services->exportFolder = [folder = downloads.path()] { return folder; };
        context.vault = std::make_shared<SessionKnowledgeVault>(session.shared());
        context.services = services;
        context.callbacks.exportNote = headless(downloads.path());
    }
    ExportHook headless(const QString& folder) {
        return ownedCoroutine([s = session.shared(), folder](QString id, QString format) -> QCoro::Task<std::optional<QString>> {
            const QString path = co_await tabs::headlessExportNote(s, std::move(id), std::move(format), folder);
            co_return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
        });
    }
    static ExportHook answering(std::optional<QString> path) {
        return [path](const QString&, const QString&) -> QCoro::Task<std::optional<QString>> { return ready(path); };
    }
    static QCoro::Task<std::optional<QString>> ready(std::optional<QString> path) { co_return path; }
    ActionResult call(const QString& name, const QString& params, WorkspaceContext c) {
        return run(action(name)->handler(json::parseObject(params), std::move(c)));
    }

    ScopedLocalization english{QStringLiteral("en")};
    QTemporaryDir dir, downloads, elsewhere;
    TestVaultSession session{dir.path(), kTestVaultPassword};
    QString note, secret;
    WorkspaceContext context;
};

TEST_F(ExportActions, Table) {
    WorkspaceContext open = context;
    open.currentNoteId = note;
    WorkspaceContext noHook = open;
    noHook.callbacks.exportNote = nullptr;
    WorkspaceContext cancelled = open;
    cancelled.callbacks.exportNote = answering(std::nullopt);
    WorkspaceContext outside = open;
    outside.callbacks.exportNote = headless(elsewhere.path());
    // A link inside Downloads to a file outside it is still outside.
    QFile::link(elsewhere.filePath(QStringLiteral("x.md")), downloads.filePath(QStringLiteral("link.md")));
    QFile out(elsewhere.filePath(QStringLiteral("x.md")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.close();
    WorkspaceContext linked = open;
    linked.callbacks.exportNote = answering(downloads.filePath(QStringLiteral("link.md")));
    WorkspaceContext locked = open;
    locked.currentNoteId = secret;

    struct Row {
        const char* name;
        QString params;
        WorkspaceContext context;
        QString message;
    };
    const QList<Row> rows{
        {"export_note", R"({"noteId":"current","format":"markdown"})", context,
         "No note specified and no note is currently open."},
        {"export_note", R"({"noteId":"current","format":"markdown"})", noHook,
         "Export not available. Use the export button in the toolbar."},
        {"export_note", R"({"noteId":"current","format":"markdown"})", cancelled, "Export was cancelled or failed."},
        {"export_note", R"({"noteId":"current","format":"markdown"})", outside,
         "Export failed: the file was not written inside the Downloads folder."},
        {"export_note", R"({"noteId":"current","format":"markdown"})", linked,
         "Export failed: the file was not written inside the Downloads folder."},
        {"export_note", R"({"noteId":"current","format":"markdown"})", locked, "Note is locked. Please unlock first."},
        {"import_notes", R"({"filePath":""})", context, "filePath is required."},
        {"import_notes", R"({"filePath":"/tmp/a.md"})", context, "Import not available. Use File → Import in the menu."},
    };
    for (const Row& row : rows) {
        const ActionResult r = call(QString::fromLatin1(row.name), row.params, row.context);
        EXPECT_FALSE(r.success) << row.name << " " << row.params.toStdString();
        EXPECT_EQ(r.message, row.message) << row.name << " " << row.params.toStdString();
        EXPECT_FALSE(r.data) << row.name;
    }
}

TEST_F(ExportActions, MarkdownLandsInDownloads) {
    const ActionResult r = call(QStringLiteral("export_note"), QStringLiteral(R"({"noteId":"%1","format":"markdown"})").arg(note), context);
    ASSERT_TRUE(r.success) << r.message.toStdString();
    EXPECT_EQ(int(r.resultType), int(ActionResultType::exported));
    const QString path = json::getString(*r.data, "path");
    EXPECT_EQ(r.message, QStringLiteral("Exported as MARKDOWN: ") + path);
    EXPECT_TRUE(path.startsWith(downloads.path() + QLatin1Char('/')));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(QStringLiteral("High water at six.")));
}

TEST_F(ExportActions, PreviewsInBothLanguages) {
    WorkspaceContext open = context;
    open.currentNoteTitle = QStringLiteral("Tides");
    const auto preview = [&](const char* name, const char* params, WorkspaceContext c) {
        return run(action(QString::fromLatin1(name))->previewBuilder(json::parseObject(params), c)).description;
    };
    EXPECT_EQ(preview("export_note", R"({"noteId":"current","format":"markdown"})", open),
              QStringLiteral("Export \"Tides\" as MARKDOWN to Downloads folder."));
    EXPECT_EQ(preview("export_note", R"({"noteId":"current"})", context),
              QStringLiteral("Export \"current note\" as PDF to Downloads folder."));
    EXPECT_EQ(preview("import_notes", R"({"filePath":"C:\\notes\\a.md"})", context), QStringLiteral("Import notes from \"a.md\"."));
    ScopedLocalization chinese{QStringLiteral("zh")};
    EXPECT_EQ(preview("export_note", R"({"noteId":"n1","format":"html"})", context), QStringLiteral("将「n1」导出为 HTML 到下载文件夹。"));
    EXPECT_EQ(preview("export_note", R"({"noteId":"current"})", context), QStringLiteral("将「当前笔记」导出为 PDF 到下载文件夹。"));
    EXPECT_EQ(preview("import_notes", R"({"filePath":"/x/b.md"})", context), QStringLiteral("从「b.md」导入笔记。"));
}

}  // namespace
