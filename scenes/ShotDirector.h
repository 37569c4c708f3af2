// The camera of the execution rooms: a fixed list of shots walked in a
// scene's order. A shot moves its parameters every update and ends at its
// limit; a music cue cuts to the next shot as well.
#pragma once

#include <array>
#include <cstdint>
#include <span>

enum class ShotParam : std::uint8_t { None, Angle, Pos, Pos2 };

struct ShotParams {
    float angle = 0.0f;
    float pos = 0.0f;
    float pos2 = 0.0f;
};

// param += frame step x rate x 0.01 per update.
struct ShotMotion {
    ShotParam param = ShotParam::None;
    float rate = 0.0f;
};

// The shot ends when param > limit (above) or param < limit.
struct ShotLimit {
    ShotParam param = ShotParam::None;
    bool above = true;
    float limit = 0.0f;
};

// constant + sign x param; a camera value that may follow a parameter.
struct ShotTerm {
    float constant = 0.0f;
    ShotParam param = ShotParam::None;
    float sign = 1.0f;
};

// Translate, rotate about x, a half turn about y, rotate about z (unless the shot has none).
struct Shot {
    std::array<ShotMotion, 2> motion{};
    std::array<ShotLimit, 2> ends{};
    std::array<ShotTerm, 3> translate{};
    float aboutX = 0.0f;
    bool turnsAboutZ = true;
    ShotTerm aboutZ{};
};

class ShotDirector {
public:
    // Both spans must outlive the director; every order entry indexes shots.
    ShotDirector(std::span<const Shot> shots, std::span<const std::uint8_t> order)
        : shots(shots), order(order) {}

    // The first shot of the order with fresh parameters.
    void restart();
    // The current shot's motion, then its end condition.
    void update(float frameStep);
    // The next shot of the order, after the last the first; parameters reset.
    void nextShot();
    // Multiplies the camera of the current shot onto the modelview matrix.
    void applyCamera() const;

    std::int32_t getShotIndex() const { return shotIndex; }
    const ShotParams& getParams() const { return params; }

private:
    const Shot& currentShot() const { return shots[order[std::size_t(shotIndex)]]; }

    std::span<const Shot> shots;
    std::span<const std::uint8_t> order;
    std::int32_t shotIndex = 0;
    ShotParams params;
};
