/*
 * Spreads work items over threads through a shared FrameQueue. The workers, or the caller when
 * there are none, claim indices from one atomic counter. The calling thread reports the done
 * count, which each finished item raises under the mutex.
 */
#include "volume/frame_workers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

class FrameQueue {
public:
    FrameQueue(uint32_t count, const std::function<void(uint32_t)>& work) : m_nCount(count), m_Work(work) {}

    // Takes the next item and does it; false when none was left.
    bool DoOne()
    {
        if (m_nNext.load() >= m_nCount)
            return false;
        // The load above keeps the counter from climbing once the work runs out. The re-check
        // catches items that other threads took between the load and the add.
        const uint64_t i = m_nNext.fetch_add(1);
        if (i >= m_nCount)
            return false;
        m_Work(uint32_t(i));
        std::lock_guard<std::mutex> lock(m_Mutex);
        ++m_nDone;
        m_Changed.notify_all();
        return true;
    }
    uint32_t Done()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_nDone;
    }
    // The number done once it differs from `seen`, or after a short wait.
    uint32_t WaitForMore(uint32_t seen)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        // Returns after at most 10 ms even with no change, so progress keeps coming.
        m_Changed.wait_for(lock, std::chrono::milliseconds(10), [&] { return m_nDone != seen; });
        return m_nDone;
    }

private:
    const uint32_t m_nCount;
    // A reference to the caller's function, which outlives the queue in RunOnFrameWorkers.
    const std::function<void(uint32_t)>& m_Work;
    std::atomic<uint64_t> m_nNext{0};
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    uint32_t m_nDone = 0;
};

}  // namespace

unsigned FrameWorkerCount(unsigned asked, size_t items)
{
    constexpr unsigned kMostWorkers = 8;
    if (asked == 0)
        asked = std::clamp(std::thread::hardware_concurrency(), 1u, kMostWorkers);
    return unsigned(std::min<size_t>(asked, items));
}

void RunOnFrameWorkers(uint32_t count, const std::function<void(uint32_t)>& work,
                       const std::function<void(uint32_t done)>& progress, unsigned threads)
{
    FrameQueue queue(count, work);
    threads = FrameWorkerCount(threads, count);
    std::vector<std::thread> workers;
    workers.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) {
        try {
            workers.emplace_back([&queue] {
                while (queue.DoOne()) {}
            });
        } catch (const std::system_error&) {
            break;  // fewer workers, or none: then this thread does the work
        }
    }
    uint32_t done = 0;
    bool first = true;
    // first forces at least one progress call, so a count of 0 still reports progress(0). Workers
    // are joined only after done reaches count, and each then leaves on its next DoOne.
    while (first || done < count) {
        first = false;
        if (workers.empty()) {
            queue.DoOne();
            done = queue.Done();
        } else {
            done = queue.WaitForMore(done);
        }
        progress(done);
    }
    for (std::thread& t : workers)
        t.join();
}
