// Deterministic data of the kinds the demo packs (text, TGA pixels, 3DS geometry, sampled
// sound) and the kinds that stress the coder (random bytes), shared by the tests, the fuzz
// seeds and the benchmark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

Bytes sampleText(std::size_t size, std::uint32_t seed = 1);
Bytes sampleRandom(std::size_t size, std::uint32_t seed = 2);
// Uncompressed 24-bit TGA: header and bottom-up BGR rows of a shaded, slightly noisy picture.
Bytes sampleTga(int width, int height, std::uint32_t seed = 3);
// A 3DS-like block: chunk heads around little-endian float vertices and 16-bit faces.
Bytes sampleGeometry(std::size_t vertices, std::uint32_t seed = 4);
// 8-bit unsigned PCM, channels interleaved: a few tones with a slow envelope and some hiss.
Bytes sampleAudio(int channels, std::size_t frames, std::uint32_t seed = 5);
