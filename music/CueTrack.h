// The per-block record of note flags that the mixing thread writes and the
// note-flag query reads, without a lock.
//
// Each mixed block leaves (first frame in the output stream, channel mask).
// The device side also keeps an anchor that turns "now" into the output frame
// being heard, so the query answers from the audible block, not the one being
// mixed ahead.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

class CueTrack {
public:
    // Writer side (one thread).
    void clear();
    void record(std::int64_t firstFrame, std::uint32_t noteMask);
    // At a device callback: frames before `handedFrames` have been given to
    // the device, and frame `audibleFrame` is heard at `nowNs`.
    void anchor(std::int64_t audibleFrame, std::int64_t handedFrames, std::int64_t nowNs, int rate);

    // Reader side (any thread). The mask of the block that holds `frame`; 0
    // when no recorded block holds it.
    std::uint32_t maskAt(std::int64_t frame) const;
    // The mask of the newest block.
    std::uint32_t newestMask() const;
    // The output frame heard at `nowNs`, from the latest anchor; negative
    // before anything is heard.
    std::int64_t audibleFrame(std::int64_t nowNs) const;

private:
    static constexpr std::size_t kSlots = 64;
    struct Slot {
        std::atomic<std::uint64_t> stamp{0}; // index + 1 of the block it holds, 0 while empty
        std::atomic<std::int64_t> firstFrame{0};
        std::atomic<std::uint32_t> noteMask{0};
    };
    bool readSlot(std::uint64_t index, std::int64_t& firstFrame, std::uint32_t& mask) const;

    std::array<Slot, kSlots> slots;
    std::atomic<std::uint64_t> written{0};
    // Output frame 0 is heard at epochNs; frames are heard at `rate` per second.
    std::atomic<std::int64_t> epochNs{0};
    std::atomic<std::int64_t> handedLimit{0};
    std::atomic<int> anchorRate{0};
};
