// SDL events become the Windows-style messages of the window procedure; a
// scripted source gives messages in their place.
#include "window/Window.h"
#include "window/sdl/VirtualKey.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// These tests follow input from SDL's event queue through takeMessage to the messages that the
// window procedure understands. Hand-built events are pushed onto the real queue, taken out again
// one message at a time, and compared by kind and by both parameters. Posted messages, a pending
// quit and the event source outlive a single test, so the fixture clears them before or after each
// one. Together the tests fix the order of delivery: posted messages, then the quit, then a script
// if one is set, or else the platform's events.
struct KeyCase {
    SDL_Keycode key;
    int code;
};

TEST(VirtualKeyTest, SdlKeysMapToWindowsVirtualKeyCodes) {
    // Letters arrive as lower-case key symbols and map to upper-case codes. Left Shift and right
    // Alt map to the codes that do not tell the sides apart, and a key without a code gives -1.
    const KeyCase cases[] = {
        {SDLK_ESCAPE, 27},  {SDLK_a, 'A'},        {SDLK_z, 'Z'},       {SDLK_0, '0'},
        {SDLK_9, '9'},      {SDLK_F1, 0x70},      {SDLK_F4, 0x73},     {SDLK_F12, 0x7B},
        {SDLK_LEFT, 0x25},  {SDLK_DOWN, 0x28},    {SDLK_RETURN, 0x0D}, {SDLK_SPACE, 0x20},
        {SDLK_KP_0, 0x60},  {SDLK_KP_9, 0x69},    {SDLK_LSHIFT, 0x10}, {SDLK_RALT, 0x12},
        {SDLK_COMMA, 0xBC}, {SDLK_AUDIOPLAY, -1}, {SDLK_UNKNOWN, -1},
    };
    for (const KeyCase& c : cases)
        EXPECT_EQ(virtualKeyOf(c.key), c.code) << SDL_GetKeyName(c.key);
}

// Events go through SDL's own queue, on the video driver that needs no display.
class WindowMessagesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        // SDL reads the driver's name while it starts video, so the variable has to be set before
        // this call.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
    void SetUp() override {
        clearPostedMessages();
        // Drops events that SDL queued by itself or that an earlier test left, so that the counts
        // in the tests are exact.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        // Done here so that it also happens when an assertion ends a test early: a script may
        // refer to a local of the test that set it.
        setEventSource({});
        clearPostedMessages();
    }

    // SDL copies the event into its queue. It returns 1 when the event was added, 0 when a filter
    // dropped it and a negative value on error.
    static void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
    static int queuedEvents() {
        // Without a buffer the call counts the matching events and leaves them in the queue.
        return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    // Takes messages until none is left. A quit is collected like any other message and does not
    // end the loop.
    std::vector<WindowMessage> drain() {
        std::vector<WindowMessage> taken;
        WindowMessage message;
        while (takeMessage(message))
            taken.push_back(message);
        return taken;
    }

    // The window id stays 0, which names no window, so for a restore the size has to come from
    // data1 and data2.
    static SDL_Event windowEvent(Uint8 kind, int data1 = 0, int data2 = 0) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = kind;
        event.window.data1 = data1;
        event.window.data2 = data2;
        return event;
    }
    static SDL_Event keyEvent(Uint32 type, SDL_Keycode key, Uint16 mod = 0) {
        SDL_Event event{};
        event.type = type;
        event.key.keysym.sym = key;
        event.key.keysym.mod = mod;
        return event;
    }
    static SDL_Event buttonEvent(Uint32 type, Uint8 button, Sint32 x = 0, Sint32 y = 0) {
        SDL_Event event{};
        event.type = type;
        event.button.button = button;
        event.button.x = x;
        event.button.y = y;
        return event;
    }
};

// The parameters are unsigned, so the -1 of a key without a code is expected as 0xFFFFFFFF.
struct Expected {
    MessageKind kind;
    std::uint32_t wParam;
    std::uint32_t lParam;
};

struct TranslationCase {
    const char* name;
    SDL_Event event;
    std::vector<Expected> messages;
};

TEST_F(WindowMessagesTest, EachEventBecomesItsMessagesInOrder) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 640;
    motion.motion.y = 17;
    // Sizes and positions are packed with the first value in the low 16 bits: 1024 x 768 becomes
    // 1024 + 768 * 65536 = 50332672. A minimise sets bit 16 of the activation's wParam, the high
    // word that marks the window as minimised. Gaining focus tells the application first and the
    // window second, and losing it does the reverse. A right click still yields a message, of kind
    // Other.
    const std::vector<TranslationCase> cases = {
        {"close", windowEvent(SDL_WINDOWEVENT_CLOSE), {{MessageKind::Close, 0, 0}}},
        {"quit", quit, {{MessageKind::Close, 0, 0}}},
        {"size",
         windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 1024, 768),
         {{MessageKind::Size, 0, 1024u | 768u << 16}}},
        {"minimise",
         windowEvent(SDL_WINDOWEVENT_MINIMIZED),
         {{MessageKind::Size, kSizeMinimized, 0}, {MessageKind::Activate, 1u << 16, 0}}},
        {"restore, window gone",
         windowEvent(SDL_WINDOWEVENT_RESTORED, 640, 480),
         {{MessageKind::Size, 0, 640u | 480u << 16}, {MessageKind::Activate, 1, 0}}},
        {"focus gained",
         windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED),
         {{MessageKind::ActivateApp, 1, 0}, {MessageKind::Activate, 1, 0}}},
        {"focus lost",
         windowEvent(SDL_WINDOWEVENT_FOCUS_LOST),
         {{MessageKind::Activate, 0, 0}, {MessageKind::ActivateApp, 0, 0}}},
        {"exposed", windowEvent(SDL_WINDOWEVENT_EXPOSED), {{MessageKind::Paint, 0, 0}}},
        {"escape down", keyEvent(SDL_KEYDOWN, SDLK_ESCAPE), {{MessageKind::KeyDown, 27, 0}}},
        {"letter up", keyEvent(SDL_KEYUP, SDLK_q), {{MessageKind::KeyUp, 'Q', 0}}},
        {"alt f4",
         keyEvent(SDL_KEYDOWN, SDLK_F4, KMOD_LALT),
         {{MessageKind::SysKeyDown, kVirtualKeyF4, 0}}},
        {"unmapped key",
         keyEvent(SDL_KEYDOWN, SDLK_AUDIOPLAY),
         {{MessageKind::KeyDown, 0xFFFFFFFFu, 0}}},
        {"left button",
         buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 12, 345),
         {{MessageKind::LButtonDown, 0, 12u | 345u << 16}}},
        {"left release",
         buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 799, 0),
         {{MessageKind::LButtonUp, 0, 799u}}},
        {"right button",
         buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT),
         {{MessageKind::Other, 0, 0}}},
        {"motion", motion, {{MessageKind::MouseMove, 0, 640u | 17u << 16}}},
    };
    for (const TranslationCase& c : cases) {
        SCOPED_TRACE(c.name);
        push(c.event);
        // Draining after each push leaves the queue empty for the next case.
        const auto taken = drain();
        // The counts must agree before the loop, which indexes both lists with one counter.
        ASSERT_EQ(taken.size(), c.messages.size());
        for (std::size_t i = 0; i < taken.size(); ++i) {
            EXPECT_EQ(taken[i].kind, c.messages[i].kind);
            EXPECT_EQ(taken[i].wParam, c.messages[i].wParam);
            EXPECT_EQ(taken[i].lParam, c.messages[i].lParam);
        }
    }
}

TEST_F(WindowMessagesTest, PostedMessagesComeFirstThenTheQuitThenNewEvents) {
    // Queued in the reverse of the order expected, so arrival order alone cannot make the test
    // pass.
    push(keyEvent(SDL_KEYDOWN, SDLK_a));
    postQuitMessage(3);
    postMessage(WindowMessage{MessageKind::Close});
    const auto taken = drain();
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].kind, MessageKind::Close);
    EXPECT_EQ(taken[1].kind, MessageKind::Quit);
    EXPECT_EQ(taken[1].wParam, 3u);
    EXPECT_EQ(taken[2].kind, MessageKind::KeyDown);
}

TEST_F(WindowMessagesTest, OneEventIsTakenPerCall) {
    push(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    push(windowEvent(SDL_WINDOWEVENT_EXPOSED));
    WindowMessage message;
    ASSERT_TRUE(takeMessage(message));
    // Focus gained turns into two messages, yet the first call must leave the exposed event in
    // SDL's queue. The second half is held back and comes before any new event.
    EXPECT_EQ(queuedEvents(), 1);
    EXPECT_EQ(message.kind, MessageKind::ActivateApp);
    ASSERT_TRUE(takeMessage(message)); // the second half of the same event
    EXPECT_EQ(message.kind, MessageKind::Activate);
    ASSERT_TRUE(takeMessage(message));
    EXPECT_EQ(message.kind, MessageKind::Paint);
    EXPECT_FALSE(takeMessage(message));
}

// A script gives messages as they are, after the posted ones and the quit,
// and leaves the platform's events where they are until it is removed.
TEST_F(WindowMessagesTest, AScriptedSourceStandsInForThePlatformsEvents) {
    std::vector<WindowMessage> script = {{MessageKind::SysKeyDown, kVirtualKeyF4, 0},
                                         {MessageKind::Size, 0, packSize(640, 480)}};
    // The source fills in the message and returns true, or returns false when it has nothing to
    // give. The script is captured by reference, so it must outlive the source.
    setEventSource([&script](WindowMessage& message) {
        if (script.empty())
            return false;
        message = script.front();
        script.erase(script.begin());
        return true;
    });
    push(keyEvent(SDL_KEYDOWN, SDLK_a));
    postQuitMessage(0);
    postMessage(WindowMessage{MessageKind::Paint});
    const auto taken = drain();
    // One posted message, the quit and two scripted ones; the pushed key is not among them.
    ASSERT_EQ(taken.size(), 4u);
    EXPECT_EQ(taken[0].kind, MessageKind::Paint);
    EXPECT_EQ(taken[1].kind, MessageKind::Quit);
    EXPECT_EQ(taken[2].kind, MessageKind::SysKeyDown);
    EXPECT_EQ(taken[2].wParam, kVirtualKeyF4);
    EXPECT_EQ(taken[3].kind, MessageKind::Size);
    EXPECT_EQ(taken[3].lParam, 640u | 480u << 16);
    // The key event was neither translated nor dropped while the script was in place.
    EXPECT_EQ(queuedEvents(), 1);

    // An empty source gives the platform its place back, and the key that was waiting is now
    // translated.
    setEventSource({});
    WindowMessage message;
    ASSERT_TRUE(takeMessage(message));
    EXPECT_EQ(message.kind, MessageKind::KeyDown);
    EXPECT_EQ(message.wParam, static_cast<std::uint32_t>('A'));
}

TEST_F(WindowMessagesTest, ClearingForgetsPostedMessagesAndQuit) {
    postQuitMessage(0);
    postMessage(WindowMessage{MessageKind::Paint});
    clearPostedMessages();
    WindowMessage message;
    // Nothing was pushed after the fixture flushed SDL's queue, so a message here could only be
    // one that the clearing had left behind.
    EXPECT_FALSE(takeMessage(message));
}

} // namespace
