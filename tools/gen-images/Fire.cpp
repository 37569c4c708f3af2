#include "tools/gen-images/Fire.h"

#include "tools/gen-images/Noise.h"

#include <array>
#include <cstdint>

namespace {

constexpr int kStepsPerFrame = 5;
constexpr int kLoopSteps = kFireLoopFrames * kStepsPerFrame;
// The cooling map scrolls up this many rows per step and tiles after one loop.
constexpr int kCoolingScroll = 3;
constexpr int kCoolingRows = kLoopSteps * kCoolingScroll;
constexpr int kFeedCell = 4; // pixels of one burning spot at the bottom
constexpr std::uint32_t kSeed = 0xF12E;

class HeatField {
public:
    explicit HeatField(int size)
        : size(size), rows(size + 2), heat(static_cast<std::size_t>(size * rows), 0.0f),
          next(heat.size(), 0.0f), cooling(static_cast<std::size_t>(size * kCoolingRows)) {
        for (int y = 0; y < kCoolingRows; ++y)
            for (int x = 0; x < size; ++x) {
                const float n = tileNoise(static_cast<float>(x) / static_cast<float>(size),
                                          static_cast<float>(y) / kCoolingRows, 40, 6, kSeed);
                const float fine =
                    tileNoise(static_cast<float>(x) / static_cast<float>(size),
                              static_cast<float>(y) / kCoolingRows, 96, 24, kSeed + 7);
                cooling[index(x, y)] = (0.45f * n * n + 0.25f * fine) * 3.0f / size;
            }
    }

    // One step at `step` (counted from 0): feed the two hidden bottom rows, then every visible
    // cell takes the mean of three cells below and one two below, less its cooling.
    void advance(int step) {
        const int phase = step % kLoopSteps;
        feed(phase);
        for (int y = 0; y < size; ++y) {
            const int coolRow = (y + phase * kCoolingScroll) % kCoolingRows;
            for (int x = 0; x < size; ++x) {
                const int left = (x + size - 1) % size, right = (x + 1) % size;
                const float sum = at(left, y + 1) + at(x, y + 1) + at(right, y + 1) + at(x, y + 2);
                const float value = sum * 0.25f - cooling[index(x, coolRow)];
                next[index(x, y)] = value < 0 ? 0 : value;
            }
        }
        for (int y = size; y < rows; ++y)
            for (int x = 0; x < size; ++x)
                next[index(x, y)] = at(x, y);
        heat.swap(next);
    }

    float heatAt(int x, int y) const { return at(x, y); }

private:
    // Spots along the bottom flare up and die down at random, the same way every loop.
    void feed(int phase) {
        for (int x = 0; x < size; ++x) {
            const auto cell = static_cast<std::uint32_t>(x / kFeedCell);
            const auto slot = static_cast<std::uint32_t>(phase / 2);
            const bool burning = hashUnit(cell, slot, kSeed + 1) < 0.62f;
            const float glow = burning ? 0.92f + 0.5f * hashUnit(cell, slot, kSeed + 2) : 0.05f;
            for (int y = size; y < rows; ++y)
                heat[index(x, y)] = glow;
        }
    }

    float at(int x, int y) const { return heat[index(x, y)]; }
    std::size_t index(int x, int y) const { return static_cast<std::size_t>(y * size + x); }

    int size;
    int rows;
    std::vector<float> heat;
    std::vector<float> next;
    std::vector<float> cooling;
};

// Heat 0 .. 1+ to colour: black, dark red, orange, yellow, white.
Rgb firePalette(float heat) {
    struct Stop {
        float heat;
        Rgb colour;
    };
    static constexpr std::array<Stop, 6> kStops{{{0.00f, {0.00f, 0.00f, 0.00f}},
                                                 {0.18f, {0.30f, 0.02f, 0.01f}},
                                                 {0.38f, {0.72f, 0.12f, 0.02f}},
                                                 {0.58f, {0.95f, 0.45f, 0.05f}},
                                                 {0.78f, {1.00f, 0.82f, 0.25f}},
                                                 {1.00f, {1.00f, 0.97f, 0.85f}}}};
    if (heat <= 0)
        return kStops.front().colour;
    for (std::size_t i = 1; i < kStops.size(); ++i)
        if (heat < kStops[i].heat) {
            const float t = (heat - kStops[i - 1].heat) / (kStops[i].heat - kStops[i - 1].heat);
            return mix(kStops[i - 1].colour, kStops[i].colour, t);
        }
    return kStops.back().colour;
}

} // namespace

std::vector<Image> simulateFire(int size, int frameCount) {
    HeatField field(size);
    // Longer than any cell's memory (the field's height in steps) and a whole number of loops.
    const int warmUp = ((size + 2) / kLoopSteps + 2) * kLoopSteps;
    int step = 0;
    for (; step < warmUp; ++step)
        field.advance(step);
    std::vector<Image> frames;
    for (int f = 0; f < frameCount; ++f) {
        Image frame(size, size);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                frame.at(x, y) = firePalette(field.heatAt(x, y));
        frames.push_back(std::move(frame));
        for (int i = 0; i < kStepsPerFrame; ++i, ++step)
            field.advance(step);
    }
    return frames;
}
