/*
 * Queues jobs under a mutex and signals an eventfd, so a polling thread can run them in posting
 * order.
 */
#include "service/web/LoopMailbox.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace zimsvc {

LoopMailbox::LoopMailbox() : m_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

LoopMailbox::~LoopMailbox()
{
    if (m_fd >= 0) close(m_fd);
}

bool LoopMailbox::post(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_fd < 0 || m_jobs.size() >= MAX_JOBS) return false;
        m_jobs.push_back(std::move(job));
    }
    uint64_t one = 1;
    (void)!write(m_fd, &one, sizeof one);
    return true;
}

void LoopMailbox::runPending()
{
    // Reset the counter before taking the jobs: a post in between leaves a spare wake-up, whereas
    // the other order could swallow its signal.
    uint64_t count = 0;
    (void)!read(m_fd, &count, sizeof count);
    std::deque<std::function<void()>> jobs;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        jobs.swap(m_jobs);
    }
    // Run without the lock, so a job may itself post.
    for (auto& job : jobs) job();
}

}  // namespace zimsvc
