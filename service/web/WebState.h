#pragma once
// The player's state as the page gets it: the same media.* reports a phone
// gets, kept as the latest report of each word (what a page that connects is
// sent first) and as a short run of recent reports (what an open page is sent
// as it happens). Written on the service's thread, read by the web server's
// stream threads, which wait here for what is new.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace zimsvc {

class WebState {
public:
    // The service's thread: one report, as it goes to the phones.
    void publish(const std::string& report);

    struct Batch {
        long long seq = 0;               // pass it to the next wait
        std::vector<std::string> lines;  // reports in order
        bool stopped = false;
    };
    // Reports after `seq`, waiting up to `limit` for one (an empty batch when
    // none came). seq -1 (a new page), or a seq so old its reports are gone:
    // the whole state.
    Batch waitAfter(long long seq, std::chrono::milliseconds limit);
    // Wakes every waiter for good (the service stops).
    void stop();

    static constexpr size_t RECENT = 256;

private:
    std::vector<std::string> wholeLocked() const;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, std::string> m_latest;  // by word
    std::deque<std::pair<long long, std::string>> m_recent;
    long long m_seq = 0;
    bool m_stopped = false;
};

}  // namespace zimsvc
