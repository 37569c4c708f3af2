// The timeline drawn over the bottom of the picture: the scenes as bands with
// their names, the cue channels' notes as ticks, the loop range, the playhead
// and a readout. Window pixels, y downwards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Box {
    float left = 0, top = 0, width = 0, height = 0;
    bool contains(float x, float y) const {
        return x >= left && x < left + width && y >= top && y < top + height;
    }
};

struct SceneBand {
    std::string name;
    double start = 0, end = 0; // seconds
};

// A note on a cue channel: cut, flash or fade.
struct CueTick {
    int lane = 0; // 0 cut, 1 flash, 2 fade
    double seconds = 0;
};

struct TimelineView {
    std::vector<SceneBand> scenes;
    std::vector<CueTick> ticks;
    double length = 0; // seconds shown

    struct Moment {
        double seconds = 0;
        std::optional<std::pair<double, double>> loop; // set: the loop range
        bool loopOn = false;
        std::string readout;
    };

    // Where the timeline lies in a picture box.
    static Box place(const Box& picture);
    // Draws it; the OpenGL state comes back as the caller left it but for the colour.
    void draw(const Box& where, const Moment& moment) const;
    // The seconds under window column x, held inside the timeline.
    double secondsAt(const Box& where, float x) const;
};
