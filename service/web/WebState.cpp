/*
 * Numbers each report and keeps the latest one per word and the last 256 in order, all under one
 * mutex. publish() stores a report and wakes the waiters; waitAfter() returns what is newer than
 * the caller's number. The number it hands back must go into the next call, or reports are
 * repeated or missed.
 */
#include "service/web/WebState.h"

#include "service/Protocol.h"

namespace zimsvc {

namespace {

// A page that connects gets the state in the order a phone asks for it.
const char* const ORDER[] = {"media.app",     "media.title",  "media.pos",   "media.volume",   "media.speed",
                             "media.shuffle", "media.repeat", "media.track", "media.shortlist"};

}  // namespace

void WebState::publish(const std::string& report)
{
    std::string word, arg;
    splitCommand(report, word, arg);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (word == "media.close") m_latest.clear();
        else m_latest[word] = report;
        m_recent.emplace_back(++m_seq, report);
        while (m_recent.size() > RECENT) m_recent.pop_front();
    }
    m_changed.notify_all();
}

std::vector<std::string> WebState::wholeLocked() const
{
    std::vector<std::string> lines;
    for (const char* word : ORDER) {
        auto it = m_latest.find(word);
        if (it != m_latest.end()) lines.push_back(it->second);
    }
    return lines;
}

WebState::Batch WebState::waitAfter(long long seq, std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    Batch batch;
    // With 300 reports published, 45 to 300 are kept: a reader at 44 can still go on from 45, but
    // one at 43 has missed 44 and gets the whole state without waiting.
    bool lost = seq < 0 || (!m_recent.empty() && m_recent.front().first > seq + 1) || seq > m_seq;
    if (lost) {
        batch.lines = wholeLocked();
        batch.seq = m_seq;
        batch.stopped = m_stopped;
        return batch;
    }
    m_changed.wait_for(lock, limit, [&] { return m_stopped || m_seq > seq; });
    for (const auto& r : m_recent)
        if (r.first > seq) batch.lines.push_back(r.second);
    batch.seq = m_seq;
    batch.stopped = m_stopped;
    return batch;
}

void WebState::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
    }
    m_changed.notify_all();
}

}  // namespace zimsvc
