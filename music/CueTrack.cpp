/*
 * Keeps two short histories for the note-flag query: which channel mask was mixed at which output
 * frame, and when output frames are heard. The mixing side adds to both. A reader turns a clock
 * time into a frame with audibleFrame, then looks that frame up with maskAt. Both walk back from
 * the newest record and stop at one overwritten under them.
 */
#include "music/CueTrack.h"

void CueTrack::clear() {
    blocks.clear();
    anchors.clear();
}

void CueTrack::record(std::int64_t firstFrame, std::uint32_t noteMask) {
    blocks.push({firstFrame, noteMask});
}

void CueTrack::anchor(std::int64_t heardFrame, std::int64_t handedFrames, std::int64_t heardNs,
                      int rate) {
    // Frame 44100 heard at 5 s, at 44100 Hz, puts frame 0 at 4 s.
    const std::int64_t epochNs = heardNs - heardFrame * 1'000'000'000 / rate;
    anchors.push({heardNs, heardFrame, epochNs, handedFrames, rate});
}

std::uint32_t CueTrack::maskAt(std::int64_t frame) const {
    const std::uint64_t count = blocks.count();
    // Blocks come in rising frame order, so the first one met that starts at or before the frame
    // is taken: with starts 0, 882 and 1764, frame 900 finds 882.
    for (std::uint64_t index = count; index > blocks.oldestKept(count); --index) {
        decltype(blocks)::Record block{};
        if (!blocks.read(index - 1, block))
            return 0; // overwritten while we looked: far too old to matter
        if (block[kBlockFirstFrame] <= frame)
            return static_cast<std::uint32_t>(block[kBlockMask]);
    }
    return 0;
}

std::uint32_t CueTrack::newestMask() const {
    const std::uint64_t count = blocks.count();
    decltype(blocks)::Record block{};
    if (count == 0 || !blocks.read(count - 1, block))
        return 0;
    return static_cast<std::uint32_t>(block[kBlockMask]);
}

std::int64_t CueTrack::audibleFrame(std::int64_t nowNs) const {
    const std::uint64_t count = anchors.count();
    // Before every kept anchor's moment: heard up to the frame the oldest places.
    std::int64_t frame = -1;
    for (std::uint64_t index = count; index > anchors.oldestKept(count); --index) {
        decltype(anchors)::Record anchor{};
        if (!anchors.read(index - 1, anchor))
            break;
        if (anchor[kHeardNs] > nowNs) {
            frame = anchor[kHeardFrame] - 1;
            continue;
        }
        const std::int64_t elapsedNs = nowNs - anchor[kEpochNs];
        // Dividing to microseconds first keeps the product small; 1 s at 44100 Hz counts 44100
        // frames.
        const std::int64_t counted = elapsedNs / 1000 * anchor[kRate] / 1'000'000;
        // The device cannot be heard past what it was given.
        const std::int64_t limit = anchor[kHandedLimit] - 1;
        return counted < limit ? counted : limit;
    }
    return frame;
}
