#pragma once

// Work on the UI thread's event loop that something must outlive: each piece is listed from
// its start to its end, however it ends, and settle() waits for those running when it is
// called. A piece holds its ticket (InFlight::Ticket) for as long as it runs.

#include "utils/completion.h"

#include <map>
#include <vector>

#include <qcoro/qcorotask.h>

namespace skerrow {

class InFlight {
public:
    class Ticket {
    public:
        explicit Ticket(InFlight& list) : list_(list), key_(list.next_++) { list_.running_.emplace(key_, finished_); }
        ~Ticket() {
            list_.running_.erase(key_);
            finished_.complete();
        }
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;

    private:
        InFlight& list_;
        quint64 key_;
        Completion<void> finished_;
    };

    int size() const { return int(running_.size()); }

    // Ends once every piece running now has ended (pieces started meanwhile are not waited for).
    QCoro::Task<void> settle() const {
        std::vector<Completion<void>> running;
        running.reserve(running_.size());
        for (const auto& [key, finished] : running_) running.push_back(finished);
        for (Completion<void>& finished : running) co_await finished;
    }

private:
    std::map<quint64, Completion<void>> running_;
    quint64 next_ = 1;
};

}  // namespace skerrow
