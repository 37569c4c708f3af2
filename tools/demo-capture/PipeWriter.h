// Writes blocks of bytes to a pipe on a thread of its own, so that the
// producer waits for the reader only when `limit` bytes are already queued.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

class PipeWriter {
public:
    // Takes the descriptor over and closes it when done.
    PipeWriter(int fd, std::size_t limit);
    ~PipeWriter();
    PipeWriter(const PipeWriter&) = delete;
    PipeWriter& operator=(const PipeWriter&) = delete;

    // Queues a copy of the bytes; false once a write has failed (the reader is gone).
    bool write(std::span<const std::uint8_t> bytes);
    // Writes what is queued and closes the descriptor; false when a write failed.
    bool close();

private:
    void work();

    int fd;
    std::size_t limit;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::vector<std::uint8_t>> queued;
    std::vector<std::vector<std::uint8_t>> spare; // written blocks, kept for reuse
    std::size_t queuedBytes = 0;
    bool closing = false;
    bool failed = false;
    std::thread thread;
};
