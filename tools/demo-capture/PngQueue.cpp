#include "tools/demo-capture/PngQueue.h"

#include "tools/lib/common/PngWriter.h"

#include <algorithm>

PngQueue::PngQueue(unsigned workers) : capacity(2 * std::max(workers, 1u)) {
    for (unsigned i = 0; i < std::max(workers, 1u); ++i)
        threads.emplace_back([this] { work(); });
}

PngQueue::~PngQueue() {
    finish();
}

void PngQueue::write(std::string path, int width, int height, std::vector<std::uint8_t> rgb) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return jobs.size() < capacity; });
    jobs.push_back(Job{std::move(path), width, height, std::move(rgb)});
    changed.notify_all();
}

bool PngQueue::failed() {
    std::lock_guard lock(mutex);
    return !error.empty();
}

std::string PngQueue::finish() {
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return jobs.empty() && busy == 0; });
        closing = true;
        changed.notify_all();
    }
    for (std::thread& thread : threads)
        if (thread.joinable())
            thread.join();
    threads.clear();
    return error;
}

void PngQueue::work() {
    std::unique_lock lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return closing || !jobs.empty(); });
        if (jobs.empty())
            return;
        Job job = std::move(jobs.front());
        jobs.pop_front();
        ++busy;
        changed.notify_all();
        lock.unlock();
        std::string why;
        const bool written = writePng(job.path, job.width, job.height, 3, job.rgb, &why);
        lock.lock();
        --busy;
        if (!written && error.empty())
            error = why;
        changed.notify_all();
    }
}
