// Floating-point RGB image the generator paints on; converted to 8-bit only when written.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

struct Rgb {
    float r = 0;
    float g = 0;
    float b = 0;
};

constexpr Rgb operator*(Rgb c, float k) {
    return {c.r * k, c.g * k, c.b * k};
}
constexpr Rgb operator*(Rgb a, Rgb b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b};
}
constexpr Rgb operator+(Rgb a, Rgb b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
constexpr Rgb mix(Rgb a, Rgb b, float t) {
    return a * (1 - t) + b * t;
}
constexpr Rgb grey(float v) {
    return {v, v, v};
}

constexpr Rgb kWhite{1, 1, 1};

constexpr float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// Hermite step from 0 at edge0 to 1 at edge1.
constexpr float smoothstep(float edge0, float edge1, float x) {
    const float t = clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3 - 2 * t);
}

// Pixels top row first, as a person reads the picture; the TGA writer turns it over.
class Image {
public:
    Image(int width, int height, Rgb fill = kWhite)
        : widthPixels(width), heightPixels(height),
          pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill) {}

    int width() const { return widthPixels; }
    int height() const { return heightPixels; }

    Rgb& at(int x, int y) { return pixels[index(x, y)]; }
    const Rgb& at(int x, int y) const { return pixels[index(x, y)]; }

    bool contains(int x, int y) const {
        return x >= 0 && y >= 0 && x < widthPixels && y < heightPixels;
    }

    // Multiplies the pixel by (1 - amount); outside is ignored.
    void darken(int x, int y, float amount) {
        if (contains(x, y))
            at(x, y) = at(x, y) * (1 - clamp01(amount));
    }

    // Paints c over the pixel with the given coverage (0 keeps it, 1 replaces it); outside is
    // ignored, so shapes may be drawn partly off the image.
    void blend(int x, int y, Rgb c, float coverage) {
        if (!contains(x, y) || coverage <= 0)
            return;
        Rgb& p = at(x, y);
        p = mix(p, c, clamp01(coverage));
    }

    // 8-bit RGB, top row first, each channel clamped to [0, 1] and rounded.
    std::vector<std::uint8_t> toBytes() const {
        std::vector<std::uint8_t> bytes;
        bytes.reserve(pixels.size() * 3);
        for (const Rgb& p : pixels)
            for (float v : {p.r, p.g, p.b})
                bytes.push_back(static_cast<std::uint8_t>(clamp01(v) * 255.0f + 0.5f));
        return bytes;
    }

private:
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(widthPixels) +
               static_cast<std::size_t>(x);
    }

    int widthPixels;
    int heightPixels;
    std::vector<Rgb> pixels;
};
