// Export runs over in-memory notes with a recording writer: the event sequences, batch and
// one-by-one writing, failures, the Markdown fallback, cancellation and the listener's end.

#include "export/service/export_service.h"

#include <gtest/gtest.h>
#include <qcoro/qcorosignal.h>

#include "utils/wait_for.h"

namespace skerrow {
namespace {

struct Note {
    QString title;
    std::optional<json::Object> draft;
    std::optional<QString> markdown;
};

struct Vault {
    QHash<QString, Note> notes;
};

json::Object draftWith(const char* text) {
    return json::parseObject(
        QStringLiteral(
            R"({"payload_kind":"blocks_v1_sub","doc":{"root":["p"],"blocks":{"p":{"id":"p","type":"paragraph","content":{"text":"%1","spans":[]}}}},"meta":{"subtitle":"Sub"}})")
            .arg(QLatin1String(text)));
}

QCoro::Task<std::optional<json::Object>> loadDraft(Vault* v, QString id) { co_return v->notes.value(id).draft; }
QCoro::Task<std::optional<QString>> loadMarkdown(Vault* v, QString id) { co_return v->notes.value(id).markdown; }
QCoro::Task<std::optional<ExportNoteRecord>> record(Vault* v, QString id) {
    if (!v->notes.contains(id)) co_return std::nullopt;
    ExportNoteRecord r;
    r.id = id;
    r.title = v->notes.value(id).title;
    co_return r;
}

ExportContext contextFor(Vault* v, QStringList ids, ExportFormat format) {
    ExportContextBuilder b;
    b.noteIds = std::move(ids);
    b.format = format;
    b.vaultPath = QStringLiteral("/v");
    b.vaultName = QStringLiteral("Work");
    b.loadDraftJson = [v](QString id) { return loadDraft(v, std::move(id)); };
    b.loadMarkdown = [v](QString id) { return loadMarkdown(v, std::move(id)); };
    b.resolveResource = [](QString, QString) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; };
    b.getMetadata = [v](QString id) { return record(v, std::move(id)); };
    b.listAttachments = [](QString) -> QCoro::Task<QStringList> { co_return QStringList(); };
    return b.build();
}

// A text writer that records its calls; it may combine notes, fail a title or cancel.
struct WriterLog {
    QStringList calls;
    int made = 0;
};

class RecordingWriter : public TextExportRenderer {
public:
    RecordingWriter(WriterLog& log, bool batch, QString failTitle, std::function<void()> during)
        : log_(log), batch_(batch), failTitle_(std::move(failTitle)), during_(std::move(during)) {}
    ExportFormat format() const override { return ExportFormat::html; }
    bool supportsBatch() const override { return batch_; }
    QCoro::Task<QString> renderToString(ExportDocument doc, ExportContext ctx) override {
        log_.calls << QStringLiteral("doc:") + doc.metadata.title;
        if (during_) during_();
        ctx.cancelToken().throwIfCancelled();
        if (doc.metadata.title == failTitle_) throw std::runtime_error("boom");
        co_return doc.blocks.value(0).content.text;
    }
    QCoro::Task<std::optional<ExportArtifact>> renderBatch(QList<ExportDocument> docs, ExportContext ctx) override {
        log_.calls << QStringLiteral("batch:%1").arg(docs.size());
        if (during_) during_();
        ctx.cancelToken().throwIfCancelled();
        co_return ExportArtifact{QStringLiteral("%1 Notes").arg(docs.size()), std::nullopt, QStringLiteral("all"),
                                 suggestBatchFileName(docs, ctx)};
    }

private:
    WriterLog& log_;
    bool batch_;
    QString failTitle_;
    std::function<void()> during_;
};

struct Recorder : QObject {
    QStringList events;
    std::optional<ExportResult> result;
    void attach(ExportRun& run) {
        connect(&run, &ExportRun::preparing, this, [this] { events << QStringLiteral("preparing"); });
        connect(&run, &ExportRun::processing, this, [this](int c, int t, const QString& title, const QString& m) {
            QStringList parts{QStringLiteral("%1/%2").arg(c).arg(t), title, m};
            parts.removeAll(QString());
            events << parts.join(u' ');
        });
        connect(&run, &ExportRun::completed, this, [this](const ExportResult& r) {
            events << QStringLiteral("completed");
            result = r;
        });
        connect(&run, &ExportRun::failed, this, [this](const QString& m) { events << QStringLiteral("error ") + m; });
        connect(&run, &ExportRun::cancelled, this, [this] { events << QStringLiteral("cancelled"); });
    }
};

class ExportServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        vault.notes.insert(QStringLiteral("a"), {QStringLiteral("Alpha"), draftWith("one"), std::nullopt});
        vault.notes.insert(QStringLiteral("b"), {QStringLiteral("Beta"), draftWith("two"), std::nullopt});
        vault.notes.insert(QStringLiteral("c"), {QStringLiteral("Gamma"), std::nullopt, QStringLiteral("# From md")});
        vault.notes.insert(QStringLiteral("empty"), {QStringLiteral("Hollow"), std::nullopt, std::nullopt});
    }
    void useWriter(bool batch, QString failTitle = {}, std::function<void()> during = {}) {
        service.registerRenderer(ExportFormat::html, [this, batch, failTitle, during](const ExportRunSettings&) {
            ++log.made;
            return std::make_unique<RecordingWriter>(log, batch, failTitle, during);
        });
    }
    void run(const ExportContext& ctx) {
        std::unique_ptr<ExportRun> r = service.createRun(ctx);
        rec.attach(*r);
        waitForTask(r->start(&rec));
    }
    Vault vault;
    WriterLog log;
    ExportService service;
    Recorder rec;
};

TEST_F(ExportServiceTest, OneNoteGoesThroughRenderDocument) {
    useWriter(true);
    run(contextFor(&vault, {QStringLiteral("a")}, ExportFormat::html));
    EXPECT_EQ(rec.events, (QStringList{"preparing", "0/1 Loading note...", "0/1 Alpha Converting...",
                                       "1/1 Rendering HTML...", "completed"}));
    EXPECT_EQ(log.calls, QStringList{"doc:Alpha"});
    ASSERT_EQ(rec.result->successCount(), 1);
    EXPECT_EQ(rec.result->artifacts[0].text, QStringLiteral("one"));
    EXPECT_EQ(rec.result->artifacts[0].fileName, QStringLiteral("Alpha.html"));
}

TEST_F(ExportServiceTest, BatchAndOneByOneWithMarkdownFallbackAndAFailure) {
    struct Case {
        bool batch;
        QStringList calls;
        int artifacts;
    };
    for (const Case& c : {Case{true, {"batch:3"}, 1}, Case{false, {"doc:Alpha", "doc:Beta", "doc:Gamma"}, 3}}) {
        log = {};
        rec.events.clear();
        useWriter(c.batch);
        run(contextFor(&vault, {"a", "empty", "b", "c"}, ExportFormat::html));
        EXPECT_EQ(log.calls, c.calls);
        ASSERT_TRUE(rec.result);
        EXPECT_EQ(rec.result->successCount(), c.artifacts);
        ASSERT_EQ(rec.result->failureCount(), 1);
        EXPECT_EQ(rec.result->failures[0].noteTitle, QStringLiteral("Hollow"));
        EXPECT_EQ(rec.result->failures[0].message, QStringLiteral("Exception: No content found for note"));
        ASSERT_EQ(rec.result->warningCount(), 1);
        EXPECT_EQ(rec.result->warnings[0].noteTitle, QStringLiteral("Gamma"));
        EXPECT_EQ(rec.events.constLast(), QStringLiteral("completed"));
    }
    // The last case wrote one by one: the Markdown note's artifact carries its heading.
    ASSERT_EQ(rec.result->successCount(), 3);
    EXPECT_EQ(rec.result->artifacts[2].text, QStringLiteral("From md"));
}

TEST_F(ExportServiceTest, AllFailingNotesCompleteWithoutRendering) {
    useWriter(false);
    run(contextFor(&vault, {"empty", "missing"}, ExportFormat::html));
    EXPECT_TRUE(log.calls.isEmpty());
    EXPECT_FALSE(rec.events.contains(QStringLiteral("2/2 Rendering HTML...")));
    ASSERT_EQ(rec.result->failureCount(), 2);
    EXPECT_EQ(rec.result->failures[1].noteTitle, QStringLiteral("missing"));  // no record: its id
    EXPECT_EQ(rec.result->successCount(), 0);
}

TEST_F(ExportServiceTest, RenderFailureOfOneNoteAndOfTheBatch) {
    useWriter(false, QStringLiteral("Alpha"));
    run(contextFor(&vault, {"a", "b"}, ExportFormat::html));
    ASSERT_EQ(rec.result->failureCount(), 1);
    EXPECT_EQ(rec.result->failures[0].message, QStringLiteral("Render failed: boom"));
    EXPECT_EQ(rec.result->successCount(), 1);

    rec.events.clear();
    rec.result.reset();
    const ExportContext ctx = contextFor(&vault, {"a", "b"}, ExportFormat::html);
    useWriter(true, {}, [&ctx] { ctx.cancelToken().cancel(); });
    run(ctx);
    EXPECT_EQ(rec.events.constLast(), QStringLiteral("error Rendering failed: Export was cancelled"));
    EXPECT_FALSE(rec.result);
}

TEST_F(ExportServiceTest, CancellationPoints) {
    useWriter(false);
    const ExportContext before = contextFor(&vault, {"a", "b"}, ExportFormat::html);
    before.cancelToken().cancel();
    run(before);
    EXPECT_EQ(rec.events, (QStringList{"preparing", "cancelled"}));

    // Cancelled inside the first one-by-one render: the second is never asked for and the
    // first artifact is not delivered.
    rec.events.clear();
    log = {};
    const ExportContext during = contextFor(&vault, {"a", "b"}, ExportFormat::html);
    bool first = true;
    useWriter(false, {}, [&] {
        if (!first) return;
        first = false;
        during.cancelToken().cancel();
    });
    run(during);
    EXPECT_EQ(rec.events.constLast(), QStringLiteral("cancelled"));
    EXPECT_EQ(log.calls, QStringList{"doc:Alpha"});
    EXPECT_FALSE(rec.result);
}

TEST_F(ExportServiceTest, UnsupportedFormatAndSingleNoteFolding) {
    run(contextFor(&vault, {"a"}, ExportFormat::doc));
    EXPECT_EQ(rec.events, (QStringList{"preparing", "error Unsupported format: Word Document"}));

    const ExportResult unsupported =
        waitForTask(service.exportSingle(contextFor(&vault, {"a", "b"}, ExportFormat::pdf), "b"));
    ASSERT_EQ(unsupported.failureCount(), 1);
    EXPECT_EQ(unsupported.failures[0].noteTitle, QStringLiteral("b"));
    EXPECT_EQ(unsupported.failures[0].message, QStringLiteral("Unsupported format: PDF"));

    useWriter(true);
    const ExportResult one = waitForTask(service.exportSingle(contextFor(&vault, {"a", "b"}, ExportFormat::html), "b"));
    ASSERT_EQ(one.successCount(), 1);
    EXPECT_EQ(one.artifacts[0].title, QStringLiteral("Beta"));
    EXPECT_EQ(log.calls, QStringList{"doc:Beta"});
}

TEST_F(ExportServiceTest, WritersAreMadePerRunWithTheRunsPdfEngine) {
    std::vector<PdfRendererType> seen;
    service.registerRenderer(ExportFormat::html, [this, &seen](const ExportRunSettings& s) {
        seen.push_back(s.pdfRenderer);
        return std::make_unique<RecordingWriter>(log, false, QString(), nullptr);
    });
    service.setPdfRenderer(PdfRendererType::visual);
    std::unique_ptr<ExportRun> first = service.createRun(contextFor(&vault, {"a"}, ExportFormat::html));
    service.setPdfRenderer(PdfRendererType::semantic);
    std::unique_ptr<ExportRun> second = service.createRun(contextFor(&vault, {"b"}, ExportFormat::html));
    EXPECT_EQ(service.pdfRendererType(), PdfRendererType::semantic);
    Recorder r1, r2;
    r1.attach(*first);
    r2.attach(*second);
    waitForTask(first->start(&r1));
    waitForTask(second->start(&r2));
    EXPECT_EQ(seen, (std::vector<PdfRendererType>{PdfRendererType::visual, PdfRendererType::semantic}));
    EXPECT_EQ(r1.result->artifacts.value(0).text, QStringLiteral("one"));
    EXPECT_EQ(r2.result->artifacts.value(0).text, QStringLiteral("two"));
}

TEST_F(ExportServiceTest, ADestroyedListenerEndsTheRunSilently) {
    auto listener = std::make_unique<Recorder>();
    Recorder* raw = listener.get();
    useWriter(false, {}, [&listener] { listener.reset(); });
    std::unique_ptr<ExportRun> r = service.createRun(contextFor(&vault, {"a", "b"}, ExportFormat::html));
    raw->attach(*r);
    QStringList after;
    QObject::connect(r.get(), &ExportRun::processing, r.get(),
                     [&after](int, int, const QString&, const QString& m) { after << m; });
    QObject::connect(r.get(), &ExportRun::completed, r.get(), [&after](const ExportResult&) { after << "completed"; });
    waitForTask(r->start(raw));
    EXPECT_EQ(log.calls, QStringList{"doc:Alpha"});  // the second note is never rendered
    EXPECT_FALSE(after.contains(QStringLiteral("completed")));
}

TEST_F(ExportServiceTest, MetadataFromRecordAndMeta) {
    ExportNoteRecord r;
    r.title = QStringLiteral("T");
    r.kind = QStringLiteral("task");
    const json::Object meta = json::parseObject(QStringLiteral(
        R"({"header_preset_id":"mag","cover_image_id":"c.png","drop_cap_enabled":true,"style_override":{"first_line_indent":false}})"));
    ExportOptions o;
    o.editorFirstLineIndent = true;
    const ExportMetadata m = exportMetadataOf(r, meta, o);
    EXPECT_EQ(m.kind, QStringLiteral("task"));
    EXPECT_EQ(m.headerPresetId, QStringLiteral("mag"));
    EXPECT_EQ(m.coverImageId, QStringLiteral("c.png"));
    EXPECT_TRUE(m.dropCapEnabled);
    EXPECT_EQ(m.firstLineIndent, false);
    EXPECT_EQ(exportMetadataOf(std::nullopt, {}, o).firstLineIndent, true);
    EXPECT_EQ(exportMetadataOf(std::nullopt, {}, o).title, QStringLiteral("Untitled"));
}

// A writer that finishes only once the run has told its listener it is still rendering: the
// run's one-second heartbeat, waited for as an event (the bound only catches a hang).
class WaitsForHeartbeat : public TextExportRenderer {
public:
    explicit WaitsForHeartbeat(ExportRun** run) : run_(run) {}
    ExportFormat format() const override { return ExportFormat::html; }
    QCoro::Task<QString> renderToString(ExportDocument, ExportContext) override {
        const auto beat = co_await qCoro(*run_, &ExportRun::processing, std::chrono::seconds(60));
        co_return beat ? QStringLiteral("heard") : QStringLiteral("no heartbeat");
    }

private:
    ExportRun** run_;
};

TEST_F(ExportServiceTest, AWriterAtWorkStillGetsAProgressEventEachSecond) {
    ExportRun* current = nullptr;
    service.registerRenderer(ExportFormat::html, [&current](const ExportRunSettings&) {
        return std::make_unique<WaitsForHeartbeat>(&current);
    });
    std::unique_ptr<ExportRun> r = service.createRun(contextFor(&vault, {"a"}, ExportFormat::html));
    current = r.get();
    rec.attach(*r);
    waitForTask(r->start(&rec));
    ASSERT_TRUE(rec.result);
    EXPECT_EQ(rec.result->artifacts.value(0).text, QStringLiteral("heard"));
    EXPECT_GE(rec.events.count(QStringLiteral("1/1 Alpha Rendering HTML...")), 1);
}

}  // namespace
}  // namespace skerrow
