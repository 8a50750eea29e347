#pragma once
// Paces a request that reports from the service trigger, so that a service
// which answers each request with the report that asks for it again cannot
// drive the remote into a request loop. The first trigger after a quiet
// interval goes out at once; further triggers within the interval send one
// more at its end, never more.

class RequestPacer {
public:
    explicit RequestPacer(long long intervalMs = 1000) : m_interval(intervalMs) {}

    // A report asks for the request at now (ms); true when it goes out now.
    bool trigger(long long now);
    // Called regularly: true when a held-back request is due now; it then
    // counts as sent.
    bool due(long long now);
    // A new session: nothing held back, the next trigger goes out at once.
    void reset();

private:
    bool quiet(long long now) const { return !m_sent || now - m_lastSent >= m_interval; }

    long long m_interval;
    long long m_lastSent = 0;
    bool m_sent = false;
    bool m_pending = false;
};
