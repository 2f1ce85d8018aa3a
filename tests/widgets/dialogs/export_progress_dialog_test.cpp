// The export progress dialog over a real export service and in-memory notes: the states and
// their texts, saving awaited before "Export Completed", cancel during conversion, a failing
// save, a run where every note failed, and "Open Folder".

#include "config/s.h"
#include "export/service/export_service.h"
#include "qstring_printer.h"
#include "widgets/dialogs/export_progress_dialog.h"

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorosignal.h>

#include "gtest_qtry.h"

using namespace skerrow;
using Phase = ExportProgressDialog::Phase;

namespace {

// Opened by the test; loaders waiting on it go on.
class Gate : public QObject {
    Q_OBJECT
public:
    bool open = false;
    void release() {
        open = true;
        emit opened();
    }
signals:
    void opened();
};

struct Notes {
    QHash<QString, QString> titles;  // id -> title; an id missing fails its note
    Gate* gate = nullptr;            // the second note waits for it
};

QCoro::Task<std::optional<json::Object>> loadDraft(Notes* n, QString id) {
    if (!n->titles.contains(id)) throw std::runtime_error("Note not found");
    if (n->gate && id == QLatin1String("b") && !n->gate->open) co_await qCoro(n->gate, &Gate::opened);
    co_return json::parseObject(
        QStringLiteral(R"({"payload_kind":"blocks_v1_sub","doc":{"root":["p"],"blocks":{"p":{"id":"p","type":"paragraph","content":{"text":"%1","spans":[]}}}}})")
            .arg(n->titles.value(id)));
}

QCoro::Task<std::optional<ExportNoteRecord>> record(Notes* n, QString id) {
    ExportNoteRecord r;
    r.id = id;
    r.title = n->titles.value(id, id);
    co_return r;
}

// One Markdown file per note, named after the note.
class EchoWriter : public TextExportRenderer {
public:
    ExportFormat format() const override { return ExportFormat::markdownFolder; }
    QCoro::Task<QString> renderToString(ExportDocument doc, ExportContext) override {
        co_return QStringLiteral("# ") + doc.metadata.title;
    }
};

class ExportProgressDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        service.registerRenderer(ExportFormat::markdownFolder, [](const ExportRunSettings&) {
            return std::make_unique<EchoWriter>();
        });
        notes.titles = {{QStringLiteral("a"), QStringLiteral("Alpha")}, {QStringLiteral("b"), QStringLiteral("Beta")}};
        window.resize(900, 700);
        window.show();
    }
    ExportContext contextFor(QStringList ids) {
        ExportContextBuilder b;
        b.noteIds = std::move(ids);
        b.format = ExportFormat::markdownFolder;
        b.vaultPath = QStringLiteral("/v");
        b.vaultName = QStringLiteral("Work");
        Notes* n = &notes;
        b.loadDraftJson = [n](QString id) { return loadDraft(n, std::move(id)); };
        b.loadMarkdown = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        b.resolveResource = [](QString, QString) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; };
        b.getMetadata = [n](QString id) { return record(n, std::move(id)); };
        b.listAttachments = [](QString) -> QCoro::Task<QStringList> { co_return QStringList(); };
        return b.build();
    }
    ExportProgressDialog* open(QStringList ids, QString outputPath) {
        // One context for both: the dialog cancels through the run's token.
        const ExportContext context = contextFor(std::move(ids));
        auto* d = new ExportProgressDialog(context, std::move(outputPath), &window);
        d->show();
        QObject::connect(d, &ExportProgressDialog::phaseChanged, d, [this, d](Phase p) {
            phases << p;
            titles << d->titleLabel()->text();
            // What is on disk when each state shows.
            filesAtPhase << QDir(out()).entryList(QDir::Files).size();
            if (p == Phase::completed) doneShownWhenCompleted = d->doneButton()->isVisibleTo(d);
        });
        d->start(service.createRun(context));
        return d;
    }
    QString out() const { return QDir(tmp.path()).filePath(QStringLiteral("out")); }

    ScopedLocalization en{QStringLiteral("en")};
    QTemporaryDir tmp;
    QWidget window;
    ExportService service;
    Notes notes;
    QList<Phase> phases;
    QStringList titles;  // the title each state showed
    QList<qsizetype> filesAtPhase;
    bool doneShownWhenCompleted = false;
};

}  // namespace

TEST_F(ExportProgressDialogTest, SavingComesBeforeCompletedAndDoneReturnsTheResult) {
    ExportProgressDialog* d = open({QStringLiteral("a"), QStringLiteral("b")}, out());
    QTRY_VERIFY(d->phase() == Phase::completed);
    ASSERT_TRUE(phases.contains(Phase::saving));
    EXPECT_LT(phases.indexOf(Phase::saving), phases.indexOf(Phase::completed));
    // Both files were on disk when "Export Completed" showed; none while saving started.
    EXPECT_EQ(filesAtPhase[phases.indexOf(Phase::saving)], 0);
    EXPECT_EQ(filesAtPhase[phases.indexOf(Phase::completed)], 2);
    EXPECT_TRUE(doneShownWhenCompleted);
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Export Completed"));
    EXPECT_FALSE(d->cancelButton()->isVisibleTo(d));
    EXPECT_TRUE(d->openFolderButton()->isVisibleTo(d));
    EXPECT_EQ(d->shownPath(), out());
    EXPECT_EQ(QDir(out()).entryList(QDir::Files), (QStringList{QStringLiteral("Alpha.md"), QStringLiteral("Beta.md")}));
    bool finished = false;
    QObject::connect(d, &ExportProgressDialog::finished, d, [&] { finished = true; });
    d->doneButton()->click();
    EXPECT_TRUE(finished);
    ASSERT_TRUE(d->answer());
    EXPECT_EQ(d->answer()->successCount(), 2);
}

TEST_F(ExportProgressDialogTest, TheSavingStepIsNamedInBothLanguages) {
    ExportProgressDialog* d = open({QStringLiteral("a")}, out());
    QTRY_VERIFY(d->phase() == Phase::completed);
    ASSERT_TRUE(phases.contains(Phase::saving));
    EXPECT_EQ(titles[phases.indexOf(Phase::saving)], QStringLiteral("Saving..."));
    ScopedLocalization zh{QStringLiteral("zh")};
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(d, &change);
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("导出完成"));
    EXPECT_EQ(d->doneButton()->text(), QStringLiteral("完成"));
    EXPECT_EQ(d->openFolderButton()->text(), QStringLiteral("打开文件夹"));
}

TEST_F(ExportProgressDialogTest, CancelDuringConversionShowsCancellingThenCancelledAndWritesNothing) {
    Gate gate;
    notes.gate = &gate;
    ExportProgressDialog* d = open({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")}, out());
    QTRY_VERIFY(d->phase() == Phase::processing);
    EXPECT_EQ(d->cancelButton()->text(), QStringLiteral("Cancel"));
    EXPECT_FALSE(d->doneButton()->isVisibleTo(d));
    d->cancelButton()->click();
    EXPECT_EQ(d->cancelButton()->text(), QStringLiteral("Cancelling..."));
    EXPECT_FALSE(d->cancelButton()->isEnabled());
    EXPECT_EQ(d->phase(), Phase::processing);
    gate.release();
    QTRY_VERIFY(d->phase() == Phase::cancelled);
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Export Cancelled"));
    EXPECT_EQ(d->detailLabel()->text(), QStringLiteral("Export was cancelled by user."));
    EXPECT_TRUE(d->doneButton()->isVisibleTo(d));
    EXPECT_FALSE(d->openFolderButton()->isVisibleTo(d));
    EXPECT_FALSE(QFileInfo::exists(out()));
    EXPECT_FALSE(d->answer());
}

TEST_F(ExportProgressDialogTest, AFailingSaveIsAnErrorAndDoneReturnsNothing) {
    const QString blocker = QDir(tmp.path()).filePath(QStringLiteral("file"));
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ExportProgressDialog* d = open({QStringLiteral("a"), QStringLiteral("b")}, blocker + QStringLiteral("/sub"));
    QTRY_VERIFY(d->phase() == Phase::error);
    EXPECT_FALSE(phases.contains(Phase::completed));
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Export failed: "));
    EXPECT_TRUE(d->errorMessage().startsWith(QStringLiteral("Save failed: "))) << d->errorMessage().toStdString();
    EXPECT_FALSE(d->openFolderButton()->isVisibleTo(d));
    EXPECT_FALSE(d->answer());
}

TEST_F(ExportProgressDialogTest, EveryNoteFailingCompletesWithIssuesAndNoFolderToOpen) {
    ExportProgressDialog* d = open({QStringLiteral("gone"), QStringLiteral("lost")}, out());
    QTRY_VERIFY(d->phase() == Phase::completed);
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Export Completed (with issues)"));
    EXPECT_FALSE(d->openFolderButton()->isVisibleTo(d));
    EXPECT_FALSE(QFileInfo::exists(out()));
    ASSERT_TRUE(d->result());
    EXPECT_EQ(d->result()->failureCount(), 2);
}

TEST_F(ExportProgressDialogTest, OpenFolderOpensTheSavedFolderOrTheFilesParent) {
    ExportProgressDialog* d = open({QStringLiteral("a")}, out());
    QStringList opened;
    d->setFolderOpener([&](const QString& folder) { opened << folder; });
    QTRY_VERIFY(d->phase() == Phase::completed);
    // One Markdown file: the file is shown, its folder opened.
    EXPECT_EQ(d->shownPath(), QDir(out()).filePath(QStringLiteral("Alpha.md")));
    d->openFolderButton()->click();
    EXPECT_EQ(opened, QStringList{QFileInfo(out()).absoluteFilePath()});
    EXPECT_EQ(ExportProgressDialog::folderToOpen(tmp.path()), QFileInfo(tmp.path()).absoluteFilePath());
}

#include "export_progress_dialog_test.moc"
