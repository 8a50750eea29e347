#pragma once
// Work handed from the web server's threads to the service's own thread: the
// player, the sessions and the approvals live there alone. A job is posted
// with a wake-up on an eventfd the service loop polls; a job that has an
// answer hands it back itself (the web server resumes the waiting request).

#include <deque>
#include <functional>
#include <mutex>

namespace zimsvc {

class LoopMailbox {
public:
    LoopMailbox();
    ~LoopMailbox();
    LoopMailbox(const LoopMailbox&) = delete;
    LoopMailbox& operator=(const LoopMailbox&) = delete;

    bool ok() const { return m_fd >= 0; }
    int fd() const { return m_fd; }  // readable while jobs wait

    // False when the queue is full (the job is not taken).
    bool post(std::function<void()> job);
    // On the service's thread: runs what waits (a bounded number at a time).
    void runPending();

    static constexpr size_t MAX_JOBS = 256;

private:
    int m_fd = -1;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_jobs;
};

}  // namespace zimsvc
