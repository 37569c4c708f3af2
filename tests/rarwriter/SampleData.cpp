/*
 * Makes reproducible test data of several kinds: prose-like text, random bytes, a TGA picture,
 * 3DS-like geometry and interleaved sound. Each function seeds a generator of its own and appends
 * bytes to a buffer it returns, so no state is shared and the same arguments give the same bytes.
 * The binary formats go through small helpers that write little-endian values. Adding, dropping or
 * reordering a draw from the generator changes what follows it, and with that the archives built
 * from the data.
 */
#include "tests/rarwriter/SampleData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Small deterministic generator, so every run makes the same bytes.
class Random {
public:
    explicit Random(std::uint32_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    // The SplitMix64 step: the state moves on by a fixed odd constant and a mixed copy is
    // returned. The result is bits 16 to 47 of that copy.
    std::uint32_t next() {
        state += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 16);
    }
    // Gives 0 to n - 1; n must not be 0.
    std::uint32_t below(std::uint32_t n) { return next() % n; }

private:
    std::uint64_t state;
};

void put16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(Bytes& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// The bits are copied with memcpy, as reading a float through an integer pointer would be
// undefined.
void putFloat(Bytes& out, float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    put32(out, bits);
}

} // namespace

Bytes sampleText(std::size_t size, std::uint32_t seed) {
    // A vocabulary of syllable words drawn with a Zipf-like skew, as words are in prose.
    static const char* const kSyllables[] = {"ka",  "ro", "ven", "li",  "ar",  "to", "mis", "el",
                                             "dra", "un", "se",  "qua", "bor", "ni", "th",  "ex",
                                             "pol", "ri", "gan", "o",   "ste", "ly", "cor", "am"};
    // The vocabulary has a fixed seed of its own, so texts of different seeds share the same 1500
    // words and differ in their order.
    Random vocabularyRandom(99);
    std::vector<std::string> words(1500);
    for (std::string& word : words) {
        const int syllables = 1 + static_cast<int>(vocabularyRandom.below(4));
        for (int i = 0; i < syllables; ++i) {
            word += kSyllables[vocabularyRandom.below(std::size(kSyllables))];
        }
    }
    Random random(seed);
    Bytes out;
    out.reserve(size + 64);
    std::size_t lineLength = 0;
    bool sentenceStart = true;
    while (out.size() < size) {
        // u lies in 0 to just under 1, and cubing it favours the front of the list: u = 0.5 gives
        // word 187, so half of the draws come from the first 188 words. As u stays below 1, the
        // index never reaches 1500.
        const double u = random.below(1 << 20) / double(1 << 20);
        std::string word = words[static_cast<std::size_t>(words.size() * u * u * u)];
        if (sentenceStart) {
            // Works because each word has at least one syllable and the syllables are lower case.
            word[0] = static_cast<char>(word[0] - 'a' + 'A');
        }
        out.insert(out.end(), word.begin(), word.end());
        lineLength += word.size() + 1;
        // The flag is kept for the next round: it puts the full stop here and the capital on the
        // word that follows.
        sentenceStart = random.below(12) == 0;
        if (sentenceStart) {
            out.push_back('.');
        } else if (random.below(10) == 0) {
            out.push_back(',');
        }
        // The limit is drawn anew for each word, so lines break once they pass 64 to 73
        // characters.
        const bool endLine = lineLength > 64 + random.below(10);
        out.push_back(endLine ? '\n' : ' ');
        if (endLine) {
            lineLength = 0;
        }
    }
    // The last word may run past the wanted size and is cut.
    out.resize(size);
    return out;
}

Bytes sampleRandom(std::size_t size, std::uint32_t seed) {
    Random random(seed);
    Bytes out(size);
    for (auto& b : out) {
        b = static_cast<std::uint8_t>(random.next());
    }
    return out;
}

Bytes sampleTga(int width, int height, std::uint32_t seed) {
    Random random(seed);
    // Twelve bytes, the two sizes and the last two bytes make the 18-byte header; type 2 is
    // uncompressed true colour. A 128 x 96 picture takes 18 + 36864 = 36882 bytes.
    Bytes out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    put16(out, static_cast<std::uint32_t>(width));
    put16(out, static_cast<std::uint32_t>(height));
    out.push_back(24);
    out.push_back(0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double shade = 0.5 + 0.5 * std::sin(x * 0.05) * std::cos(y * 0.07);
            // One noise value of -4 to 4 is shared by the three colours of a pixel.
            const int noise = static_cast<int>(random.below(9)) - 4;
            const int spot = ((x / 16 + y / 16) % 5 == 0) ? 40 : 0;
            // Where the shade is near 0, the noise alone would take the value below 0, and the
            // cast would turn that into a bright byte.
            out.push_back(
                static_cast<std::uint8_t>(std::clamp(int(60 * shade) + noise + spot, 0, 255)));
            out.push_back(static_cast<std::uint8_t>(std::clamp(int(90 * shade) + noise, 0, 255)));
            out.push_back(
                static_cast<std::uint8_t>(std::clamp(int(200 * shade) + noise + spot, 0, 255)));
        }
    }
    return out;
}

Bytes sampleGeometry(std::size_t vertices, std::uint32_t seed) {
    Random random(seed);
    Bytes out;
    put16(out, 0x4110); // vertex list
    // A chunk's length includes its 6-byte head, and the count takes 2 more: 500 vertices give 8 +
    // 6000 = 6008. The count has 16 bits, so more than 65535 vertices do not fit.
    put32(out, static_cast<std::uint32_t>(8 + vertices * 12));
    put16(out, static_cast<std::uint32_t>(vertices));
    for (std::size_t i = 0; i < vertices; ++i) {
        const double a = i * 0.01;
        putFloat(out, static_cast<float>(10.0 * std::cos(a) + random.below(100) * 0.001));
        putFloat(out, static_cast<float>(10.0 * std::sin(a)));
        putFloat(out, static_cast<float>((i % 64) * 0.25));
    }
    // Without the test, fewer than two vertices would wrap the unsigned difference round to a huge
    // count.
    const std::size_t faces = vertices > 2 ? vertices - 2 : 0;
    put16(out, 0x4120); // face list
    put32(out, static_cast<std::uint32_t>(8 + faces * 8));
    put16(out, static_cast<std::uint32_t>(faces));
    for (std::size_t i = 0; i < faces; ++i) {
        // Each face takes three vertices in a row, so the last one ends at vertices - 1.
        put16(out, static_cast<std::uint32_t>(i));
        put16(out, static_cast<std::uint32_t>(i + 1));
        put16(out, static_cast<std::uint32_t>(i + 2));
        put16(out, 7);
    }
    return out;
}

Bytes sampleAudio(int channels, std::size_t frames, std::uint32_t seed) {
    Random random(seed);
    Bytes out;
    out.reserve(frames * channels);
    for (std::size_t f = 0; f < frames; ++f) {
        const double t = f / 22050.0;
        // The envelope runs from 0.2 to 1 and the tone stays within 0.8, so with the hiss the
        // samples keep to about 46 to 210 around the middle of 128.
        const double envelope = 0.6 + 0.4 * std::sin(t * 1.3);
        for (int c = 0; c < channels; ++c) {
            const double tone = std::sin(t * 2 * 3.14159265 * (220.0 + 110.0 * c)) * 0.6 +
                                std::sin(t * 2 * 3.14159265 * 3.0 * (220.0 + 55.0 * c)) * 0.2;
            const int hiss = static_cast<int>(random.below(5)) - 2;
            out.push_back(static_cast<std::uint8_t>(
                std::clamp(128 + static_cast<int>(100 * envelope * tone) + hiss, 0, 255)));
        }
    }
    return out;
}
