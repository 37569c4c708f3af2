/*
 * Turns captured pixels into PNG files on a group of worker threads. write copies a frame into a
 * bounded queue, and each worker takes one job, converts and encodes it outside the lock, and
 * records the first error. Writers, workers and finish all wait on the same condition variable, so
 * every change wakes all of them. finish ends the workers, so write belongs before it.
 */
#include "tools/demo-capture/PngQueue.h"

#include "tools/lib/common/PngWriter.h"

#include <algorithm>

namespace {

std::vector<std::uint8_t> topFirstRgb(int width, int height, std::span<const std::uint8_t> bgra) {
    const auto w = static_cast<std::size_t>(width);
    std::vector<std::uint8_t> rgb(w * static_cast<std::size_t>(height) * 3);
    for (int y = 0; y < height; ++y) {
        // Row 0 of the result comes from the last source row: at height 600, y = 0 reads row 599.
        const std::uint8_t* from = bgra.data() + w * 4 * static_cast<std::size_t>(height - 1 - y);
        std::uint8_t* to = rgb.data() + w * 3 * static_cast<std::size_t>(y);
        for (std::size_t x = 0; x < w; ++x, from += 4, to += 3) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
    }
    return rgb;
}

} // namespace

// Zero workers count as one. The limit covers waiting jobs only: 3 workers allow 6 in the queue
// besides the 3 being encoded.
PngQueue::PngQueue(unsigned workers) : capacity(2 * std::max(workers, 1u)) {
    for (unsigned i = 0; i < std::max(workers, 1u); ++i)
        threads.emplace_back([this] { work(); });
}

PngQueue::~PngQueue() {
    finish();
}

void PngQueue::write(std::string path, int width, int height, std::span<const std::uint8_t> bgra) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return jobs.size() < capacity; });
    jobs.push_back(Job{std::move(path), width, height, {bgra.begin(), bgra.end()}});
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
        // Counted under the same lock as the removal, so finish can't see an empty queue and no
        // busy worker while a frame is still in hand.
        ++busy;
        changed.notify_all();
        lock.unlock();
        std::string why;
        const bool written = writePng(job.path, job.width, job.height, 3,
                                      topFirstRgb(job.width, job.height, job.bgra), &why);
        lock.lock();
        --busy;
        if (!written && error.empty())
            error = why;
        changed.notify_all();
    }
}
