#pragma once

// The AI's words on a topic: a short overview of its notes (kept per topic for the run) and
// a one-sentence summary of one period of the timeline. Only title, role and a short excerpt
// of each note are sent, and never anything of a note locked by a note password.

#include "core/ai/topics/topic_classification.h"
#include "models/note_model.h"

#include <QHash>
#include <QString>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace skerrow::topics {

// A note in compact form for the topic requests.
struct NoteDigest {
    QString noteId;
    QString title;
    QString excerpt;  // the first 200 characters of the body text
    TopicRole role = TopicRole::other;
    qint64 updatedMs = 0;
    bool locked = false;  // a note password: never sent
    static NoteDigest of(const NoteEntry& note, TopicRole role);
};

struct TopicInsight {
    QString topic;
    QString text;
};

class TopicInsightService {
public:
    static TopicInsightService& instance();

    std::optional<TopicInsight> insightFor(const QString& topic) const;
    // "AI provider is not configured" without a provider; AI failures propagate.
    QCoro::Task<TopicInsight> generateInsight(std::vector<NoteDigest> digests, QString topic);
    // "" without a provider or without digests (after the locked ones are left out).
    QCoro::Task<QString> phaseSummary(QString period, std::vector<NoteDigest> digests, QString topic);

    // The prompts, reachable for tests.
    static QString insightPrompt(const std::vector<NoteDigest>& digests, const QString& topic, bool zh);
    static QString summaryPrompt(const QString& period, const std::vector<NoteDigest>& digests, const QString& topic, bool zh);
    static QString insightSystemPrompt(bool zh);
    static QString summarySystemPrompt(bool zh);

private:
    TopicInsightService() = default;
    QHash<QString, TopicInsight> insights_;
};

// The platform's language, not the application's (Chinese for "zh"); tests may pin it.
bool platformIsChineseNow();
void setPlatformChineseForTests(std::optional<bool> chinese);

}  // namespace skerrow::topics
