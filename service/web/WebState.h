#pragma once
// The player's state as the page gets it: the same reports a phone gets (the
// vocabulary's report words, MediaWords), with their kind, kept as the latest
// report of each kind (what a page that connects is sent first, in the
// whole-state order) and as a short run of recent reports (what an open page
// is sent as it happens). Written on the service's thread, read by the web
// server's threads.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "service/limits/PushPacer.h"

namespace zimsvc {

class WebState {
public:
    struct Report {
        ReportKind kind;
        std::string text;
    };
    // The service's thread: one report, as it goes to the phones.
    void publish(ReportKind kind, const std::string& text);

    struct Batch {
        long long seq = 0;          // pass it to the next call
        std::vector<Report> lines;  // reports in order
        bool whole = false;         // the whole state, not what came after seq
        bool stopped = false;
    };
    // Reports after `seq` at once (none when nothing came). seq -1 (a new
    // page), or a seq so old its reports are gone: the whole state.
    Batch since(long long seq) const;
    // Waits up to `limit` for a report after `seq`; the newest seq.
    long long waitNewer(long long seq, std::chrono::milliseconds limit) const;
    // Wakes every waiter for good (the service stops).
    void stop();
    bool stopped() const;

    static constexpr size_t RECENT = 256;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::string m_latest[REPORT_KINDS];
    std::deque<std::pair<long long, Report>> m_recent;
    long long m_seq = 0;
    bool m_stopped = false;
};

}  // namespace zimsvc
