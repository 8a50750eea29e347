#pragma once
// Work handed from the web server's threads to the service's own thread: the
// player, the sessions and the approvals live there alone. A job is posted
// with a wake-up on an eventfd the service loop polls; call() waits (bounded)
// for the job's result.

#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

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
    // Runs the job on the service's thread and returns its result; nothing when
    // the queue is full or the service did not get to it in time.
    template <class T> std::optional<T> call(std::function<T()> job, std::chrono::milliseconds limit);
    // On the service's thread: runs what waits (a bounded number at a time).
    void runPending();

    static constexpr size_t MAX_JOBS = 256;

private:
    int m_fd = -1;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_jobs;
};

template <class T> std::optional<T> LoopMailbox::call(std::function<T()> job, std::chrono::milliseconds limit)
{
    auto promise = std::make_shared<std::promise<T>>();
    std::future<T> result = promise->get_future();
    if (!post([promise, job = std::move(job)] { promise->set_value(job()); })) return std::nullopt;
    if (result.wait_for(limit) != std::future_status::ready) return std::nullopt;
    return result.get();
}

}  // namespace zimsvc
