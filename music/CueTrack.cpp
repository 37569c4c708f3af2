#include "music/CueTrack.h"

void CueTrack::clear() {
    for (Slot& slot : slots)
        slot.stamp.store(0, std::memory_order_relaxed);
    written.store(0, std::memory_order_release);
    anchorRate.store(0, std::memory_order_release);
}

void CueTrack::record(std::int64_t firstFrame, std::uint32_t noteMask) {
    const std::uint64_t index = written.load(std::memory_order_relaxed);
    Slot& slot = slots[index % kSlots];
    // A reader that sees the same stamp before and after its reads has a whole record.
    slot.stamp.store(0, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    slot.firstFrame.store(firstFrame, std::memory_order_relaxed);
    slot.noteMask.store(noteMask, std::memory_order_relaxed);
    slot.stamp.store(index + 1, std::memory_order_release);
    written.store(index + 1, std::memory_order_release);
}

void CueTrack::anchor(std::int64_t audibleFrame, std::int64_t handedFrames, std::int64_t nowNs,
                      int rate) {
    const std::int64_t heardNs = audibleFrame * 1'000'000'000 / rate;
    epochNs.store(nowNs - heardNs, std::memory_order_relaxed);
    handedLimit.store(handedFrames, std::memory_order_relaxed);
    anchorRate.store(rate, std::memory_order_release);
}

bool CueTrack::readSlot(std::uint64_t index, std::int64_t& firstFrame, std::uint32_t& mask) const {
    const Slot& slot = slots[index % kSlots];
    if (slot.stamp.load(std::memory_order_acquire) != index + 1)
        return false;
    firstFrame = slot.firstFrame.load(std::memory_order_relaxed);
    mask = slot.noteMask.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    return slot.stamp.load(std::memory_order_relaxed) == index + 1;
}

std::uint32_t CueTrack::maskAt(std::int64_t frame) const {
    const std::uint64_t count = written.load(std::memory_order_acquire);
    const std::uint64_t oldest = count > kSlots ? count - kSlots : 0;
    for (std::uint64_t index = count; index > oldest; --index) {
        std::int64_t firstFrame = 0;
        std::uint32_t mask = 0;
        if (!readSlot(index - 1, firstFrame, mask))
            return 0; // overwritten while we looked: far too old to matter
        if (firstFrame <= frame)
            return mask;
    }
    return 0;
}

std::uint32_t CueTrack::newestMask() const {
    const std::uint64_t count = written.load(std::memory_order_acquire);
    std::int64_t firstFrame = 0;
    std::uint32_t mask = 0;
    if (count == 0 || !readSlot(count - 1, firstFrame, mask))
        return 0;
    return mask;
}

std::int64_t CueTrack::audibleFrame(std::int64_t nowNs) const {
    const int rate = anchorRate.load(std::memory_order_acquire);
    if (rate == 0)
        return -1;
    const std::int64_t elapsedNs = nowNs - epochNs.load(std::memory_order_relaxed);
    const std::int64_t frame = elapsedNs / 1000 * rate / 1'000'000;
    // The device cannot be heard past what it was given.
    const std::int64_t limit = handedLimit.load(std::memory_order_relaxed) - 1;
    return frame < limit ? frame : limit;
}
