#include "core/sync/conflict_recommendation.h"

#include "l10n/app_localizations.h"

#include <cstdlib>
#include <string_view>

namespace skerrow {

QString humanDuration(qint64 ms, const AppLocalizations& texts) {
    const qint64 seconds = ms / 1000;
    if (seconds < 60) return texts.conflict_duration_seconds(int(seconds));
    const qint64 minutes = seconds / 60;
    if (minutes < 60) return texts.conflict_duration_minutes(int(minutes));
    const qint64 hours = minutes / 60;
    if (hours < 24) {
        const int rm = int(minutes % 60);
        return rm >= 1 ? texts.conflict_duration_hours_minutes(int(hours), rm)
                       : texts.conflict_duration_hours(int(hours));
    }
    const qint64 days = hours / 24;
    const int rh = int(hours % 24);
    return rh >= 1 ? texts.conflict_duration_days_hours(int(days), rh) : texts.conflict_duration_days(int(days));
}

QString conflictSizeText(qint64 bytes) {
    if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1048576) return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
    return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
}

QString conflictTimeText(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString conflictNoteId(const QString& originalPath) {
    QString name = originalPath.section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) name.truncate(dot);
    if (name.endsWith(QStringLiteral(".json"))) name.chop(5);
    return name;
}

namespace {

const json::Object* objectAt(const json::Object& object, std::string_view key) {
    const json::Value* value = object.if_contains(key);
    return value ? value->if_object() : nullptr;
}

const json::Array* rootOf(const json::Object& document) {
    const json::Object* doc = objectAt(document, "doc");
    const json::Value* root = doc ? doc->if_contains("root") : nullptr;
    return root ? root->if_array() : nullptr;
}

}  // namespace

std::optional<QString> conflictDocumentTitle(const json::Object& document) {
    const json::Array* root = rootOf(document);
    if (!root || root->empty() || !root->front().is_string()) return std::nullopt;
    const json::Object* blocks = objectAt(*objectAt(document, "doc"), "blocks");
    const json::Object* block = blocks ? objectAt(*blocks, root->front().as_string()) : nullptr;
    const json::Object* content = block ? objectAt(*block, "content") : nullptr;
    const json::Value* text = content ? content->if_contains("text") : nullptr;
    if (!text || !text->is_string()) return std::nullopt;
    return json::toQString(text->as_string());
}

std::optional<qint64> conflictUpdatedMs(const json::Object& document) {
    const json::Object* meta = objectAt(document, "meta");
    const json::Value* updated = meta ? meta->if_contains("updated_at") : nullptr;
    const std::optional<double> number = updated ? json::numberValue(*updated) : std::nullopt;
    if (!number) return std::nullopt;
    return qint64(*number);
}

int conflictBlockCount(const json::Object& document) {
    const json::Array* root = rootOf(document);
    return root ? int(root->size()) : 0;
}

ConflictRecommendation recommendConflictSide(const std::optional<json::Object>& local,
                                             const std::optional<json::Object>& cloud, int changedLines,
                                             const AppLocalizations& texts) {
    const std::optional<qint64> tl = local ? conflictUpdatedMs(*local) : std::nullopt;
    const std::optional<qint64> tc = cloud ? conflictUpdatedMs(*cloud) : std::nullopt;
    const int bl = local ? conflictBlockCount(*local) : 0;
    const int bc = cloud ? conflictBlockCount(*cloud) : 0;
    const bool timed = tl.has_value() && tc.has_value();
    const qint64 localMs = tl.value_or(0);
    const qint64 cloudMs = tc.value_or(0);
    const qint64 delta = timed ? std::llabs(localMs - cloudMs) : 0;
    const RecommendSide byTime = !timed              ? RecommendSide::none
                                 : localMs > cloudMs ? RecommendSide::local
                                                     : RecommendSide::cloud;
    if (byTime != RecommendSide::none && delta / 1000 > 60) {
        const QString d = humanDuration(delta, texts);
        return {byTime,
                byTime == RecommendSide::local ? texts.conflict_rec_local_newer(d) : texts.conflict_rec_cloud_newer(d)};
    }
    if (bl > 0 && bc > 0) {
        if (double(bc) * 1.3 <= double(bl)) return {RecommendSide::local, texts.conflict_rec_local_blocks(bl, bc)};
        if (double(bl) * 1.3 <= double(bc)) return {RecommendSide::cloud, texts.conflict_rec_cloud_blocks(bc, bl)};
    }
    // The same blocks on both sides: nothing differs to advise on, slightly or otherwise.
    const json::Value* localBlocks = local ? local->if_contains("doc") : nullptr;
    const json::Value* cloudBlocks = cloud ? cloud->if_contains("doc") : nullptr;
    if (localBlocks && cloudBlocks && *localBlocks == *cloudBlocks) return {RecommendSide::none, QString()};
    if (byTime != RecommendSide::none && changedLines < 5) return {byTime, texts.conflict_rec_slight()};
    return {RecommendSide::none, texts.conflict_rec_manual()};
}

ConflictRecommendation recommendConflictSideByTime(std::optional<qint64> localMs, std::optional<qint64> cloudMs,
                                                   const AppLocalizations& texts) {
    if (!localMs || !cloudMs) return {};
    const qint64 delta = std::llabs(*localMs - *cloudMs);
    if (delta / 1000 <= 60) return {};
    const QString d = humanDuration(delta, texts);
    if (*localMs > *cloudMs) return {RecommendSide::local, texts.conflict_rec_local_newer(d)};
    return {RecommendSide::cloud, texts.conflict_rec_cloud_newer(d)};
}

}  // namespace skerrow
