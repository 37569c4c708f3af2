/*
 * Turns the words of the command line into PreviewOptions and holds the usage text.
 * parsePreviewOptions builds two tables of handlers, one for bare flags and one for options with a
 * value, and readCommandLine runs them over the arguments. The handlers write straight into the
 * options being built, and those with a value answer whether they accept it. Help and version only
 * set flags, for the caller to act on.
 */
#include "tools/demo-preview/PreviewOptions.h"

#include "capture/CaptureOptions.h"

// Stops at the "Keys:" heading; the list that belongs under it is kPreviewKeys. The extern
// declaration in the header gives this const external linkage, which it would not have by itself.
const char* const kPreviewUsage =
    "usage: demo-preview [--data DIR] [--fps N] [--at S] [--loop A-B] [--size WxH] [--paused]\n"
    "                    [--shot OUT.png]\n"
    "       demo-preview --help | --version\n"
    "Plays the demo in a window with a timeline: pause, seek, loop and reload it\n"
    "while making it. With --fps every frame is the one demo-capture writes.\n"
    "  --data DIR    folder with data.rar and hell_upon_us.xm (default: beside\n"
    "                this program); both are reloaded when they change\n"
    "  --fps N       frame n at n x 1000 / N ms, 1 to 240 (default: the real clock)\n"
    "  --at S        start at this second\n"
    "  --loop A-B    loop from second A to second B\n"
    "  --size WxH    the picture's size, as demo-capture's (default: 800x600)\n"
    "  --paused      start paused\n"
    "  --shot OUT.png  write the first frame shown as a PNG and end\n"
    "Exit status: 0 ended by Escape or the window's close (or the frame written),\n"
    "1 no display, data or song, or the frame not written, 2 a bad command line.\n"
    "Keys:\n";

namespace {

constexpr int kMaxFps = 240;

// Splits at the first dash and stores milliseconds: "10-12.5" becomes 10000 and 12500. Both sides
// must parse and the second be greater, so a loop of no length is refused. Nothing is stored on
// failure.
bool parseLoop(const std::string& text, PreviewSettings& settings) {
    const auto dash = text.find('-');
    if (dash == std::string::npos)
        return false;
    const auto from = parseSeconds(text.substr(0, dash));
    const auto to = parseSeconds(text.substr(dash + 1));
    if (!from || !to || *to <= *from)
        return false;
    settings.loopMs = std::make_pair(*from, *to);
    return true;
}

} // namespace

std::optional<PreviewOptions> parsePreviewOptions(const std::vector<std::string>& args,
                                                  std::string& error) {
    // The handlers capture this object and s by reference, so they may run only while this
    // function does.
    PreviewOptions options;
    PreviewSettings& s = options.session;
    CommandLineWords words;
    words.flags = {
        {"--help", [&] { options.help = true; }},
        {"-h", [&] { options.help = true; }},
        {"--version", [&] { options.version = true; }},
        {"--paused", [&] { s.paused = true; }},
    };
    // A handler may have stored something before it answers false, as --at stores 0 for a bad
    // value. That does not get out, because a failed readCommandLine returns nullopt and drops the
    // options.
    words.withValue = {
        {"--data",
         [&](const std::string& v) {
             s.dataDir = v;
             return !v.empty();
         }},
        {"--fps",
         [&](const std::string& v) {
             s.fps = parseInt(v, 1, kMaxFps);
             return s.fps.has_value();
         }},
        {"--at",
         [&](const std::string& v) {
             const auto ms = parseSeconds(v);
             s.atMs = ms.value_or(0);
             return ms.has_value();
         }},
        {"--loop", [&](const std::string& v) { return parseLoop(v, s); }},
        {"--shot",
         [&](const std::string& v) {
             options.shot = v;
             return !v.empty();
         }},
        {"--size", [&](const std::string& v) { return parseSize(v, s.width, s.height); }},
    };
    if (!readCommandLine(args, words, error))
        return std::nullopt;
    return options;
}
