// knowledge_tool: the knowledge organizer's engine on a real vault against an AI service.
//   --vault DIR --password-file FILE --provider URL [--full|--incremental] [--granularity G]
//   [--all-titles] [--apply [--undo]]
// Scans the vault's notes, prints the report as JSON; with --apply accepts every suggestion and
// the tag tree (as a fresh report is shown) and applies them as one transaction; with --undo undoes it in the same
// run (a transaction lives in memory only). Bad input: one error line and exit code 2.

#include "bench_password.h"
#include "core/ai/ai_service.h"
#include "core/ai/knowledge/knowledge_applicator.h"
#include "core/ai/knowledge/knowledge_suggestion_engine.h"
#include "core/ai/knowledge/organizer_state.h"
#include "core/ai/providers/openai_compatible_provider.h"
#include "services/session/knowledge_vault_session.h"
#include "services/session/vault_session.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/wait_for.h"

#include "tool_main.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <cstdio>

using namespace skerrow;
using namespace skerrow::knowledge;

namespace {

const char* kUsage =
    "usage: knowledge_tool --vault DIR --password-file FILE --provider URL [--full|--incremental]\n"
    "                      [--granularity concise|moderate|detailed] [--all-titles] [--apply [--undo]]\n"
    "  --vault DIR --password-file FILE  an existing vault, its password on FILE's first line\n"
    "  --provider URL    an OpenAI-compatible service (its /v1 base), e.g. http://127.0.0.1:PORT/v1\n"
    "  --full            the organizer's scan: taxonomy, titles, wiki links, tag styles (default)\n"
    "  --incremental     the incomplete notes only: tag assignments, titles, wiki links\n"
    "  --apply           accept every suggestion and the tag tree, apply them as one transaction\n"
    "  --undo            then undo that transaction\n"
    "Prints one JSON object: \"report\" (counts and every suggestion), \"applied\" (the changes as\n"
    "recorded, skipped notes, the error that stopped the run) and \"undo\" (undone, changed since,\n"
    "failed). Exit 0, 1 when the apply stopped on an error, 2 on bad input.\n";

using bench::UsageError;

struct Options {
    QString vault, passwordFile, provider, granularity = QStringLiteral("moderate");
    bool incremental = false, allTitles = false, apply = false, undo = false;
};

Options parse(const QStringList& args) {
    Options o;
    bool full = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&]() -> QString {
            if (i + 1 >= args.size()) throw UsageError(QStringLiteral("missing value for %1 (try --help)").arg(a));
            return args[++i];
        };
        if (a == QLatin1String("--vault")) o.vault = value();
        else if (a == QLatin1String("--password-file")) o.passwordFile = value();
        else if (a == QLatin1String("--provider")) o.provider = value();
        else if (a == QLatin1String("--granularity")) o.granularity = value();
        else if (a == QLatin1String("--full")) full = true;
        else if (a == QLatin1String("--incremental")) o.incremental = true;
        else if (a == QLatin1String("--all-titles")) o.allTitles = true;
        else if (a == QLatin1String("--apply")) o.apply = true;
        else if (a == QLatin1String("--undo")) o.undo = true;
        else throw UsageError(QStringLiteral("unknown option %1 (try --help)").arg(a));
    }
    if (o.vault.isEmpty() || o.passwordFile.isEmpty() || o.provider.isEmpty())
        throw UsageError(QStringLiteral("needs --vault DIR --password-file FILE --provider URL (try --help)"));
    if (full && o.incremental) throw UsageError(QStringLiteral("--full and --incremental exclude each other"));
    if (o.undo && !o.apply) throw UsageError(QStringLiteral("--undo needs --apply"));
    if (!QStringList{"concise", "moderate", "detailed"}.contains(o.granularity))
        throw UsageError(QStringLiteral("--granularity is concise, moderate or detailed"));
    const QUrl url(o.provider);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) || url.host().isEmpty())
        throw UsageError(QStringLiteral("--provider is not an http(s) URL: %1").arg(o.provider));
    return o;
}

json::Object base(const KnowledgeSuggestion& s) {
    json::Object o;
    o["id"] = json::str(s.id);
    o["reason"] = json::str(s.reason);
    o["confidence"] = s.confidence;
    o["status"] = json::str(suggestionStatusName(s.status));
    return o;
}

json::Object reportJson(const KnowledgeReport& r) {
    json::Object out;
    out["isIncremental"] = r.isIncremental;
    out["scannedCount"] = r.scannedCount;
    out["totalNotes"] = r.totalNotes;
    out["incompleteCount"] = r.incompleteCount;
    out["skippedNoteIds"] = json::strArray(r.skippedNoteIds);
    out["taxonomyFailed"] = r.taxonomyFailed;
    out["unreadAnswers"] = r.unreadAnswers;
    out["totalSuggestions"] = r.totalSuggestions();
    json::Array tags, titles, links, styles, nodes;
    for (const knowledge::TagSuggestion& s : r.tagSuggestions) {
        json::Object o = base(s);
        o["type"] = s.type == TagSuggestionType::addTag ? "addTag" : "createTag";
        o["noteId"] = json::str(s.noteId);
        o["tagName"] = json::str(s.tagName);
        if (s.tagId) o["tagId"] = json::str(*s.tagId);
        tags.emplace_back(std::move(o));
    }
    for (const TitleSuggestion& s : r.titleSuggestions) {
        json::Object o = base(s);
        o["noteId"] = json::str(s.noteId);
        o["currentTitle"] = json::str(s.currentTitle);
        o["suggestedTitle"] = json::str(s.suggestedTitle);
        o["issue"] = json::str(titleIssueName(s.issue));
        titles.emplace_back(std::move(o));
    }
    for (const WikiLinkSuggestion& s : r.wikiLinkSuggestions) {
        json::Object o = base(s);
        o["sourceNoteId"] = json::str(s.sourceNoteId);
        o["targetNoteId"] = json::str(s.targetNoteId);
        o["targetTitle"] = json::str(s.targetTitle);
        if (s.anchorText) o["anchorText"] = json::str(*s.anchorText);
        links.emplace_back(std::move(o));
    }
    for (const TagStyleSuggestion& s : r.tagStyleSuggestions) {
        json::Object o = base(s);
        o["tagId"] = json::str(s.tagId);
        o["tagName"] = json::str(s.tagName);
        o["archetype"] = json::str(s.archetype);
        styles.emplace_back(std::move(o));
    }
    if (r.taxonomy)
        for (const TaxonomyNode& n : r.taxonomy->nodes) {
            json::Object o;
            o["name"] = json::str(n.name);
            o["parent"] = n.parent ? json::Value(json::str(*n.parent)) : json::Value(nullptr);
            json::Array ids;
            for (int i : n.noteIndices) ids.emplace_back(json::str(r.taxonomy->noteIdByIndex.value(i)));
            o["noteIds"] = std::move(ids);
            o["isExisting"] = n.isExisting;
            nodes.emplace_back(std::move(o));
        }
    out["tagSuggestions"] = std::move(tags);
    out["titleSuggestions"] = std::move(titles);
    out["wikiLinkSuggestions"] = std::move(links);
    out["tagStyleSuggestions"] = std::move(styles);
    out["taxonomy"] = r.taxonomy ? json::Value(std::move(nodes)) : json::Value(nullptr);
    return out;
}

template <class List>
void acceptAll(List& list) {
    for (auto& s : list) s.status = SuggestionStatus::accepted;
}

int runScan(const Options& o, std::shared_ptr<VaultSession> session) {
    auto vault = std::make_shared<SessionKnowledgeVault>(session);
    KnowledgeSuggestionEngine engine(AiService::instance(), vault);
    const std::vector<KnowledgeNote> notes = vault->notes();
    KnowledgeReport report = o.incremental ? waitForTask(engine.analyzeIncremental(notes, {}))
                                           : waitForTask(engine.analyzeForOrganizer(notes, {}, o.granularity, o.allTitles));
    json::Object out;
    out["report"] = reportJson(report);
    int code = 0;
    if (o.apply) {
        acceptAll(report.tagSuggestions);
        acceptAll(report.titleSuggestions);
        acceptAll(report.wikiLinkSuggestions);
        acceptAll(report.tagStyleSuggestions);
        KnowledgeApplicator applicator(vault);
        KnowledgeApplyTransaction tx;
        // The tag tree first, as the organizer's Apply All does: a full scan proposes its tags
        // as the tree, not as tag suggestions.
        if (report.taxonomy) {
            if (const std::optional<QString> cycle = taxonomyCycle(*report.taxonomy))
                tx.setError(QStringLiteral("The tag tree contains itself: ") + *cycle);
            else
                try {
                    waitForTask(applyTaxonomyTree(vault, *report.taxonomy, applicator, tx));
                } catch (const std::exception& e) {
                    tx.setError(errorText(e));
                }
        }
        if (!tx.error()) waitForTask(applicator.applyReport(report, tx));
        else if (!tx.changes().empty()) tx.markApplied();
        json::Object applied;
        json::Array changes;
        for (const ChangeRecord& c : tx.changes()) changes.emplace_back(c.toJson());
        applied["changes"] = std::move(changes);
        applied["skippedNoteIds"] = json::strArray(tx.skippedNoteIds());
        applied["error"] = tx.error() ? json::Value(json::str(*tx.error())) : json::Value(nullptr);
        out["applied"] = std::move(applied);
        if (tx.error()) code = 1;
        if (o.undo) {
            const UndoReport u = waitForTask(applicator.undoTransaction(tx));
            json::Object undo;
            undo["undone"] = u.undone;
            undo["changedSince"] = u.changedSince;
            undo["failed"] = u.failed;
            undo["refused"] = u.refused;
            out["undo"] = std::move(undo);
        }
    }
    const QByteArray text = json::writeUtf8(out) + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    return code;
}

int run(const QStringList& args) {
    if (args.size() == 1 && (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const Options o = parse(args);
    QString problem;
    const std::optional<QString> password = bench::readPasswordFile(o.passwordFile, problem);
    if (!password) throw UsageError(problem);
    // Only an existing vault: the store would take an empty folder for a new one.
    if (!QFileInfo::exists(QDir(o.vault).filePath(QStringLiteral("mk.json"))))
        throw UsageError(QStringLiteral("not a vault (no mk.json): ") + o.vault);
    std::shared_ptr<VaultSession> session;
    try {
        VaultSession::Options open;
        open.vaultPath = o.vault;
        open.passwordPrompt = [pw = *password](QString text) { return bench::answerWith(pw, text); };
        open.derivedIndex = VaultSession::DerivedIndexStart::off;
        session = waitForTask(VaultSession::open(std::move(open)));
    } catch (const std::exception& e) {
        throw UsageError(QStringLiteral("cannot open the vault: ") + errorText(e));
    }
    AiService::instance().setChatProvider(OpenAiCompatibleProvider::create(
        {o.provider, qEnvironmentVariable("KNOWLEDGE_TOOL_AI_KEY"), QStringLiteral("stand-in")}));
    int code = 1;
    try {
        code = runScan(o, session);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "knowledge_tool: %s\n", qPrintable(AiService::sanitizeError(errorText(e)).simplified()));
    }
    AiService::instance().setChatProvider(nullptr);
    waitForTask(session->close());
    return code;
}

}  // namespace

int main(int argc, char** argv) { return bench::runTool<QCoreApplication>(argc, argv, "knowledge_tool", run); }
