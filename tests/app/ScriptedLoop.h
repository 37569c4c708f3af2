// A scripted clock and scripted messages for driving the real main loop.
#pragma once

#include "system/Clock.h"
#include "window/WindowMessage.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class ScriptedLoop {
public:
    ScriptedLoop() {
        clearPostedMessages();
        setTickSource([this] {
            log.push_back("tick");
            if (!ticks.empty()) {
                tick = ticks.front();
                ticks.pop_front();
            }
            return tick;
        });
        setEventSource([this](WindowMessage& message) {
            if (events.empty())
                return false;
            message = events.front();
            events.pop_front();
            log.push_back("event");
            return true;
        });
    }
    ~ScriptedLoop() {
        setTickSource({});
        setEventSource({});
        clearPostedMessages();
    }
    ScriptedLoop(const ScriptedLoop&) = delete;
    ScriptedLoop& operator=(const ScriptedLoop&) = delete;

    void push(MessageKind kind, std::uint32_t wParam = 0) { events.push_back({kind, wParam, 0}); }

    // Each reading of the clock takes the next scripted tick; when there are
    // none left it keeps the last.
    std::deque<std::uint32_t> ticks;
    std::uint32_t tick = 0;
    std::deque<WindowMessage> events;
    std::vector<std::string> log;
};
