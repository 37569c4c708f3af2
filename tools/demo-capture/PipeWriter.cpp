/*
 * Hands blocks of bytes from a producer to a thread that writes them to a descriptor. write copies
 * each block into the queue, work takes them out in order, and written buffers go back to write
 * through the spare list. One mutex and one condition variable cover this shared state, and close
 * lets the queue run empty before it joins the thread.
 */
#include "tools/demo-capture/PipeWriter.h"

#include <unistd.h>

#include <cerrno>

namespace {

bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        // A pipe may take only part of the block, so the loop goes on with the rest.
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

PipeWriter::PipeWriter(int descriptor, std::size_t queueLimit)
    : fd(descriptor), limit(queueLimit), thread([this] { work(); }) {}

PipeWriter::~PipeWriter() {
    close();
}

bool PipeWriter::write(std::span<const std::uint8_t> bytes) {
    std::unique_lock lock(mutex);
    // One block is always let in, however large.
    changed.wait(lock, [&] { return failed || queued.empty() || queuedBytes < limit; });
    if (failed || closing)
        return false;
    std::vector<std::uint8_t> block;
    if (!spare.empty()) {
        block = std::move(spare.back());
        spare.pop_back();
    }
    block.assign(bytes.begin(), bytes.end());
    queuedBytes += block.size();
    queued.push_back(std::move(block));
    changed.notify_all();
    return true;
}

bool PipeWriter::close() {
    {
        std::lock_guard lock(mutex);
        closing = true;
        changed.notify_all();
    }
    // A second close, such as the destructor's, finds the thread joined and fd at -1, and only
    // returns the result again.
    if (thread.joinable())
        thread.join();
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    return !failed;
}

void PipeWriter::work() {
    std::unique_lock lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return closing || !queued.empty(); });
        if (queued.empty())
            return;
        std::vector<std::uint8_t> block = std::move(queued.front());
        queued.pop_front();
        lock.unlock();
        // Only this thread sets failed, so it is read here without the lock. After a failure the
        // remaining blocks are still taken out but not written, so the queue empties and close can
        // return.
        const bool written = !failed && writeAll(fd, block);
        lock.lock();
        queuedBytes -= block.size();
        if (!written)
            failed = true;
        spare.push_back(std::move(block));
        changed.notify_all();
    }
}
