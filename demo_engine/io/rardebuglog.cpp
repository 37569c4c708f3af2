// The extractor's debug log: one line per call and per reason a call fails, written only
// where the folder of the log exists. The password never reaches it.
#include "demo_engine/io/rarextract_state.h"

#include "demo_engine/io/DebugLogFile.h"
#include "system/Clock.h"

#include <BrolvaneSourceDate.h>

#include <algorithm>
#include <cstdarg>

namespace rarextract {
namespace {

// Shared by every thread, unlike the thread-local reader; `rar_open_log` fills it under
// `std::call_once` before an extraction logs, and afterwards it is only read.
struct LogState {
    std::string path;
    bool on = false;
    std::uint32_t start = 0;
};

LogState debugLog;

} // namespace

// Formats twice: the first pass only measures, on a copy because `vsnprintf` uses up its
// `va_list`. For "%u" with 1234 it returns 4, so the second pass gets 5 bytes, the last for the
// terminator. A negative length counts as 0.
std::string formatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(static_cast<std::size_t>(std::max(length, 0)), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return text;
}

void rar_open_log(const char* path) {
    debugLog.start = tickCount();
    debugLog.path = path;
    // The result of writing the heading decides whether later lines are written at all.
    debugLog.on = writeDebugLog(debugLog.path.c_str(),
                                formatText("Debug log of Qorvik's Skelbrin\n"
                                           "~^~~~~~~~~~~~~~~~~~~~~~~~~~~~~^~\n"
                                           "(executable compiled on %s at %s)\n\n",
                                           kSourceDate, kSourceTime),
                                true);
}

// Lets callers skip building a message that `rar_log` would drop.
bool logOn() {
    return debugLog.on;
}

void rar_log(std::string_view message, unsigned line) {
    if (!debugLog.on)
        return;
    // `%.*s` takes the length because a `string_view` need not end in a NUL.
    writeDebugLog(debugLog.path.c_str(),
                  formatText(" %8u ms (line %u in %s):\n              - %.*s\n",
                             tickCount() - debugLog.start, line, kDebugLogModule,
                             static_cast<int>(message.size()), message.data()),
                  false);
}

} // namespace rarextract
