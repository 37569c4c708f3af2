// The heard frame when the device places each buffer at its own moment (as
// the browser's audio context does): the newest buffer whose moment has come
// answers, so a buffer placed late, early or together with others moves only
// its own part of the answer.
#include "music/CueTrack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 1000; // a frame a millisecond
constexpr std::int64_t kBufferFrames = 10;
constexpr std::int64_t kNsPerMs = 1'000'000;

struct Reading {
    std::int64_t atMs;
    std::int64_t frame;
};

struct PlacementCase {
    std::string name;
    std::vector<std::int64_t> bufferMs; // when buffer k (frames 10k..10k+9) starts to be heard
    std::vector<Reading> readings;
};

void PrintTo(const PlacementCase& placement, std::ostream* out) {
    *out << placement.name;
}

class CueTrackPlacementTest : public testing::TestWithParam<PlacementCase> {};

TEST_P(CueTrackPlacementTest, TheNewestBufferHeardAnswers) {
    CueTrack track;
    track.clear();
    const PlacementCase& placement = GetParam();
    for (std::size_t buffer = 0; buffer < placement.bufferMs.size(); ++buffer) {
        const auto first = static_cast<std::int64_t>(buffer) * kBufferFrames;
        track.anchor(first, first + kBufferFrames, placement.bufferMs[buffer] * kNsPerMs, kRate);
    }
    for (const Reading& reading : placement.readings)
        EXPECT_EQ(track.audibleFrame(reading.atMs * kNsPerMs), reading.frame)
            << "at " << reading.atMs << " ms";
}

INSTANTIATE_TEST_SUITE_P(
    Placements, CueTrackPlacementTest,
    testing::Values(
        PlacementCase{"Steady", {0, 10, 20}, {{0, 0}, {9, 9}, {10, 10}, {25, 25}, {29, 29}}},
        // Buffer 1 comes 3 ms late: buffer 0 ends and holds, buffer 2 keeps its own time.
        PlacementCase{
            "OnePlacedLate", {0, 13, 20}, {{9, 9}, {12, 9}, {13, 10}, {19, 16}, {20, 20}}},
        PlacementCase{
            "OnePlacedEarly", {0, 8, 20}, {{7, 7}, {8, 10}, {17, 19}, {19, 19}, {20, 20}}},
        // After a stall of the page three buffers are handed out for one moment.
        PlacementCase{
            "SeveralAtOnce", {0, 30, 30, 30}, {{5, 5}, {29, 9}, {30, 30}, {39, 39}, {45, 39}}},
        PlacementCase{"NothingHeardYet", {5, 15}, {{0, -1}, {4, -1}, {5, 0}, {16, 11}}},
        PlacementCase{"Nothing", {}, {{0, -1}, {100, -1}}}),
    [](const testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

} // namespace
