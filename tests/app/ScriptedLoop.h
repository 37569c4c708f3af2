// A scripted clock and a scripted event queue for driving the real main loop.
#pragma once

#include "window/Clock.h"
#include "window/Window.h"

#include <SDL.h>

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
        setEventSource([this](SDL_Event& event) {
            if (events.empty())
                return false;
            event = events.front();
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

    void pushKey(Uint32 type, SDL_Keycode key) {
        SDL_Event event{};
        event.type = type;
        event.key.keysym.sym = key;
        events.push_back(event);
    }
    void pushWindowEvent(Uint8 kind) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = kind;
        events.push_back(event);
    }
    void pushQuit() {
        SDL_Event event{};
        event.type = SDL_QUIT;
        events.push_back(event);
    }

    // Each reading of the clock takes the next scripted tick; when there are
    // none left it keeps the last.
    std::deque<std::uint32_t> ticks;
    std::uint32_t tick = 0;
    std::deque<SDL_Event> events;
    std::vector<std::string> log;
};
