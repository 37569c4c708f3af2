// PNG frames compressed and written on worker threads, so that encoding does
// not hold up the rendering; at most a few frames wait at any time.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

class PngQueue {
public:
    explicit PngQueue(unsigned workers);
    ~PngQueue();
    PngQueue(const PngQueue&) = delete;
    PngQueue& operator=(const PngQueue&) = delete;

    // Takes B, G, R, A pixels, bottom row first, as OpenGL reads them; waits
    // while the queue is full. The workers turn them into RGB, top row first.
    void write(std::string path, int width, int height, std::span<const std::uint8_t> bgra);
    // A frame could not be written; finish tells why.
    bool failed();
    // Waits until every frame is written. Empty on success, else the first error.
    std::string finish();

private:
    struct Job {
        std::string path;
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> bgra;
    };
    void work();

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job> jobs;
    std::size_t busy = 0;
    std::size_t capacity;
    bool closing = false;
    std::string error;
    std::vector<std::thread> threads;
};
