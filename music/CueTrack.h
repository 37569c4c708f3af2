// The per-block record of note flags that the mixing thread writes and the
// note-flag query reads, without a lock.
//
// Each mixed block leaves (first frame in the output stream, channel mask).
// The device side also leaves anchors, each placing a frame of the output on
// the audio clock, so the query answers from the audible block, not the one
// being mixed ahead.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// The last `Size` records of `Fields` integers, pushed by one thread and read
// by any: a reader that sees the same stamp before and after its reads has a
// whole record.
template <std::size_t Fields, std::size_t Size> class RecordRing {
public:
    using Record = std::array<std::int64_t, Fields>;

    void clear() {
        for (Slot& slot : slots)
            slot.stamp.store(0, std::memory_order_relaxed);
        written.store(0, std::memory_order_release);
    }

    void push(const Record& record) {
        const std::uint64_t index = written.load(std::memory_order_relaxed);
        Slot& slot = slots[index % Size];
        slot.stamp.store(0, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        for (std::size_t field = 0; field < Fields; ++field)
            slot.fields[field].store(record[field], std::memory_order_relaxed);
        slot.stamp.store(index + 1, std::memory_order_release);
        written.store(index + 1, std::memory_order_release);
    }

    // Records pushed so far; those from count() - Size on may still be read.
    std::uint64_t count() const { return written.load(std::memory_order_acquire); }
    std::uint64_t oldestKept(std::uint64_t count) const { return count > Size ? count - Size : 0; }

    // False when the record was overwritten while read (or never written).
    bool read(std::uint64_t index, Record& record) const {
        const Slot& slot = slots[index % Size];
        if (slot.stamp.load(std::memory_order_acquire) != index + 1)
            return false;
        for (std::size_t field = 0; field < Fields; ++field)
            record[field] = slot.fields[field].load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        return slot.stamp.load(std::memory_order_relaxed) == index + 1;
    }

private:
    struct Slot {
        std::atomic<std::uint64_t> stamp{0}; // index + 1 of the record it holds, 0 while empty
        std::array<std::atomic<std::int64_t>, Fields> fields{};
    };
    std::array<Slot, Size> slots;
    std::atomic<std::uint64_t> written{0};
};

class CueTrack {
public:
    // Writer side (one thread).
    void clear();
    void record(std::int64_t firstFrame, std::uint32_t noteMask);
    // At a device callback: frames before `handedFrames` have been given to
    // the device, and frame `heardFrame` starts to be heard at `heardNs` on
    // the audio clock.
    void anchor(std::int64_t heardFrame, std::int64_t handedFrames, std::int64_t heardNs, int rate);

    // Reader side (any thread). The mask of the block that holds `frame`; 0
    // when no recorded block holds it.
    std::uint32_t maskAt(std::int64_t frame) const;
    // The mask of the newest block.
    std::uint32_t newestMask() const;
    // The output frame heard at `nowNs`, counted on from the newest anchor
    // whose moment has come, up to what that anchor had been handed; negative
    // before anything is heard.
    std::int64_t audibleFrame(std::int64_t nowNs) const;

private:
    enum BlockField { kBlockFirstFrame, kBlockMask, kBlockFields };
    // Frame 0 of the output is heard at epochNs, frames are heard at `rate`
    // per second.
    enum AnchorField { kHeardNs, kHeardFrame, kEpochNs, kHandedLimit, kRate, kAnchorFields };

    RecordRing<kBlockFields, 64> blocks;
    // A browser can hand out several buffers at once after a stall of the
    // page, all of them placed in the future: kept for about 0.7 s of buffers.
    RecordRing<kAnchorFields, 64> anchors;
};
