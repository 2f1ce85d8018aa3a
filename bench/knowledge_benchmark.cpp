// knowledge_benchmark: the knowledge organizer's rule passes over many notes, and the apply and
// undo of one tag suggestion per note on a real vault while a 5 ms timer ticks on the UI thread
// (the longest gap between its ticks is the longest stall). One JSON line per measure.

#include "config/s.h"
#include "core/ai/knowledge/knowledge_analysis.h"
#include "core/ai/knowledge/knowledge_applicator.h"
#include "services/session/note_catalogue.h"
#include "services/session/knowledge_vault_session.h"
#include "services/session/vault_session.h"
#include "utils/wait_for.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace skerrow;
using namespace skerrow::knowledge;

namespace {

const char* const kUsage =
    "usage: knowledge_benchmark [--rule-notes N] [--apply-notes M]\n"
    "  --rule-notes N   notes for the rule passes (weak titles, incomplete notes, title issues,\n"
    "                   anchors, archetypes): 10000 by default\n"
    "  --apply-notes M  notes of a new vault that each get one accepted tag suggestion, applied\n"
    "                   then undone: 1000 by default (0 skips it)\n"
    "Prints one JSON line per measure: totalMs, and maxUiGapMs for the apply and the undo.\n";

int fail(const QString& message) {
    std::fprintf(stderr, "knowledge_benchmark: %s\n", qPrintable(message));
    return 2;
}

QCoro::Task<std::optional<QString>> answer(QString password) { co_return password; }

template <typename T>
std::pair<qint64, qint64> measure(QCoro::Task<T>&& task) {
    QElapsedTimer total, tick;
    qint64 worst = 0;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] { worst = std::max(worst, tick.restart()); });
    total.start();
    tick.start();
    timer.start();
    waitForTask(std::move(task));
    worst = std::max(worst, tick.elapsed());
    timer.stop();
    return {worst, total.elapsed()};
}

void rulePasses(int n) {
    static const char* titles[] = {"Untitled 3", "2024-05-01", "Weekly budget review", "IMG_1234", "Plan", "会议记录 第三季度",
                                   "Notes about travel", "!!!", "20240501 standup", "Project Alpha kickoff"};
    static const char* tags[] = {"Project Alpha", "Network", "学习笔记", "Golden", "misc", "Deadline", "City trips"};
    std::vector<QString> ts, texts;
    for (int i = 0; i < n; ++i) {
        ts.push_back(QString::fromUtf8(titles[i % 10]) + (i % 3 == 0 ? QString() : QString::number(i)));
        texts.push_back(QStringLiteral("Some note text %1 about the weekly Budget Review and the harbour trip, with a few "
                                       "more words so that searching has something to walk through.")
                            .arg(i));
    }
    QElapsedTimer t;
    t.start();
    int weak = 0, incomplete = 0, kinds = 0, anchors = 0, types = 0;
    for (int i = 0; i < n; ++i) {
        weak += isWeakTitle(ts[size_t(i)]) ? 1 : 0;
        incomplete += isIncomplete(ts[size_t(i)], i % 2 ? QStringList{"a", "b"} : QStringList{"a"}) ? 1 : 0;
        kinds += int(classifyTitleIssue(ts[size_t(i)]));
        anchors += findBestAnchor(texts[size_t(i)], ts[size_t((i + 1) % n)]) ? 1 : 0;
        types += guessArchetype(QString::fromUtf8(tags[i % 7])) ? 1 : 0;
    }
    std::printf("{\"measure\":\"rulePasses\",\"notes\":%d,\"totalMs\":%lld,\"weak\":%d,\"incomplete\":%d,\"anchors\":%d}\n", n,
                qlonglong(t.elapsed()), weak, incomplete, anchors);
    Q_UNUSED(kinds);
    Q_UNUSED(types);
}

QCoro::Task<QStringList> makeNotes(std::shared_ptr<VaultSession> session, int n) {
    QStringList ids;
    for (int i = 0; i < n; ++i) {
        notes::CreateRequest request;
        request.title = QStringLiteral("Note %1").arg(i);
        request.markdown = QStringLiteral("Some text of the note, a line or two long.");
        request.tagNames = {QStringLiteral("inbox")};
        notes::CreateResult made = co_await session->notes().create(std::move(request));
        ids << made.noteId;
    }
    co_return ids;
}

QCoro::Task<void> applyAll(KnowledgeApplicator* applicator, std::vector<knowledge::TagSuggestion>* tags,
                           KnowledgeApplyTransaction* tx) {
    co_await applicator->applyTagSuggestions(*tags, *tx);
    tx->markApplied();
}

QCoro::Task<void> undoAll(KnowledgeApplicator* applicator, KnowledgeApplyTransaction* tx, UndoReport* out) {
    *out = co_await applicator->undoTransaction(*tx);
}

}  // namespace

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    int ruleNotes = 10000, applyNotes = 1000;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a != QLatin1String("--rule-notes") && a != QLatin1String("--apply-notes")) return fail(QStringLiteral("unknown option ") + a);
        if (i + 1 >= args.size()) return fail(a + QStringLiteral(" needs a number"));
        bool ok = false;
        const int v = args[++i].toInt(&ok);
        if (!ok || v < 0) return fail(a + QStringLiteral(" needs a number of 0 or more"));
        (a == QLatin1String("--rule-notes") ? ruleNotes : applyNotes) = v;
    }
    QCoreApplication app(argc, argv);
    S::load(QLocale(QStringLiteral("en")));
    if (ruleNotes > 0) rulePasses(ruleNotes);
    if (applyNotes == 0) return 0;
    QTemporaryDir tmp;
    if (!tmp.isValid()) return fail(QStringLiteral("cannot create a temporary folder"));
    VaultSession::Options o;
    o.vaultPath = tmp.filePath(QStringLiteral("vault"));
    o.passwordPrompt = [](QString) { return answer(QStringLiteral("benchmark password")); };
    o.derivedIndex = VaultSession::DerivedIndexStart::off;
    std::shared_ptr<VaultSession> session = waitForTask(VaultSession::open(std::move(o)));
    // Notes with primary documents, as the editor and every door make them.
    const QStringList ids = waitForTask(makeNotes(session, applyNotes));
    auto vault = std::make_shared<SessionKnowledgeVault>(session);
    KnowledgeApplicator applicator(vault);
    std::vector<knowledge::TagSuggestion> tags;
    for (const QString& id : ids)
        tags.emplace_back(TagSuggestionType::addTag, id, QStringLiteral("organized"), std::nullopt,
                          SuggestionFields{QString(), 0.8, SuggestionStatus::accepted});
    KnowledgeApplyTransaction tx;
    const auto [applyGap, applyMs] = measure(applyAll(&applicator, &tags, &tx));
    std::printf("{\"measure\":\"applyTags\",\"notes\":%d,\"changes\":%d,\"maxUiGapMs\":%lld,\"totalMs\":%lld}\n", applyNotes,
                int(tx.changes().size()), qlonglong(applyGap), qlonglong(applyMs));
    UndoReport undone;
    const auto [undoGap, undoMs] = measure(undoAll(&applicator, &tx, &undone));
    std::printf("{\"measure\":\"undoTags\",\"notes\":%d,\"undone\":%d,\"maxUiGapMs\":%lld,\"totalMs\":%lld}\n", applyNotes,
                undone.undone, qlonglong(undoGap), qlonglong(undoMs));
    std::fflush(stdout);
    waitForTask(session->close());
    return tx.error() || int(tx.changes().size()) != applyNotes || undone.undone != applyNotes ? 1 : 0;
}
