// The tag documents of a vault folder, as the tag service reads them (a sync
// peer or a damaged disk may have written anything): the graph, the styles and
// their legacy form, the inference cache, suggestions, usage and domains. Each
// either fails with an AppError or reads to something that, written and read
// again, is what was read; walks over the hierarchy stay bounded whatever
// cycles, self-parents and depths the graph holds.
//
// With the selector's high bits set, the document goes through the tag service
// as a file of a vault folder (bit 6) or as a link planted under its name to a
// file outside (bit 7): a document the service cannot read whole is kept aside
// byte for byte and its saves are refused, never written over it; a link is
// never read (nothing of it reaches the service) and nothing is copied of it;
// starting afresh writes the vault's own file and leaves the outside one alone.

#include "fuzz_support.h"

#include "core/tags/tag_domain.h"
#include "core/tags/tag_graph.h"
#include "core/tags/tag_service_v2.h"
#include "core/tags/tag_style_draft.h"
#include "core/tags/tag_style_registry.h"
#include "core/tags/tag_suggestion_store.h"
#include "utils/json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

using namespace skerrow;
using namespace skerrow::fuzz;

namespace {

enum Document : char { graph, styles, legacyStyles, inferenceCache, suggestions, usage, domains, documentCount };
constexpr char kThroughService = 0x40;
constexpr char kAsLink = char(0x80);

const char* const kKeys[] = {"tag_graph_v2", "tag_styles_v2", "tag_styles", "tag_inference_cache",
                             "tag_suggestions", "tag_usage", "tag_domains"};

void writeSeeds(const QString& folder) {
    writeSeed(folder, graph,
              R"({"version":3,"tags":{"a":{"tag_id":"a","name":"A","parents":["b"],"aliases":["x"],"created_at":1},)"
              R"("b":{"tag_id":"b","name":"B","parents":["c","a"],"deleted_at":5},"c":{"name":"C","parents":["c"]},)"
              R"("d":{"name":"D","parents":["a","a","missing"],"sort_order":100,"style_id":"s","description":"d"}},)"
              R"("blocked_edges":["a::b"],"suppressed_edges":{"c::d":9},"allowed_super_parents":["c"],"inference_version":1})");
    writeSeed(folder, graph, R"({"version":3,"tags":{"a":{"tag_id":"a","name":"A"},"b":{"name":7}}})");
    writeSeed(folder, graph, R"({"version":2,"tags":{"a":{"parents":["a"]},"b":{"parents":["a","b"]},"e":5}})");
    writeSeed(folder, styles,
              R"({"a":{"semantic":"work","variant":"gradient","shape":"capsule","icon":{"type":"emoji","value":"x"},)"
              R"("gradient":{"colors":["#ff0000","#00ff00"],"angle":90,"type":"radial"},"glow_intensity":0.5,"font_scale":1.2,)"
              R"("font_weight":700,"dynamic":{"time_based":{"urgent_within_hours":3,"urgent_color":"danger"},)"
              R"("state_based":{"completed_opacity":0.4,"completed_strikethrough":true},)"
              R"("hierarchy_based":{"inherit_from_parent":false,"depth_darken_percent":10}},"priority":2},)"
              R"("b":{"color_hex":"#123456","bg_hex":"zz","text_hex":"#fff"},"c":5})");
    writeSeed(folder, styles, R"({"a":{"priority":"high"}})");
    writeSeed(folder, legacyStyles, R"({"work":{"color":"#ff0000","filled":true},"home":{"color":"red"},"x":1})");
    writeSeed(folder, inferenceCache, R"({"cache_version":1,"tag_counts":[]})");
    writeSeed(folder, suggestions,
              R"({"suggestions":{"n1":[{"tag_id":"x","confidence":0.7}],"n2":[]},"rejections":{"n1":{"y":5}}})");
    writeSeed(folder, suggestions, R"({"suggestions":{"n1":[{"tag_id":"x","confidence":0.7}],"n2":5},"rejections":{}})");
    writeSeed(folder, usage, R"({"counts":{"a":2,"b":"many","c":1},"recent":["a"]})");
    writeSeed(folder, usage, R"({"counts":{"a":2,"c":1},"recent":["a","c","a"]})");
    writeSeed(folder, domains,
              R"({"version":1,"domains":[{"id":"d","label":"L","labelEn":"E","iconName":"work","colorLight":4294901760,)"
              R"("colorDark":-1,"tagIds":["a","b"],"source":"rule","confidence":0.5,"sortOrder":3},{"id":"e","tagIds":[1]}]})");
    // Through the service: damaged documents, and links planted in their place.
    const QByteArray good = R"({"version":3,"tags":{"s":{"tag_id":"s","name":"Secret"}}})";
    for (char d = graph; d < documentCount; ++d) {
        writeSeed(folder, char(kThroughService | d), R"({"version":3,"tags":{"a":{"tag_id":"a","name":"A"},"b":{"name":7}}})");
        writeSeed(folder, char(kAsLink | d), good);
    }
    writeSeed(folder, char(kThroughService | usage), R"({"counts":{"a":2,"b":"many"},"recent":["a"]})");
    writeSeed(folder, char(kThroughService | graph), good.left(30));
}

// The document as a file of a vault folder, or a link to a file outside it, read by the
// service, then a change saved.
void throughService(Document which, bool asLink, const QByteArray& bytes) {
    const QString base = QDir::temp().filePath(QStringLiteral("tag-docs"));
    removePath(base);
    const QString vault = base + QStringLiteral("/vault");
    const QString outside = base + QStringLiteral("/outside.json");
    const QString path = vault + QLatin1Char('/') + QLatin1String(kKeys[int(which)]) + QStringLiteral(".json");
    QDir().mkpath(vault);
    if (asLink) {
        putFile(outside, bytes);
        check(QFile::link(outside, path), "the link is planted");
    } else {
        putFile(path, bytes);
    }
    TagServiceV2 service;
    service.domains().resetForTesting();
    int told = 0;
    service.onSaveFailed = [&told](const QString& message, const std::function<void()>&) {
        check(message.startsWith(QStringLiteral("Tags could not be saved: ")), "the user is told what failed");
        ++told;
    };
    run(service.loadForVault(vault));
    const QString key = QLatin1String(kKeys[int(which)]);
    const bool degraded = service.isDegraded(key);
    if (asLink) {
        // The legacy styles are read only when there are no styles: a link there is refused too.
        check(degraded || which == legacyStyles, "a link is refused");
        check(service.allTags().isEmpty(), "nothing of a link reaches the service");
        check(!QFileInfo::exists(path + QStringLiteral(".damaged")), "nothing is copied of a link");
    } else if (degraded) {
        check(fileBytes(path + QStringLiteral(".damaged")) == bytes, "a damaged document is kept byte for byte");
    }
    const bool saved = tolerant([&] { run(service.createTag(QStringLiteral("New"), QStringLiteral("new"))); });
    settle();
    if (degraded && (which == graph || which == styles)) {
        check(!saved && told > 0, "a save held back is a failure the user hears of");
        if (!asLink) check(fileBytes(path) == bytes, "a damaged document is never written over");
    }
    if (degraded) {
        check(tolerant([&] { run(service.startAfresh()); }), "starting afresh writes");
        settle();
        const QFileInfo info(path);
        check(info.isFile() && !info.isSymLink(), "afresh, the document is the vault's own file");
    }
    if (asLink) check(fileBytes(outside) == bytes, "the outside file is never written");
    service.resetForTesting();
    service.domains().resetForTesting();
}

// Every walk of the hierarchy from every tag ends, and names each tag at most once.
void walkGraph(TagGraph& g) {
    const qsizetype count = qsizetype(g.allNodes().size());
    // Parents may name tags the graph does not hold, so a walk is not bounded by the tag count.
    auto distinct = [](const QStringList& ids) { return QSet<QString>(ids.begin(), ids.end()).size() == ids.size(); };
    const CycleCheckResult cycles = g.validateNoCycles();
    const QStringList ids = g.tagIds();
    for (qsizetype i = 0; i < ids.size() && i < 32; ++i) {
        const QString& id = ids[i];
        check(distinct(g.getDescendants(id)), "descendants are listed once each");
        const QStringList ancestors = g.getAncestors(id);
        check(distinct(ancestors), "ancestors are listed once each");
        // The cycle check looks at live tags only; ancestors are walked through the recycle bin too.
        if (!cycles.hasCycle && g.deletedTagIds().isEmpty())
            check(!ancestors.contains(id), "without a cycle no tag is its own ancestor");
        // Effective parents are live tags of the graph; a cycle shows its first tag twice.
        check(g.getEffectiveAncestors(id).size() <= count + 1, "the effective ancestors end");
        check(distinct(g.getEffectiveDescendants(id)), "effective descendants are listed once each");
        const QString& other = ids[(i * 7 + 3) % ids.size()];
        tolerant([&] { g.wouldCreateCycle(id, other); });
    }
    // A parent the graph accepts never closes a cycle.
    if (!cycles.hasCycle && ids.size() >= 2) {
        const bool refused = g.addParent(ids.front(), ids.back()).has_value();
        check(refused || !g.validateNoCycles().hasCycle, "an accepted parent leaves the graph without a cycle");
    }
    g.getRoots();
}

void readGraph(const json::Object& doc) {
    TagGraph g;
    if (!tolerant([&] { g = TagGraph::fromJson(doc); })) return;
    tolerant([&] {
        if (const json::Object* cache = json::optObject(doc, "cache")) g.importInferenceCache(*cache);
    });
    const json::Object written = g.toJson();
    const TagGraph again = TagGraph::fromJson(written);
    check(again.toJson() == written, "a graph reads back the same");
    walkGraph(g);
}

void readInferenceCache(const json::Object& doc) {
    TagGraph g;
    g.addTag(TagNode::make(QStringLiteral("A"), QStringLiteral("a")));
    g.addTag(TagNode::make(QStringLiteral("B"), QStringLiteral("b")));
    if (!tolerant([&] { g.importInferenceCache(doc); })) return;
    const json::Object written = g.exportInferenceCache();
    TagGraph again;
    again.importInferenceCache(written);
    check(again.exportInferenceCache() == written, "an inference cache reads back the same");
    walkGraph(g);
}

void readStyles(const json::Object& doc, bool legacy) {
    TagStyleRegistry r;
    if (!tolerant([&] { r = legacy ? TagStyleRegistry::fromLegacyTagStyles(doc) : TagStyleRegistry::fromJson(doc); }))
        return;
    const json::Object written = r.toJson();
    const TagStyleRegistry again = TagStyleRegistry::fromJson(written);
    check(again.toJson() == written, "styles read back the same");
    int n = 0;
    for (const auto& [id, style] : r.all()) {
        if (++n > 16) break;
        // Compared as written: empty dynamic rules read as present but are not written, by design.
        check(TagStyle::fromJson(style.toJson()).toJson() == style.toJson(), "a style reads back the same");
        style.getPrimaryColor(Brightness::light);
        style.getPrimaryColor(Brightness::dark);
        r.getStyle(id, id, id);
        // The editor's working copy keeps rule groups only where a field differs from its
        // default, by design; once built, a draft of the result builds it again unchanged.
        const TagStyle built = TagStyleDraft::fromStyle(style).build();
        check(TagStyleDraft::fromStyle(built).build().toJson() == built.toJson(), "a draft builds the style it was made from");
    }
}

void readSuggestions(const json::Object& doc) {
    TagSuggestionStore s;
    if (!tolerant([&] { s.readJson(doc); })) return;
    const json::Object written = s.toJson();
    TagSuggestionStore again;
    again.readJson(written);
    check(again.toJson() == written, "suggestions read back the same");
    s.cleanExpiredRejections(1'000'000'000'000);
}

void readUsage(const json::Object& doc) {
    TagUsageStats u;
    if (!tolerant([&] { u.readJson(doc); })) return;
    const json::Object written = u.toJson();
    TagUsageStats again;
    again.readJson(written);
    check(again.toJson() == written, "usage reads back the same");
    u.hot(10);
    u.record(QStringLiteral("a"));
    check(u.recentSize() <= std::max<int>(TagUsageStats::kMaxRecent, again.recentSize()), "recent use stays bounded");
}

void readDomains(const json::Object& doc) {
    const json::Array* list = nullptr;
    if (!tolerant([&] { list = json::optArray(doc, "domains"); }) || !list) return;
    for (const json::Value& v : *list) {
        if (!v.is_object()) continue;
        TagDomain d;
        if (!tolerant([&] { d = TagDomain::fromJson(v.get_object()); })) continue;
        check(TagDomain::fromJson(d.toJson()) == d, "a domain reads back the same");
        d.resolveIcon();
        d.resolveColor(Brightness::light);
        d.resolveColor(Brightness::dark);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    initialise(argc, argv, writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const char selector = char(data[0]);
    const Document which = Document((selector & 0x3f) % documentCount);
    if (selector & (kThroughService | kAsLink)) {
        throughService(which, selector & kAsLink, bytesOf(data + 1, size - 1));
        return 0;
    }
    json::Object doc;
    if (!tolerant([&] { doc = json::asObject(json::parseUtf8(bytesOf(data + 1, size - 1)), "tag document"); })) return 0;
    switch (which) {
    case graph: readGraph(doc); break;
    case styles: readStyles(doc, false); break;
    case legacyStyles: readStyles(doc, true); break;
    case inferenceCache: readInferenceCache(doc); break;
    case suggestions: readSuggestions(doc); break;
    case usage: readUsage(doc); break;
    case domains: readDomains(doc); break;
    case documentCount: break;
    }
    return 0;
}
