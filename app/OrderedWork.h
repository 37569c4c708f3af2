// Runs job(0) to job(n - 1) and hands the results out in that order. With
// workers the jobs run ahead on threads of their own; without, each job runs
// on the caller's thread when its result is taken, as a plain loop would.
#pragma once

#include "system/Workers.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

template <typename Result> class OrderedWork {
public:
    using Job = std::function<Result(std::size_t index)>;

    OrderedWork(std::size_t count, unsigned workers, Job work)
        : job(std::move(work)), results(count) {
        const std::size_t threadCount = std::min<std::size_t>(workers, count);
        // Where no thread can be started (the browser's single-threaded
        // build, a process at its limit), fewer or none do the work.
        try {
            for (std::size_t i = 0; i < threadCount; ++i)
                threads.emplace_back([this] { runJobs(); });
        } catch (const std::system_error&) {
        }
    }
    // Jobs not begun yet are never run.
    ~OrderedWork() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        for (std::thread& thread : threads)
            thread.join();
    }
    OrderedWork(const OrderedWork&) = delete;
    OrderedWork& operator=(const OrderedWork&) = delete;

    // Each index once, in increasing order.
    Result take(std::size_t index) {
        if (threads.empty())
            return job(index);
        std::unique_lock lock(mutex);
        finished.wait(lock, [&] { return results[index].has_value(); });
        Result result = std::move(*results[index]);
        results[index].reset();
        return result;
    }

private:
    void runJobs() {
        std::unique_lock lock(mutex);
        while (!stopping && next < results.size()) {
            const std::size_t index = next++;
            lock.unlock();
            Result result = job(index);
            lock.lock();
            results[index] = std::move(result);
            finished.notify_all();
        }
    }

    Job job;
    std::vector<std::optional<Result>> results;
    std::size_t next = 0;
    bool stopping = false;
    std::mutex mutex;
    std::condition_variable finished;
    std::vector<std::thread> threads;
};
