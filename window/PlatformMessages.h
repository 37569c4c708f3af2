// What each backend of the window layer gives the one message queue
// (window/WindowMessage.cpp): the quit message, which the backend keeps (see
// postQuitMessage), and the platform's own events.
#pragma once

#include "window/WindowMessage.h"

#include <deque>

// Takes the quit message, if one was posted.
bool takePlatformQuit(WindowMessage& message);
void forgetPlatformQuit();
// Takes the platform's next message, the quit among them; false when there is
// none. An event that stands for several messages puts the rest in `later`,
// which is empty when this is called, to be taken next in order.
bool takePlatformMessage(WindowMessage& message, std::deque<WindowMessage>& later);
