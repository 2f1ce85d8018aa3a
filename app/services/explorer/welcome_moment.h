#pragma once

// What the welcome panel says: the greeting for the hour, the moment card's period with its
// four fixed messages (one a day, counted as days elapsed since 1 January), and the AI
// message for the day period, asked once and kept for seven days in the application's
// settings ("ui_editor" / "welcomePanelAiCache"), shared by every panel of the run.

#include "core/ai/ai_service.h"
#include "utils/app_api.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <map>
#include <optional>

namespace skerrow::explorer {

// The moment card's period: its morning ends at 11:00, an hour before the greeting's.
enum class MomentPeriod { lateNight, morning, noon, afternoon, evening };

SKERROW_APP_API QString welcomeGreeting(int hour);
SKERROW_APP_API MomentPeriod momentPeriod(int hour);
SKERROW_APP_API QString momentIcon(MomentPeriod period);
// "late_night", "morning", "noon", "afternoon", "evening": the AI request's and the cache's.
SKERROW_APP_API QString aiPeriodKey(int hour);
// The localised name of a period key; any other text comes back unchanged.
SKERROW_APP_API QString periodNameLocalized(const QString& key);
// The fixed message at index 0..3 of a period, in the language shown when called.
SKERROW_APP_API QString fixedMoment(MomentPeriod period, int index);
// Whole days elapsed from 1 January 00:00 local time to now, modulo 4.
SKERROW_APP_API int fixedMomentIndex(const QDateTime& now);
// "2026-03-07_noon": the local date and the AI period of now.
SKERROW_APP_API QString welcomeCacheKey(const QDateTime& now);
// The request for a period key, in Chinese when Chinese is shown, else in English.
SKERROW_APP_API AiRequest welcomeAiRequest(const QString& periodKey);

// The messages fetched, one per date and period. The settings file is read at most once a run.
class SKERROW_APP_API WelcomeMomentCache {
public:
    static constexpr qint64 kKeepSeconds = 604'800;
    static constexpr qint64 kAnswerLimitMs = 8'000;

    static WelcomeMomentCache& instance();

    void ensureLoaded(const QDateTime& now);
    std::optional<QString> find(const QString& key) const;
    // Keeps the text, prunes the entries older than seven days and writes them (not awaited).
    void store(const QString& key, const QString& text, const QDateTime& now);
    const std::map<QString, QString>& entries() const { return entries_; }
    bool loaded() const { return loaded_; }
    // Forgets everything as at the start of a run (tests).
    void reset();

    // Asks the AI service for the message of now's period; onAnswer hears the trimmed text,
    // and nothing comes on an error, a blank answer or no answer within 8 s (the clock's).
    static void ask(const QDateTime& now, std::function<void(QString)> onAnswer);

private:
    std::map<QString, QString> entries_;
    bool loaded_ = false;
};

// True when the key's date (before the first "_") reads and its local midnight is later
// than now less seven days.
SKERROW_APP_API bool welcomeCacheKeyKept(const QString& key, const QDateTime& now);

}  // namespace skerrow::explorer
