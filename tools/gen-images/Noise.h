// Deterministic randomness for the generator: the same numbers on every run and every machine,
// so no standard-library distribution (their results differ between library versions).
#pragma once

#include <cmath>
#include <cstdint>

inline std::uint32_t hash32(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    std::uint32_t h = seed * 0x9E3779B9u ^ x * 0x85EBCA6Bu ^ y * 0xC2B2AE35u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

// Uniform in [0, 1).
inline float hashUnit(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    return static_cast<float>(hash32(x, y, seed) >> 8) * (1.0f / 16777216.0f);
}

// A stream of uniform numbers (splitmix64).
class Random {
public:
    explicit Random(std::uint64_t seed) : state(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    float unit() { return static_cast<float>(next() >> 40) * (1.0f / 16777216.0f); }
    float range(float low, float high) { return low + (high - low) * unit(); }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

private:
    std::uint64_t state;
};

// Smooth value noise over the unit square that tiles with period 1 in u and v: the lattice has
// cellsU by cellsV cells per unit and wraps. Result in [0, 1).
inline float tileNoise(float u, float v, int cellsU, int cellsV, std::uint32_t seed) {
    const float x = u * static_cast<float>(cellsU);
    const float y = v * static_cast<float>(cellsV);
    const float fx = std::floor(x);
    const float fy = std::floor(y);
    const auto wrap = [](float i, int cells) {
        const int k = static_cast<int>(i) % cells;
        return static_cast<std::uint32_t>(k < 0 ? k + cells : k);
    };
    const std::uint32_t x0 = wrap(fx, cellsU), x1 = wrap(fx + 1, cellsU);
    const std::uint32_t y0 = wrap(fy, cellsV), y1 = wrap(fy + 1, cellsV);
    float tx = x - fx, ty = y - fy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    const float top = hashUnit(x0, y0, seed) * (1 - tx) + hashUnit(x1, y0, seed) * tx;
    const float bottom = hashUnit(x0, y1, seed) * (1 - tx) + hashUnit(x1, y1, seed) * tx;
    return top * (1 - ty) + bottom * ty;
}

inline float tileNoise(float u, float v, int cells, std::uint32_t seed) {
    return tileNoise(u, v, cells, cells, seed);
}

// Octaves of tileNoise, each twice as fine and half as strong. Result in [0, 1).
inline float tileFbm(float u, float v, int cells, int octaves, std::uint32_t seed) {
    float sum = 0, weight = 0.5f, total = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += weight * tileNoise(u, v, cells << i, seed + static_cast<std::uint32_t>(i));
        total += weight;
        weight *= 0.5f;
    }
    return sum / total;
}
