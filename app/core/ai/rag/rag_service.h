#pragma once

// Retrieval from the user's own notes: the notes whose meaning lies closest to a question, each
// cut to an excerpt, and an answer streamed from the chat provider told to rely on them alone.
// It holds no vault: each call takes the caller's session's search by meaning and a reader of
// its notes, so no process-wide object reaches into a vault. A note with its own password, or
// one whose list entry is masked, is never a source: its text reaches no prompt.

#include "core/ai/providers/ai_provider.h"
#include "core/ai/pipeline/ai_job.h"
#include "models/note_model.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

namespace skerrow {

// One retrieved excerpt.
struct RagSource {
    QString title;
    QString text;  // at most kMaxSourceChars of the note's text, not trimmed
    double similarity = 0;
    friend bool operator==(const RagSource&, const RagSource&) = default;
};

// Search by meaning over the caller's session (the shape of the session's embedding search).
class RagSearch {
public:
    virtual ~RagSearch() = default;
    virtual bool isAvailable() const = 0;
    // At most limit hits (note id, score) of score floor or more, best first. May raise.
    virtual QCoro::Task<std::vector<std::pair<QString, double>>> search(QString text, int limit, double floor) = 0;
};

// Any search of that shape (the session's embedding search) as a RagSearch.
template <class Search>
std::shared_ptr<RagSearch> ragSearchOver(std::shared_ptr<Search> search) {
    class Over final : public RagSearch {
    public:
        explicit Over(std::shared_ptr<Search> s) : s_(std::move(s)) {}
        bool isAvailable() const override { return s_ && s_->isAvailable(); }
        QCoro::Task<std::vector<std::pair<QString, double>>> search(QString text, int limit, double floor) override {
            return s_->search(std::move(text), limit, floor);
        }

    private:
        std::shared_ptr<Search> s_;
    };
    return std::make_shared<Over>(std::move(search));
}

// The caller's notes: its list's entries by note id, or a look-up of them (a note missing there
// is never a source), and a reader of a note's primary document text, which answers none for a
// note that has its own password when it is read.
struct RagNotes {
    QHash<QString, std::shared_ptr<NoteEntry>> entries;
    // Asked instead of entries when given (a session's records, looked up per hit).
    std::function<std::shared_ptr<NoteEntry>(const QString& noteId)> entryOf;
    std::function<QCoro::Task<std::optional<QString>>(QString noteId)> readText;

    std::shared_ptr<NoteEntry> entry(const QString& noteId) const {
        return entryOf ? entryOf(noteId) : entries.value(noteId);
    }
};

// Without state: everything it needs comes with the call.
class RagService {
public:
    static constexpr double kMinScore = 0.45;
    static constexpr int kMaxSourceChars = 2000;

    // The search is there and available, and the AI service has a chat provider.
    static bool isAvailable(const RagSearch* search);
    // The sources for the question, best first; never fails (a failure gives none).
    static QCoro::Task<std::vector<RagSource>> retrieveSources(QString question, std::shared_ptr<RagSearch> search,
                                                               RagNotes notes, int topK);
    // The answer from the sources; an empty, finished stream when nothing can be asked.
    static std::shared_ptr<AiTextStream> askStream(const QString& question, const std::vector<RagSource>& sources);

    static constexpr int kWritingQueryChars = 200;
    static constexpr int kWritingSources = 3;
    // A writing request's retrieval step, run inside its job: the first 200 characters of the
    // text as the question, three sources. When there are any and the job is not cancelled,
    // they go into sources (the request's own, so filled before its first piece) and the
    // retrieval block onto the system prompt; otherwise the request is unchanged.
    static QCoro::Task<AiRequest> enrichWritingRequest(AiRequest request, QString text,
                                                       std::shared_ptr<RagSearch> search, RagNotes notes,
                                                       std::shared_ptr<const AiJob> job,
                                                       std::shared_ptr<std::vector<RagSource>> sources);

    // The request askStream sends.
    static AiRequest askRequest(const QString& question, const std::vector<RagSource>& sources);
    // The retrieval block the writing prompts append to their system prompt.
    static QString writingBlock(const std::vector<RagSource>& sources);
    // A body's text without its front matter ("---" up to "\n---", then leading blanks).
    static QString stripFrontMatter(const QString& body);

    RagService() = delete;
};

}  // namespace skerrow
