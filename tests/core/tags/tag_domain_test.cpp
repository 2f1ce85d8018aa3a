#include "core/tags/tag_domain.h"
#include "core/tags/tag_icons.h"
#include "core/tags/tag_insight_engine.h"
#include "tag_service_test_access.h"
#include "utils/errors.h"

#include <gtest/gtest.h>

using namespace skerrow;
using skerrow::test::run;

namespace {

QString s(const char* t) { return QString::fromUtf8(t); }

TagDomain domain(const char* id, qint64 order, QStringList tags = {}) {
    TagDomain d;
    d.id = s(id);
    d.sortOrder = order;
    d.tagIds = std::move(tags);
    return d;
}

class TagDomains : public test::TagServiceFixture {};

}  // namespace

TEST_F(TagDomains, JsonDefaultsAndAllTenKeys) {
    const TagDomain d = TagDomain::fromJson(json::parseObject(s(R"({"id":"x"})")));
    EXPECT_EQ(json::write(d.toJson()),
              s(R"({"id":"x","label":"","labelEn":"","iconName":null,"colorLight":null,"colorDark":null,)"
                R"("tagIds":[],"source":"ai","confidence":0.8,"sortOrder":999})"));
    const TagDomain e = TagDomain::fromJson(json::parseObject(
        s(R"({"id":"w","source":"user","sortOrder":2.7,"confidence":1,"colorLight":4278190335,"tagIds":["a"]})")));
    EXPECT_EQ(e.source, DomainSource::user);
    EXPECT_EQ(e.sortOrder, 2);
    EXPECT_EQ(e.resolveColor(Brightness::light).rgba(), 0xFF0000FFu);
    EXPECT_THROW(TagDomain::fromJson(json::parseObject(s(R"({"tagIds":["a",1]})"))), TypeError);
}

TEST_F(TagDomains, ColoursAndIconsResolveStably) {
    const TagDomain d = domain("study", 1);
    const QColor light = d.resolveColor(Brightness::light);
    const QColor dark = d.resolveColor(Brightness::dark);
    bool pairFound = false;
    for (const auto& p : domainPalette()) pairFound |= p.light == light && p.dark == dark;
    EXPECT_TRUE(pairFound);
    EXPECT_EQ(domain("study", 5).resolveColor(Brightness::light), light);
    TagDomain icon = d;
    icon.iconName = s("nope");
    EXPECT_EQ(icon.resolveIcon(), *materialGlyph(u"label"));
    icon.iconName = s("book");
    EXPECT_EQ(icon.resolveIcon(), *materialGlyph(u"menu_book"));
    EXPECT_EQ(domainIconNames().size(), 37);
}

TEST_F(TagDomains, StoredPerVaultSortedAndAnnouncedAfterTheSave) {
    load();
    TagDomainService& domains = service().domains();
    int changes = 0;
    QObject::connect(&domains.events(), &TagDomainEvents::changed, [&] { ++changes; });
    run(domains.setDomains({domain("c", 3), domain("a", 1, {s("b")}), domain("b", 2)}));
    EXPECT_EQ(changes, 0);
    settle();
    EXPECT_EQ(changes, 1);
    QStringList order;
    for (const auto& d : domains.domains()) order.push_back(d.id);
    EXPECT_EQ(order, (QStringList{s("a"), s("b"), s("c")}));
    EXPECT_EQ(domains.uncategorizedTags({s("a"), s("b"), s("c")}), (QStringList{s("a"), s("c")}));
    const QByteArray text = doc(s("tag_domains"));
    EXPECT_TRUE(text.startsWith(R"({"version":1,"domains":[{"id":"c")")) << text.toStdString();
    EXPECT_TRUE(text.contains(R"("lastClassifiedAt":")"));

    load();
    EXPECT_TRUE(domains.hasDomains());
    EXPECT_EQ(domains.domains().size(), 3);
    test::writeFile(vault.file(s("tag_domains.json")), R"({"version":0,"domains":[{"id":"x"}]})");
    load();
    EXPECT_FALSE(domains.hasDomains());
}

TEST_F(TagDomains, InsightsUntaggedDormantAndOverlapping) {
    load();
    service().recordTagUsage(s("t"));
    const QList<TaggedNote> notes = {
        {s("1"), {s("t"), s("v"), s("w"), s("x")}}, {s("2"), {s("t"), s("v"), s("w"), s("x")}},
        {s("3"), {s("t"), s("v"), s("w"), s("x")}}, {s("4"), {s("t"), s("w"), s("x")}},
        {s("5"), {}},                               {s("6"), {s("u"), s("u2")}},
        {s("7"), {s("u"), s("y")}},                 {s("8"), {s("y"), s("z")}},
        {s("9"), {s("y"), s("z")}},                 {s("10"), {s("y"), s("z")}},
    };
    const OrderedMap<qint64> counts = service().getTagNoteCounts(notes);
    const QList<TagInsight> insights = TagInsightEngine::analyze(notes, counts, service());
    QStringList lines;
    for (const auto& i : insights) lines.push_back(QString::number(int(i.type)) + json::write(i.data));
    EXPECT_EQ(lines, (QStringList{s(R"(0{"count":1})"), s(R"(1{"tag":"v","noteCount":3})"),
                                  s(R"(1{"tag":"w","noteCount":4})"), s(R"(1{"tag":"x","noteCount":4})"),
                                  s(R"(2{"tag1":"t","tag2":"w","similarity":100})"),
                                  s(R"(2{"tag1":"t","tag2":"x","similarity":100})"),
                                  s(R"(2{"tag1":"w","tag2":"x","similarity":100})")}));
}

TEST_F(TagDomains, OverlapScanStopsAfterTheFiftiethPairIndex) {
    // 8 tags of 3 notes each, no two alike: the scan ends at (6, 7), 6 × 8 + 7 = 55.
    QList<TaggedNote> notes;
    for (int t = 0; t < 8; ++t)
        for (int n = 0; n < 3; ++n) notes.push_back({QStringLiteral("%1-%2").arg(t).arg(n), {QStringLiteral("t%1").arg(t)}});
    // A copy of t7's notes under t6 would overlap, but lies past the cap.
    for (int n = 0; n < 3; ++n) notes[21 + n].tags.push_back(s("t6"));
    const auto insights = TagInsightEngine::analyze(notes, service().getTagNoteCounts(notes), service());
    for (const auto& i : insights) EXPECT_NE(i.type, TagInsightType::overlappingTags);
    // Two tags sharing 4 of 5 notes give 80, which is not above 0.8.
    QList<TaggedNote> close = {{s("1"), {s("a"), s("b")}}, {s("2"), {s("a"), s("b")}}, {s("3"), {s("a"), s("b")}},
                               {s("4"), {s("a"), s("b")}}, {s("5"), {s("a")}}};
    for (const auto& i : TagInsightEngine::analyze(close, service().getTagNoteCounts(close), service()))
        EXPECT_NE(i.type, TagInsightType::overlappingTags);
}
