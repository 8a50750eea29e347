/*
 * One mutex guards the latest texts, the recent run, the sequence number and the stop flag. A
 * reader can block in waitNewer until the number passes its own, then take the reports and its
 * next number from since.
 */
#include "service/web/WebState.h"

namespace zimsvc {

void WebState::publish(ReportKind kind, const std::string& text)
{
    if (kind < 0 || kind >= REPORT_KINDS) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_latest[kind] = text;
        m_recent.emplace_back(++m_seq, Report{kind, text});
        while (m_recent.size() > RECENT) m_recent.pop_front();
    }
    m_changed.notify_all();
}

WebState::Batch WebState::since(long long seq) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Batch batch;
    batch.seq = m_seq;
    batch.stopped = m_stopped;
    // With 300 reports published and 256 kept, the oldest is 45: seq 44 still gets the later
    // reports one by one, 43 gets the whole state. So does a seq higher than any given out.
    batch.whole = seq < 0 || (!m_recent.empty() && m_recent.front().first > seq + 1) || seq > m_seq;
    if (batch.whole) {
        for (ReportKind kind : WHOLE_STATE)
            if (!m_latest[kind].empty()) batch.lines.push_back({kind, m_latest[kind]});
        return batch;
    }
    for (const auto& r : m_recent)
        if (r.first > seq) batch.lines.push_back(r.second);
    return batch;
}

long long WebState::waitNewer(long long seq, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // On a timeout the number returned may be no newer than seq.
    m_changed.wait_for(lock, limit, [&] { return m_stopped || m_seq > seq; });
    return m_seq;
}

void WebState::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
    }
    m_changed.notify_all();
}

bool WebState::stopped() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stopped;
}

}  // namespace zimsvc
